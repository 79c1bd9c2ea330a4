#include "platform/terminal/curses_terminal.h"

#include <curses.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os_error.h"
#include "platform/terminal/terminal_type.h"

namespace terminal {

struct CursesTerminal::Session {
  SCREEN* screen = nullptr;
  std::FILE* output = nullptr;
  std::FILE* input = nullptr;

  ~Session() {
    if (output != nullptr) std::fclose(output);
    if (input != nullptr) std::fclose(input);
  }
};

namespace {

// ncurses wants stdio streams; a duplicate keeps the caller's descriptor open when the stream
// is closed.
std::FILE* StreamOn(int fd, const char* mode) {
  const int copy = ::dup(fd);
  if (copy < 0) return nullptr;
  std::FILE* stream = ::fdopen(copy, mode);
  if (stream == nullptr) ::close(copy);
  return stream;
}

attr_t AttributesOf(const CellLook& look) {
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.reverse) attributes |= A_REVERSE;
  return attributes;
}

ColourDepth SetUpColours() {
  const bool colours = has_colors() && start_color() == OK;
  const ColourDepth depth = DepthFor(colours, COLORS, COLOR_PAIRS);
  if (depth == ColourDepth::kMonochrome) return depth;
  // Pair 0 is light grey on black, given as real colours: the terminal's own default colours
  // may be anything (black on white, for one).
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int pair = 1; pair < PairCount(depth); ++pair) {
    const PairColours colours_of_pair = ColoursOfPair(pair, depth);
    init_pair(static_cast<short>(pair), static_cast<short>(colours_of_pair.foreground),
              static_cast<short>(colours_of_pair.background));
  }
  return depth;
}

}  // namespace

platform::Result<std::unique_ptr<CursesTerminal>> CursesTerminal::Open(int input_fd,
                                                                       int output_fd) {
  auto session = std::make_unique<Session>();
  session->output = StreamOn(output_fd, "w");
  session->input = StreamOn(input_fd, "r");
  if (session->output == nullptr || session->input == nullptr) {
    return platform::Refuse("cannot use the terminal: " + platform::OsErrorReason(errno));
  }
  if (const auto type = CheckTerminalType(output_fd); !type) return type.Refused();
  session->screen = newterm(nullptr, session->output, session->input);
  if (session->screen == nullptr) {
    return platform::Refuse(
        "cannot use the terminal: it could not be set up for the screen; check that TERM names "
        "this terminal's type");
  }
  set_term(session->screen);
  raw();  // Ctrl-C, Ctrl-Z, Ctrl-\ and Ctrl-S/Ctrl-Q are keys, not signals or flow control
  noecho();
  nonl();              // Enter arrives as CR, as it does on a PC
  meta(stdscr, TRUE);  // all eight bits: UTF-8 letters arrive whole
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  // ncurses would stop drawing while input waits unread; the view reads keys in its own time.
  typeahead(-1);
  leaveok(stdscr, TRUE);
  curs_set(0);

  std::unique_ptr<CursesTerminal> terminal(new CursesTerminal());
  terminal->session_ = std::move(session);
  terminal->depth_ = SetUpColours();
  terminal->crash_undo_ =
      CapabilityString("rmcup") + CapabilityString("sgr0") + CapabilityString("cnorm");
  return terminal;
}

CursesTerminal::~CursesTerminal() { End(); }

void CursesTerminal::Resize(int rows, int columns) {
  // resize_term, not resizeterm: the latter also queues KEY_RESIZE for getch and keeps
  // ncurses' own SIGWINCH bookkeeping, and this view reads no keys through ncurses.
  resize_term(rows, columns);
  Erase();
}

void CursesTerminal::Erase() {
  werase(stdscr);
  // What the terminal shows is not known after a resize; repaint it all.
  clearok(curscr, TRUE);
}

void CursesTerminal::Draw(int row, int column, std::span<const DrawnCell> cells) {
  std::vector<cchar_t> line(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const wchar_t text[2] = {static_cast<wchar_t>(cells[i].glyph), L'\0'};
    const auto pair = static_cast<short>(PairFor(cells[i].look, depth_));
    setcchar(&line[i], text, AttributesOf(cells[i].look), pair, nullptr);
  }
  // The n-string form does not move the cursor, so the bottom-right cell is drawn like any.
  mvwadd_wchnstr(stdscr, row, column, line.data(), static_cast<int>(line.size()));
}

void CursesTerminal::Write(int row, int column, std::u32string_view text) {
  const std::wstring wide(text.begin(), text.end());
  wattrset(stdscr, A_NORMAL);
  mvwaddnwstr(stdscr, row, column, wide.c_str(), static_cast<int>(wide.size()));
}

void CursesTerminal::Update() {
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesTerminal::TakeBack() {
  if (session_ == nullptr) return;
  reset_prog_mode();
  // ncurses sends these only when it thinks they are needed, and it thinks nothing changed;
  // they go out straight away, before the repaint that follows.
  const std::string full_screen = CapabilityString("smcup") + CapabilityString("civis");
  std::fputs(full_screen.c_str(), session_->output);
  std::fflush(session_->output);
}

std::string CursesTerminal::End() {
  if (session_ == nullptr) return "";
  endwin();
  std::string show_cursor = CapabilityString("cnorm");
  delscreen(session_->screen);
  session_.reset();
  return show_cursor;
}

}  // namespace terminal
