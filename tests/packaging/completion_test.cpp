// The bash completion as bash runs it: the script sourced by a real bash, COMP_WORDS and
// COMP_CWORD set as bash sets them, and the replies read back from COMPREPLY. The device list
// comes from list_probe over a tree of the test's own, or from the real program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_proc.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TmuxSession;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

// A file that the build puts beside this test's binary.
std::string Beside(const std::string& name) {
  return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What bash completes for the last of `words` (the command and the words after it, split as
// bash splits them), with the completion script loaded.
std::vector<std::string> Replies(const std::vector<std::string>& words,
                                 const std::string& environment = "") {
  constexpr const char* kScript =
      R"(source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _prostokat; )"
      R"(if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}"; fi)";
  std::string command = "env " + environment + " bash --norc --noprofile -c " +
                        ShellQuote(kScript) + " bash " +
                        ShellQuote(Beside("prostokat.bash-completion"));
  for (const std::string& word : words) command.append(" ").append(ShellQuote(word));
  return Lines(RunCommand(command));
}

// A machine with a serial console on ttyS0, an FTDI adapter with a by-id name, a CDC ACM board,
// and a second FTDI adapter with a by-id name of its own that a getty waits on for logins;
// list_probe lists it. Its device nodes are plain files, which no line can be, except the
// getty's, which leads to a character device, and a device that the table does not know
// (ttyV0, as a virtual port's driver might make it). Beside them, report files and a folder.
class CompletionOnAFakeTree : public testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("sys/devices/pnp0/00:05/.keep", "");
    dir_.WriteFile("sys/devices/usb1/1-1/1-1:1.0/ttyUSB0/.keep", "");
    dir_.WriteFile("sys/devices/usb1/1-2/1-2:1.0/.keep", "");
    dir_.WriteFile("sys/devices/usb1/1-3/1-3:1.0/ttyUSB1/.keep", "");
    dir_.WriteFile("sys/class/tty/console/active", "tty0 ttyS0\n");
    AddTty("ttyS0", "pnp0/00:05", "4:64");
    AddTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "188:0");
    AddTty("ttyACM0", "usb1/1-2/1-2:1.0", "166:0");
    AddTty("ttyUSB1", "usb1/1-3/1-3:1.0/ttyUSB1", "188:1");
    dir_.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0", "../../ttyUSB0");
    dir_.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B20K5678-if00-port0", "../../ttyUSB1");
    dir_.WriteFile("proc/812/stat",
                   testing_support::StatLine(812, "agetty", testing_support::TtyNumber(188, 1)));
    dir_.Link("dev/ttyUSB1", "/dev/null");
    dir_.Link("dev/ttyV0", "/dev/null");
    dir_.WriteFile("reports/lab.html", "");
    dir_.WriteFile("reports/lab.xml", "");
    dir_.WriteFile("reports/old/.keep", "");
  }

  // The tty `name` on `device`, with the device number `number` ("188:0").
  void AddTty(const std::string& name, const std::string& device, const std::string& number) {
    dir_.Link("sys/class/tty/" + name + "/device", dir_.Path() / "sys/devices" / device);
    dir_.WriteFile("sys/class/tty/" + name + "/dev", number + "\n");
    dir_.WriteFile("dev/" + name, "");
  }

  // `path` inside the tree, "/dev/ttyUSB0" -> "/tmp/.../dev/ttyUSB0".
  std::string In(const std::string& path) const { return dir_.Path().string() + path; }

  std::vector<std::string> Complete(std::vector<std::string> words) const {
    words.insert(words.begin(), Beside("list_probe"));
    return Replies(words, "LIST_PROBE_ROOT=" + ShellQuote(dir_.Path().string()));
  }

  testing_support::TempDir dir_;
};

TEST_F(CompletionOnAFakeTree, OffersTheListedDevicesTheirByIdNamesRemoteNamesLoopbackAndNone) {
  const std::vector<std::string> every_line = {
      In("/dev/ttyACM0"),
      In("/dev/ttyUSB0"),
      In("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0"),
      "rfc2217://",
      "tcp://",
      "loopback",
      "none"};
  // The system console on ttyS0 and the getty's ttyUSB1 are refused by the program, so neither
  // is offered, nor is ttyUSB1's by-id name.
  EXPECT_EQ(Complete({"--com1", "=", ""}), every_line);
  EXPECT_EQ(Complete({"--list", "--com4", "=", ""}), every_line) << "after another option";
  EXPECT_EQ(Complete({"--check", "--json", ""}), every_line) << "a line of the check";
}

struct Case {
  const char* name;
  std::vector<std::string> words;     // after the command; the last is the one completed
  std::vector<std::string> expected;  // "@" stands for the tree's root, in any word
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CompletionCase : public CompletionOnAFakeTree, public testing::WithParamInterface<Case> {
 protected:
  std::vector<std::string> Rooted(std::vector<std::string> words) const {
    for (std::string& word : words) {
      if (const auto at = word.find('@'); at != std::string::npos) {
        word = word.substr(0, at) + In(word.substr(at + 1));
      }
    }
    return words;
  }
};

TEST_P(CompletionCase, Completes) {
  EXPECT_EQ(Complete(Rooted(GetParam().words)), Rooted(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Words, CompletionCase,
    testing::Values(
        Case{"DevicePathBegun", {"--com2", "=", "@/dev/ttyU"}, {"@/dev/ttyUSB0"}},
        Case{"ByIdNameBegun",
             {"--com3", "=", "@/dev/serial/"},
             {"@/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0"}},
        Case{"Loopback", {"--com1", "=", "lo"}, {"loopback"}},
        Case{"RemoteName", {"--com2", "=", "r"}, {"rfc2217://"}},
        // With '=' taken out of COMP_WORDBREAKS the option and its value are one word.
        Case{"OptionAndValueAsOneWord", {"--com1=n"}, {"--com1=none"}},
        Case{"NoPortFive", {"--com5", "=", ""}, {}},
        Case{"NoValueForAnotherOption", {"--list", "=", ""}, {}},
        Case{"TheComOptions", {"--co"}, {"--com1=", "--com2=", "--com3=", "--com4="}},
        Case{"EveryOption",
             {"--"},
             {"--com1=", "--com2=", "--com3=", "--com4=", "--check", "--list", "--help",
              "--version"}},
        Case{"ThePortArguments",
             {"-"},
             {"--com1=", "--com2=", "--com3=", "--com4=", "--check", "--list", "--help",
              "--version", "-1", "-2"}},
        Case{"TheCheckOptions",
             {"--check", "--"},
             {"--com1=", "--com2=", "--com3=", "--com4=", "--passes=", "--seconds=", "--speed=",
              "--format=", "--test=", "--pattern=", "--expect-wiring=", "--every=", "--threads=",
              "--json", "--junit=", "--html="}},
        Case{"TheListForms", {"--list", ""}, {"--json", "--paths"}},
        Case{"AListFormBegun", {"--list", "--p"}, {"--paths"}},
        Case{"OneListFormOnly", {"--list", "--json", "--"}, {}},
        Case{"TheChecksJsonIsNoListForm",
             {"--check", "--json", "--pa"},
             {"--passes=", "--pattern="}},
        Case{"ACheckLineBegun", {"--check", "/dev/null", "lo"}, {"loopback"}},
        Case{"NoValueForPasses", {"--check", "--passes", "=", ""}, {}},
        // The table answers where it names a device; the file system where it does
        // not, with character devices only, never one the table refuses.
        Case{"ADeviceTheTableDoesNotKnow", {"--com1", "=", "@/dev/ttyV"}, {"@/dev/ttyV0"}},
        Case{"ARefusedDeviceAsAFile", {"--com1", "=", "@/dev/ttyUSB1"}, {}},
        Case{"NoPlainFileAsALine", {"--com1", "=", "@/reports/lab"}, {}},
        Case{"AFolderOnTheWayToADevice", {"--check", "@/rep"}, {"@/reports"}},
        // /dev/ptmx makes a new pty when opened: no line of anyone's.
        Case{"ThePtyFolder", {"--com3", "=", "/dev/pt"}, {"/dev/pts"}},
        Case{"ThePtyFolderAsOneWord", {"--com3=/dev/pt"}, {"--com3=/dev/pts/"}},
        Case{"AReportFile", {"--check", "--html", "=", "@/reports/lab.h"}, {"@/reports/lab.html"}},
        Case{"ReportFilesAndAFolder",
             {"--check", "--junit", "=", "@/reports/"},
             {"@/reports/lab.html", "@/reports/lab.xml", "@/reports/old"}},
        Case{"AReportFolderAsOneWord",
             {"--check", "--junit=@/reports/o"},
             {"--junit=@/reports/old/"}},
        Case{"TheTests",
             {"--check", "--test", "=", ""},
             {"all", "probe", "rate", "stream", "wiring", "break"}},
        Case{"TheTestsNotYetListed",
             {"--check", "--test", "=", "rate,wiring,"},
             {"rate,wiring,probe", "rate,wiring,stream", "rate,wiring,break"}},
        Case{"ATestBegun", {"--check", "--test=probe,st"}, {"--test=probe,stream"}},
        Case{"ThePatterns", {"--check", "--pattern", "=", "prbs"}, {"prbs7", "prbs15", "prbs23"}},
        Case{"AFraming", {"--check", "--format", "=", "7E"}, {"7E1", "7E2"}},
        Case{"ASpeed", {"--check", "--speed", "=", "1152"}, {"115200"}},
        // ':' breaks words as '=' does: the reply replaces what follows the last.
        Case{"TheWiringAfterAColon",
             {"--check", "--expect-wiring", "=", "RTS", ":", ""},
             {"CTS,DTR:DSR+DCD"}},
        Case{"ARemoteNameAfterAColon", {"--com1", "=", "tcp", ":", ""}, {"//"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The real program's --list on this machine: whatever it has, only device paths are offered
// before the names that need no device, never a row of details.
TEST(CompletionOfTheProgram, OffersOnlyDevicePathsBeforeTheOtherLines) {
  const std::vector<std::string> replies =
      Replies({Environment("PROSTOKAT_BINARY"), "--com1", "=", ""});
  const std::vector<std::string> others = {"rfc2217://", "tcp://", "loopback", "none"};
  ASSERT_GE(replies.size(), others.size());
  const auto devices = replies.size() - others.size();
  EXPECT_EQ(std::vector<std::string>(replies.begin() + static_cast<std::ptrdiff_t>(devices),
                                     replies.end()),
            others);
  for (std::size_t i = 0; i < devices; ++i) {
    EXPECT_TRUE(replies[i].starts_with("/dev/")) << replies[i];
  }
}

// Readline itself: typed in bash in a terminal, with the program named prostokat on the PATH.
TEST_F(CompletionOnAFakeTree, TabCompletesOptionsAndThenTheirValuesInARealShell) {
  dir_.Link("bin/prostokat", Beside("list_probe"));
  TmuxSession shell("env -i HOME=/ TERM=tmux-256color PATH=" + In("/bin") + ":/usr/bin:/bin" +
                    " LIST_PROBE_ROOT=" + ShellQuote(dir_.Path().string()) +
                    " PS1='$ ' bash --norc --noprofile");
  shell.SendLiteral("source " + ShellQuote(Beside("prostokat.bash-completion")) + "\n");
  // Only the shell's answer shows "ready-42", not the line typed.
  shell.SendLiteral("echo ready-$((6 * 7))\n");
  ASSERT_TRUE(shell.WaitForText("ready-42", std::chrono::seconds(10))) << shell.Capture().Dump();
  shell.SendLiteral("prostokat --com1");
  shell.SendKeys({"Tab"});
  shell.SendLiteral("lo");
  shell.SendKeys({"Tab"});
  // A remote name is completed up to its host, which follows without a blank.
  shell.SendLiteral("--com2");
  shell.SendKeys({"Tab"});
  shell.SendLiteral("tc");
  shell.SendKeys({"Tab"});
  shell.SendLiteral("lab:7");
  EXPECT_TRUE(
      shell.WaitForText("$ prostokat --com1=loopback --com2=tcp://lab:7", std::chrono::seconds(10)))
      << shell.Capture().Dump();
}

// A report's file name, in the folder the shell is in: the folder completes up to its '/', the
// file with the blank after it.
TEST_F(CompletionOnAFakeTree, TabCompletesAReportFileInARealShell) {
  dir_.Link("bin/prostokat", Beside("list_probe"));
  TmuxSession shell("cd " + ShellQuote(dir_.Path().string()) +
                    " && env -i HOME=/ TERM=tmux-256color PATH=" + In("/bin") + ":/usr/bin:/bin" +
                    " LIST_PROBE_ROOT=" + ShellQuote(dir_.Path().string()) +
                    " PS1='$ ' bash --norc --noprofile");
  shell.SendLiteral("source " + ShellQuote(Beside("prostokat.bash-completion")) + "\n");
  shell.SendLiteral("echo ready-$((6 * 7))\n");
  ASSERT_TRUE(shell.WaitForText("ready-42", std::chrono::seconds(10))) << shell.Capture().Dump();
  shell.SendLiteral("prostokat --check --html=rep");
  shell.SendKeys({"Tab"});
  shell.SendLiteral("lab.h");
  shell.SendKeys({"Tab"});
  shell.SendLiteral("--junit=reports/o");
  shell.SendKeys({"Tab"});
  shell.SendLiteral("lab.xml");
  EXPECT_TRUE(
      shell.WaitForText("$ prostokat --check --html=reports/lab.html --junit=reports/old/lab.xml",
                        std::chrono::seconds(10)))
      << shell.Capture().Dump();
}

// A pty is no device of the table: its path completes as a file, folder by folder, and the
// test's own pty is among what /dev/pts/ offers.
TEST_F(CompletionOnAFakeTree, TabCompletesAPtyPathInARealShell) {
  const testing_support::PtyPair pty;
  const std::string number = fs::path(pty.SlavePath()).filename().string();
  dir_.Link("bin/prostokat", Beside("list_probe"));
  TmuxSession shell("env -i HOME=/ TERM=tmux-256color PATH=" + In("/bin") + ":/usr/bin:/bin" +
                    " LIST_PROBE_ROOT=" + ShellQuote(dir_.Path().string()) +
                    " PS1='$ ' bash --norc --noprofile");
  shell.SendLiteral("source " + ShellQuote(Beside("prostokat.bash-completion")) + "\n");
  shell.SendLiteral("echo ready-$((6 * 7))\n");
  ASSERT_TRUE(shell.WaitForText("ready-42", std::chrono::seconds(10))) << shell.Capture().Dump();
  shell.SendLiteral("prostokat --com1=/dev/pt");
  shell.SendKeys({"Tab"});
  ASSERT_TRUE(shell.WaitForText("$ prostokat --com1=/dev/pts/", std::chrono::seconds(10)))
      << shell.Capture().Dump();
  // Readline's possible-completions lists what the folder holds that begins as the test's pty
  // does, by the last part of each path, below the prompt: a few entries, however many ptys the
  // machine has open (a thousand would make readline ask before it lists them).
  shell.SendLiteral(number);
  shell.SendKeys({"M-?"});
  const auto lists = [&](const testing_support::ScreenCapture& screen) {
    const int prompt = screen.FindRow("$ prostokat --com1=/dev/pts/" + number);
    for (int row = prompt + 1; prompt != 0 && row <= screen.Rows(); ++row) {
      std::istringstream entries(screen.Text(row));
      for (std::string entry; entries >> entry;) {
        if (entry == number) return true;
      }
    }
    return false;
  };
  const auto listed = shell.WaitFor(lists, std::chrono::seconds(10));
  ASSERT_TRUE(listed) << shell.Capture().Dump();
  // The ptys' multiplexer is no line: it is never offered, so Tab leaves "pt" as it stands and
  // the mark typed after it follows at once.
  shell.SendKeys({"C-u"});
  shell.SendLiteral("prostokat --com1=/dev/pts/pt");
  shell.SendKeys({"Tab"});
  shell.SendLiteral("#mark");
  const auto marked = shell.WaitFor(
      [](const testing_support::ScreenCapture& screen) { return screen.Contains("#mark"); },
      std::chrono::seconds(10));
  ASSERT_TRUE(marked) << shell.Capture().Dump();
  EXPECT_TRUE(marked->Contains("$ prostokat --com1=/dev/pts/pt#mark")) << marked->Dump();
}

}  // namespace
