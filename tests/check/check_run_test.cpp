// The check's passes over real lines: the loopback plug, no line, and ptys whose far end the
// test holds, all in one wait.

#include "check/check_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <span>
#include <thread>
#include <vector>

#include "check/outcome.h"
#include "platform/dos/start/signals.h"
#include "platform/line/host_serial_line.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"
#include "platform/line/remote_line.h"
#include "platform/wait/wait.h"
#include "tests/support/far_end.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/remote_start.h"
#include "tests/support/temp_dir.h"

namespace check {
namespace {

using probe::Verdict;
using testing_support::FarEnd;

std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t length;
  while ((length = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, length);
  std::fclose(file);
  return text;
}

class CheckRunTest : public testing::Test {
 protected:
  // The line named `name`, opened as the check opens it.
  void AddLine(const std::string& name) {
    const dos::LineChoice choice = dos::ParseLine(name).Value();
    options.lines.push_back({name, choice, 0});
    if (choice.kind == dos::LineKind::kLoopback) {
      lines.push_back(std::make_unique<line::LoopbackPlug>());
    } else if (choice.kind == dos::LineKind::kNone) {
      lines.push_back(std::make_unique<line::NoLine>());
    } else {
      auto device = line::HostSerialLine::Open(name);
      ASSERT_TRUE(device) << device.Why();
      lines.push_back(std::move(device).Value());
    }
  }

  std::unique_ptr<dos::SignalPipe> signals = dos::SignalPipe::Install().Value();
  waiting::Wait wait;
  void SetUp() override { dos::AnswerSignals(*signals, wait); }
  CheckOptions options;
  std::vector<std::unique_ptr<line::Line>> lines;
};

TEST_F(CheckRunTest, EveryLineGetsTheVerdictOfWhatItsFarEndDoes) {
  FarEnd echo(FarEnd::Mode::kEcho);
  FarEnd silent(FarEnd::Mode::kSilent);
  FarEnd zeros(FarEnd::Mode::kZeros);
  AddLine("loopback");
  AddLine("none");
  AddLine(echo.DevicePath());
  AddLine(silent.DevicePath());
  AddLine(zeros.DevicePath());
  options.passes = 20;
  CheckRun run(options, lines, wait, nullptr);
  EXPECT_TRUE(run.Run().Value());

  // The plug and the silent ends give their verdict in every pass whatever the load; a far end
  // that answers gives its own in every pass it is scheduled in time for, and no other.
  const struct {
    Verdict verdict;
    bool every_pass;
    bool answers;
  } expected[] = {{Verdict::kSending, true, true},
                  {Verdict::kShort, true, false},
                  {Verdict::kSending, false, true},
                  {Verdict::kShort, true, false},
                  {Verdict::kFailure, false, true}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const LineRecord& record = run.Records()[i];
    const VerdictTally& verdicts = record.verdicts;
    EXPECT_EQ(verdicts.Passes(), 20u) << record.name;
    const std::uint64_t own = verdicts.Of(expected[i].verdict);
    const std::uint64_t late =
        expected[i].verdict == Verdict::kShort ? 0 : verdicts.Of(Verdict::kShort);
    EXPECT_EQ(own + late, 20u) << record.name;
    EXPECT_GE(own, expected[i].every_pass ? 20u : 1u) << record.name;
    EXPECT_EQ(record.round_trips.Count() > 0, expected[i].answers) << record.name;
  }
  EXPECT_TRUE(silent.WaitForReceived(20, std::chrono::seconds(10)));
  EXPECT_EQ(silent.Received(), std::string(20, '\x55')) << "one probe a pass";
}

TEST_F(CheckRunTest, TheLoopbackPlugAnswersAfterItsWireTimeAndReportsItsModemInputs) {
  AddLine("loopback");
  AddLine("none");
  options.passes = 5;
  CheckRun run(options, lines, wait, nullptr);
  ASSERT_TRUE(run.Run().Value());
  const LineRecord& loopback = run.Records()[0];
  ASSERT_EQ(loopback.round_trips.Count(), 5u);
  // Ten bit times at 9600 bit/s: never sooner, and within the pass.
  EXPECT_GE(*loopback.round_trips.Quantile(0), std::chrono::microseconds(1041));
  EXPECT_LT(*loopback.round_trips.Max(), std::chrono::milliseconds(10));
  // DTR and RTS are up, as the screen program's driver leaves them, and the plug loops them.
  EXPECT_EQ(loopback.modem,
            (line::ModemStatus{.cts = true, .dsr = true, .ring = false, .carrier = true}));
  EXPECT_FALSE(run.Records()[1].modem) << "no line reports nothing";
}

TEST_F(CheckRunTest, AnEndAskedForStopsThePassesAndTheReportTellsSo) {
  FarEnd echo(FarEnd::Mode::kEcho);
  AddLine(echo.DevicePath());
  options.passes = 0;  // until interrupted
  std::thread interrupter([&] {
    echo.WaitForReceived(5, std::chrono::seconds(10));
    kill(getpid(), SIGINT);
  });
  std::FILE* report = std::tmpfile();
  const auto code = RunCheck(options, lines, wait, fileno(report), nullptr);
  interrupter.join();
  ASSERT_TRUE(code) << code.Why();
  EXPECT_EQ(code.Value(), 0) << "every pass made was Sending";
  const std::string printed = ReadAll(report);
  EXPECT_NE(printed.find(" (interrupted): Sending "), std::string::npos) << printed;
}

TEST_F(CheckRunTest, AnEndAskedForBeforeTheFirstPassLeavesNoPassAndExitCodeOne) {
  AddLine("loopback");
  raise(SIGTERM);
  std::FILE* report = std::tmpfile();
  options.json = true;
  const auto code = RunCheck(options, lines, wait, fileno(report), nullptr);
  ASSERT_TRUE(code) << code.Why();
  EXPECT_EQ(code.Value(), 1);
  const std::string printed = ReadAll(report);
  EXPECT_NE(printed.find("\"passes\":0,\"interrupted\":true"), std::string::npos) << printed;
}

// A raw port on our own listener whose far end floods as fast as TCP takes it: far faster than
// any serial line, which ser2net's own pace cannot show.
class FloodingServer {
 public:
  FloodingServer() {
    flood_ = std::thread([this] {
      client_ = listener_.Accept();
      const std::vector<char> chunk(65536, '\x55');
      while (write(client_, chunk.data(), chunk.size()) > 0) {
      }
    });
  }
  ~FloodingServer() {
    if (client_ >= 0) shutdown(client_, SHUT_RDWR);
    flood_.join();
    close(client_);
  }
  std::string Name() const { return "tcp://127.0.0.1:" + std::to_string(listener_.Port()); }

 private:
  testing_support::LoopbackListener listener_{1};
  std::atomic<int> client_{-1};
  std::thread flood_;
};

// The line as the check has it, counting the bytes it hands over.
class CountingLine final : public line::Line {
 public:
  explicit CountingLine(std::unique_ptr<line::Line> line) : line_(std::move(line)) {}
  void Apply(const line::PortState& state) override { line_->Apply(state); }
  std::optional<line::ModemStatus> ReadModemStatus() override { return line_->ReadModemStatus(); }
  void Send(std::uint8_t byte) override { line_->Send(byte); }
  std::size_t Receive(std::span<std::uint8_t> into) override {
    const std::size_t got = line_->Receive(into);
    received += got;
    return got;
  }
  int WaitDescriptor() const override { return line_->WaitDescriptor(); }
  short WaitEvents() const override { return line_->WaitEvents(); }
  std::optional<line::Clock::time_point> NextWakeTime() const override {
    return line_->NextWakeTime();
  }
  std::optional<line::Clock::time_point> InputDueTime() const override {
    return line_->InputDueTime();
  }
  void Attend(short revents, line::Clock::time_point now) override { line_->Attend(revents, now); }

  std::size_t received = 0;

 private:
  std::unique_ptr<line::Line> line_;
};

TEST_F(CheckRunTest, AFloodingLineIsTakenAtItsSpeedAndTheOthersKeepTheirPace) {
  FloodingServer flood;
  const dos::LineChoice choice = dos::ParseLine(flood.Name()).Value();
  auto remote = testing_support::StartRemoteLine(choice.remote);
  ASSERT_TRUE(remote) << remote.Why();
  options.lines.push_back({flood.Name(), choice, 0});
  lines.push_back(std::make_unique<CountingLine>(std::move(remote).Value()));
  auto& counted = static_cast<CountingLine&>(*lines.back());
  AddLine("loopback");
  options.passes = 100;
  const auto started = std::chrono::steady_clock::now();
  CheckRun run(options, lines, wait, nullptr);
  ASSERT_TRUE(run.Run().Value());
  const auto took = std::chrono::steady_clock::now() - started;

  // What 9600 8N1 carries in that time, with a FIFO's worth banked at the start.
  const auto carried = static_cast<std::size_t>(took / line::CharacterTime(line::LineSettings{}));
  EXPECT_LE(counted.received, carried + 16) << "the flood is left in the socket";
  EXPECT_EQ(run.Records()[0].verdicts.Of(Verdict::kFailure), 0u) << "0x55 is no zero";
  EXPECT_EQ(run.Records()[1].verdicts.Of(Verdict::kSending), 100u) << "the plug beside it";
}

// A loopback plug whose receiver counts errors as a host device's driver does: the counts go up
// by `step` once the line carries its first character, however often they are read.
class CountingPlug final : public line::Line {
 public:
  explicit CountingPlug(line::LineErrorCounts step) : step_(step) {}
  void Apply(const line::PortState& state) override { plug_.Apply(state); }
  std::optional<line::ModemStatus> ReadModemStatus() override { return plug_.ReadModemStatus(); }
  line::LineErrorReading ReadLineErrors() override { return {.counts = counts_}; }
  void Send(std::uint8_t byte) override {
    if (!stepped_) {
      counts_.frame += step_.frame;
      counts_.parity += step_.parity;
      counts_.overrun += step_.overrun;
      counts_.buffer_overrun += step_.buffer_overrun;
      counts_.brk += step_.brk;
      stepped_ = true;
    }
    plug_.Send(byte);
  }
  std::size_t Receive(std::span<std::uint8_t> into) override { return plug_.Receive(into); }
  std::optional<line::Clock::time_point> InputDueTime() const override {
    return plug_.InputDueTime();
  }

 private:
  line::LoopbackPlug plug_;
  line::LineErrorCounts step_;
  bool stepped_ = false;
  // Near the top, so that the run's change wraps as a 32-bit counter does.
  line::LineErrorCounts counts_{.frame = 0xFFFFFFFF, .buffer_overrun = 7};
};

TEST_F(CheckRunTest, TheLinesErrorCountsOverTheRunAreReportedAndAFrameErrorFailsIt) {
  const struct {
    const char* name;
    line::LineErrorCounts step;
    bool fails;
  } cases[] = {
      {"FrameErrors", {.frame = 2}, true},
      {"ParityError", {.parity = 1}, true},
      {"Overrun", {.overrun = 1}, true},
      {"BufferOverrunAndBreak", {.buffer_overrun = 3, .brk = 1}, false},
      {"Nothing", {}, false},
  };
  for (const auto& c : cases) {
    options = {};
    lines.clear();
    options.lines.push_back({"loopback", dos::ParseLine("loopback").Value(), 0});
    lines.push_back(std::make_unique<CountingPlug>(c.step));
    options.passes = 3;
    CheckRun run(options, lines, wait, nullptr);
    ASSERT_TRUE(run.Run().Value()) << c.name;
    const LineRecord& record = run.Records()[0];
    const auto* change = std::get_if<qualify::LineErrorCounts>(&record.qualify.line_errors);
    ASSERT_NE(change, nullptr) << c.name;
    EXPECT_EQ(*change, (qualify::LineErrorCounts{c.step.frame, c.step.parity, c.step.overrun,
                                                 c.step.buffer_overrun, c.step.brk}))
        << c.name;
    EXPECT_EQ(record.failures.size(), c.fails ? 1u : 0u) << c.name;
    EXPECT_EQ(OutcomeOf(run.Records()), c.fails ? kNotAllSending : kAllSending) << c.name;
  }
}

// A far port over a network as a server of COM-PORT-OPTION has it: its inputs follow the
// outputs as a loopback plug's do, but are told in a notice a while after each change, as a
// server that looks at its port every so often tells them, and owed until then. The real one is
// pyserial's server, which the end-to-end tests hold; this one's notice comes later than a
// device's inputs are given to settle.
class NoticingLine final : public line::Line {
 public:
  static constexpr auto kNoticeDelay = std::chrono::milliseconds(150);

  void Apply(const line::PortState& state) override {
    plug_.Apply(state);
    if (!shown_) shown_ = plug_.ReadModemStatus();
    if (state.modem_control != outputs_) {
      outputs_ = state.modem_control;
      pending_ = plug_.ReadModemStatus();
      due_ = clock_.Now() + kNoticeDelay;
    }
  }
  std::optional<line::ModemStatus> ReadModemStatus() override {
    return pending_ ? std::nullopt : shown_;
  }
  bool ModemStatusOwed() const override { return pending_.has_value(); }
  void Send(std::uint8_t byte) override { plug_.Send(byte); }
  std::size_t Receive(std::span<std::uint8_t> into) override { return plug_.Receive(into); }
  std::optional<line::Clock::time_point> InputDueTime() const override {
    return plug_.InputDueTime();
  }
  std::optional<line::Clock::time_point> NextWakeTime() const override {
    return pending_ ? std::optional(due_) : std::nullopt;
  }
  void Attend(short, line::Clock::time_point now) override {
    if (pending_ && now >= due_) shown_ = std::exchange(pending_, std::nullopt);
  }
  std::optional<line::NetworkTimes> Network() const override {
    return line::NetworkTimes{.connect_time = std::chrono::milliseconds(1),
                              .round_trip = std::chrono::milliseconds(1)};
  }

 private:
  line::Clock clock_;
  line::LoopbackPlug plug_;
  std::optional<line::ModemControl> outputs_;
  std::optional<line::ModemStatus> shown_;
  std::optional<line::ModemStatus> pending_;
  line::Clock::time_point due_{};
};

// Read as soon as a device's would be, the inputs would not be there yet.
TEST_F(CheckRunTest, TheWiringOfARemotePortIsReadFromItsNoticesWhenTheyCome) {
  options.lines.push_back({"rfc2217://lab:7704", dos::ParseLine("loopback").Value(), 0});
  lines.push_back(std::make_unique<NoticingLine>());
  options.qualify.tests = qualify::TestList{qualify::LineTest::kWiring};
  CheckRun run(options, lines, wait, nullptr);
  ASSERT_TRUE(run.Run().Value());
  const LineRecord& record = run.Records()[0];
  ASSERT_TRUE(record.qualify.wiring);
  const auto* wiring = std::get_if<qualify::WiringResult>(&*record.qualify.wiring);
  ASSERT_NE(wiring, nullptr) << std::get<qualify::NotRun>(*record.qualify.wiring).why;
  EXPECT_EQ(wiring->followed.rts, qualify::InputSet{qualify::Input::kCts});
  EXPECT_EQ(wiring->followed.dtr, (qualify::InputSet{qualify::Input::kDsr, qualify::Input::kDcd}));
  EXPECT_EQ(wiring->ConstantOf(qualify::Input::kRi), false);
  EXPECT_TRUE(wiring->noise.Empty());
  EXPECT_EQ(record.verdicts.Passes(), 0u) << "the probe was not asked for";
  EXPECT_EQ(OutcomeOf(run.Records()), kAllSending);
}

// Two USB adapters in a sysfs, /dev and udev tree of the test's own, the first an FTDI with its
// latency timer, the second without one (as a CP210x or a PL2303 is) and kept away from
// ModemManager by its udev record: the record of a line on either says what its adapter is and
// whether ModemManager may probe it, whichever name the line gives the device.
TEST(RecordFor, TellsTheLinesUsbAdapterAndWhetherModemManagerMayProbeIt) {
  const testing_support::TempDir tree;
  for (const std::string number : {"0", "1"}) {
    const std::string usb = "sys/devices/usb1/1-" + number;
    tree.WriteFile(usb + "/idVendor", "0403\n");
    tree.WriteFile(usb + "/idProduct", "6001\n");
    tree.WriteFile(usb + "/1-" + number + ":1.0/ttyUSB" + number + "/.keep", "");
    tree.Link("sys/class/tty/ttyUSB" + number + "/device",
              tree.Path() / usb / ("1-" + number + ":1.0") / ("ttyUSB" + number));
    tree.WriteFile("sys/class/tty/ttyUSB" + number + "/dev", "188:" + number + "\n");
    tree.WriteFile("dev/ttyUSB" + number, "");
  }
  tree.WriteFile("sys/devices/usb1/1-0/1-0:1.0/ttyUSB0/latency_timer", "16\n");
  tree.WriteFile("run/udev/data/c188:1", "E:ID_MM_DEVICE_IGNORE=1\n");
  const std::string by_id = tree.Link("dev/serial/by-id/usb-FTDI-port0", "../../ttyUSB0").string();
  const line::DeviceListRoots roots{.sys_class_tty = (tree.Path() / "sys/class/tty").string(),
                                    .dev = (tree.Path() / "dev").string(),
                                    .serial_by_id = (tree.Path() / "dev/serial/by-id").string(),
                                    .proc = (tree.Path() / "proc").string(),
                                    .udev_data = (tree.Path() / "run/udev/data").string()};
  const FarEnd pty(FarEnd::Mode::kSilent);
  const auto record = [&](const std::string& name, bool modem_manager_runs = true) {
    const CheckLine line{name, dos::ParseLine(name).Value(), 0};
    return RecordFor(line, modem_manager_runs, roots);
  };
  const auto may_probe = [&](const std::string& name, bool modem_manager_runs) {
    return record(name, modem_manager_runs).modem_manager_may_probe;
  };
  const std::string adapter = (tree.Path() / "dev/ttyUSB0").string();
  const std::string timer_file =
      (tree.Path() / "sys/class/tty/ttyUSB0/device/latency_timer").string();
  for (const std::string& name : {adapter, by_id}) {
    const LineRecord ftdi = record(name);
    EXPECT_TRUE(ftdi.usb_adapter) << name;
    ASSERT_TRUE(ftdi.latency_timer) << name;
    EXPECT_EQ(ftdi.latency_timer->milliseconds, 16);
    EXPECT_EQ(ftdi.latency_timer->sysfs_file, timer_file);
  }
  const LineRecord other = record((tree.Path() / "dev/ttyUSB1").string());
  EXPECT_TRUE(other.usb_adapter);
  EXPECT_FALSE(other.latency_timer) << "a driver without a timer";
  EXPECT_FALSE(record(pty.DevicePath()).usb_adapter);
  EXPECT_TRUE(may_probe(adapter, true));
  EXPECT_TRUE(may_probe(by_id, true));
  EXPECT_FALSE(may_probe(adapter, false)) << "no ModemManager runs";
  EXPECT_FALSE(may_probe((tree.Path() / "dev/ttyUSB1").string(), true)) << "kept away";
  EXPECT_FALSE(may_probe(pty.DevicePath(), true)) << "no USB device";
  EXPECT_FALSE(may_probe("loopback", true));
}

}  // namespace
}  // namespace check
