#include "platform/files/report_output.h"

#include <fcntl.h>

#include <cstring>
#include <string>

#include "platform/files/write_all.h"
#include "platform/os_error.h"

namespace files {

namespace {

platform::Refusal CannotWrite(const std::string& why) {
  return platform::Refuse("cannot write the report: " + why + ".");
}

platform::Refusal CannotWrite(int os_error) {
  return CannotWrite(platform::OsErrorReason(os_error));
}

}  // namespace

platform::Status CheckReportOutput(int fd, bool closed_at_start) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || closed_at_start) return CannotWrite("standard output is closed");
  if ((flags & O_ACCMODE) == O_RDONLY)
    return CannotWrite("standard output is open for reading only");
  return platform::Done{};
}

platform::Status WriteReport(int fd, std::string_view text) {
  if (const auto failure = files::WriteAll(fd, text)) return CannotWrite(*failure);
  return platform::Done{};
}

platform::Status CloseReport(int fd) {
  if (const auto failure = files::CloseChecked(fd)) return CannotWrite(*failure);
  return platform::Done{};
}

}  // namespace files
