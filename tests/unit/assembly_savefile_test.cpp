// Saving the composed document: written whole under a temporary name, renamed into place;
// failures name the file and the cause and leave the chosen name as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "preview/savefile.h"

namespace {

namespace fs = std::filesystem;
using pattario::SaveFileReplacing;

// Tries SaveFileReplacing in a fresh folder for each case. SetUp makes the folder and fixes the
// umask, so that permissions can be predicted, and TearDown undoes both. A case prepares files
// with Write, saves, and then compares content through Read and the names in the folder through
// Entries, where a leftover temporary file would show. FailureOf turns a failed save into its
// message, so that failures can be compared like other results.
class SaveFileTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array, and the
  // folder's name can be read from it only after the call.
  void SetUp() override {
    char pattern[] = "/tmp/pattario-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    // With mask 022 a file created with mode 0666 ends up as 0644, whatever mask the person
    // running the tests has. The old mask is kept for TearDown.
    m_oldMask = umask(022);
  }
  void TearDown() override {
    umask(m_oldMask);
    // Gives the owner full rights again first: a folder that cannot be written or entered could
    // not be emptied.
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(m_dir);
  }

  // A file that cannot be opened also gives an empty string, so where the content may be empty,
  // existence has to be checked separately.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static void Write(const fs::path& path, const std::string& bytes) {
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Every entry of the folder: no temporary file may stay behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename());
    // A directory is listed in no defined order; sorting makes the comparison with a fixed list
    // possible.
    std::sort(names.begin(), names.end());
    return names;
  }
  // An empty result means that the save succeeded. Exceptions not derived from runtime_error are
  // not caught here and fail the case.
  static std::string FailureOf(const std::string& path, const std::string& bytes) {
    try {
      SaveFileReplacing(path, bytes);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

  fs::path m_dir;
  mode_t m_oldMask = 0;
};

TEST_F(SaveFileTest, NewFileHoldsTheBytesUnderTheNameAsGiven) {
  // The length is given because the literal contains a zero byte, at which a plain conversion
  // would stop. The 23 bytes include that zero and the 0xFF after it.
  const std::string rtf = std::string("{\\rtf1 citt\\u224  di}\0\xFF", 23);
  const fs::path path = m_dir / "documento";  // no extension is added
  SaveFileReplacing(path, rtf);
  EXPECT_EQ(Read(path), rtf);
  EXPECT_EQ(Entries(), std::vector<std::string>{"documento"});
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(SaveFileTest, ExistingFileIsReplacedAndKeepsItsPermissions) {
  const fs::path path = m_dir / "doc.rtf";
  // Far longer than the new text of 13 bytes, so any remainder of the old content would be seen.
  Write(path, std::string(10000, 'x'));
  // 0600 differs from the 0644 that a new file gets under this mask, so the check below can tell
  // kept permissions from fresh ones.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  SaveFileReplacing(path, "{\\rtf1 nuovo}");
  EXPECT_EQ(Read(path), "{\\rtf1 nuovo}");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(), std::vector<std::string>{"doc.rtf"});
}

TEST_F(SaveFileTest, EmptyDocumentGivesAnEmptyFile) {
  const fs::path path = m_dir / "vuoto.rtf";
  SaveFileReplacing(path, "");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

// Renaming onto the link itself would turn it into an ordinary file and leave the real one with
// "vecchio". The target therefore has to be found first.
TEST_F(SaveFileTest, SymbolicLinkIsFollowed) {
  const fs::path real = m_dir / "vero.rtf";
  const fs::path link = m_dir / "collegamento.rtf";
  Write(real, "vecchio");
  fs::create_symlink(real, link);
  SaveFileReplacing(link, "nuovo");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "nuovo");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"collegamento.rtf", "vero.rtf"}));
}

TEST_F(SaveFileTest, FailuresNameTheFileAndTheCause) {
  fs::create_directory(m_dir / "cartella");
  Write(m_dir / "file", "contenuto");
  struct Case {
    std::string path;
    std::string cause;
  };
  // A missing folder, a folder in place of the file, a file in place of the folder, and an empty
  // name. The causes are the system's own error texts.
  const std::vector<Case> cases = {
      {(m_dir / "manca" / "doc.rtf").string(), "No such file or directory"},
      {(m_dir / "cartella").string(), "Is a directory"},
      {(m_dir / "file" / "doc.rtf").string(), "Not a directory"},
      {"", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string message = FailureOf(c.path, "{\\rtf1 x}");
    EXPECT_NE(message.find("Il file " + c.path + " non pu\xC3\xB2 essere scritto"), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
  }
  // The failed saves must not have altered what was in the way, nor left anything inside the
  // folder.
  EXPECT_TRUE(fs::is_directory(m_dir / "cartella"));
  EXPECT_TRUE(fs::is_empty(m_dir / "cartella"));
  EXPECT_EQ(Read(m_dir / "file"), "contenuto");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"cartella", "file"}));
}

TEST_F(SaveFileTest, FolderWhereNothingCanBeCreated) {
  // /proc refuses new files even to root.
  std::string message = FailureOf("/proc/pattario-documento.rtf", "x");
  EXPECT_NE(message.find("/proc/pattario-documento.rtf"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists("/proc/pattario-documento.rtf"));
}

TEST_F(SaveFileTest, ReadOnlyFileOrFolderIsNotReplaced) {
  // The system does not apply these permission checks to root, so the saves below would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root writes regardless of permissions";
  const fs::path path = m_dir / "sola-lettura.rtf";
  Write(path, "vecchio");
  // A rename needs write permission on the folder, not on the file it replaces. The file's own
  // protection has to be respected by the save itself.
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_NE(FailureOf(path, "nuovo").find("Permission denied"), std::string::npos);
  EXPECT_EQ(Read(path), "vecchio");

  fs::create_directory(m_dir / "chiusa");
  // The folder can be listed and entered but takes no new entries, so not even a temporary file
  // can be created in it.
  fs::permissions(m_dir / "chiusa", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_NE(FailureOf(m_dir / "chiusa" / "doc.rtf", "nuovo").find("Permission denied"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(m_dir / "chiusa" / "doc.rtf"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"chiusa", "sola-lettura.rtf"}));
}

}  // namespace
