#pragma once
// Watches a device node for opens: a tty that must not be taken must not see even one.

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <string>

namespace testing_support {

class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() { close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Armed() const { return fd_ >= 0 && watch_ >= 0; }
  bool SawOpen() const {
    std::array<char, 4096> events{};
    return read(fd_, events.data(), events.size()) > 0;
  }

 private:
  int fd_;
  int watch_ = -1;
};

}  // namespace testing_support
