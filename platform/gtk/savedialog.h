#pragma once
// The program's save dialog: GTK's file chooser over a list of file formats. It starts in the
// folder last used in this run (at first the user's documents folder), keeps the name's
// extension and the chosen format in step both ways, and asks before replacing a file.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace pattario {

struct FileFormat {
  std::string Name;       // as the dialog lists it, e.g. "Documento PDF"
  std::string Extension;  // with its dot, e.g. ".pdf"
};

struct SaveChoice {
  std::string Path;
  std::size_t Format = 0;  // index into the offered formats
};

// Shows the dialog modally over parent and answers the path to write, whose extension is the
// chosen format's, and that format; nothing when the user cancelled or closed it. The proposed
// name may come without an extension: the first format's is added.
std::optional<SaveChoice> RunSaveDialog(Gtk::Window* parent, const std::string& title,
                                        const std::string& proposedName,
                                        const std::vector<FileFormat>& formats);

// The plain "Salva con nome" dialog of the editor windows: GTK's file chooser with no filter,
// no default extension and no question before replacing a file (the caller's safe save
// keeps the old file whole until the new one is complete). It starts on currentName when
// one is given. Nothing when the user cancelled or closed it.
std::optional<std::string> RunPlainSaveDialog(Gtk::Window& parent, const std::string& currentName = {});

// The format whose extension ends the name (letter case aside), if any.
std::optional<std::size_t> FormatOfName(const std::string& name,
                                        const std::vector<FileFormat>& formats);

// The name with the format's extension: a known extension is replaced, else it is added.
std::string NameWithExtension(const std::string& name, const std::vector<FileFormat>& formats,
                              std::size_t format);

// What a confirmed name means: an extension typed by the user picks its format, and a name
// without a known extension gets the chosen format's.
SaveChoice ResolveSaveName(const std::string& path, const std::vector<FileFormat>& formats,
                           std::size_t chosenFormat);

// The folder a save dialog starts in: the one last confirmed in this run, else
// DefaultSaveFolder of the user's home ($HOME).
std::string SaveStartFolder();

// The home's "Documenti" or "Documents" folder where there is one, else the home itself.
std::string DefaultSaveFolder(const std::string& home);

}  // namespace pattario
