// COM1 on a serial port of another host: the real binary in tmux, a real ser2net in front of the
// test's own pty far end, over rfc2217:// and tcp://. The verdicts follow the far end as on a
// local line; 0xFF arrives as itself; a port the server cannot give is refused at start and is
// silence, not a verdict, after it; a server that goes away is a pulled cable and the line is
// back when it is; a name that leads nowhere stops the start with exit code 2.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/com_port_server.h"
#include "tests/support/direct_run.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/process_stats.h"
#include "tests/support/program_under_test.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FarEnd;
using testing_support::ProgramUnderTest;
using testing_support::Repeat;
using testing_support::ScreenCapture;
using testing_support::Stdio;

using Com1 = ProgramUnderTest::Com1;

const std::string kSending = testing_support::kSendingVerdict;
const std::string kShort = testing_support::kShortVerdict;
const std::string kFailure = testing_support::kFailureVerdict;

// Asserts the absence of a busy loop while the server is away, not a speed.
constexpr double kIdleCpuShareLimit = 0.10;
// ser2net takes up to two seconds to exit, and the line retries every 500 ms.
constexpr auto kBackTimeout = 10s;

std::string KindName(Com1 com1) { return com1 == Com1::kRfc2217 ? "Rfc2217" : "RawTcp"; }

struct VerdictCase {
  Com1 com1;
  FarEnd::Mode mode;
  const std::string& verdict;
};

class RemoteVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(RemoteVerdict, FollowsTheFarEndBehindSer2net) {
  ProgramUnderTest program(GetParam().mode, "", GetParam().com1);
  EXPECT_TRUE(program.WaitForVerdict(GetParam().verdict)) << program.terminal->Capture().Dump();
  EXPECT_GT(program.far_end.ReceivedCount(), 0U);
  const std::string received = program.far_end.Received();
  EXPECT_EQ(received.find_first_not_of('\x55'), std::string::npos)
      << "only probes reach the far end, no telnet bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RemoteVerdict,
    testing::Values(VerdictCase{Com1::kRfc2217, FarEnd::Mode::kEcho, kSending},
                    VerdictCase{Com1::kRfc2217, FarEnd::Mode::kSilent, kShort},
                    VerdictCase{Com1::kRfc2217, FarEnd::Mode::kZeros, kFailure},
                    VerdictCase{Com1::kRawTcp, FarEnd::Mode::kEcho, kSending},
                    VerdictCase{Com1::kRawTcp, FarEnd::Mode::kSilent, kShort},
                    VerdictCase{Com1::kRawTcp, FarEnd::Mode::kZeros, kFailure}),
    [](const testing::TestParamInfo<VerdictCase>& param) {
      const char* mode = param.param.mode == FarEnd::Mode::kEcho     ? "Echo"
                         : param.param.mode == FarEnd::Mode::kSilent ? "Silent"
                                                                     : "Zeros";
      return KindName(param.param.com1) + mode;
    });

class RemoteLine : public testing::TestWithParam<Com1> {};

std::string KindParamName(const testing::TestParamInfo<Com1>& param) {
  return KindName(param.param);
}

std::string Hex(unsigned char byte) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", byte);
  return digits;
}

// Row 18 of the port preview (columns 4 to 72) once `bytes` have landed at positions 0 and on
// of the receive buffer: positions 28 to 37, the middle ones four times over.
std::string PreviewOf(const std::string& bytes) {
  const auto at = [&](int position) { return Hex(static_cast<unsigned char>(bytes[position])); };
  std::string line = " ";
  line += at(28);
  for (int repeat = 0; repeat < 4; ++repeat) {
    for (int position = 29; position <= 36; ++position) line += at(position);
  }
  return line + at(37);
}

// Every other byte 0xFF: a doubled or a swallowed one would shift all that follows.
TEST_P(RemoteLine, FarEndsIacBytesArriveEachOnce) {
  ProgramUnderTest program(FarEnd::Mode::kSilent, "", GetParam());
  ASSERT_TRUE(program.WaitForVerdict(kShort)) << program.terminal->Capture().Dump();
  program.terminal->SendKeys({"6"});
  ASSERT_TRUE(program.terminal->WaitFor(
      [](const ScreenCapture& s) {
        return s.Text(18, 4, 72) == std::string(" ").append(Repeat("0", 68));
      },
      testing_support::kScreenTimeout))
      << program.terminal->Capture().Dump();
  program.terminal->SendKeys({"1"});  // the pause holds the pass, so the bytes stay in place
  ASSERT_TRUE(program.terminal->WaitFor(
      [](const ScreenCapture& s) { return s.Text(18, 4, 74) == Repeat(" ", 71); },
      testing_support::kScreenTimeout));

  // The pause ends with "x" only once the program has read them all from its line: over telnet
  // every 0xFF comes doubled.
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i % 2 == 0 ? 0xFF : 0xA0 + i);
  const long on_the_wire = GetParam() == Com1::kRfc2217 ? 60 : 40;
  const int pid = program.ProgramPid();
  ASSERT_GT(pid, 0);
  const long read_before = testing_support::BytesRead(pid).value_or(0);
  program.far_end.Send(bytes);
  ASSERT_TRUE(testing_support::WaitUntilRead(pid, read_before, on_the_wire,
                                             testing_support::kScreenTimeout))
      << "the bytes were not taken during the pause";
  program.terminal->SendKeys({"x"});
  const std::string expected = PreviewOf(bytes);
  ASSERT_EQ(expected, std::string(" FF").append(Repeat("BDFFBFFFC1FFC3FF", 4)).append("C5"));
  EXPECT_TRUE(program.terminal->WaitFor(
      [&](const ScreenCapture& s) { return s.Text(18, 4, 72) == expected; },
      testing_support::kScreenTimeout))
      << program.terminal->Capture().Dump();
}

TEST_P(RemoteLine, StoppedServerIsShortWithoutSpinningAndSendingWhenBack) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "", GetParam());
  ASSERT_TRUE(program.WaitForVerdict(kSending)) << program.terminal->Capture().Dump();
  const int pid = program.ProgramPid();
  ASSERT_GT(pid, 0);

  program.server->Stop();
  ASSERT_TRUE(program.WaitForVerdict(kShort, 5s)) << program.terminal->Capture().Dump();
  const auto share = testing_support::CpuShare(pid, 2s);
  ASSERT_TRUE(share) << "the program ended when the server went";
  EXPECT_LT(*share, kIdleCpuShareLimit) << "share of one core used while the server is away";

  program.server->Start();
  EXPECT_TRUE(program.WaitForVerdict(kSending, kBackTimeout)) << program.terminal->Capture().Dump();
  program.terminal->SendKeys({"Escape"});
  ASSERT_TRUE(program.WaitForEnd(testing_support::kScreenTimeout));
  EXPECT_EQ(program.ExitStatus(), 0);
}

// ser2net answers every connection to a device it cannot open with "Device open failure: ..."
// and a close; that text must not pass for an echo (Sending) or for anything else.
TEST_P(RemoteLine, DeviceGoneAfterStartIsShortNotAFalseVerdict) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "", GetParam());
  ASSERT_TRUE(program.WaitForVerdict(kSending)) << program.terminal->Capture().Dump();
  program.server->Stop();
  program.link->PointAt("/nonexistent/ttyUSB0");
  program.server->Start();
  ASSERT_TRUE(program.WaitForVerdict(kShort, 5s)) << program.terminal->Capture().Dump();

  const auto end = std::chrono::steady_clock::now() + 2s;  // several refused reconnections
  while (std::chrono::steady_clock::now() < end) {
    const std::string verdict = program.terminal->Capture().Text(25, 40, 80);
    ASSERT_TRUE(verdict.starts_with(kShort)) << program.terminal->Capture().Dump();
    std::this_thread::sleep_for(20ms);
  }

  program.link->PointAt(program.far_end.DevicePath());
  EXPECT_TRUE(program.WaitForVerdict(kSending, kBackTimeout)) << program.terminal->Capture().Dump();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteLine, testing::Values(Com1::kRfc2217, Com1::kRawTcp),
                         KindParamName);

// Refused before the screen is touched: one sentence on standard error, exit code 2, and
// nothing drawn on the terminal.
void ExpectRefused(const std::string& line, const std::string& words) {
  const auto run = testing_support::RunProstokatDirectly({"--com1=" + line}, Stdio::kTerminal);
  EXPECT_EQ(run.exit_status, 2) << run.standard_error;
  EXPECT_TRUE(run.standard_error.starts_with("prostokat: " + line)) << run.standard_error;
  EXPECT_NE(run.standard_error.find(words), std::string::npos) << run.standard_error;
  EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1) << "one line";
  EXPECT_EQ(run.terminal_output, "") << "the terminal was touched";
}

TEST_P(RemoteLine, DeviceTheServerCannotOpenIsRefusedAtStart) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  const auto accepter = GetParam() == Com1::kRfc2217
                            ? testing_support::Ser2netConnection::Accepter::kRfc2217
                            : testing_support::Ser2netConnection::Accepter::kRaw;
  const testing_support::Ser2netServer server({{accepter, "/nonexistent/ttyUSB0"}});
  ExpectRefused(server.Name(0), "answered \"Device open failure: ");
}

// The line check opens the same lines: an echoing far end behind ser2net passes every pass it is
// scheduled in time for, and a pass whose answer a loaded machine held past its 10 ms is Short
// and told as slow, never anything else.
TEST_P(RemoteLine, LineCheckPassesOverIt) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  const auto accepter = GetParam() == Com1::kRfc2217
                            ? testing_support::Ser2netConnection::Accepter::kRfc2217
                            : testing_support::Ser2netConnection::Accepter::kRaw;
  const testing_support::Ser2netServer server({{accepter, far_end.DevicePath()}});
  const auto run = testing_support::RunProstokatDirectly({"--check", "--passes=50", server.Name(0)},
                                                         Stdio::kPipes);
  std::smatch passes;
  const std::regex counts("passes      50: Sending (\\d+), Short (\\d+), Failure 0\n");
  ASSERT_TRUE(std::regex_search(run.standard_output, passes, counts)) << run.standard_output;
  const int sending = std::stoi(passes[1]);
  const int late = std::stoi(passes[2]);
  EXPECT_EQ(sending + late, 50) << run.standard_output;
  EXPECT_GE(sending, 1) << run.standard_output;
  EXPECT_EQ(run.exit_status, late == 0 ? 0 : 1) << run.standard_output << run.standard_error;
  if (late > 0) {
    EXPECT_NE(run.standard_output.find("Slow, not short: " + std::to_string(late) + " Short pass"),
              std::string::npos)
        << run.standard_output;
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The check started beside a running screen program on the same port of a ser2net with
// kickolduser: the newer keeps the port, the other stays silent and says why when it ends.
TEST(RemoteSharedPort, TheCheckBesideARunningProgramKeepsThePort) {
  const testing_support::TempDir files;
  const std::string errors = (files.Path() / "errors").string();
  ProgramUnderTest program(FarEnd::Mode::kEcho, "2>" + testing_support::ShellQuote(errors),
                           Com1::kRfc2217);
  ASSERT_TRUE(program.WaitForVerdict(kSending)) << program.terminal->Capture().Dump();

  // Long enough for the program's one try after keeping still.
  const auto run = testing_support::RunProstokatDirectly(
      {"--check", "--json", "--seconds=6", program.server->Name(0)}, Stdio::kPipes, 30s);
  const auto report = nlohmann::json::parse(run.standard_output);
  EXPECT_GE(report.at("sending").get<int>(), 580) << run.standard_output << run.standard_error;
  EXPECT_EQ(report.at("faults"), nlohmann::json::array()) << run.standard_output;

  EXPECT_TRUE(program.WaitForVerdict(kShort, 5s)) << program.terminal->Capture().Dump();
  program.terminal->SendKeys({"Escape"});
  ASSERT_TRUE(program.WaitForEnd(testing_support::kScreenTimeout));
  EXPECT_EQ(program.ExitStatus(), 0);
  const std::string said = ReadFile(errors);
  EXPECT_EQ(said, "prostokat: " + program.server->Name(0) +
                      ": taken by another client of the server, which closed the connection "
                      "again right after a reconnection; the line was left silent from then on.\n");
}

// A server that sets another speed than the one asked: the line runs, and the check fails it
// with both speeds named.
TEST(RemoteOtherSpeed, TheCheckFailsTheLineAndSaysWhichSpeedTheServerSet) {
  const testing_support::ComPortServer server(1200);
  const auto run = testing_support::RunProstokatDirectly(
      {"--check", "--json", "--passes=20", server.Name()}, Stdio::kPipes, 30s);
  EXPECT_EQ(run.exit_status, 1) << run.standard_output << run.standard_error;
  const auto report = nlohmann::json::parse(run.standard_output);
  EXPECT_EQ(report.at("sending").get<int>(), 20) << "the server echoes, at its own speed";
  ASSERT_EQ(report.at("faults").size(), 1U) << run.standard_output;
  const auto& fault = report.at("faults")[0];
  EXPECT_EQ(fault.at("kind"), "other_speed");
  EXPECT_EQ(fault.at("asked_speed"), 9600);
  EXPECT_EQ(fault.at("server_speed"), 1200);
  EXPECT_EQ(run.standard_error, "prostokat: " + server.Name() +
                                    ": the server set 1200 bit/s where 9600 bit/s was asked; the "
                                    "line ran at the server's speed.\n");
}

// The screen program says so once, when it ends: the screen has no word for it.
TEST(RemoteOtherSpeed, TheProgramSaysSoOnceAtItsEnd) {
  const testing_support::ComPortServer server(1200);
  const testing_support::TempDir files;
  const std::string errors = (files.Path() / "errors").string();
  ProgramUnderTest program(FarEnd::Mode::kSilent, "--com2=" + server.Name() + " -2 2>" +
                                                      testing_support::ShellQuote(errors));
  // The verdicts name COM1 whichever port is driven; the server echoes.
  ASSERT_TRUE(program.WaitForVerdict(kSending)) << program.terminal->Capture().Dump();
  program.terminal->SendKeys({"Escape"});
  ASSERT_TRUE(program.WaitForEnd(testing_support::kScreenTimeout));
  EXPECT_EQ(ReadFile(errors), "prostokat: " + server.Name() +
                                  ": the server set 1200 bit/s where 9600 bit/s was asked; the "
                                  "line ran at the server's speed.\n");
}

TEST(RemoteStart, RefusedConnectionIsRefused) {
  ExpectRefused("tcp://127.0.0.1:" + std::to_string(testing_support::FreeTcpPort()),
                "connection refused");
}

TEST(RemoteStart, UnknownHostIsRefused) {
  ExpectRefused("rfc2217://no-such-host.invalid:7704", "cannot be found");
}

TEST(RemoteStart, UnansweredConnectionIsRefused) {
  testing_support::LoopbackListener listener(0);
  listener.FillQueue();  // further connections are never answered
  ExpectRefused("rfc2217://127.0.0.1:" + std::to_string(listener.Port()),
                "did not answer within a second");
}

TEST(RemoteStart, BadNameIsRefused) { ExpectRefused("rfc2217://lab", "names no port"); }

}  // namespace
