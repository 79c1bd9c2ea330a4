#include "platform/line/remote_failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/line/telnet_codec.h"

namespace line {

namespace {

constexpr std::size_t kLongestQuote = 80;

// ser2net's own texts for a port it cannot give.
constexpr std::array<std::string_view, 3> kComplaints = {
    "Device open failure",
    "Port's device already in use",
    "Port already in use",
};

constexpr std::string_view kInUse = "already in use";

std::string Reason(int os_error) {
  const char* description = strerrordesc_np(os_error);
  return description != nullptr ? description : "error " + std::to_string(os_error);
}

// The server's first line as plain printable text, cut short if long: no byte of it can
// reach the terminal as a control character.
std::string Quote(std::string_view said) {
  std::string line = PlainAscii(said.substr(0, said.find_first_of("\r\n")));
  if (line.size() > kLongestQuote) line = line.substr(0, kLongestQuote) + "...";
  return line;
}

// HOST:PORT as the user wrote it, to suggest the other kind of name.
std::string_view AfterScheme(const RemoteName& name) {
  const std::string_view text = name.text;
  return text.substr(text.find("://") + 3);
}

std::string ConnectSentence(const RemoteName& name, int os_error) {
  switch (os_error) {
    case ECONNREFUSED:
      return name.text +
             ": connection refused; check that ser2net (or the terminal server) "
             "runs on " +
             name.host + " and listens on port " + std::to_string(name.port) + ".";
    case EHOSTUNREACH:
    case ENETUNREACH:
      return name.text + ": " + name.host + " cannot be reached (" + Reason(os_error) +
             "); check the network.";
    default:
      return name.text + ": cannot connect (" + Reason(os_error) +
             "); check the host and the port.";
  }
}

std::string ServerSaidSentence(const RemoteName& name, const std::string& said) {
  const std::string quote = Quote(said);
  if (quote.empty()) {
    return name.text + " closed the connection before its port was ready; see the server's log.";
  }
  if (quote.find(kInUse) != std::string::npos) {
    return name.text + " answered \"" + quote +
           "\": another client has that port; set kickolduser: true in the connection's options "
           "in ser2net's configuration to take it over.";
  }
  return name.text + " answered \"" + quote +
         "\" instead of opening its port; check the device in the server's configuration.";
}

}  // namespace

std::string RemoteFailureSentence(const RemoteName& name, const RemoteFailure& failure) {
  switch (failure.fault) {
    case RemoteFault::kConnectFailed:
      return ConnectSentence(name, failure.os_error);
    case RemoteFault::kNoAnswer:
      return name.text +
             " did not answer within a second; check the host, the port and any firewall on the "
             "way.";
    case RemoteFault::kServerSaid:
      return ServerSaidSentence(name, failure.said);
    case RemoteFault::kNoComPort:
      return name.text +
             " never answered COM-PORT-OPTION; is the server's accepter telnet(rfc2217), or is "
             "the line tcp://" +
             std::string(AfterScheme(name)) + "?";
    case RemoteFault::kSpeaksTelnet:
      return name.text + " speaks telnet; name it rfc2217://" + std::string(AfterScheme(name)) +
             " if the server's accepter is telnet(rfc2217).";
  }
  return name.text + " cannot be used.";
}

bool IsServerComplaint(std::span<const std::uint8_t> early) {
  const std::string_view text(reinterpret_cast<const char*>(early.data()), early.size());
  return std::any_of(kComplaints.begin(), kComplaints.end(),
                     [text](std::string_view complaint) { return text.starts_with(complaint); });
}

bool LooksLikeTelnet(std::span<const std::uint8_t> early) {
  return early.size() >= 2 && early[0] == telnet::kIac && early[1] >= telnet::kWill &&
         early[1] <= telnet::kDont;
}

}  // namespace line
