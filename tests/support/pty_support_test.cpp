// The pty far ends the tests and the benchmark stand on: how each kind of far end answers, and
// that a far end whose line nobody reads fails within its bound instead of waiting for ever.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/support/far_end.h"
#include "tests/support/pty_pair.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 2s;
constexpr std::size_t kMoreThanAPtyHolds = 1 << 20;

// The device opened by its path, as a program opens its serial line.
class Device {
 public:
  explicit Device(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~Device() {
    if (fd_ >= 0) close(fd_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool ok() const { return fd_ >= 0; }
  void Write(const std::string& bytes) const {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What comes back within `wait`, up to `count` bytes.
  std::string Read(std::size_t count, std::chrono::milliseconds wait) const {
    std::string got;
    pollfd readable{fd_, POLLIN, 0};
    while (got.size() < count && poll(&readable, 1, static_cast<int>(wait.count())) > 0) {
      char buffer[64];
      const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_;
};

struct AnswerCase {
  FarEnd::Mode mode;
  std::string answer;  // to "ab"
};

class FarEndAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(FarEndAnswer, RecordsWhatCameAndAnswersAsItsModeSays) {
  FarEnd far_end(GetParam().mode);
  const Device device(far_end.DevicePath());
  ASSERT_TRUE(device.ok());
  device.Write("ab");
  ASSERT_TRUE(far_end.WaitForReceived(2, kPatience));
  EXPECT_EQ(far_end.Received(), "ab");
  ASSERT_EQ(far_end.ReceiveTimes().size(), 2u);
  EXPECT_LE(far_end.ReceiveTimes()[0], far_end.ReceiveTimes()[1]);
  EXPECT_EQ(device.Read(GetParam().answer.size(), kPatience), GetParam().answer);
  // Nothing beyond the answer: what there was to send came long before this.
  EXPECT_EQ(device.Read(1, 200ms), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, FarEndAnswer,
                         testing::Values(AnswerCase{FarEnd::Mode::kEcho, "ab"},
                                         AnswerCase{FarEnd::Mode::kZeros, std::string(2, '\0')},
                                         AnswerCase{FarEnd::Mode::kSilent, ""}));

TEST(FarEndAnswer, AHeldAnswerGoesOutNoSoonerThanItsDelayAndInOrder) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  far_end.SetAnswerDelay(15ms);
  const Device device(far_end.DevicePath());
  ASSERT_TRUE(device.ok());
  device.Write("a");
  ASSERT_TRUE(far_end.WaitForReceived(1, kPatience));
  device.Write("b");
  EXPECT_EQ(device.Read(1, kPatience), "a");
  EXPECT_GE(FarEnd::Clock::now() - far_end.ReceiveTimes()[0], 15ms);
  EXPECT_EQ(device.Read(1, kPatience), "b");
  EXPECT_GE(FarEnd::Clock::now() - far_end.ReceiveTimes()[1], 15ms);
}

TEST(FarEndSend, ReachesTheDevice) {
  FarEnd far_end(FarEnd::Mode::kSilent);
  const Device device(far_end.DevicePath());
  ASSERT_TRUE(device.ok());
  far_end.Send("xyz");
  EXPECT_EQ(device.Read(3, kPatience), "xyz");
}

TEST(FarEndSend, GivesUpOnADeviceNobodyReads) {
  FarEnd far_end(FarEnd::Mode::kSilent);
  EXPECT_FALSE(far_end.SendWithin(std::string(kMoreThanAPtyHolds, 'x'), 100ms));
}

TEST(PtyPairWrite, FailsWithTheDevicesNameWhenNobodyReads) {
  const PtyPair pty(PtyPair::Kind::kRaw);
  try {
    pty.WriteToFarEnd(std::string(kMoreThanAPtyHolds, 'x'), 100ms);
    FAIL() << "a full pty took everything";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find(pty.SlavePath()), std::string::npos)
        << failure.what();
  }
}

TEST(PtyPairWrite, FailsAtOnceOnAHungUpFarEnd) {
  PtyPair pty(PtyPair::Kind::kRaw);
  pty.HangUp();
  EXPECT_THROW(pty.WriteToFarEnd("x", std::chrono::hours(1)), std::runtime_error);
}

}  // namespace
}  // namespace testing_support
