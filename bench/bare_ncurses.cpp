// The memory floor of a program on ncursesw: the locale, the screen started, one line drawn
// and shown, and nothing else until SIGTERM, which ends it with exit code 0.

#include <curses.h>
#include <signal.h>

#include <clocale>

int main() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigprocmask(SIG_BLOCK, &ending, nullptr);

  std::setlocale(LC_ALL, "");
  initscr();
  mvaddstr(0, 0, "bare ncursesw");
  refresh();

  int signal_number = 0;
  sigwait(&ending, &signal_number);
  endwin();
  return 0;
}
