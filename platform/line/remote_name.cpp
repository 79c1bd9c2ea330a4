/*
 * Turns a line's name into protocol, host and port, or into a sentence refusing it.
 * ParseRemoteName matches the scheme prefix, Split cuts what follows into host and port, then
 * HostName or Ipv6Host checks the host and PortNumber the port. The helpers answer nullopt on bad
 * input and leave the wording to ParseRemoteName, which stops at the first thing wrong. Split's
 * pieces are views into the caller's text; the RemoteName handed back owns its strings.
 */
#include "platform/line/remote_name.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "platform/text/plain_ascii.h"

namespace line {

namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kForm = "rfc2217://HOST:PORT or tcp://HOST:PORT";
// What a resolver takes: a host name of DNS's 253 characters at most.
constexpr std::size_t kLongestHost = 253;
// A name in a sentence: its start and its end (the port) around "...".
constexpr std::size_t kSentenceHead = 48;
constexpr std::size_t kSentenceTail = 20;
// RFC 6874 writes the '%' before an IPv6 zone as "%25" in a URL.
constexpr std::string_view kEncodedPercent = "%25";

struct Scheme {
  std::string_view prefix;
  RemoteName::Protocol protocol;
};

constexpr std::array kSchemes = {
    Scheme{"rfc2217://", RemoteName::Protocol::kRfc2217},
    Scheme{"tcp://", RemoteName::Protocol::kRawTcp},
};

// Explicit ASCII ranges keep the test independent of the locale and defined for negative char
// values, which std::isalnum is not.
bool IsHostNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The dot admits an address with an IPv4 tail, such as ::ffff:192.0.2.1. Only the alphabet is
// tested, not the grouping.
bool IsIpv6Character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// IPv4 addresses pass here too, being digits and dots.
std::optional<std::string> HostName(std::string_view host) {
  if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostNameCharacter)) {
    return std::nullopt;
  }
  return std::string(host);
}

// An interface name or number as `ip link` shows them.
bool IsZoneCharacter(char c) { return IsHostNameCharacter(c) || c == '@'; }

// An IPv6 address as the brackets hold it, with its zone after a plain '%'; nullopt when it is
// not one.
std::optional<std::string> Ipv6Host(std::string_view bracketed) {
  const std::size_t percent = bracketed.find('%');
  const std::string_view address = bracketed.substr(0, percent);
  if (address.empty() || !std::all_of(address.begin(), address.end(), IsIpv6Character)) {
    return std::nullopt;
  }
  if (percent == std::string_view::npos) return std::string(address);
  std::string_view zone = bracketed.substr(percent);
  // The zone still starts with its '%'. "%25eth0" loses three characters and "%eth0" one, both
  // leaving "eth0"; a bare "%25" loses only the '%', so it means interface number 25.
  zone.remove_prefix(zone.starts_with(kEncodedPercent) && zone.size() > kEncodedPercent.size()
                         ? kEncodedPercent.size()
                         : 1);
  if (zone.empty() || !std::all_of(zone.begin(), zone.end(), IsZoneCharacter)) return std::nullopt;
  return std::string(address) + "%" + std::string(zone);
}

// from_chars takes no sign or space for an unsigned and stops at the first non-digit, so "80x" is
// caught by `end` and a number too large for unsigned by `error`. Leading zeros pass: "0080" is
// 80.
std::optional<std::uint16_t> PortNumber(std::string_view digits) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < 1 ||
      value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

struct HostAndPort {
  std::string_view host;
  // "host:" gives an empty port instead, which is refused later as not a number.
  std::optional<std::string_view> port;  // nullopt: no ':' after the host
  bool bracketed = false;
};

std::optional<HostAndPort> Split(std::string_view rest) {
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    HostAndPort split{rest.substr(1, close - 1), std::nullopt, true};
    const std::string_view after = rest.substr(close + 1);
    if (after.starts_with(':')) split.port = after.substr(1);
    // Only a port may follow the bracket: "[::1]" passes without one, "[::1]80" does not.
    if (!after.empty() && !split.port) return std::nullopt;
    return split;
  }
  // Cutting at the last ':' leaves the others in the host: "::1:5000" becomes "::1" and "5000",
  // which lets ParseRemoteName recognize an IPv6 address without brackets.
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return HostAndPort{rest, std::nullopt, false};
  return HostAndPort{rest.substr(0, colon), rest.substr(colon + 1), false};
}

}  // namespace

std::string InSentence(std::string_view text) {
  // The 3 is the "...": up to 48 + 20 + 3 = 71 bytes stay whole, since cutting them would save
  // nothing.
  if (text.size() <= kSentenceHead + kSentenceTail + 3) return text::PlainAscii(text);
  return text::PlainAscii(text.substr(0, kSentenceHead)) + "..." +
         text::PlainAscii(text.substr(text.size() - kSentenceTail));
}

bool LooksLikeRemoteName(std::string_view name) {
  const std::size_t end = name.find(kSchemeEnd);
  return end != std::string_view::npos && end > 0 &&
         name.substr(0, end).find('/') == std::string_view::npos;
}

platform::Result<RemoteName> ParseRemoteName(std::string_view name) {
  const std::string text = InSentence(name);
  const auto scheme = std::find_if(kSchemes.begin(), kSchemes.end(),
                                   [name](const Scheme& s) { return name.starts_with(s.prefix); });
  if (scheme == kSchemes.end()) {
    return platform::Refuse(text +
                            " is no kind of line this program knows; a port on another host is " +
                            std::string(kForm) + ".");
  }
  const std::optional<HostAndPort> split = Split(name.substr(scheme->prefix.size()));
  if (!split) {
    return platform::Refuse(text + " is not a remote port; write it as " + std::string(kForm) +
                            ", an IPv6 address in brackets ([::1]).");
  }
  // Must precede the host check: HostName refuses ':' as well, and the user would then get the
  // general sentence without the advice on brackets.
  if (!split->bracketed && split->host.find(':') != std::string_view::npos) {
    return platform::Refuse(text + ": write an IPv6 address in brackets, as " +
                            std::string(scheme->prefix) + "[::1]:PORT.");
  }
  const std::optional<std::string> host =
      split->bracketed ? Ipv6Host(split->host) : HostName(split->host);
  if (!host && split->bracketed && split->host.find('%') != std::string_view::npos) {
    return platform::Refuse(text + " names no host; write a zone as [fe80::1%eth0], the " +
                            "interface the address is reached through after the '%'.");
  }
  if (!host) {
    return platform::Refuse(text + " names no host; write it as " + std::string(kForm) + ".");
  }
  // The length counts the zone and its '%' too.
  if (host->size() > kLongestHost) {
    return platform::Refuse(text + ": a host name has " + std::to_string(kLongestHost) +
                            " characters at most.");
  }
  if (!split->port) {
    return platform::Refuse(text + " names no port; write it as " + std::string(kForm) + ".");
  }
  const std::optional<std::uint16_t> port = PortNumber(*split->port);
  if (!port) {
    return platform::Refuse(text + ": the port must be a number from 1 to 65535.");
  }
  return RemoteName{scheme->protocol, *host, *port, text::PlainAscii(name)};
}

}  // namespace line
