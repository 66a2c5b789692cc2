#pragma once
// Runs every call even when one throws, then rethrows the first failure: news of the record
// set reach every control, so that one control that cannot follow the record does not keep
// the others showing another one.
#include <exception>

namespace pattario {

class FirstFailure {
 public:
  template <typename Call>
  void Run(Call&& call) {
    try {
      call();
    } catch (...) {
      if (!m_error) m_error = std::current_exception();
    }
  }
  void Rethrow() const {
    if (m_error) std::rethrow_exception(m_error);
  }

 private:
  std::exception_ptr m_error;
};

}  // namespace pattario
