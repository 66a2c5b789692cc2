#pragma once
// The tender files opened last, newest first, kept between runs in the user's XDG config
// folder ($XDG_CONFIG_HOME/pattario/recenti.txt, else ~/.config/pattario/recenti.txt), one
// full path (or a server's URI) a line.
#include <cstddef>
#include <string>
#include <vector>

namespace pattario {

std::string RecentTendersPath();

// The short name a tender goes by in the title bar and the recent-tenders menu: a file's name,
// or for a server's URI the name of its database (postgresql://host/appalti?... -> "appalti";
// the URI without its password when it names none).
std::string TenderShortName(const std::string& path);

// True when the two name the same tender: the same file (links followed), or the same server
// URI once its password is left out.
bool SameTender(const std::string& a, const std::string& b);

class RecentTenders {
 public:
  static constexpr std::size_t kMost = 10;

  // Reads the list; a missing or unreadable file is an empty list.
  explicit RecentTenders(std::string listPath = RecentTendersPath());

  const std::vector<std::string>& Paths() const { return m_paths; }
  // Puts the file (made absolute; a server's URI without its password) first, once, keeps the
  // newest kMost and saves the list;
  // a list that cannot be saved throws a FileError after the list in memory has changed.
  void Add(const std::string& path);

 private:
  std::string m_listPath;
  std::vector<std::string> m_paths;
};

}  // namespace pattario
