// The map of the source (docs/ARCHITECTURE.md) read as rules and checked against the tree: what
// each folder includes, where RTF control words, file writes, SQLite and libpq calls may appear.
// A change that breaks a rule fails here until the code obeys it or the map names the exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pattario {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = PATTARIO_SOURCE_DIR;

// The "layers" block of the map, as rules.
struct SourceMap {
  // unit (a folder or a file's path without extension) -> what its files may include
  std::map<std::string, std::set<std::string>> includes;
  // rule name -> the units where the construct may appear
  std::map<std::string, std::vector<std::string>> only;
  std::set<std::string> harness;  // top folders of tests and tools for developers: not checked
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

SourceMap ReadSourceMap() {
  std::ifstream in(kSourceRoot / "docs" / "ARCHITECTURE.md");
  if (!in) throw std::runtime_error("docs/ARCHITECTURE.md not found");
  SourceMap map;
  std::map<std::string, std::vector<std::string>> groups;
  std::string lastRule;
  bool inBlock = false;
  auto expand = [&](auto first, auto last) {
    std::vector<std::string> out;
    for (auto it = first; it != last; ++it)
      if (it->front() == '@')
        out.insert(out.end(), groups.at(it->substr(1)).begin(), groups.at(it->substr(1)).end());
      else
        out.push_back(*it);
    return out;
  };
  for (std::string line; std::getline(in, line);) {
    if (!inBlock) {
      inBlock = line == "```layers";
      continue;
    }
    if (line == "```") break;
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    if (words[0] == "group") {
      groups[words.at(1)] = expand(words.begin() + 2, words.end());
    } else if (words[0] == "harness") {
      map.harness.insert(words.begin() + 1, words.end());
    } else if (words[0] == "only") {  // only RULE in UNIT...
      lastRule = words.at(1);
      if (words.at(2) != "in") throw std::runtime_error("bad rule line: " + line);
      map.only[lastRule] = expand(words.begin() + 3, words.end());
    } else if (words[0] == "also") {  // an exception to the rule above
      const std::vector<std::string> more = expand(words.begin() + 1, words.end());
      map.only.at(lastRule).insert(map.only.at(lastRule).end(), more.begin(), more.end());
    } else {  // UNIT... -> ALLOWED...
      const auto arrow = std::find(words.begin(), words.end(), "->");
      if (arrow == words.end()) throw std::runtime_error("bad map line: " + line);
      const std::vector<std::string> allowed = expand(arrow + 1, words.end());
      for (const std::string& unit : expand(words.begin(), arrow))
        map.includes[unit].insert(allowed.begin(), allowed.end());
    }
  }
  if (map.includes.empty()) throw std::runtime_error("the map has no layers block");
  return map;
}

// `path` ("outline/outline.h") lies in `unit` ("outline", "outline/outline", "outline/outline.h").
bool LiesIn(const std::string& path, const std::string& unit) {
  if (path.compare(0, unit.size(), unit) != 0) return false;
  return path.size() == unit.size() || path[unit.size()] == '/' || path[unit.size()] == '.';
}

bool LiesInAny(const std::string& path, const std::vector<std::string>& units) {
  return std::any_of(units.begin(), units.end(), [&](const std::string& unit) { return LiesIn(path, unit); });
}

struct SourceFile {
  std::string path;  // relative to the source root, with '/'
  std::vector<std::string> lines;
};

// Every header and source of the program: the top folders that hold them, but the harness and
// build folders.
std::vector<SourceFile> ProgramSources(const SourceMap& map) {
  std::vector<SourceFile> files;
  for (const fs::directory_entry& top : fs::directory_iterator(kSourceRoot)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name.front() == '.' || map.harness.count(name) ||
        fs::exists(top.path() / "CMakeCache.txt"))
      continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top.path())) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      SourceFile file{fs::relative(entry.path(), kSourceRoot).generic_string(), {}};
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) file.lines.push_back(line);
      files.push_back(std::move(file));
    }
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

// What a file may include: the union over every unit it lies in; nothing when none holds it.
std::optional<std::set<std::string>> AllowedIncludes(const SourceMap& map, const std::string& path) {
  std::optional<std::set<std::string>> allowed;
  for (const auto& [unit, includes] : map.includes)
    if (LiesIn(path, unit)) {
      if (!allowed) allowed.emplace();
      allowed->insert(unit);
      allowed->insert(includes.begin(), includes.end());
    }
  return allowed;
}

// The breaches of the map in the given files, one line each ("file:line: what").
std::vector<std::string> Breaches(const SourceMap& map, const std::vector<SourceFile>& files) {
  static const std::regex projectInclude(R"(^\s*#\s*include\s+"([^"]+)\")");
  static const std::regex toolkitInclude(R"(^\s*#\s*include\s+<(gtk|gdk|glibmm|gtkmm|gdkmm))");
  // A string literal holding an RTF control word ("\\par", "\\fs20"); a lone "\\u" and digits
  // is a letter's escape and counted with the words.
  static const std::regex controlWord(R"re("[^"\n]*\\\\[a-z]{2,}[^"\n]*")re");
  static const std::regex fileWrite(R"(std::ofstream|\bfopen\s*\(|\btmpfile\s*\(|\bO_CREAT\b|\bO_WRONLY\b|\brename\s*\()");
  static const std::regex sqliteCall(R"(\bSQLite::|\bsqlite3_)");
  static const std::regex libpqCall(R"(\bPQ[a-z]\w*\s*\(|libpq-fe\.h|\bPG(conn|result)\b)");
  // A modal run of a box or dialog; the toolkit's own main loop is not one.
  static const std::regex modalRun(R"((\.|->)\s*run\s*\(\s*\))");
  const std::vector<std::pair<std::string, const std::regex*>> rules = {{"rtf-control-words", &controlWord},
                                                                        {"file-writes", &fileWrite},
                                                                        {"sqlite-calls", &sqliteCall},
                                                                        {"libpq-calls", &libpqCall},
                                                                        {"modal-runs", &modalRun}};
  std::vector<std::string> breaches;
  for (const SourceFile& file : files) {
    const std::optional<std::set<std::string>> allowed = AllowedIncludes(map, file.path);
    if (!allowed) {
      breaches.push_back(file.path + ": not on the map");
      continue;
    }
    const bool toolkit = allowed->count("toolkit") > 0;  // gtkmm and its C libraries
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
      const std::string& line = file.lines[i];
      const std::string where = file.path + ":" + std::to_string(i + 1) + ": ";
      std::smatch match;
      if (std::regex_search(line, match, projectInclude)) {
        const std::string included = match[1];
        const bool permitted = std::any_of(allowed->begin(), allowed->end(),
                                           [&](const std::string& unit) { return LiesIn(included, unit); });
        if (!permitted) breaches.push_back(where + "includes " + included);
      }
      if (!toolkit && std::regex_search(line, toolkitInclude))
        breaches.push_back(where + "includes the toolkit");
      const std::string code = line.substr(0, line.find("//"));
      for (const auto& [rule, pattern] : rules)
        if (std::regex_search(code, *pattern) && !LiesInAny(file.path, map.only.at(rule)))
          breaches.push_back(where + rule + " outside its folders");
    }
  }
  return breaches;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(SourceMapTest, TheTreeKeepsTheMap) {
  const SourceMap map = ReadSourceMap();
  const std::vector<SourceFile> files = ProgramSources(map);
  ASSERT_GT(files.size(), 100u) << "the program's sources were not found under " << kSourceRoot;
  const std::vector<std::string> breaches = Breaches(map, files);
  EXPECT_TRUE(breaches.empty()) << Joined(breaches);
}

// The check itself: each kind of breach in a file of the core is found, and the same lines in
// the folder the map gives them are not.
TEST(SourceMapTest, EachKindOfBreachIsFound) {
  const SourceMap map = ReadSourceMap();
  struct Case {
    std::string path;
    std::string line;
    bool breach;
  };
  for (const Case& c : std::vector<Case>{
           {"platform/rtf/reader.cpp", "#include \"outline/outline.h\"", true},
           {"platform/rtf/reader.cpp", "#include \"platform/text/quoted.h\"", false},
           {"outline/outline.cpp", "#include \"platform/gtk/outlineview.h\"", true},
           {"outline/outline.cpp", "#include <gtkmm.h>", true},
           {"platform/gtk/richmemo.cpp", "#include <gtkmm.h>", false},
           {"tools/cmd_search.cpp", "#include \"app/pattariop.h\"", true},
           {"store/recovery.cpp", "  rtf += \"\\\\par \";", true},
           {"platform/rtf/writer.cpp", "  rtf += \"\\\\par \";", false},
           {"store/recovery.cpp", "  const char* escape = \"\\\\u224\";", false},
           {"reports/repp.cpp", "  std::ofstream out(path);", true},
           {"platform/file/filesave.cpp", "  std::ofstream out(path);", false},
           {"reports/repp.cpp", "  // std::ofstream in a comment", false},
           {"outline/search.cpp", "  SQLite::Statement query(db, sql);", true},
           {"platform/data/table.cpp", "  SQLite::Statement query(db, sql);", false},
           {"app/pattariop_publish.cpp", "  if (dialog.run() != Gtk::RESPONSE_OK) return;", true},
           {"platform/gtk/question.cpp", "  switch (box.run()) {", false},
           {"app/pattario.cpp", "  Gtk::Main::run();", false},
           {"store/articlestore.cpp", "  PGresult* result = PQexec(conn, sql);", true},
           {"tools/cmd_copy.cpp", "#include <libpq-fe.h>", true},
           {"platform/data/pgsession.cpp", "  PGresult* result = PQexec(conn, sql);", false},
           {"newfolder/thing.cpp", "int x;", true},
       }) {
    SCOPED_TRACE(c.path + " | " + c.line);
    EXPECT_EQ(!Breaches(map, {{c.path, {c.line}}}).empty(), c.breach);
  }
}

}  // namespace
}  // namespace pattario
