#pragma once
// The reason for an error of the operating system, as every sentence of the program gives it:
// the system's own description, untranslated, since the rest of the sentence is English whatever
// the locale.

#include <string>

namespace platform {

// "No such file or directory" for ENOENT; "error N" for a number the system has no words for.
std::string OsErrorReason(int os_error);

}  // namespace platform
