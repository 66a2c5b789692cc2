#pragma once
// Opening a saved document with the desktop's own program for it (the word processor for RTF).
#include <string>
#include <vector>

namespace pattario {

// The desktop's opener programs, in the order they are tried: xdg-open, kfmclient, gnome-open.
// Each is an argument vector ahead of the file name.
const std::vector<std::vector<std::string>>& DesktopOpeners();

// Starts the first opener found on PATH with the file as its last argument, without a shell
// and without waiting for it. False when none could be started.
bool OpenDocument(const std::string& fileName);

}  // namespace pattario
