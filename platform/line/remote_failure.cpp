#include "platform/line/remote_failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/line/telnet_codec.h"
#include "platform/os_error.h"
#include "platform/text/plain_ascii.h"

namespace line {

namespace {

constexpr std::size_t kLongestQuote = 80;

// ser2net's own texts for a port it cannot give.
constexpr std::string_view kDeviceInUse = "Port's device already in use";
constexpr std::string_view kPortInUse = "Port already in use";
constexpr std::array<std::string_view, 3> kComplaints = {
    "Device open failure",
    kDeviceInUse,
    kPortInUse,
};

// The server's first line as plain printable text, cut short if long: no byte of it can
// reach the terminal as a control character.
std::string Quote(std::string_view said) {
  std::string line = text::PlainAscii(said.substr(0, said.find_first_of("\r\n")));
  if (line.size() > kLongestQuote) line = line.substr(0, kLongestQuote) + "...";
  return line;
}

std::string Named(const RemoteName& name) { return InSentence(name.text); }

// HOST:PORT as the user wrote it, to suggest the other kind of name.
std::string AfterScheme(const RemoteName& name) {
  const std::string_view text = name.text;
  return InSentence(text.substr(text.find("://") + 3));
}

std::string ConnectSentence(const RemoteName& name, int os_error) {
  switch (os_error) {
    case ECONNREFUSED:
      return Named(name) +
             ": connection refused; check that ser2net (or the terminal server) "
             "runs on " +
             InSentence(name.host) + " and listens on port " + std::to_string(name.port) + ".";
    case EHOSTUNREACH:
    case ENETUNREACH:
      return Named(name) + ": " + InSentence(name.host) + " cannot be reached (" +
             platform::OsErrorReason(os_error) + "); check the network.";
    default:
      return Named(name) + ": cannot connect (" + platform::OsErrorReason(os_error) +
             "); check the host and the port.";
  }
}

std::string ServerSaidSentence(const RemoteName& name, const std::string& said) {
  const std::string quote = Quote(said);
  if (quote.empty()) {
    return Named(name) + " closed the connection before its port was ready; see the server's log.";
  }
  // ser2net says this only to a second client of a port without kickolduser.
  if (quote.starts_with(kPortInUse)) {
    return Named(name) + " answered \"" + quote +
           "\": another client has that port; set kickolduser: true in the connection's options "
           "in ser2net's configuration to take it over.";
  }
  // A client of another of the server's ports has the device, which kickolduser does not take
  // from it; perhaps another line of this very run.
  if (quote.starts_with(kDeviceInUse)) {
    return Named(name) + " answered \"" + quote +
           "\": the server's device is in use, through this port or another of the server's "
           "(another line named here among them); end the client that has it.";
  }
  return Named(name) + " answered \"" + quote +
         "\" instead of opening its port; check the device in the server's configuration.";
}

std::string Seconds(std::chrono::milliseconds time) {
  const long long tenths = (time.count() + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace

std::string RemoteFailureSentence(const RemoteName& name, const RemoteFailure& failure) {
  switch (failure.fault) {
    case RemoteFault::kConnectFailed:
      return ConnectSentence(name, failure.os_error);
    case RemoteFault::kNoAnswer:
      return Named(name) +
             " did not answer within a second; check the host, the port and any firewall on the "
             "way.";
    case RemoteFault::kServerSaid:
      return ServerSaidSentence(name, failure.said);
    case RemoteFault::kDropped:
      return Named(name) +
             ": the connection ended after the port was ready; check the network "
             "and the server.";
    case RemoteFault::kNoTelnet:
      return Named(name) +
             " does not speak telnet; is the server's accepter telnet(rfc2217), or is the line "
             "tcp://" +
             AfterScheme(name) + "?";
    case RemoteFault::kComPortRefused:
      return Named(name) +
             " speaks telnet but refused COM-PORT-OPTION; make the server's accepter "
             "telnet(rfc2217).";
    case RemoteFault::kComPortUnanswered:
      return Named(name) + " speaks telnet but did not answer COM-PORT-OPTION within " +
             Seconds(failure.waited) + " (the connection took " +
             std::to_string(failure.connect_time.count()) +
             " ms to make); is the server's accepter telnet(rfc2217)?";
    case RemoteFault::kSpeaksTelnet:
      return Named(name) + " speaks telnet; name it rfc2217://" + AfterScheme(name) +
             " if the server's accepter is telnet(rfc2217).";
  }
  return Named(name) + " cannot be used.";
}

bool IsServerComplaint(std::span<const std::uint8_t> early) {
  const std::string_view text(reinterpret_cast<const char*>(early.data()), early.size());
  return std::any_of(kComplaints.begin(), kComplaints.end(),
                     [text](std::string_view complaint) { return text.starts_with(complaint); });
}

bool IsInUseComplaint(std::string_view said) {
  return said.starts_with(kDeviceInUse) || said.starts_with(kPortInUse);
}

bool LooksLikeTelnet(std::span<const std::uint8_t> early) {
  return early.size() >= 2 && early[0] == telnet::kIac && early[1] >= telnet::kWill &&
         early[1] <= telnet::kDont;
}

std::string LineFaultSentence(const LineFault& fault) {
  switch (fault.kind) {
    case LineFault::Kind::kTakenByAnotherClient:
      return "taken by another client of the server, which closed the connection again right "
             "after a reconnection; the line was left silent from then on.";
    case LineFault::Kind::kTelnetGone:
      return "the server came back without telnet; the line was silent while it was so, and "
             "nothing was sent to it.";
    case LineFault::Kind::kOtherSpeed:
      return "the server set " + std::to_string(fault.server_speed) + " bit/s where " +
             std::to_string(fault.asked_speed) +
             " bit/s was asked; the line ran at the server's "
             "speed.";
  }
  return "the line failed.";
}

std::string_view LineFaultName(LineFault::Kind kind) {
  switch (kind) {
    case LineFault::Kind::kTakenByAnotherClient:
      return "taken_by_another_client";
    case LineFault::Kind::kTelnetGone:
      return "telnet_gone";
    case LineFault::Kind::kOtherSpeed:
      return "other_speed";
  }
  return "fault";
}

}  // namespace line
