#include "bench/pty_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kExpectedBytes = 1 << 16;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

}  // namespace

PtyRecorder::PtyRecorder(int master, Answer answer, Wake wake)
    : master_(master), answer_(answer), wake_(wake) {
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  }
  bytes_.reserve(kExpectedBytes);
  times_.reserve(kExpectedBytes);
  thread_ = std::thread([this] { Run(); });
}

PtyRecorder::~PtyRecorder() {
  WriteAll(stop_pipe_[1], "x");
  thread_.join();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void PtyRecorder::Send(std::string_view bytes) const { WriteAll(master_, bytes); }

std::size_t PtyRecorder::Count() const {
  std::lock_guard lock(mutex_);
  return times_.size();
}

std::vector<Nanos> PtyRecorder::Times() const {
  std::lock_guard lock(mutex_);
  return times_;
}

std::string PtyRecorder::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::optional<Nanos> PtyRecorder::FirstTime() const {
  std::lock_guard lock(mutex_);
  if (times_.empty()) return std::nullopt;
  return times_.front();
}

std::string PtyRecorder::BytesBetween(Nanos from, Nanos to) const {
  std::lock_guard lock(mutex_);
  const auto first = std::lower_bound(times_.begin(), times_.end(), from);
  const auto last = std::lower_bound(times_.begin(), times_.end(), to);
  return bytes_.substr(static_cast<std::size_t>(first - times_.begin()),
                       static_cast<std::size_t>(last - first));
}

bool PtyRecorder::WaitForCount(std::size_t count, Nanos timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return times_.size() >= count; });
}

bool PtyRecorder::WaitForQuiet(Nanos quiet, Nanos timeout) const {
  const Nanos give_up = MonotonicNow() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    const Nanos now = MonotonicNow();
    if (now >= give_up) return false;
    if (times_.empty()) {
      arrived_.wait_for(lock, give_up - now);
      continue;
    }
    const Nanos silent_for = now - times_.back();
    if (silent_for >= quiet) return true;
    arrived_.wait_for(lock, std::min(quiet - silent_for, give_up - now));
  }
}

void PtyRecorder::Run() {
  std::array<char, kReadChunk> buffer{};
  for (;;) {
    std::array<pollfd, 2> fds{{{stop_pipe_[0], POLLIN, 0}, {master_, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), wake_ == Wake::kSpin ? 0 : -1) < 0) continue;
    if (fds[0].revents != 0) return;
    if (fds[1].revents == 0) continue;
    const ssize_t count = read(master_, buffer.data(), buffer.size());
    const Nanos now = MonotonicNow();
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return;  // the slave is gone for good
    const std::string_view got(buffer.data(), static_cast<std::size_t>(count));
    if (answer_ == Answer::kEcho) WriteAll(master_, got);
    {
      std::lock_guard lock(mutex_);
      bytes_.append(got);
      times_.insert(times_.end(), got.size(), now);
    }
    arrived_.notify_all();
  }
}

}  // namespace bench
