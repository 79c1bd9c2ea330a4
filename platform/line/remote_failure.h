#pragma once
// Why a port on another host cannot be had at start, told as the one sentence the user reads:
// the name, what happened, and what to try. How to tell a server's complaint from data: ser2net
// that cannot give its port accepts the connection all the same, sends its reason as plain text
// ("Device open failure: ...", "Port's device already in use") and closes. And the sentences
// for what a remote line finds wrong once running.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/line/line.h"
#include "platform/line/remote_name.h"

namespace line {

// What went wrong; `os_error`, `said` and the times of RemoteFailure say more where noted.
enum class RemoteFault {
  kConnectFailed,      // the connection was refused or could not be made: os_error
  kNoAnswer,           // nothing answered the connection in time
  kServerSaid,         // the server closed, or complained, before the port was ready: said
  kDropped,            // a live connection ended: closed, reset or timed out
  kNoTelnet,           // an rfc2217:// server sent no telnet negotiation, or only ours back
  kComPortRefused,     // it speaks telnet and refused COM-PORT-OPTION
  kComPortUnanswered,  // it speaks telnet and did not answer COM-PORT-OPTION: the times
  kSpeaksTelnet,       // a tcp:// server opened with telnet negotiation
};

struct RemoteFailure {
  RemoteFault fault = RemoteFault::kNoAnswer;
  int os_error = 0;
  std::string said;                          // what the server sent before live, as it came
  std::chrono::milliseconds waited{};        // kComPortUnanswered: the time allowed
  std::chrono::milliseconds connect_time{};  // and how long connecting took
};

std::string RemoteFailureSentence(const RemoteName& name, const RemoteFailure& failure);

// Whether bytes a server sent before the line was live are its complaint about the port.
bool IsServerComplaint(std::span<const std::uint8_t> early);
// Whether that complaint says the port is in use, which may pass by itself: a client that has
// just left is still giving the device back for a few milliseconds.
bool IsInUseComplaint(std::string_view said);
// Whether a raw server's first bytes are telnet option negotiation.
bool LooksLikeTelnet(std::span<const std::uint8_t> early);

// What a running line found wrong, as a sentence that follows the line's name and a colon.
std::string LineFaultSentence(const LineFault& fault);
// The fault's kind in one word for scripts: "taken_by_another_client", "telnet_gone",
// "other_speed".
std::string_view LineFaultName(LineFault::Kind kind);

}  // namespace line
