/*
 * Set saves a variable's earlier value before first changing it, and the destructor writes the
 * saved values back.
 */
#pragma once
// Environment variables set for the life of the object and restored after.
#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace pattario::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    // A second Set of the same name must not save again, or the first Set's value would be
    // restored.
    if (!m_saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }

 private:
  // nullopt records a variable that was absent, so the destructor unsets it instead of leaving it
  // empty.
  std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace pattario::testing
