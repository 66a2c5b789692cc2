#pragma once
// The application's default error message: what an uncaught error in a handler shows.
#include <functional>
#include <string>

namespace pattario {

// The box's text: the error's text (with a full stop when it has none), two carriage
// returns, the OK line, one carriage return, the Cancel line.
std::string DefaultErrorText(const std::string& errorText);

enum class ErrorAnswer { Ok, Cancel };

// Shows the modal box titled with the application's title; Cancel ends the program at once.
void ShowDefaultErrorMessage(const std::string& errorText);

// A plain error box (title, error symbol, OK) for failures a command reports itself.
void ShowErrorBox(const std::string& text);

// Routes every exception that escapes a signal handler to the default error message.
void InstallDefaultErrorHandler();

// Tests answer the box without a person; by default the real modal box is run.
// The hook answers both boxes; for the plain box its answer is ignored.
using ErrorMessageHook = std::function<ErrorAnswer(const std::string& title, const std::string& text)>;
void SetErrorMessageHook(ErrorMessageHook hook);

extern const char* const ApplicationTitle;

}  // namespace pattario
