// Which terminal types can show the screen: the known ones that address the cursor, and not an
// unknown name, a "dumb" terminal, a printing one or one whose characters overstrike.

#include "platform/terminal/terminal_type.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace {

// A terminfo directory of the test's own, with the few entries that the system's database
// does not have, compiled by tic.
class PrivateTerminfo {
 public:
  PrivateTerminfo() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "prostokat-terminfo-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
    const std::filesystem::path source = directory_ / "entries.src";
    std::ofstream(source) << "prostokat-overstrike|addresses the cursor but overstrikes,\n"
                             "\tos, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[J,\n"
                             "prostokat-printer|a printing terminal,\n"
                             "\thc, cols#80, cr=\\r, cud1=\\n,\n"
                             "prostokat-addressing|the least a screen needs,\n"
                             "\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH,\n";
    const std::string command =
        "tic -x -o " + directory_.string() + " " + source.string() + " 2>/dev/null";
    compiled_ = std::system(command.c_str()) == 0;
  }
  ~PrivateTerminfo() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  PrivateTerminfo(const PrivateTerminfo&) = delete;
  PrivateTerminfo& operator=(const PrivateTerminfo&) = delete;

  bool Compiled() const { return compiled_; }
  std::string Path() const { return directory_.string(); }

 private:
  std::filesystem::path directory_;
  bool compiled_ = false;
};

struct TypeCase {
  const char* term;
  bool usable;
};

void PrintTo(const TypeCase& type, std::ostream* out) { *out << type.term; }

class TerminalTypeCheck : public testing::TestWithParam<TypeCase> {};

TEST_P(TerminalTypeCheck, AcceptsOnlyATypeThatCanShowTheScreen) {
  const PrivateTerminfo terminfo;
  ASSERT_TRUE(terminfo.Compiled()) << "tic could not compile the test's entries";
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The private directory first, then the system's database, as ncurses looks.
  setenv("TERMINFO_DIRS", (terminfo.Path() + ":").c_str(), 1);
  setenv("TERM", GetParam().term, 1);

  const auto checked = terminal::CheckTerminalType(slave);
  EXPECT_EQ(checked.Ok(), GetParam().usable);
  if (!checked.Ok()) {
    EXPECT_NE(checked.Why().find(std::string("\"") + GetParam().term + "\""), std::string::npos)
        << checked.Why();
  }
  unsetenv("TERMINFO_DIRS");
  close(slave);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(
    Types, TerminalTypeCheck,
    testing::Values(TypeCase{"xterm-256color", true}, TypeCase{"tmux-256color", true},
                    TypeCase{"screen", true}, TypeCase{"linux", true},
                    TypeCase{"prostokat-addressing", true}, TypeCase{"dumb", false},
                    TypeCase{"prostokat-no-such-terminal", false},
                    TypeCase{"prostokat-overstrike", false}, TypeCase{"prostokat-printer", false}),
    [](const auto& test) {
      std::string name = test.param.term;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
