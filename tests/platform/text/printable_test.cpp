// Sentences printed on the user's terminal: what could drive the terminal is written out.

#include "platform/text/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string text;
  std::string printed;
};

class PrintableOf : public testing::TestWithParam<Case> {};

TEST_P(PrintableOf, EscapesWhatATerminalWouldObey) {
  EXPECT_EQ(text::Printable(GetParam().text), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableOf,
    testing::Values(Case{"/dev/ttyUSB0 is in use by another program.",
                         "/dev/ttyUSB0 is in use by another program."},
                    Case{"/tmp/\x1b]0;owned\x07x", "/tmp/\\x1b]0;owned\\x07x"},
                    Case{"/tmp/a\x1b[2Jb", "/tmp/a\\x1b[2Jb"},
                    Case{"line\nbreak\rand\ttab", "line\\x0abreak\\x0dand\\x09tab"},
                    Case{std::string("nul\0byte", 8), "nul\\x00byte"}, Case{"del\x7f", "del\\x7f"},
                    Case{"zażółć /dev/serial/by-id/usb-Łódź", "zażółć /dev/serial/by-id/usb-Łódź"},
                    Case{"c1 \xc2\x9b"
                         "2J",
                         "c1 \\xc2\\x9b2J"},  // CSI as a UTF-8 character
                    Case{"latin-1 csi \x9b"
                         "2J",
                         "latin-1 csi \\x9b2J"},  // a lone continuation byte
                    Case{"cut \xc5", "cut \\xc5"}, Case{"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
                    Case{"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
                    Case{"emoji \xf0\x9f\x99\x82", "emoji \xf0\x9f\x99\x82"},
                    Case{"a \\ stays", "a \\ stays"}));

TEST(PrintableLines, KeepsTheLinesAndWritesOutEveryOtherControl) {
  const struct {
    std::string text;
    std::string printed;
  } cases[] = {
      {"", ""},
      {"/dev/ttyUSB0\n    driver:        ftdi_sio\n",
       "/dev/ttyUSB0\n    driver:        ftdi_sio\n"},
      {"/dev/ttyUSB0  (the terminal of process 9 (\x1b]0;x\x07))\n    product:       a\r\tb\n",
       "/dev/ttyUSB0  (the terminal of process 9 (\\x1b]0;x\\x07))\n"
       "    product:       a\\x0d\\x09b\n"},
      {"no newline at the end \x1b[2J", "no newline at the end \\x1b[2J"},
      {"\n\n", "\n\n"},
      // A character cut by a newline is broken on both sides of it.
      {"cut \xc5\n\x82 after", "cut \\xc5\n\\x82 after"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::PrintableLines(c.text), c.printed) << c.text;
}

}  // namespace
