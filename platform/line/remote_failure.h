#pragma once
// Why a port on another host cannot be had at start, told as the one sentence the user reads:
// the name, what happened, and what to try. And how to tell a server's complaint from data:
// ser2net that cannot give its port accepts the connection all the same, sends its reason as
// plain text ("Device open failure: ...", "Port's device already in use") and closes.

#include <cstdint>
#include <span>
#include <string>

#include "platform/line/remote_name.h"

namespace line {

enum class RemoteFault {
  kConnectFailed,  // the connection was refused or could not be made; os_error says why
  kNoAnswer,       // nothing answered the connection in time
  kServerSaid,     // the server closed, or complained, before the port was ready; `said` quotes it
  kNoComPort,      // an rfc2217:// server refused COM-PORT-OPTION or never answered it
  kSpeaksTelnet,   // a tcp:// server opened with telnet negotiation
};

struct RemoteFailure {
  RemoteFault fault = RemoteFault::kNoAnswer;
  int os_error = 0;
  std::string said;  // what the server sent before the line was live, as it came
};

std::string RemoteFailureSentence(const RemoteName& name, const RemoteFailure& failure);

// Whether bytes a server sent before the line was live are its complaint about the port.
bool IsServerComplaint(std::span<const std::uint8_t> early);
// Whether a raw server's first bytes are telnet option negotiation.
bool LooksLikeTelnet(std::span<const std::uint8_t> early);

}  // namespace line
