#include "platform/dos/start/descriptor_room.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <string>

namespace dos {

namespace {

// The descriptors open now, counted in /proc/self/fd; where that cannot be read, by asking for
// each number below the soft limit.
std::size_t OpenDescriptors(rlim_t soft_limit) {
  if (DIR* directory = opendir("/proc/self/fd")) {
    std::size_t open = 0;
    while (const dirent* entry = readdir(directory)) open += entry->d_name[0] != '.';
    closedir(directory);
    return open - 1;  // the directory's own
  }
  std::size_t open = 0;
  const int last = static_cast<int>(std::min<rlim_t>(soft_limit, 65536));
  for (int fd = 0; fd < last; ++fd) open += fcntl(fd, F_GETFD) != -1;
  return open;
}

std::size_t Allowed(rlim_t limit, std::size_t open) {
  const std::size_t needed_besides = open + kSpareDescriptors;
  return limit > needed_besides ? static_cast<std::size_t>(limit) - needed_besides : 0;
}

}  // namespace

platform::Result<rlimit> LimitForLines(std::size_t lines, std::size_t open, rlimit limit) {
  const std::size_t needed = open + kSpareDescriptors + lines;
  if (limit.rlim_cur == RLIM_INFINITY || needed <= limit.rlim_cur) return limit;
  if (limit.rlim_max == RLIM_INFINITY || needed <= limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    return limit;
  }
  return platform::Refuse("the limit of open files (ulimit -n, at most " +
                          std::to_string(limit.rlim_max) + " here) allows " +
                          std::to_string(Allowed(limit.rlim_max, open)) + " lines at once, not " +
                          std::to_string(lines) + "; raise it to " + std::to_string(needed) +
                          " or more (ulimit -Hn as root, nofile in /etc/security/limits.conf for "
                          "a user) or check fewer lines at once.");
}

platform::Status MakeRoomForLines(std::size_t lines) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return platform::Done{};
  const auto wanted = LimitForLines(lines, OpenDescriptors(limit.rlim_cur), limit);
  if (!wanted) return wanted.Refused();
  if (wanted.Value().rlim_cur != limit.rlim_cur) setrlimit(RLIMIT_NOFILE, &wanted.Value());
  return platform::Done{};
}

}  // namespace dos
