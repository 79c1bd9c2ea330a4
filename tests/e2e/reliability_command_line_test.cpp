// What the program does before it takes the screen: options that print and end with 0, and
// start-ups it refuses with exit code 2 and one sentence on stderr, the terminal untouched.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/direct_run.h"

namespace {

using testing_support::RunProstokatDirectly;
using testing_support::Stdio;

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

struct Refusal {
  const char* name;
  const char* argument;
  const char* named;  // what the sentence must name
  Stdio stdio;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.argument; }

class RefusedStart : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedStart, EndsWithTwoAndOneSentenceBeforeTheScreenIsTouched) {
  const Refusal& refusal = GetParam();
  const auto run = RunProstokatDirectly({refusal.argument}, refusal.stdio);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(OneLine(run.standard_error)) << run.standard_error;
  EXPECT_TRUE(run.standard_error.starts_with("prostokat: ")) << run.standard_error;
  EXPECT_NE(run.standard_error.find(refusal.named), std::string::npos) << run.standard_error;
  EXPECT_EQ(run.terminal_output, "") << "the screen was touched";
  EXPECT_EQ(run.standard_output, "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusedStart,
    testing::Values(Refusal{"UnknownOption", "--bogus", "--bogus", Stdio::kTerminal},
                    Refusal{"MissingDevice", "--com1=/nonexistent", "/nonexistent",
                            Stdio::kTerminal},
                    Refusal{"EmptyLine", "--com1=", "--com1", Stdio::kTerminal},
                    Refusal{"NoSerialDevice", "--com1=/dev/null", "/dev/null", Stdio::kTerminal},
                    // A run that would draw its screen into a pipe.
                    Refusal{"OutputNotATerminal", "--com1=loopback", "terminal", Stdio::kPipes}),
    [](const auto& test) { return std::string(test.param.name); });

struct Answer {
  const char* name;
  const char* argument;
  const char* printed;  // what standard output starts with; "" when it depends on the machine
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.argument; }

class AnsweringOption : public testing::TestWithParam<Answer> {};

TEST_P(AnsweringOption, PrintsAndEndsWithZero) {
  const Answer& answer = GetParam();
  const auto run = RunProstokatDirectly({answer.argument}, Stdio::kPipes);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.standard_output.starts_with(answer.printed)) << run.standard_output;
  EXPECT_FALSE(run.standard_output.empty());
  EXPECT_EQ(run.standard_error, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, AnsweringOption,
                         testing::Values(Answer{"Help", "--help", "Usage: prostokat"},
                                         Answer{"Version", "--version", "prostokat 1."},
                                         Answer{"List", "--list", ""}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
