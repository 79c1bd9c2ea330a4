// The line check's tests beyond the probe, run as the real binary: on the loopback plug at
// several speeds and framings, on ptys whose far ends the test holds (one that echoes at
// 9600 bit/s whatever it is asked, one that flips a bit of every Nth character, one that drops
// every Nth, a plain echo), and through pyserial's RFC 2217 server around its loop:// port.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/termios2_speed.h"
#include "tests/e2e/check_report.h"
#include "tests/support/direct_run.h"
#include "tests/support/far_end.h"
#include "tests/support/pty_pair.h"
#include "tests/support/pyserial_rfc2217_server.h"
#include "tests/support/ser2net_server.h"

namespace {

using testing_support::RunCheck;
using namespace std::chrono_literals;
using testing_support::DirectRun;
using testing_support::FarEnd;
using testing_support::PtyPair;
using testing_support::RunProstokatDirectly;
using testing_support::Stdio;

// The one line of the JSON report.
nlohmann::json OnlyLine(const DirectRun& run) {
  const std::vector<nlohmann::json> lines = testing_support::ParseReport(run.standard_output);
  EXPECT_EQ(lines.size(), 1u) << run.standard_output << run.standard_error;
  return lines.empty() ? nlohmann::json::object() : lines[0];
}

// A far end that echoes what it is sent through `answer` (which may change a character, or drop
// it with nullopt), each character no sooner than one character time of `pace` after the one
// before it, as a UART at that speed sends: zero paces nothing.
class ShapingEcho {
 public:
  using Answer = std::function<std::optional<std::uint8_t>(std::size_t index, std::uint8_t byte)>;

  ShapingEcho(Answer answer, std::chrono::nanoseconds pace)
      : answer_(std::move(answer)), pace_(pace), thread_([this] { Run(); }) {}
  ~ShapingEcho() {
    stop_ = true;
    thread_.join();
  }
  const std::string& DevicePath() const { return pty_.SlavePath(); }

 private:
  void Run() {
    std::vector<std::uint8_t> pending;
    std::size_t index = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      const auto now = std::chrono::steady_clock::now();
      // Due characters go out one at a time, each at its own moment.
      while (!pending.empty() && next <= now) {
        if (write(pty_.Master(), pending.data(), 1) != 1) break;
        pending.erase(pending.begin());
        next += pace_;
      }
      if (pending.empty() && next < now) next = now;
      pollfd in{pty_.Master(), POLLIN, 0};
      const auto wait = pending.empty() ? 10ms : std::max(0ns, next - now);
      poll(&in, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      if ((in.revents & POLLIN) == 0) continue;
      std::uint8_t buffer[4096];
      const ssize_t got = read(pty_.Master(), buffer, sizeof buffer);
      for (ssize_t i = 0; i < got; ++i) {
        if (const auto answer = answer_(index++, buffer[i])) {
          if (pace_ == 0ns) {
            if (write(pty_.Master(), &*answer, 1) != 1) continue;
          } else {
            pending.push_back(*answer);
          }
        }
      }
    }
  }

  PtyPair pty_{PtyPair::Kind::kRaw};
  Answer answer_;
  std::chrono::nanoseconds pace_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct PlugCase {
  const char* name;
  const char* speed;
  const char* format;
};

class PlugQualifies : public testing::TestWithParam<PlugCase> {};

// The plug has every part a test needs, and measures what was asked.
TEST_P(PlugQualifies, EveryTestPassesAtTheSpeedAndFramingAsked) {
  const PlugCase& c = GetParam();
  const DirectRun run =
      RunCheck({"--json", "--test=all", "--seconds=0.3", "--speed=" + std::string(c.speed),
                "--format=" + std::string(c.format), "--com1=loopback"});
  const nlohmann::json line = OnlyLine(run);
  EXPECT_EQ(line.at("passes"), 30);
  EXPECT_EQ(line.at("sending"), 30);
  const nlohmann::json& rate = line.at("rate");
  const double speed = std::stod(c.speed);
  EXPECT_EQ(rate.at("requested"), speed);
  EXPECT_NEAR(rate.at("measured").get<double>(), speed, speed * 0.001) << rate.dump();
  EXPECT_EQ(rate.at("within"), true);
  const nlohmann::json& stream = line.at("stream");
  EXPECT_EQ(stream.at("pattern"), "prbs15");
  EXPECT_GT(stream.at("sent").get<std::uint64_t>(), 0u);
  EXPECT_EQ(stream.at("received"), stream.at("sent")) << stream.dump();
  for (const char* none : {"bit_errors", "lost", "extra"}) EXPECT_EQ(stream.at(none), 0) << none;
  EXPECT_EQ(
      line.at("wiring"),
      nlohmann::json::parse(R"({"RTS":["CTS"],"DTR":["DSR","DCD"],"constant":{"RI":false}})"));
  EXPECT_EQ(line.at("break").at("sent"), true);
  // The plug counts its own break coming back, and nothing else.
  EXPECT_EQ(line.at("break").at("seen"), true);
  EXPECT_EQ(line.at("line_errors"),
            nlohmann::json::parse(
                R"({"frame":0,"parity":0,"overrun":0,"buffer_overrun":0,"break":1})"));
  EXPECT_EQ(line.at("failures"), nlohmann::json::array());
  EXPECT_EQ(run.exit_status, 0) << run.standard_output;
}

INSTANTIATE_TEST_SUITE_P(Check, PlugQualifies,
                         testing::Values(PlugCase{"At9600", "9600", "8N1"},
                                         PlugCase{"At115200", "115200", "8N1"},
                                         PlugCase{"EvenParity", "9600", "8E1"},
                                         PlugCase{"SevenOddTwo", "115200", "7O2"}),
                         [](const auto& test) { return std::string(test.param.name); });

// What a device was set to, as the far end's side of its pty shows it.
// A pty's driver keeps eight data bits and no parity whatever it is set to, so of the framing
// only the odd-parity flag and the stop bits show.
struct DeviceSettings {
  std::optional<unsigned> speed;  // standard speeds as their number, others as termios2 has them
  bool odd = false;
  bool two_stop_bits = false;
};

DeviceSettings SettingsOf(const std::string& device) {
  const int slave = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios settings{};
  tcgetattr(slave, &settings);
  DeviceSettings seen;
  seen.speed = line::ReadArbitrarySpeed(slave);
  if (!seen.speed && cfgetospeed(&settings) == B115200) seen.speed = 115200;
  seen.odd = (settings.c_cflag & PARODD) != 0;
  seen.two_stop_bits = (settings.c_cflag & CSTOPB) != 0;
  close(slave);
  return seen;
}

// The speed and framing asked reach the device, whether the check has it itself or ser2net
// has it behind its RFC 2217 port: read while the stream runs, since the check gives the
// device its own settings back at the end.
TEST(CheckQualify, TheDeviceRunsAtTheSpeedAndFramingAsked) {
  for (const bool through_ser2net : {false, true}) {
    FarEnd far_end(FarEnd::Mode::kEcho);
    std::optional<testing_support::Ser2netServer> server;
    if (through_ser2net) server.emplace(far_end.DevicePath());
    const std::string line = server ? server->Rfc2217Name() : far_end.DevicePath();
    std::optional<DeviceSettings> seen;
    std::thread reader([&] {
      // The stream's first characters come once the settings are made.
      if (far_end.WaitForReceived(64, 20s)) seen = SettingsOf(far_end.DevicePath());
    });
    const DirectRun run = RunCheck({"--json", "--test=stream", "--seconds=1", "--speed=115200",
                                    "--format=7O2", "--pattern=bytes", line});
    reader.join();
    EXPECT_EQ(run.exit_status, 0) << line << "\n" << run.standard_output << run.standard_error;
    ASSERT_TRUE(seen) << line;
    EXPECT_EQ(seen->speed, 115200u) << line;
    EXPECT_TRUE(seen->odd) << line;
    EXPECT_TRUE(seen->two_stop_bits) << line;
  }
}

// 9600 8N1's character time.
constexpr std::chrono::nanoseconds k9600CharacterTime{1'041'667};

TEST(CheckQualify, TheRateCatchesAFarEndThatStaysAt9600WhenMoreIsAsked) {
  const ShapingEcho slow([](std::size_t, std::uint8_t byte) { return byte; }, k9600CharacterTime);
  const DirectRun run = RunCheck({"--json", "--test=rate", "--speed=115200", slow.DevicePath()});
  const nlohmann::json line = OnlyLine(run);
  const nlohmann::json& rate = line.at("rate");
  EXPECT_EQ(rate.at("requested"), 115200);
  ASSERT_TRUE(rate.at("measured").is_number()) << rate.dump();
  EXPECT_NEAR(rate.at("measured").get<double>(), 9600, 9600 * 0.05) << rate.dump();
  EXPECT_EQ(rate.at("within"), false);
  ASSERT_EQ(line.at("failures").size(), 1u) << line.dump();
  EXPECT_TRUE(line.at("failures")[0].get<std::string>().starts_with("The line runs at 9"))
      << line.dump();
  EXPECT_EQ(run.exit_status, 1);
}

// Far ends that spoil the stream: the line fails, with each spoilt character counted as it was.
TEST(CheckQualify, TheStreamCountsEveryFlippedBitAndEveryDroppedCharacter) {
  constexpr std::size_t kEvery = 50;
  std::atomic<std::size_t> flipped = 0;
  std::atomic<std::size_t> dropped = 0;
  const ShapingEcho flipping(
      [&](std::size_t index, std::uint8_t byte) -> std::optional<std::uint8_t> {
        if (index % kEvery != kEvery - 1) return byte;
        ++flipped;
        return static_cast<std::uint8_t>(byte ^ 0x10);
      },
      0ns);
  const ShapingEcho dropping(
      [&](std::size_t index, std::uint8_t byte) -> std::optional<std::uint8_t> {
        if (index % kEvery != kEvery - 1) return byte;
        ++dropped;
        return std::nullopt;
      },
      0ns);
  for (const bool flips : {true, false}) {
    const DirectRun run = RunCheck({"--json", "--test=stream", "--seconds=0.5",
                                    flips ? flipping.DevicePath() : dropping.DevicePath()});
    const nlohmann::json line = OnlyLine(run);
    const nlohmann::json& stream = line.at("stream");
    EXPECT_GT(stream.at("sent").get<std::uint64_t>(), 0u);
    EXPECT_EQ(stream.at("bit_errors"), flips ? flipped.load() : 0u) << stream.dump();
    EXPECT_EQ(stream.at("lost"), flips ? 0u : dropped.load()) << stream.dump();
    EXPECT_EQ(stream.at("extra"), 0) << stream.dump();
    EXPECT_EQ(line.at("failures").size(), 1u) << line.dump();
    EXPECT_EQ(run.exit_status, 1);
  }
  EXPECT_GE(flipped.load(), 480 / kEvery);
  EXPECT_GE(dropped.load(), 480 / kEvery);
}

// A pty carries bytes at any speed and has no modem lines: the rate cannot be timed and the
// wiring cannot be read, and neither fails the line.
TEST(CheckQualify, OnAPlainEchoThereIsNoRateToTimeAndNoWiringToRead) {
  const FarEnd echo(FarEnd::Mode::kEcho);
  const DirectRun run = RunCheck({"--json", "--test=rate,wiring", echo.DevicePath()});
  const nlohmann::json line = OnlyLine(run);
  const nlohmann::json& rate = line.at("rate");
  EXPECT_TRUE(rate.at("measured").is_null()) << rate.dump();
  EXPECT_TRUE(rate.at("within").is_null()) << rate.dump();
  EXPECT_EQ(rate.at("why"), "Answers came faster than 9600 bit/s could carry them.");
  EXPECT_TRUE(line.at("wiring").is_null());
  EXPECT_EQ(line.at("wiring_why"), "A pty has no modem lines.");
  EXPECT_TRUE(line.at("line_errors").is_null());
  EXPECT_TRUE(line.at("line_errors_why").is_string());
  EXPECT_EQ(line.at("failures"), nlohmann::json::array());
  EXPECT_EQ(line.at("passes"), 0) << "the probe was not asked for";
  EXPECT_EQ(run.exit_status, 0) << line.dump();
}

// Lines dealt out to threads of their own each go through their tests on their own thread, side
// by side with the others.
TEST(CheckQualify, LinesOnThreadsOfTheirOwnEachGoThroughTheirTests) {
  const FarEnd first(FarEnd::Mode::kEcho);
  const FarEnd second(FarEnd::Mode::kEcho);
  const DirectRun run = RunProstokatDirectly(
      {"--check", "--json", "--threads=3", "--test=probe,stream", "--seconds=0.3",
       "--com1=loopback", first.DevicePath(), second.DevicePath()},
      Stdio::kPipes, 60s);
  std::istringstream in(run.standard_output);
  std::string text;
  std::size_t lines = 0;
  while (std::getline(in, text)) {
    const nlohmann::json line = nlohmann::json::parse(text);
    ++lines;
    EXPECT_EQ(line.at("passes"), 30) << text;
    const nlohmann::json& stream = line.at("stream");
    EXPECT_GT(stream.at("sent").get<std::uint64_t>(), 0u) << text;
    EXPECT_EQ(stream.at("received"), stream.at("sent")) << text;
    EXPECT_EQ(stream.at("bit_errors"), 0) << text;
  }
  EXPECT_EQ(lines, 3u) << run.standard_output << run.standard_error;
  EXPECT_GT(first.ReceivedCount(), 30u) << "the probes, then the stream";
}

// pyserial's loop:// has CTS on RTS and DSR on DTR, and its DCD always on: the wiring told by
// its notices over RFC 2217, and a line expected to have more fails.
TEST(CheckQualify, TheWiringThroughPyserialsServerIsItsLoopPortsOwn) {
  const testing_support::PyserialRfc2217Server server;
  const DirectRun run = RunCheck({"--json", "--test=wiring", server.Name()});
  const nlohmann::json line = OnlyLine(run);
  EXPECT_EQ(
      line.at("wiring"),
      nlohmann::json::parse(R"({"RTS":["CTS"],"DTR":["DSR"],"constant":{"DCD":true,"RI":false}})"))
      << line.dump() << server.Log();
  EXPECT_EQ(run.exit_status, 0) << line.dump();

  const DirectRun expecting =
      RunCheck({"--json", "--test=wiring", "--expect-wiring=RTS:CTS,DTR:DSR+DCD", server.Name()});
  const nlohmann::json expected = OnlyLine(expecting);
  EXPECT_EQ(
      expected.at("failures"),
      nlohmann::json::parse(R"(["The wiring differs: DTR drives DSR (expected: DSR and DCD)."])"))
      << expected.dump();
  EXPECT_EQ(expecting.exit_status, 1);
}

TEST(CheckQualify, ALineWhoseWiringDiffersFromTheOneExpectedFails) {
  const struct {
    const char* expected;
    int exit_status;
  } cases[] = {
      {"RTS:CTS,DTR:DSR+DCD", 0},
      {"rts:cts,dtr:dcd+dsr", 0},
      {"RTS:CTS,DTR:DSR", 1},
      {"none", 1},
  };
  for (const auto& c : cases) {
    const DirectRun run = RunCheck(
        {"--json", "--test=wiring", "--expect-wiring=" + std::string(c.expected), "loopback"});
    EXPECT_EQ(run.exit_status, c.exit_status) << c.expected << "\n" << run.standard_output;
    EXPECT_EQ(OnlyLine(run).at("failures").size(), c.exit_status == 0 ? 0u : 1u) << c.expected;
  }
}

// Each bad value is refused before any line is opened, in one sentence.
TEST(CheckQualify, BadValuesAreRefusedWithOneSentenceAndExitTwo) {
  const FarEnd silent(FarEnd::Mode::kSilent);
  const std::vector<std::vector<std::string>> cases = {
      {"--speed=0"},
      {"--speed=fast"},
      {"--speed=96000000"},
      {"--speed="},
      {"--format=9N1"},
      {"--format=8X1"},
      {"--format=8N3"},
      {"--format=8n"},
      {"--test=probe,sweep"},
      {"--test=all,rate"},
      {"--test=rate,rate"},
      {"--test="},
      {"--pattern=prbs9"},
      {"--expect-wiring=CTS:RTS"},
      {"--expect-wiring=RTS:CTS"},
      {"--test=wiring", "--expect-wiring=RTS:XYZ"},
      {"--speed=9600", "--speed=19200"},
  };
  for (std::vector<std::string> arguments : cases) {
    const std::string shown = arguments.front();
    arguments.push_back(silent.DevicePath());
    const DirectRun run = RunCheck(arguments);
    EXPECT_EQ(run.exit_status, 2) << shown;
    EXPECT_EQ(run.standard_output, "") << shown;
    EXPECT_TRUE(run.standard_error.starts_with("prostokat: "))
        << shown << ": " << run.standard_error;
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1)
        << shown << ": " << run.standard_error;
    EXPECT_TRUE(run.standard_error.ends_with(".\n")) << shown << ": " << run.standard_error;
  }
  EXPECT_EQ(silent.ReceivedCount(), 0u) << "no line was opened";
}

}  // namespace
