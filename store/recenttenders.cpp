/*
 * Keeps the list of opened tenders in a text file, and works out how to name and compare them. The
 * constructor loads the list once; Add then changes the copy in memory and rewrites the whole file
 * from it. Server URIs go through UriWithoutPassword before they are shown, compared or stored,
 * while other names are handled as file system paths.
 */
#include "store/recenttenders.h"

#include <algorithm>
#include <cctype>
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

namespace {

// %XX escapes of a URI's part, as libpq reads them.
std::string PercentDecoded(const std::string& part) {
  std::string decoded;
  for (std::size_t i = 0; i < part.size(); ++i) {
    // An escape needs two hex digits after the "%"; otherwise the "%" is copied as it stands:
    // "a%20b" gives "a b", "50%" stays "50%".
    if (part[i] == '%' && i + 2 < part.size() && std::isxdigit(static_cast<unsigned char>(part[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(part[i + 2]))) {
      decoded += static_cast<char>(std::stoi(part.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += part[i];
    }
  }
  return decoded;
}

}  // namespace

std::string TenderShortName(const std::string& path) {
  if (!IsServerUri(path)) return std::filesystem::path(path).filename().string();
  const std::string shown = UriWithoutPassword(path);
  const std::size_t authority = shown.find("://") + 3;
  const std::size_t query = shown.find('?', authority);
  const std::size_t slash = shown.find('/', authority);
  if (slash != std::string::npos && (query == std::string::npos || slash < query)) {
    const std::string name = PercentDecoded(shown.substr(slash + 1, query == std::string::npos ? std::string::npos
                                                                                                : query - slash - 1));
    if (!name.empty()) return name;
  }
  // dbname=... among the parameters
  if (query != std::string::npos) {
    // The added "&" lets the first parameter match like the later ones, while a longer key such as
    // "xdbname=" does not.
    const std::string parameters = "&" + shown.substr(query + 1);
    const std::size_t at = parameters.find("&dbname=");
    if (at != std::string::npos) {
      const std::size_t from = at + 8;
      // For the last parameter find gives npos, and substr stops at the end of the string.
      const std::string name = PercentDecoded(parameters.substr(from, parameters.find('&', from) - from));
      if (!name.empty()) return name;
    }
  }
  return shown;
}

bool SameTender(const std::string& a, const std::string& b) {
  if (IsServerUri(a) || IsServerUri(b)) return UriWithoutPassword(a) == UriWithoutPassword(b);
  std::error_code error;
  // With an error code, a path that cannot be examined gives false instead of an exception.
  return std::filesystem::equivalent(a, b, error);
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
  // Erasing before the insertion moves a reopened tender to the front without pushing another one
  // out of a full list.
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
