#include "platform/file/fileerror.h"

#include <cerrno>
#include <cstring>

namespace pattario {

std::string FileErrorCause(int errorNumber, FileOperation operation) {
  switch (errorNumber) {
    case ENOENT:
      return operation == FileOperation::Read ? "il file non esiste" : "la cartella non esiste";
    case EACCES:
    case EPERM:
      return "permesso negato";
    case ENOSPC:
    case EDQUOT:
      return "il disco \u00e8 pieno";
    case EROFS:
      return "il disco \u00e8 in sola lettura";
    case EISDIR:
      return "\u00e8 una cartella";
    case ENOTDIR:
      return "una parte del percorso non \u00e8 una cartella";
    case ENAMETOOLONG:
      return "il nome \u00e8 troppo lungo";
    case EIO:
      return "errore di lettura o scrittura sul disco";
    default:
      return std::strerror(errorNumber);
  }
}

std::string FileErrorMessage(const std::string& path, int errorNumber, FileOperation operation) {
  return FileErrorMessage(path, FileErrorCause(errorNumber, operation), operation);
}

std::string FileErrorMessage(const std::string& path, const std::string& cause,
                             FileOperation operation) {
  const char* what = "Il file \u00ab";
  const char* cannot = "\u00bb non pu\u00f2 essere scritto: ";
  switch (operation) {
    case FileOperation::Read:
      cannot = "\u00bb non pu\u00f2 essere letto: ";
      break;
    case FileOperation::Create:
      cannot = "\u00bb non pu\u00f2 essere creato: ";
      break;
    case FileOperation::Write:
      break;
    case FileOperation::CreateFolder:
      what = "La cartella \u00ab";
      cannot = "\u00bb non pu\u00f2 essere creata: ";
      break;
  }
  return what + path + cannot + cause + ".";
}

FileError::FileError(const std::string& path, int errorNumber, FileOperation operation)
    : std::runtime_error(FileErrorMessage(path, errorNumber, operation)),
      m_path(path),
      m_errorNumber(errorNumber) {}

FileError::FileError(const std::string& path, const std::string& cause, FileOperation operation)
    : std::runtime_error(FileErrorMessage(path, cause, operation)), m_path(path), m_errorNumber(0) {}

}  // namespace pattario
