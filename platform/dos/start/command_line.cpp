#include "platform/dos/start/command_line.h"

#include <optional>
#include <string_view>
#include <utility>

namespace dos {

namespace {

constexpr std::string_view kLineForms =
    "a device path, rfc2217://HOST:PORT, tcp://HOST:PORT, "
    "loopback or none";

PlatformOptions DefaultOptions() {
  PlatformOptions options;
  options.com[0] = {LineKind::kDevice, std::string(kDefaultCom1Device), {}, false};
  options.com[1] = {LineKind::kDevice, std::string(kDefaultCom2Device), {}, false};
  return options;
}

// "--comN=LINE" -> the port index 0..3 and the value; nullopt when `argument` is no such option.
std::optional<std::pair<int, std::string_view>> ComOption(std::string_view argument) {
  constexpr std::string_view kPrefix = "--com";
  if (!argument.starts_with(kPrefix) || argument.size() < kPrefix.size() + 2) return std::nullopt;
  const char digit = argument[kPrefix.size()];
  if (digit < '1' || digit > '4' || argument[kPrefix.size() + 1] != '=') return std::nullopt;
  return std::pair{digit - '1', argument.substr(kPrefix.size() + 2)};
}

// How --list prints, from --json and --paths: each goes only with --list, and one at a time.
platform::Result<ListForm> ListFormOf(bool list, bool json, bool paths) {
  using platform::Hint;
  if (json && paths)
    return platform::Refuse("--list prints --json or --paths, not both", Hint::kHelp);
  if ((json || paths) && !list) {
    return platform::Refuse(
        std::string(json ? "option --json" : "option --paths") + " goes with --list", Hint::kHelp);
  }
  return json ? ListForm::kJson : paths ? ListForm::kPaths : ListForm::kTable;
}

}  // namespace

// A name written as a URL is a port on another host or a mistake, never a file.
platform::Result<LineChoice> ParseLine(std::string_view value) {
  if (value == "loopback") return LineChoice{LineKind::kLoopback, "", {}, true};
  if (value == "none") return LineChoice{LineKind::kNone, "", {}, true};
  if (!line::LooksLikeRemoteName(value)) {
    return LineChoice{LineKind::kDevice, std::string(value), {}, true};
  }
  auto remote = line::ParseRemoteName(value);
  if (!remote) return remote.Refused();
  return LineChoice{LineKind::kRemote, "", std::move(remote).Value(), true};
}

std::string LineName(const LineChoice& choice) {
  switch (choice.kind) {
    case LineKind::kLoopback:
      return "loopback";
    case LineKind::kNone:
      return "none";
    case LineKind::kRemote:
      return choice.remote.text;
    case LineKind::kDevice:
      break;
  }
  return choice.device;
}

platform::Result<PlatformOptions> ParseCommandLine(std::span<const std::string> arguments,
                                                   ProgramOptions program_options) {
  PlatformOptions options = DefaultOptions();
  const bool own = program_options == ProgramOptions::kOwn;
  bool options_ended = false;
  bool json = false;
  bool paths = false;
  for (const std::string& argument : arguments) {
    if (options_ended || !argument.starts_with("--")) {
      options.program_arguments.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
      // A program that reads its own options knows from this word where they end.
      if (own) options.program_arguments.push_back(argument);
    } else if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--list") {
      options.list = true;
    } else if (!own && (argument == "--json" || argument == "--paths")) {
      (argument == "--json" ? json : paths) = true;
    } else if (const auto com = ComOption(argument)) {
      if (com->second.empty()) {
        return platform::Refuse("option " + argument.substr(0, 7) +
                                " needs a line: " + std::string(kLineForms) + ".");
      }
      // A second line for one port would leave the first one out without a word.
      if (options.com[com->first].given) {
        return platform::Refuse("option " + argument.substr(0, 7) +
                                " is given twice; give each port one line.");
      }
      auto choice = ParseLine(com->second);
      if (!choice) return choice.Refused();
      options.com[com->first] = std::move(choice).Value();
    } else if (own) {
      options.program_arguments.push_back(argument);
    } else {
      return platform::Refuse("unknown option " + argument, platform::Hint::kHelp);
    }
  }
  const auto form = ListFormOf(options.list, json, paths);
  if (!form) return form.Refused();
  options.list_form = form.Value();
  return options;
}

}  // namespace dos
