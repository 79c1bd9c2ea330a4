#pragma once
// The name of a serial port on another host: rfc2217://HOST:PORT (telnet with COM-PORT-OPTION)
// or tcp://HOST:PORT (raw bytes). HOST is a host name, an IPv4 address, or an IPv6 address in
// brackets ([::1]); PORT is a number. Pure: nothing is resolved here.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace line {

struct RemoteName {
  enum class Protocol { kRfc2217, kRawTcp };
  Protocol protocol = Protocol::kRfc2217;
  std::string host;  // without the brackets of an IPv6 address
  std::uint16_t port = 0;
  std::string text;  // the whole name as given, for the sentences the user reads
  friend bool operator==(const RemoteName&, const RemoteName&) = default;
};

// Whether `name` is written as a URL ("scheme://..."), that is, not a device path. Such a name
// is either a remote port or a mistake, never a file.
bool LooksLikeRemoteName(std::string_view name);

// `text` fit to stand in a sentence about a remote port: every byte that is not plain printable
// ASCII shows as '?', so neither a name as typed nor a server's words reach the terminal as
// control characters.
std::string PlainAscii(std::string_view text);

// The parts of a remote name, or the sentence that says what is wrong with it.
platform::Result<RemoteName> ParseRemoteName(std::string_view name);

}  // namespace line
