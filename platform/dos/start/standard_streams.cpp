#include "platform/dos/start/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace dos {

namespace {

// Opened without O_CLOEXEC: what the process starts inherits the stream as it would have.
bool HoldIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1) return false;
  const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
  return true;
}

}  // namespace

// In order: a closed 0 takes the lowest number, which is its own.
StartedWithout HoldStandardStreams() {
  StartedWithout closed;
  closed.input = HoldIfClosed(STDIN_FILENO);
  closed.output = HoldIfClosed(STDOUT_FILENO);
  closed.error = HoldIfClosed(STDERR_FILENO);
  return closed;
}

}  // namespace dos
