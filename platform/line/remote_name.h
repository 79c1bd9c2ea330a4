#pragma once
// The name of a serial port on another host: rfc2217://HOST:PORT (telnet with COM-PORT-OPTION)
// or tcp://HOST:PORT (raw bytes). HOST is a host name, an IPv4 address, or an IPv6 address in
// brackets ([::1]), a link-local one with the interface it is reached through after a '%'
// ([fe80::1%eth0], or %25 for the '%' as a URL writes it); PORT is a number. Pure: nothing is
// resolved here.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace line {

struct RemoteName {
  enum class Protocol { kRfc2217, kRawTcp };
  Protocol protocol = Protocol::kRfc2217;
  std::string host;  // without the brackets of an IPv6 address; a zone after a plain '%'
  std::uint16_t port = 0;
  std::string text;  // the whole name as given, for the sentences the user reads
  friend bool operator==(const RemoteName&, const RemoteName&) = default;
};

// Whether `name` is written as a URL ("scheme://..."), that is, not a device path. Such a name
// is either a remote port or a mistake, never a file.
bool LooksLikeRemoteName(std::string_view name);

// `text` as it stands in a sentence: plain ASCII, and a long one cut in its middle, so that a
// name of thousands of characters still makes a sentence that can be read.
std::string InSentence(std::string_view text);

// The parts of a remote name, or the sentence that says what is wrong with it.
platform::Result<RemoteName> ParseRemoteName(std::string_view name);

}  // namespace line
