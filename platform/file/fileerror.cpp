/*
 * Builds the Italian sentence that reports a failed file operation, and the exception that carries
 * it. An error number is first turned into a cause by FileErrorCause; a cause already in words
 * skips that step. Both routes meet in the FileErrorMessage overload that takes a string, which
 * adds the subject, the path and the verb for the operation. The FileError constructors pass the
 * finished sentence to std::runtime_error and keep the path and number for callers.
 */
#include "platform/file/fileerror.h"

#include <cerrno>
#include <cstring>

namespace pattario {

std::string FileErrorCause(int errorNumber, FileOperation operation) {
  switch (errorNumber) {
    case ENOENT:
      // ENOENT does not say which part of the path is missing. For a read it is put down to the
      // file; for the other operations, which may make the file, to the folder meant to hold it.
      return operation == FileOperation::Read ? "il file non esiste" : "la cartella non esiste";
    case EACCES:
    case EPERM:
      return "permesso negato";
    case ENOSPC:
    // An exhausted quota is reported as a full disk, even if the disk itself has room left.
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
    case EFBIG:
    case EOVERFLOW:
      return "il file supera la dimensione massima ammessa";
    case ELOOP:
      return "il percorso contiene troppi collegamenti simbolici (forse un giro di collegamenti)";
    case EMFILE:
    case ENFILE:
      return "troppi file aperti";
    case ENOMEM:
      return "memoria insufficiente";
    case ETXTBSY:
      return "il file \u00e8 un programma in esecuzione";
    case EBUSY:
      return "il file \u00e8 in uso dal sistema";
    case ENXIO:
    case ENODEV:
      return "non c'\u00e8 nessun dispositivo o programma dall'altra parte";
    // On Linux EWOULDBLOCK is the same number, so it lands here too, and a label of its own would
    // be a duplicate case.
    case EAGAIN:
      return "il file \u00e8 momentaneamente bloccato da un altro programma";
    case EINTR:
      return "l'operazione \u00e8 stata interrotta";
    case EMLINK:
      return "il file ha troppi collegamenti";
    case EEXIST:
      return "il file esiste gi\u00e0";
    case EXDEV:
      return "il file e la sua cartella sono su dischi diversi";
    case EINVAL:
    case EOPNOTSUPP:
      return "il disco non consente questa operazione";
    case ESTALE:
      return "il file di rete non \u00e8 pi\u00f9 valido (riaprire la cartella)";
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENOLINK:
    case ECOMM:
      return "la rete non risponde";
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
      return "il collegamento si \u00e8 interrotto";
    default: {
      // Never the system's English: the symbolic name lets a technician look it up.
      const char* name = strerrorname_np(errorNumber);
      // The name is null for a number the C library does not know, and the parenthesis is then
      // dropped. EBADF, 9 on Linux, gives "errore del sistema n. 9 (EBADF)".
      return "errore del sistema n. " + std::to_string(errorNumber) +
             (name ? " (" + std::string(name) + ")" : std::string());
    }
  }
}

std::string FileErrorMessage(const std::string& path, int errorNumber, FileOperation operation) {
  // The operation is used twice: to choose the cause, then to choose the verb.
  return FileErrorMessage(path, FileErrorCause(errorNumber, operation), operation);
}

std::string FileErrorMessage(const std::string& path, const std::string& cause,
                             FileOperation operation) {
  // These starting values are the wording for Write, so that case changes nothing.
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
      // Both halves change because "cartella" is feminine: "La cartella" needs "creata", not
      // "creato".
      what = "La cartella \u00ab";
      cannot = "\u00bb non pu\u00f2 essere creata: ";
      break;
  }
  // The full stop is added here, so a cause must come without one.
  return what + path + cannot + cause + ".";
}

// The base class is initialised before the members, so the message is built from the parameters,
// not from m_path.
FileError::FileError(const std::string& path, int errorNumber, FileOperation operation)
    : std::runtime_error(FileErrorMessage(path, errorNumber, operation)),
      m_path(path),
      m_errorNumber(errorNumber) {}

FileError::FileError(const std::string& path, const std::string& cause, FileOperation operation)
    : std::runtime_error(FileErrorMessage(path, cause, operation)), m_path(path), m_errorNumber(0) {}

}  // namespace pattario
