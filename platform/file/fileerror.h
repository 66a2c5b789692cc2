#pragma once
// File failures as the user reads them: the file's name and the cause, in Italian.
#include <stdexcept>
#include <string>

namespace pattario {

// What was being done to the file when it failed; it words the message (and tells a missing
// file from a missing folder).
enum class FileOperation { Read, Create, Write, CreateFolder };

// The cause in Italian for the system's error number ("la cartella non esiste", "permesso
// negato", "il disco è pieno", ...); one that no save or read meets in practice as "errore del
// sistema n. N (ENAME)", never in the system's English.
std::string FileErrorCause(int errorNumber, FileOperation operation);

// The whole message, e.g. "Il file «/x/y.rtf» non può essere scritto: la cartella non esiste."
std::string FileErrorMessage(const std::string& path, int errorNumber, FileOperation operation);

// The same message with a cause of the program's own ("non è un file").
std::string FileErrorMessage(const std::string& path, const std::string& cause,
                             FileOperation operation);

// A file that could not be read, created or written; what() is FileErrorMessage.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& path, int errorNumber, FileOperation operation);
  // A cause that no system error number says; ErrorNumber() is 0.
  FileError(const std::string& path, const std::string& cause, FileOperation operation);

  const std::string& Path() const { return m_path; }
  int ErrorNumber() const { return m_errorNumber; }

 private:
  std::string m_path;
  int m_errorNumber;
};

}  // namespace pattario
