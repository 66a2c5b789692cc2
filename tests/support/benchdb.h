#pragma once
// Tender files of any number of generated articles, made by the program's own init and filled
// with bound parameters, for the batch tool's benchmarks.
#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "tests/support/articledb.h"
#include "tests/support/benchdocs.h"
#include "tests/support/toolrun.h"

namespace pattario::testing {

// A tender file at `path` made by `cli init` and filled with `articles` articles (25 to a
// chapter) whose texts `textOf(number)` gives; false when init failed.
inline bool MakeBenchDatabase(const std::string& cli, const std::string& path, int articles,
                              const std::function<std::string(int)>& textOf) {
  if (SpawnTo({cli, "init", path}, "/dev/null") != 0) return false;
  SQLite::Database db(path, SQLite::OPEN_READWRITE);
  ArticleInserter inserter(db);
  for (int i = 1; i <= articles; ++i) {
    const std::string text = textOf(i);
    inserter.Add({i, "Articolo " + std::to_string(i), text, text, (i - 1) / 25 + 1,
                  "Capitolo " + std::to_string((i - 1) / 25 + 1)});
  }
  inserter.Commit();
  return true;
}

// The tender file "datigenerali-N.sdb" of `articles` articles in `folder`, made by the built
// pattario-cli the first time the process asks for it; empty when init failed.
inline std::string BenchDatabase(const std::filesystem::path& folder, int articles,
                                 const std::function<std::string(int)>& textOf) {
  static std::set<std::string> made;
  const std::string path =
      (folder / ("datigenerali-" + std::to_string(articles) + ".sdb")).string();
  if (made.count(path)) return path;
  if (!MakeBenchDatabase(BuiltCli(), path, articles, textOf)) return {};
  made.insert(path);
  return path;
}

}  // namespace pattario::testing
