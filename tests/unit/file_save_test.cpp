// Saving a file: written whole under a temporary name in the target's folder and renamed into
// place, or rewritten in place where the folder takes no new file. Every failure names the file
// and the cause in Italian, leaves an existing file byte for byte as it was and no temporary
// behind. Folders that really refuse: missing, read-only for the user, a full or read-only disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/savefile_probe.h"
#include "tests/support/tempdir.h"

namespace pattario {
namespace {

namespace fs = std::filesystem;
using testing::ProbeContent;
using testing::RunCommand;

const std::string kOldContent = std::string("{\\rtf1 vecchio contenuto}\0\xFF", 27);

using testing::EntriesOf;
using testing::ReadFile;
using testing::ShellQuote;
using testing::TempDir;
using testing::WriteFile;

// How a save ended: no error, or the error number and the message.
struct Outcome {
  int error = 0;
  std::string message;
};

Outcome SaveInProcess(const std::string& path, const std::string& bytes) {
  try {
    SaveFile(path, bytes);
  } catch (const FileError& e) {
    return {e.ErrorNumber(), e.what()};
  }
  return {};
}

// The probe's answer: nothing on success, else its error number and message, one a line.
Outcome OutcomeOfProbe(const std::string& output) {
  Outcome outcome;
  std::istringstream lines(output);
  std::string number;
  if (std::getline(lines, number) && !number.empty()) {
    outcome.error = std::stoi(number);
    std::getline(lines, outcome.message);
  }
  return outcome;
}

const std::string kAsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";

// Root writes whatever the permissions say; the probe then runs as nobody. Empty when
// permissions cannot be tried here.
std::optional<std::string> PermissionRunner() {
  if (geteuid() != 0) return std::string();
  auto check = RunCommand(kAsNobody + ShellQuote(PATTARIO_SAVEFILE_PROBE));
  if (check.status != 2) return std::nullopt;  // setpriv missing, or the probe out of reach
  return kAsNobody;
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    m_oldMask = umask(022);
  }
  void TearDown() override { umask(m_oldMask); }

  static std::string FailureOf(const std::string& path, const std::string& bytes) {
    return SaveInProcess(path, bytes).message;
  }
  std::vector<std::string> Entries() const { return EntriesOf(m_dir); }

  TempDir m_temp{"save"};
  const fs::path m_dir = m_temp.Path();
  mode_t m_oldMask = 0;
};

TEST_F(SaveFileTest, NewFileHoldsTheBytesUnderTheNameAsGiven) {
  const std::string rtf = std::string("{\\rtf1 citt\\u224  di}\0\xFF", 23);
  const fs::path path = m_dir / "documento";  // no extension is added
  SaveFile(path, rtf);
  EXPECT_EQ(ReadFile(path), rtf);
  EXPECT_EQ(Entries(), std::vector<std::string>{"documento"});
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(SaveFileTest, ExistingFileIsReplacedAndKeepsItsPermissions) {
  const fs::path path = m_dir / "doc.rtf";
  WriteFile(path, std::string(10000, 'x'));
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  SaveFile(path, "{\\rtf1 nuovo}");
  EXPECT_EQ(ReadFile(path), "{\\rtf1 nuovo}");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(), std::vector<std::string>{"doc.rtf"});
}

TEST_F(SaveFileTest, EmptyDocumentGivesAnEmptyFile) {
  const fs::path path = m_dir / "vuoto.rtf";
  SaveFile(path, "");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(SaveFileTest, LargeContentArrivesWhole) {
  const fs::path path = m_dir / "grande.rtf";
  const std::string content = ProbeContent(3 * 1024 * 1024 + 17);
  FileSave save(path);
  for (std::size_t at = 0; at < content.size(); at += 1000)  // small pieces, as cairo hands them
    save.Write(std::string_view(content).substr(at, 1000));
  save.Commit();
  EXPECT_TRUE(testing::SameBytes(ReadFile(path), content));
}

TEST_F(SaveFileTest, SymbolicLinkIsFollowed) {
  const fs::path real = m_dir / "vero.rtf";
  const fs::path link = m_dir / "collegamento.rtf";
  WriteFile(real, "vecchio");
  fs::create_symlink(real, link);
  SaveFile(link, "nuovo");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "nuovo");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"collegamento.rtf", "vero.rtf"}));
}

// The temporary's name is cut to fit beside the longest name the file system allows.
TEST_F(SaveFileTest, LongestNameIsSaved) {
  const fs::path path = m_dir / (std::string(250, 'a') + ".rtf");
  SaveFile(path, "lungo");
  EXPECT_EQ(ReadFile(path), "lungo");
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(SaveFileTest, FailuresNameTheFileAndTheCause) {
  fs::create_directory(m_dir / "cartella");
  WriteFile(m_dir / "file", kOldContent);
  struct Case {
    std::string path;
    int error;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {(m_dir / "manca" / "doc.rtf").string(), ENOENT, "la cartella non esiste"},
      {(m_dir / "cartella").string(), EISDIR, "\u00e8 una cartella"},
      {(m_dir / "file" / "doc.rtf").string(), ENOTDIR,
       "una parte del percorso non \u00e8 una cartella"},
      {"", ENOENT, "la cartella non esiste"},
      {(m_dir / (std::string(300, 'n') + ".rtf")).string(), ENAMETOOLONG,
       "il nome \u00e8 troppo lungo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome outcome = SaveInProcess(c.path, "{\\rtf1 x}");
    EXPECT_EQ(outcome.error, c.error) << outcome.message;
    EXPECT_EQ(outcome.message,
              "Il file \u00ab" + c.path + "\u00bb non pu\u00f2 essere scritto: " + c.cause + ".");
  }
  EXPECT_TRUE(fs::is_directory(m_dir / "cartella"));
  EXPECT_TRUE(fs::is_empty(m_dir / "cartella"));
  EXPECT_EQ(ReadFile(m_dir / "file"), kOldContent);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"cartella", "file"}));
}

TEST_F(SaveFileTest, FolderWhereNothingCanBeCreated) {
  // /proc refuses new files even to root.
  std::string message = FailureOf("/proc/pattario-documento.rtf", "x");
  EXPECT_NE(message.find("\u00ab/proc/pattario-documento.rtf\u00bb"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists("/proc/pattario-documento.rtf"));
}

// Read-only folders and files, tried as a user whom the permissions bind (nobody, when the
// tests run as root). A folder that refuses new files still lets a writable file be rewritten.
TEST_F(SaveFileTest, PermissionsOfFolderAndFile) {
  const std::optional<std::string> runner = PermissionRunner();
  if (!runner) GTEST_SKIP() << "no user bound by permissions (setpriv as nobody not possible)";
  constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec;
  constexpr fs::perms kOpenFolder = fs::perms::all;
  constexpr fs::perms kWritableFile = fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::group_write |
                                      fs::perms::others_read | fs::perms::others_write;
  constexpr fs::perms kReadOnlyFile =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  struct Case {
    const char* name;
    fs::perms folder;
    std::optional<fs::perms> file;  // none: no file of that name yet
    int error;                      // 0: saved
  };
  const std::vector<Case> cases = {
      {"read-only folder, writable file: rewritten in place", kReadOnlyFolder, kWritableFile, 0},
      {"read-only folder, no file", kReadOnlyFolder, std::nullopt, EACCES},
      {"read-only folder, read-only file", kReadOnlyFolder, kReadOnlyFile, EACCES},
      {"open folder, read-only file", kOpenFolder, kReadOnlyFile, EACCES},
      {"open folder, writable file", kOpenFolder, kWritableFile, 0},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = m_dir / ("cartella" + std::to_string(++number));
    const fs::path path = folder / "doc.rtf";
    fs::create_directory(folder);
    if (c.file) {
      WriteFile(path, kOldContent);
      fs::permissions(path, *c.file);
    }
    fs::permissions(folder, c.folder);
    const std::string content = ProbeContent(100000);

    const Outcome outcome =
        runner->empty() ? SaveInProcess(path, content)
                        : OutcomeOfProbe(RunCommand(*runner + ShellQuote(PATTARIO_SAVEFILE_PROBE) + " " +
                                                    ShellQuote(path) + " 100000")
                                             .output);
    EXPECT_EQ(outcome.error, c.error) << outcome.message;
    if (c.error) {
      EXPECT_EQ(outcome.message, "Il file \u00ab" + path.string() +
                                     "\u00bb non pu\u00f2 essere scritto: permesso negato.");
    }
    EXPECT_EQ(EntriesOf(folder), c.file ? std::vector<std::string>{"doc.rtf"}
                                        : (c.error ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"doc.rtf"}));
    if (c.file) {
      EXPECT_TRUE(testing::SameBytes(ReadFile(path), c.error ? kOldContent : content));
      EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, *c.file);
    }
  }
}

// A save keeps who owns the file. Users are numbers only (setpriv needs no account): Alice owns
// the files, Bob and Carol save them; the office group holds Alice and Bob. A file the new one
// cannot take the owner of, a sticky folder's file of someone else and a file with a second
// name are rewritten in place (same inode); the others are replaced (a new inode, the owner and
// group given to it).
TEST_F(SaveFileTest, OwnerGroupAndOtherNamesAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other users need root to set up";
  if (!PermissionRunner()) GTEST_SKIP() << "setpriv cannot run the probe as another user here";
  constexpr uid_t kAlice = 4301, kBob = 4302;
  constexpr gid_t kOffice = 4310;
  const std::string asBob = "setpriv --reuid=4302 --regid=4302 --groups=4310 ";
  const std::string asBobChangingOwners =
      "setpriv --reuid=4302 --regid=4302 --groups=4310 --inh-caps=+chown --ambient-caps=+chown ";
  const std::string asCarol = "setpriv --reuid=4303 --regid=4303 --clear-groups ";
  struct Case {
    const char* name;
    mode_t folderMode;
    gid_t folderGroup;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string saver;  // empty: root, in this process
    bool secondName;
    int error;           // 0: saved
    bool inPlace;        // the same inode afterwards
  };
  const std::vector<Case> cases = {
      {"colleague's 664 file in the office's folder", 02775, kOffice, kAlice, kOffice, 0664, asBob,
       false, 0, true},
      {"Bob's own file, group not the folder's", 02775, kOffice, kBob, kBob, 0644, asBob, false, 0,
       false},
      {"root saves Alice's file", 0755, 0, kAlice, kAlice, 0640, "", false, 0, false},
      {"sticky folder, Alice's writable file", 01777, 0, kAlice, kAlice, 0666, asBob, false, 0,
       true},
      {"sticky folder, saved by one who may change owners", 01777, 0, kAlice, kAlice, 0666,
       asBobChangingOwners, false, 0, true},
      {"a file with a second name", 0755, 0, kAlice, kOffice, 0664, "", true, 0, true},
      {"office file, saver not in the office", 02775, kOffice, kAlice, kOffice, 0664, asCarol,
       false, EACCES, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = m_dir / ("cartella" + std::to_string(++number));
    const fs::path path = folder / "doc.rtf";
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), 0, c.folderGroup), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    WriteFile(path, kOldContent);
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.secondName) fs::create_hard_link(path, m_dir / ("altro-nome" + std::to_string(number)));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    const std::string content = ProbeContent(100000);
    const Outcome outcome =
        c.saver.empty() ? SaveInProcess(path, content)
                        : OutcomeOfProbe(RunCommand(c.saver + ShellQuote(PATTARIO_SAVEFILE_PROBE) +
                                                    " " + ShellQuote(path) + " 100000")
                                             .output);
    EXPECT_EQ(outcome.error, c.error) << outcome.message;
    EXPECT_TRUE(testing::SameBytes(ReadFile(path), c.error ? kOldContent : content));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
    EXPECT_EQ(after.st_nlink, c.secondName ? 2u : 1u);
    EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"doc.rtf"});
  }
}

// A killed save leaves its temporary; the next save of the same target removes it once it is a
// minute old and no living save holds it. Nothing else in the folder is touched, however alike.
TEST_F(SaveFileTest, TemporariesOfAKilledSaveAreRemovedByTheNextSave) {
  const fs::path path = m_dir / "doc.rtf";
  WriteFile(path, kOldContent);
  const auto backdate = [](const fs::path& file) {
    const timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    return utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
  };

  // A save killed half way: its temporary stays, locked while the process lived.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t saver = fork();
  if (saver == 0) {
    FileSave save(path);
    save.Write(ProbeContent(100000));
    const char mark = 'x';
    if (write(ready[1], &mark, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char mark = 0;
  ASSERT_EQ(read(ready[0], &mark, 1), 1);
  close(ready[0]);
  close(ready[1]);
  std::vector<std::string> during = Entries();
  ASSERT_EQ(during.size(), 2u);
  const fs::path leftover = m_dir / during[0];
  ASSERT_EQ(during[0].rfind(".doc.rtf.pattario-", 0), 0u) << during[0];
  ASSERT_TRUE(backdate(leftover));
  SaveFile(path, "salvataggio durante");  // the living save's temporary, old as it is, stays
  EXPECT_TRUE(fs::exists(leftover));
  kill(saver, SIGKILL);
  waitpid(saver, nullptr, 0);
  SaveFile(path, "un'ora dopo");
  EXPECT_FALSE(fs::exists(leftover));

  // Names alike that are not a stale temporary of this target.
  const std::vector<std::string> kept = {
      ".doc.rtf.pattario-fresco",   // too young: made a moment ago
      ".doc.rtf.pattario-Ab1",      // not six characters
      ".doc.rtf.pattario-Ab12C_",   // not from mkostemp's letters
      ".doc.rtf.Ab12Cd",            // no mark: another program's
      ".altro.rtf.pattario-Ab12Cd", // another target's
      ".doc.rtf.pattario-cartel",   // a folder
      ".doc.rtf.pattario-colleg",   // a symbolic link
      ".doc.rtf.pattario-doppio",   // a file with a second name
      ".doc.rtf.pattario-chiuso",   // locked by a save still running
  };
  for (const std::string& name : kept) {
    if (name == ".doc.rtf.pattario-cartel")
      fs::create_directory(m_dir / name);
    else if (name == ".doc.rtf.pattario-colleg")
      fs::create_symlink(".doc.rtf.pattario-doppio", m_dir / name);
    else
      WriteFile(m_dir / name, "dati di qualcuno");
    if (name != ".doc.rtf.pattario-fresco") {
      ASSERT_TRUE(backdate(m_dir / name)) << name;
    }
  }
  fs::create_hard_link(m_dir / ".doc.rtf.pattario-doppio", m_dir / "doppio");
  const int locked = open((m_dir / ".doc.rtf.pattario-chiuso").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);
  WriteFile(m_dir / ".doc.rtf.pattario-vecchi", "lasciato da un salvataggio interrotto");
  ASSERT_TRUE(backdate(m_dir / ".doc.rtf.pattario-vecchi"));

  SaveFile(path, "nuovo");
  close(locked);
  EXPECT_EQ(ReadFile(path), "nuovo");
  EXPECT_FALSE(fs::exists(m_dir / ".doc.rtf.pattario-vecchi"));
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(fs::symlink_status(m_dir / name))) << name;
}

// A disk that is full or read-only, as a tmpfs of 64 KB mounted in a private mount namespace
// (root only). Each case prepares the folder "c" on it, runs the probe (as root or as nobody)
// and reports the folder's entries and the file's bytes before the namespace goes.
TEST_F(SaveFileTest, FullOrReadOnlyDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  const std::string kOld = "printf %s 'vecchio contenuto' > \"$1/c/doc.rtf\"";
  struct Case {
    const char* name;
    std::string setup;  // shell commands; "$1" is the mounted disk
    bool asNobody;
    int bytes;
    int error;  // 0: saved
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"full disk, new file", "mkdir \"$1/c\"", false, 200000, ENOSPC, {}},
      {"full disk, old file kept", "mkdir \"$1/c\" && " + kOld, false, 200000, ENOSPC, {"doc.rtf"}},
      {"full disk, rewrite in place",
       "mkdir \"$1/c\" && " + kOld + " && chmod 0666 \"$1/c/doc.rtf\" && chmod 0555 \"$1/c\"",
       true,
       200000,
       ENOSPC,
       {"doc.rtf"}},
      {"read-only disk",
       "mkdir \"$1/c\" && " + kOld + " && mount -o remount,ro \"$1\"",
       false,
       100,
       EROFS,
       {"doc.rtf"}},
      {"room enough", "mkdir \"$1/c\" && " + kOld, false, 20000, 0, {"doc.rtf"}},
  };
  const std::optional<std::string> nobody = PermissionRunner();
  const fs::path disk = m_dir / "disco";
  fs::create_directory(disk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asNobody && !nobody) {
      std::cerr << c.name << ": skipped, setpriv as nobody is not possible here\n";
      continue;
    }
    const std::string script = "mount -t tmpfs -o size=64k,mode=0755 tmpfs \"$1\" || exit 77\n" +
                               c.setup + " || exit 78\n" +
                               (c.asNobody ? kAsNobody : std::string()) +
                               "\"$2\" \"$1/c/doc.rtf\" \"$3\"\n"
                               "echo \"status:$?\"\n"
                               "echo \"entries:$(ls -A \"$1/c\" | tr '\\n' ' ')\"\n"
                               "echo content:\n"
                               "cat \"$1/c/doc.rtf\" 2>/dev/null\n"
                               "exit 0\n";
    const auto result =
        RunCommand("unshare -m sh -c " + ShellQuote(script) + " sh " + ShellQuote(disk) + " " +
                   ShellQuote(PATTARIO_SAVEFILE_PROBE) + " " + std::to_string(c.bytes));
    if (result.status == 77) GTEST_SKIP() << "no private mount here: " << result.output;
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    const auto status = out.find("status:");
    const auto entries = out.find("entries:");
    const auto content = out.find("content:\n");
    ASSERT_TRUE(status != std::string::npos && entries != std::string::npos &&
                content != std::string::npos)
        << out;

    const Outcome outcome = OutcomeOfProbe(out.substr(0, status));
    EXPECT_EQ(outcome.error, c.error) << out.substr(0, status);
    if (c.error) {
      EXPECT_EQ(outcome.message, "Il file \u00ab" + (disk / "c" / "doc.rtf").string() +
                                     "\u00bb non pu\u00f2 essere scritto: " +
                                     FileErrorCause(c.error, FileOperation::Write) + ".");
    }
    std::string listed;
    for (const std::string& name : c.entries) listed += name + " ";
    EXPECT_EQ(out.substr(entries + 8, out.find('\n', entries) - entries - 8), listed);
    const std::string bytes = out.substr(content + 9);
    if (c.error == 0) {
      EXPECT_TRUE(testing::SameBytes(bytes, ProbeContent(c.bytes)));
    } else if (!c.entries.empty()) {
      EXPECT_EQ(bytes, "vecchio contenuto");
    }
    EXPECT_TRUE(fs::is_empty(disk));  // the disk was the namespace's own
  }
}

// The place is claimed when the save starts, before any content exists: the temporary file is
// there at once, and a save given up removes it and leaves the old file alone.
TEST_F(SaveFileTest, PlaceIsClaimedFirstAndAGivenUpSaveLeavesNoTrace) {
  const fs::path path = m_dir / "doc.rtf";
  WriteFile(path, kOldContent);
  {
    FileSave save(path);
    const std::vector<std::string> during = Entries();
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(".doc.rtf.", 0), 0u) << during[0];
    save.Stream() << "mezzo contenuto";
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"doc.rtf"});
  EXPECT_EQ(ReadFile(path), kOldContent);

  FileSave save(path);
  save.Stream() << "nuovo " << 42;
  save.Commit();
  EXPECT_EQ(ReadFile(path), "nuovo 42");
  EXPECT_EQ(Entries(), std::vector<std::string>{"doc.rtf"});
}

// A file-size limit makes the disk refuse bytes half way: the failure comes out of the stream
// operation that met it.
TEST_F(SaveFileTest, FailureInsideTheStreamComesOutOfItAndKeepsTheOldFile) {
  const fs::path path = m_dir / "doc.rtf";
  WriteFile(path, kOldContent);
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::optional<FileError> failure;
  std::size_t written = 0;
  {
    FileSave save(path);
    const std::string piece = ProbeContent(1000);
    try {
      for (; written < 1000; ++written) save.Stream() << piece;
    } catch (const FileError& e) {
      failure = e;
    }
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  ASSERT_TRUE(failure) << "a megabyte went through a limit of 100 KB";
  EXPECT_GE(written, 100u);
  EXPECT_EQ(failure->ErrorNumber(), EFBIG);
  EXPECT_EQ(std::string(failure->what()),
            "Il file \u00ab" + path.string() +
                "\u00bb non pu\u00f2 essere scritto: il file supera la dimensione massima ammessa.");
  EXPECT_EQ(ReadFile(path), kOldContent);
  EXPECT_EQ(Entries(), std::vector<std::string>{"doc.rtf"});
}

// Something that is not a regular file is refused before it is opened: a pipe with no reader
// would hold the save for ever, a device or a socket is no document. The refusal says what it is.
TEST_F(SaveFileTest, PipeSocketAndDeviceAreRefusedBeforeBeingOpened) {
  const fs::path pipe = m_dir / "pipe.rtf";
  const fs::path socketPath = m_dir / "socket.rtf";
  const fs::path link = m_dir / "collegamento.rtf";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  fs::create_symlink(pipe, link);
  struct Case {
    std::string path;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {pipe, "non \u00e8 un file regolare ma una pipe (FIFO)"},
      {link, "non \u00e8 un file regolare ma una pipe (FIFO)"},
      {socketPath, "non \u00e8 un file regolare ma un socket"},
      {"/dev/null", "non \u00e8 un file regolare ma un dispositivo"},
      {"/dev/full", "non \u00e8 un file regolare ma un dispositivo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Another process, so that a save that did open the pipe ends by the timeout.
    const Outcome outcome = OutcomeOfProbe(
        RunCommand("timeout 20 " + ShellQuote(PATTARIO_SAVEFILE_PROBE) + " " + ShellQuote(c.path) +
                   " 1000")
            .output);
    EXPECT_EQ(outcome.message,
              "Il file \u00ab" + c.path + "\u00bb non pu\u00f2 essere scritto: " + c.cause + ".");
  }
  close(listening);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"collegamento.rtf", "pipe.rtf", "socket.rtf"}));
}

TEST(FileErrorTest, CausesAreWordedInItalianPerErrorNumber) {
  struct Case {
    int error;
    FileOperation operation;
    std::string message;
  };
  const std::string file = "Il file \u00ab/x/y.rtf\u00bb non pu\u00f2 essere ";
  const std::vector<Case> cases = {
      {ENOENT, FileOperation::Write, file + "scritto: la cartella non esiste."},
      {ENOENT, FileOperation::Create,
       "Il file \u00ab/x/y.rtf\u00bb non pu\u00f2 essere creato: la cartella non esiste."},
      {ENOENT, FileOperation::Read, file + "letto: il file non esiste."},
      {EACCES, FileOperation::Write, file + "scritto: permesso negato."},
      {EPERM, FileOperation::Write, file + "scritto: permesso negato."},
      {EACCES, FileOperation::Read, file + "letto: permesso negato."},
      {ENOSPC, FileOperation::Write, file + "scritto: il disco \u00e8 pieno."},
      {EDQUOT, FileOperation::Write, file + "scritto: il disco \u00e8 pieno."},
      {EROFS, FileOperation::Write, file + "scritto: il disco \u00e8 in sola lettura."},
      {EISDIR, FileOperation::Write, file + "scritto: \u00e8 una cartella."},
      {EISDIR, FileOperation::Read, file + "letto: \u00e8 una cartella."},
      {ENOTDIR, FileOperation::Write,
       file + "scritto: una parte del percorso non \u00e8 una cartella."},
      {ENAMETOOLONG, FileOperation::Write, file + "scritto: il nome \u00e8 troppo lungo."},
      {EIO, FileOperation::Read, file + "letto: errore di lettura o scrittura sul disco."},
      {EFBIG, FileOperation::Write,
       file + "scritto: il file supera la dimensione massima ammessa."},
      {ENXIO, FileOperation::Write,
       file + "scritto: non c'\u00e8 nessun dispositivo o programma dall'altra parte."},
      {ELOOP, FileOperation::Read,
       file + "letto: il percorso contiene troppi collegamenti simbolici (forse un giro di "
              "collegamenti)."},
      {ESTALE, FileOperation::Write,
       file + "scritto: il file di rete non \u00e8 pi\u00f9 valido (riaprire la cartella)."},
      {EBADE, FileOperation::Write, file + "scritto: errore del sistema n. 52 (EBADE)."},
      {EACCES, FileOperation::CreateFolder,
       "La cartella \u00ab/x/y.rtf\u00bb non pu\u00f2 essere creata: permesso negato."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const FileError error("/x/y.rtf", c.error, c.operation);
    EXPECT_EQ(error.what(), c.message);
    EXPECT_EQ(error.ErrorNumber(), c.error);
    EXPECT_EQ(error.Path(), "/x/y.rtf");
  }
}

// No error number, met or not, is worded in the system's English.
TEST(FileErrorTest, NoCauseIsTheSystemsEnglish) {
  for (int error = 1; error < 134; ++error) {
    SCOPED_TRACE(error);
    for (FileOperation operation : {FileOperation::Read, FileOperation::Write}) {
      const std::string cause = FileErrorCause(error, operation);
      EXPECT_EQ(cause.find(std::strerror(error)), std::string::npos) << cause;
      EXPECT_FALSE(cause.empty());
    }
  }
}

}  // namespace
}  // namespace pattario
