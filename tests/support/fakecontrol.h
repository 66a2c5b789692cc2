#pragma once
// A bound control without a screen, for the record set's tests: what it shows, how often it was
// reloaded and told of the state. It types as a real control does (edit state asked first) and
// can be told to fail at one of the three calls a data source makes.
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/data/datalink.h"

namespace pattario::testing {

class FakeControl : public DataLink {
 public:
  enum Call { kReload, kStateNews, kControlText };

  explicit FakeControl(std::string fieldName = {}) : DataLink(std::move(fieldName)) {}

  void FailAt(Call call, std::string message) {
    m_failAt = call;
    m_message = std::move(message);
  }
  // The user types: the control first asks for edit state, as a real one does on a key.
  bool Type(const std::string& text) {
    if (!BeginTyping()) return false;
    SetText(text);
    return true;
  }
  // A command sets the text: marks the control changed, never touches the state.
  void SetText(const std::string& text) {
    text_ = text;
    Modified();
  }

  std::string text_;
  int reloads_ = 0;
  int stateNews_ = 0;

 protected:
  void DataChanged() override {
    ++reloads_;
    Fail(kReload);
    text_ = FieldText();
    Modified();  // a real control reports its own reload too; the link clears the mark after
  }
  std::string ControlText() const override {
    Fail(kControlText);
    return text_;
  }
  void StateChanged() override {
    ++stateNews_;
    Fail(kStateNews);
  }

 private:
  void Fail(Call call) const {
    if (m_failAt == call) throw std::runtime_error(m_message);
  }
  std::optional<Call> m_failAt;
  std::string m_message;
};

}  // namespace pattario::testing
