#pragma once
// The application's default error message: what an uncaught error in a handler shows.
#include <functional>
#include <string>

namespace Gtk {
class Window;
}

namespace pattario {

// The box's text: the error's text (with a full stop when it has none), two carriage
// returns, the OK line, one carriage return, the Cancel line.
std::string DefaultErrorText(const std::string& errorText);

enum class ErrorAnswer { Ok, Cancel };

// Shows the modal box titled with the application's title, over the program's active window.
// OK, Enter, Escape and the close box carry on; only the Cancel button ends the program.
void ShowDefaultErrorMessage(const std::string& errorText);

// A plain error box (title, error symbol, OK) for failures a command reports itself, over
// parent, else over the program's active window.
void ShowErrorBox(const std::string& text, Gtk::Window* parent = nullptr);

// The same box with the information symbol, for what a command did on the user's behalf
// (where it put the user's text, say).
void ShowInfoBox(const std::string& text, Gtk::Window* parent = nullptr);

// Thrown where the user answered "Annulla" to a question a command asked on its way: the
// command ends there, without a message, and nothing of the user's is dropped.
struct CommandCancelled {};

// Routes every exception that escapes a signal handler to the default error message; a
// CommandCancelled ends the handler quietly.
void InstallDefaultErrorHandler();

// Runs a handler that GTK calls without a C++ frame able to catch (property notifications,
// raw GObject signals): an error shows the default error message and goes no further, so
// nothing unwinds through the toolkit's C code. A CommandCancelled ends it quietly.
void RunInErrorFunnel(const std::function<void()>& handler);

// The window the program's boxes belong to: the active window of the program, else its
// first visible ordinary window; nullptr when none is shown.
Gtk::Window* ActiveProgramWindow();

extern const char* const ApplicationTitle;

}  // namespace pattario
