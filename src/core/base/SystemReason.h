#pragma once
// The system's reason for a failed file operation (an errno value), in
// German where the user most needs it: a full disk says so.
#include <cerrno>
#include <cstring>
#include <string>

inline std::string SystemReason(int err) {
  switch (err) {
    case 0:
      return "unbekannter Fehler";
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden.";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert.";
    case ENOENT:
      return "Die Datei wurde nicht gefunden.";
    case EROFS:
      return "Der Datenträger ist schreibgeschützt.";
    case EIO:
      return "Ein- oder Ausgabefehler.";
    default:
      return std::strerror(err);
  }
}
