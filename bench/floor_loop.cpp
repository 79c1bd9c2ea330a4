// The floor of the pace: the least a program can do to send one byte every 10 ms. It writes
// 0x55 to its standard output and sleeps to the next absolute deadline, so its wake-up
// lateness never adds up. Against a line that answers it also takes the reply, in one of two
// ways:
//   --read-at-deadline  one non-blocking read once the deadline has come: the lazy floor, the
//                       least that reads a line (write, sleep, read: one wake-up per period);
//   --read-echo         waits in ppoll() for the reply until the deadline and reads it as it
//                       comes: one more wake-up per period.
// It runs until it is killed.

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

constexpr long kPeriodNs = 10'000'000;
constexpr long kNsPerSecond = 1'000'000'000;
constexpr unsigned char kProbeByte = 0x55;

enum class Reading { kNone, kAtDeadline, kAsItComes };

void Advance(timespec& deadline) {
  deadline.tv_nsec += kPeriodNs;
  if (deadline.tv_nsec >= kNsPerSecond) {
    deadline.tv_nsec -= kNsPerSecond;
    ++deadline.tv_sec;
  }
}

// Time left until `deadline`, or zero.
timespec Until(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long left = (deadline.tv_sec - now.tv_sec) * kNsPerSecond + deadline.tv_nsec - now.tv_nsec;
  if (left < 0) left = 0;
  return {static_cast<time_t>(left / kNsPerSecond), static_cast<long>(left % kNsPerSecond)};
}

void ReadEchoUntil(int input, const timespec& deadline) {
  std::array<unsigned char, 64> buffer{};
  pollfd watch{input, POLLIN, 0};
  for (;;) {
    const timespec left = Until(deadline);
    if (left.tv_sec == 0 && left.tv_nsec == 0) return;
    if (ppoll(&watch, 1, &left, nullptr) <= 0) return;
    if (read(input, buffer.data(), buffer.size()) <= 0) return;
  }
}

void ReadWhatCame(int input) {
  std::array<unsigned char, 64> buffer{};
  [[maybe_unused]] const ssize_t got = read(input, buffer.data(), buffer.size());
}

Reading ReadingOf(int argc, char** argv) {
  if (argc < 2) return Reading::kNone;
  if (std::strcmp(argv[1], "--read-at-deadline") == 0) return Reading::kAtDeadline;
  if (std::strcmp(argv[1], "--read-echo") == 0) return Reading::kAsItComes;
  return Reading::kNone;
}

}  // namespace

int main(int argc, char** argv) {
  const Reading reading = ReadingOf(argc, argv);
  // A description of its own, so that the read never blocks without touching the flags of the
  // device the benchmark holds open.
  const int input = open("/proc/self/fd/0", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (reading != Reading::kNone && input < 0) return 1;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  for (;;) {
    if (write(STDOUT_FILENO, &kProbeByte, 1) < 0) return 1;  // the pty is gone
    Advance(deadline);
    if (reading == Reading::kAsItComes) ReadEchoUntil(input, deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
    if (reading == Reading::kAtDeadline) ReadWhatCame(input);
  }
}
