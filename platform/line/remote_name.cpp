#include "platform/line/remote_name.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace line {

namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kForm = "rfc2217://HOST:PORT or tcp://HOST:PORT";

struct Scheme {
  std::string_view prefix;
  RemoteName::Protocol protocol;
};

constexpr std::array kSchemes = {
    Scheme{"rfc2217://", RemoteName::Protocol::kRfc2217},
    Scheme{"tcp://", RemoteName::Protocol::kRawTcp},
};

bool IsHostNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool IsIpv6Character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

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
    if (!after.empty() && !split.port) return std::nullopt;
    return split;
  }
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return HostAndPort{rest, std::nullopt, false};
  return HostAndPort{rest.substr(0, colon), rest.substr(colon + 1), false};
}

}  // namespace

std::string PlainAscii(std::string_view text) {
  std::string plain(text);
  std::replace_if(
      plain.begin(), plain.end(), [](char c) { return c < ' ' || c > '~'; }, '?');
  return plain;
}

bool LooksLikeRemoteName(std::string_view name) {
  const std::size_t end = name.find(kSchemeEnd);
  return end != std::string_view::npos && end > 0 &&
         name.substr(0, end).find('/') == std::string_view::npos;
}

platform::Result<RemoteName> ParseRemoteName(std::string_view name) {
  const std::string text = PlainAscii(name);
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
  if (!split->bracketed && split->host.find(':') != std::string_view::npos) {
    return platform::Refuse(text + ": write an IPv6 address in brackets, as " +
                            std::string(scheme->prefix) + "[::1]:PORT.");
  }
  const auto valid = split->bracketed ? IsIpv6Character : IsHostNameCharacter;
  if (split->host.empty() || !std::all_of(split->host.begin(), split->host.end(), valid)) {
    return platform::Refuse(text + " names no host; write it as " + std::string(kForm) + ".");
  }
  if (!split->port) {
    return platform::Refuse(text + " names no port; write it as " + std::string(kForm) + ".");
  }
  const std::optional<std::uint16_t> port = PortNumber(*split->port);
  if (!port) {
    return platform::Refuse(text + ": the port must be a number from 1 to 65535.");
  }
  return RemoteName{scheme->protocol, std::string(split->host), *port, text};
}

}  // namespace line
