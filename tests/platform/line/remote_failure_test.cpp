// The sentences for a remote port that cannot be had at start, from a table, and how a server's
// complaint is told from data.

#include "platform/line/remote_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/platform/line/hex_bytes.h"

namespace {

using line::RemoteFailure;
using line::RemoteFault;
using line::RemoteName;
using line_test::FromHex;

const RemoteName kRfc2217{RemoteName::Protocol::kRfc2217, "lab", 7704, "rfc2217://lab:7704"};
const RemoteName kRaw{RemoteName::Protocol::kRawTcp, "lab", 7703, "tcp://lab:7703"};

struct SentenceCase {
  const char* name;
  RemoteName remote;
  RemoteFailure failure;
  std::string sentence;
};

class RemoteFailureSentenceTest : public testing::TestWithParam<SentenceCase> {};

TEST_P(RemoteFailureSentenceTest, SaysWhatHappenedAndWhatToTry) {
  EXPECT_EQ(line::RemoteFailureSentence(GetParam().remote, GetParam().failure),
            GetParam().sentence);
}

// g++ -O3 takes the strings of failures brace-initialized in a table this large for reads before
// they are written (-Wmaybe-uninitialized); made by a call, they are not.
RemoteFailure Failure(RemoteFault fault, int os_error, std::string said,
                      std::chrono::milliseconds waited = {},
                      std::chrono::milliseconds connect_time = {}) {
  RemoteFailure failure;
  failure.fault = fault;
  failure.os_error = os_error;
  failure.said = std::move(said);
  failure.waited = waited;
  failure.connect_time = connect_time;
  return failure;
}

std::vector<SentenceCase> SentenceCases() {
  return {
      SentenceCase{"Refused", kRfc2217, Failure(RemoteFault::kConnectFailed, ECONNREFUSED, ""),
                   "rfc2217://lab:7704: connection refused; check that ser2net (or the terminal "
                   "server) runs on lab and listens on port 7704."},
      SentenceCase{"Unreachable", kRaw, Failure(RemoteFault::kConnectFailed, ENETUNREACH, ""),
                   "tcp://lab:7703: lab cannot be reached (Network is unreachable); check the "
                   "network."},
      SentenceCase{"OtherConnectError", kRaw, Failure(RemoteFault::kConnectFailed, EACCES, ""),
                   "tcp://lab:7703: cannot connect (Permission denied); check the host and the "
                   "port."},
      SentenceCase{"NoAnswer", kRfc2217, Failure(RemoteFault::kNoAnswer, 0, ""),
                   "rfc2217://lab:7704 did not answer within a second; check the host, the port "
                   "and any firewall on the way."},
      SentenceCase{"ClosedWithoutAWord", kRaw, Failure(RemoteFault::kServerSaid, 0, ""),
                   "tcp://lab:7703 closed the connection before its port was ready; see the "
                   "server's log."},
      // A live connection that ended is no word of the server's.
      SentenceCase{"DroppedOnceLive", kRfc2217, Failure(RemoteFault::kDropped, 0, ""),
                   "rfc2217://lab:7704: the connection ended after the port was ready; check the "
                   "network and the server."},
      SentenceCase{
          "DeviceOpenFailure", kRfc2217,
          Failure(RemoteFault::kServerSaid, 0, "Device open failure: Value or file not found\r\n"),
          "rfc2217://lab:7704 answered \"Device open failure: Value or file not "
          "found\" instead of opening its port; check the device in the server's "
          "configuration."},
      SentenceCase{"DeviceInUse", kRfc2217,
                   Failure(RemoteFault::kServerSaid, 0, "Port's device already in use\r\n"),
                   "rfc2217://lab:7704 answered \"Port's device already in use\": the "
                   "server's device is in use, through this port or another of the server's "
                   "(another line named here among them); end the client that has it."},
      SentenceCase{"PortInUse", kRaw,
                   Failure(RemoteFault::kServerSaid, 0, "Port already in use\r\n"),
                   "tcp://lab:7703 answered \"Port already in use\": another client has that "
                   "port; set kickolduser: true in the connection's options in ser2net's "
                   "configuration to take it over."},
      SentenceCase{
          "ControlCharactersAndLengthAreTamed", kRaw,
          Failure(RemoteFault::kServerSaid, 0,
                  "\x1b]0;owned\x07 0123456789012345678901234567890123456789012345678901234567"
                  "89012345678901234567890123456789\r\nsecond line"),
          "tcp://lab:7703 answered \"?]0;owned? 0123456789012345678901234567890123456789"
          "01234567890123456789012345678...\" instead of opening its port; check the device in "
          "the server's configuration."},
      SentenceCase{"NoTelnet", kRfc2217, Failure(RemoteFault::kNoTelnet, 0, ""),
                   "rfc2217://lab:7704 does not speak telnet; is the server's accepter "
                   "telnet(rfc2217), or is the line tcp://lab:7704?"},
      SentenceCase{"ComPortRefused", kRfc2217, Failure(RemoteFault::kComPortRefused, 0, ""),
                   "rfc2217://lab:7704 speaks telnet but refused COM-PORT-OPTION; make the "
                   "server's accepter telnet(rfc2217)."},
      SentenceCase{"ComPortUnanswered", kRfc2217,
                   Failure(RemoteFault::kComPortUnanswered, 0, "", std::chrono::milliseconds(3240),
                           std::chrono::milliseconds(810)),
                   "rfc2217://lab:7704 speaks telnet but did not answer COM-PORT-OPTION within "
                   "3.2 s (the connection took 810 ms to make); is the server's accepter "
                   "telnet(rfc2217)?"},
      SentenceCase{"LongNameIsCutInItsMiddle",
                   {RemoteName::Protocol::kRfc2217, std::string(5000, 'h'), 7704,
                    "rfc2217://" + std::string(5000, 'h') + ":7704"},
                   Failure(RemoteFault::kConnectFailed, ECONNREFUSED, ""),
                   "rfc2217://" + std::string(38, 'h') + "..." + std::string(15, 'h') +
                       ":7704: connection refused; check that ser2net (or the terminal server) "
                       "runs on " +
                       std::string(48, 'h') + "..." + std::string(20, 'h') +
                       " and listens on port 7704."},
      SentenceCase{"SpeaksTelnet", kRaw, Failure(RemoteFault::kSpeaksTelnet, 0, ""),
                   "tcp://lab:7703 speaks telnet; name it rfc2217://lab:7703 if the server's "
                   "accepter is telnet(rfc2217)."}};
}

INSTANTIATE_TEST_SUITE_P(Faults, RemoteFailureSentenceTest, testing::ValuesIn(SentenceCases()),
                         [](const testing::TestParamInfo<SentenceCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(LineFaultSentenceTest, SaysWhatHappenedToTheLine) {
  using Kind = line::LineFault::Kind;
  EXPECT_EQ(line::LineFaultSentence({.kind = Kind::kTakenByAnotherClient}),
            "taken by another client of the server, which closed the connection again right after "
            "a reconnection; the line was left silent from then on.");
  EXPECT_EQ(line::LineFaultSentence({.kind = Kind::kTelnetGone}),
            "the server came back without telnet; the line was silent while it was so, and "
            "nothing was sent to it.");
  EXPECT_EQ(line::LineFaultSentence(
                {.kind = Kind::kOtherSpeed, .asked_speed = 9600, .server_speed = 1200}),
            "the server set 1200 bit/s where 9600 bit/s was asked; the line ran at the server's "
            "speed.");
}

TEST(ServerComplaintTest, InUseComplaintsMayPass) {
  EXPECT_TRUE(line::IsInUseComplaint("Port's device already in use\r\n"));
  EXPECT_TRUE(line::IsInUseComplaint("Port already in use\r\n"));
  EXPECT_FALSE(line::IsInUseComplaint("Device open failure: Value or file not found\r\n"));
}

TEST(ServerComplaintTest, Ser2netTextsAreComplaintsAndDataIsNot) {
  const auto text = [](const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
  };
  EXPECT_TRUE(line::IsServerComplaint(text("Device open failure: Permission denied\r\n")));
  EXPECT_TRUE(line::IsServerComplaint(text("Port's device already in use\r\n")));
  EXPECT_TRUE(line::IsServerComplaint(text("Port already in use\r\n")));
  EXPECT_FALSE(line::IsServerComplaint(text("Device open")));  // not yet: more may come
  EXPECT_FALSE(line::IsServerComplaint(text("UUUU")));
  EXPECT_FALSE(line::IsServerComplaint({}));
}

TEST(ServerComplaintTest, TelnetOpeningIsToldFromData) {
  EXPECT_TRUE(line::LooksLikeTelnet(FromHex("ff fb 03 ff fd 03")));
  EXPECT_TRUE(line::LooksLikeTelnet(FromHex("ff fd 2c")));
  EXPECT_FALSE(line::LooksLikeTelnet(FromHex("ff ff 55")));
  EXPECT_FALSE(line::LooksLikeTelnet(FromHex("55 ff fb")));
  EXPECT_FALSE(line::LooksLikeTelnet(FromHex("ff")));
}

}  // namespace
