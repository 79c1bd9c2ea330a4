#include "check/check_options.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/line/device_identity.h"

namespace check {

namespace {

// Beyond any run anyone waits for (some 300 years), and far from the counters' limits. The
// sentences of kLengthOptions name it, in passes and in seconds.
constexpr std::uint64_t kMostPasses = 1'000'000'000'000;
static_assert(kMostPasses / kPassesPerSecond == 10'000'000'000);

std::optional<std::uint64_t> WholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value > kMostPasses) return std::nullopt;
  return value;
}

// Plain decimal seconds ("5", "0.5").
std::optional<double> Seconds(std::string_view text) {
  if (text.empty() || !(text.front() >= '0' && text.front() <= '9')) return std::nullopt;
  double seconds = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

// Plain decimal seconds, rounded up to whole passes.
std::optional<std::uint64_t> PassesInSeconds(std::string_view text) {
  const auto given = Seconds(text);
  if (!given) return std::nullopt;
  const double seconds = *given;
  // Less than a microsecond off a whole pass is that pass: 0.07 s is 7 passes, not 8.
  const double passes = std::ceil(seconds * kPassesPerSecond - 1e-4);
  if (!(passes >= 1) || passes > static_cast<double>(kMostPasses)) return std::nullopt;
  return static_cast<std::uint64_t>(passes);
}

// The shortest and the longest interval between reports, in milliseconds: ten passes, and as long
// as the longest run.
constexpr std::uint64_t kShortestEvery = 100;
constexpr std::uint64_t kLongestEvery = 10'000'000'000'000;

// Plain decimal seconds ("5", "0.5") in whole milliseconds, rounded to the nearest.
std::optional<std::chrono::milliseconds> IntervalInSeconds(std::string_view text) {
  if (text.empty() || !(text.front() >= '0' && text.front() <= '9')) return std::nullopt;
  double seconds = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const double milliseconds = std::round(seconds * 1000);
  if (!(milliseconds >= kShortestEvery) || milliseconds > static_cast<double>(kLongestEvery)) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
}

// The two ways to say how long the check runs, both counted in passes.
struct LengthOption {
  std::string_view name;
  std::optional<std::uint64_t> (*passes)(std::string_view value);
  std::string_view needs;
};

constexpr LengthOption kLengthOptions[] = {
    {"--passes", WholeNumber,
     "a whole number of passes from 0 to 1000000000000 (0 runs until interrupted)"},
    {"--seconds", PassesInSeconds,
     "a decimal number of seconds above 0 and at most 10000000000, such as 5 or 0.5"},
};

// The option `word` gives, with its value; nullptr when it is none of them.
const LengthOption* LengthOptionOf(std::string_view word, std::string_view& value) {
  for (const LengthOption& option : kLengthOptions) {
    if (word.starts_with(option.name) && word.substr(option.name.size()).starts_with("=")) {
      value = word.substr(option.name.size() + 1);
      return &option;
    }
  }
  return nullptr;
}

class Parser {
 public:
  std::optional<platform::Refusal> Word(const std::string& word) {
    if (options_ended_ || !word.starts_with("-")) {
      const auto choice = dos::ParseLine(word);
      if (!choice) return choice.Refused();
      return Line(0, choice.Value());
    }
    std::string_view value;
    if (word == "--") {
      options_ended_ = true;
    } else if (word == "--json") {
      options_.json = true;
    } else if (word.starts_with("--every=")) {
      return Every(word.substr(std::string_view("--every=").size()));
    } else if (word.starts_with("--junit=")) {
      return ReportFile("--junit", word.substr(std::string_view("--junit=").size()),
                        options_.junit);
    } else if (word.starts_with("--html=")) {
      return ReportFile("--html", word.substr(std::string_view("--html=").size()), options_.html);
    } else if (qualify::QualifyOptionReader::Owns(word)) {
      if (auto refusal = qualify_.Take(word)) return platform::Refuse(std::move(*refusal));
    } else if (word.starts_with("--threads=")) {
      return Threads(word.substr(std::string_view("--threads=").size()));
    } else if (const LengthOption* option = LengthOptionOf(word, value)) {
      const auto passes = option->passes(value);
      if (!passes) {
        return platform::Refuse("option " + std::string(option->name) + " needs " +
                                std::string(option->needs) +
                                (value.empty() ? "" : ", not " + std::string(value)) + ".");
      }
      if (option->passes == PassesInSeconds) {
        options_.stream_length = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(*Seconds(value)));
      }
      return Length(*passes);
    } else {
      return platform::Refuse("unknown option " + word, platform::Hint::kHelp);
    }
    return std::nullopt;
  }

  std::optional<platform::Refusal> Line(int com, const dos::LineChoice& choice) {
    const std::string name = dos::LineName(choice);
    if (name.empty()) {
      return platform::Refuse("a line name is empty; name a device path, loopback or none.");
    }
    // Each name is looked up, never compared with every other one: a start may be given
    // thousands of them.
    if (!names_.insert(name).second) {
      return platform::Refuse("line " + name + " is named twice; name each line once.");
    }
    // Each line takes its device for itself: the second name of one device would be refused
    // as if another program had it.
    if (choice.kind == dos::LineKind::kDevice) {
      if (const auto earlier = devices_.Add(choice.device)) {
        return platform::Refuse("lines " + options_.lines[device_lines_[*earlier]].name + " and " +
                                name + " name the same device; name each device once.");
      }
      device_lines_.push_back(options_.lines.size());
    }
    options_.lines.push_back({name, choice, com});
    return std::nullopt;
  }

  platform::Result<CheckOptions> Finish() {
    if (auto refusal = qualify_.Finish()) return platform::Refuse(std::move(*refusal));
    options_.qualify = qualify_.Options();
    if (options_.lines.empty()) {
      return platform::Refuse("--check needs a line to check: a device path, loopback or none",
                              platform::Hint::kHelp);
    }
    return std::move(options_);
  }

 private:
  std::optional<platform::Refusal> Length(std::uint64_t passes) {
    if (length_given_) {
      return platform::Refuse("give the length of the check once, by --passes or by --seconds.");
    }
    length_given_ = true;
    options_.passes = passes;
    return std::nullopt;
  }

  std::optional<platform::Refusal> Threads(std::string_view value) {
    if (options_.threads) return platform::Refuse("give --threads once.");
    std::size_t threads = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        threads < 1 || threads > kMostThreads) {
      return platform::Refuse("option --threads needs a whole number of threads from 1 to " +
                              std::to_string(kMostThreads) +
                              (value.empty() ? "" : ", not " + std::string(value)) + ".");
    }
    options_.threads = threads;
    return std::nullopt;
  }

  std::optional<platform::Refusal> Every(std::string_view value) {
    if (options_.every) return platform::Refuse("give --every once.");
    options_.every = IntervalInSeconds(value);
    if (!options_.every) {
      return platform::Refuse(
          "option --every needs a decimal number of seconds from 0.1 to 10000000000, such as 60"
          " or 0.5" +
          (value.empty() ? std::string() : ", not " + std::string(value)) + ".");
    }
    return std::nullopt;
  }

  // Two report files in one place would each replace the other.
  std::optional<platform::Refusal> ReportFile(std::string_view option, std::string_view path,
                                              std::string& into) {
    if (!into.empty()) return platform::Refuse("give " + std::string(option) + " once.");
    if (path.empty()) {
      return platform::Refuse("option " + std::string(option) + " needs the path of a file.");
    }
    if (path == options_.junit || path == options_.html) {
      return platform::Refuse("give --junit and --html two different files.");
    }
    into = path;
    return std::nullopt;
  }

  CheckOptions options_;
  qualify::QualifyOptionReader qualify_;
  std::unordered_set<std::string> names_;
  line::DeviceNames devices_;
  std::vector<std::size_t> device_lines_;  // where in options_.lines each of devices_ stands
  bool options_ended_ = false;
  bool length_given_ = false;
};

}  // namespace

platform::Result<CheckOptions> ParseCheckOptions(std::span<const std::string> arguments,
                                                 std::span<const dos::LineChoice, 4> com) {
  Parser parser;
  for (std::size_t index = 0; index < com.size(); ++index) {
    if (!com[index].given) continue;
    if (auto refusal = parser.Line(static_cast<int>(index) + 1, com[index])) return *refusal;
  }
  for (const std::string& word : arguments) {
    if (auto refusal = parser.Word(word)) return *refusal;
  }
  return parser.Finish();
}

}  // namespace check
