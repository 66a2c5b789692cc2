#include "store/recenttenders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/data/connection.h"
#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"

namespace pattario {

std::string RecentTendersPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : "") + "/.config";
  }
  return folder + "/pattario/recenti.txt";
}

RecentTenders::RecentTenders(std::string listPath) : m_listPath(std::move(listPath)) {
  std::ifstream list(m_listPath);
  for (std::string line; std::getline(list, line) && m_paths.size() < kMost;)
    if (!line.empty() && std::find(m_paths.begin(), m_paths.end(), line) == m_paths.end()) m_paths.push_back(line);
}

void RecentTenders::Add(const std::string& path) {
  std::error_code ignored;
  // A server's database by its URI, never with its password: libpq finds that again.
  const std::string full = IsServerUri(path) ? UriWithoutPassword(path)
                                             : std::filesystem::absolute(path, ignored).lexically_normal().string();
  std::erase(m_paths, full);
  m_paths.insert(m_paths.begin(), full);
  if (m_paths.size() > kMost) m_paths.resize(kMost);
  std::string content;
  for (const std::string& known : m_paths) content += known + '\n';
  const std::string folder = std::filesystem::path(m_listPath).parent_path().string();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw FileError(folder, error.value(), FileOperation::CreateFolder);
  SaveFile(m_listPath, content);
}

}  // namespace pattario
