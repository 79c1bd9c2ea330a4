#include "platform/terminal/terminal_view.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/terminal/screen_replay.h"
#include "platform/terminal/size_notice.h"

namespace terminal {
namespace {

using pc::kTextColumns;
using pc::kTextRows;

// Screens are compared as blocks of bytes: a cell is its two bytes and nothing else.
static_assert(std::has_unique_object_representations_v<pc::TextPage>);

bool SameCells(const pc::TextPage& a, const pc::TextPage& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

constexpr std::size_t kReadChunk = 256;
constexpr int kMaxReadsPerCall = 16;  // a flood of input still hands control back
constexpr std::chrono::milliseconds kWriteWait{
    1000};  // a terminal that takes nothing so long is gone

// Whether more input waits, asked with a zero-timeout poll; nullopt when the terminal is gone.
std::optional<bool> InputWaiting(int fd) {
  for (;;) {
    pollfd poll_fd{fd, POLLIN, 0};
    const int ready = ::poll(&poll_fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (poll_fd.revents & POLLNVAL) != 0) return std::nullopt;
    return ready > 0;
  }
}

bool OneColumn(char32_t code_point) { return ::wcwidth(static_cast<wchar_t>(code_point)) == 1; }

bool LocaleIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// ncurses does not report failed writes, but the descriptor shows a hang-up or an error.
bool OutputAlive(int fd) {
  pollfd poll_fd{fd, POLLOUT, 0};
  if (::poll(&poll_fd, 1, 0) < 0) return errno == EINTR;
  return (poll_fd.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

struct Size {
  int columns;
  int rows;
};

// A terminal that does not know its size (a pty nobody sized) is taken to be 80x25.
Size WindowSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {kTextColumns, kTextRows};
  }
  return {size.ws_col, size.ws_row};
}

}  // namespace

TerminalView::TerminalView(int input_fd, int output_fd, std::string_view program_name,
                           waiting::Wait& wait, std::unique_ptr<CursesTerminal> curses)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      program_name_(program_name),
      wait_(wait),
      curses_(std::move(curses)) {}

platform::Result<std::unique_ptr<TerminalView>> TerminalView::Start(int input_fd, int output_fd,
                                                                    std::string_view program_name,
                                                                    waiting::Wait& wait) {
  std::setlocale(LC_ALL, "");
  if (::isatty(output_fd) == 0) {
    return platform::Refuse("cannot use the terminal: the output is not a terminal");
  }
  termios saved{};
  const bool have_saved = ::tcgetattr(output_fd, &saved) == 0;
  auto curses = CursesTerminal::Open(input_fd, output_fd);
  if (!curses) return curses.Refused();

  std::unique_ptr<TerminalView> view(
      new TerminalView(input_fd, output_fd, program_name, wait, std::move(curses).Value()));
  view->saved_modes_ = saved;
  view->have_saved_modes_ = have_saved;
  view->unicode_ = LocaleIsUtf8();
  view->glyphs_ = MakeGlyphTable(view->unicode_, OneColumn);
  view->Resize();
  return view;
}

TerminalView::~TerminalView() { Finish(latest_ ? &*latest_ : nullptr); }

bool TerminalView::ReadKeys(short revents, waiting::TimePoint now,
                            std::vector<std::uint8_t>& keys) {
  const std::size_t before = keys.size();
  const bool open = ReadAvailable(revents, now, keys);
  DropUnseen(keys, before);
  return open;
}

bool TerminalView::ReadAvailable(short revents, waiting::TimePoint now,
                                 std::vector<std::uint8_t>& keys) {
  if ((revents & POLLNVAL) != 0) return false;
  // Only input or a hang-up make a read return at once; an error alone says the terminal is gone.
  if ((revents & (POLLIN | POLLHUP)) == 0) return (revents & POLLERR) == 0;
  std::array<std::uint8_t, kReadChunk> buffer{};
  for (int round = 0; round < kMaxReadsPerCall; ++round) {
    // The descriptor stays blocking, since it is shared with the output and ncurses' writes
    // must not meet EAGAIN: the first read stands on the wait's poll, a further one on its own.
    if (round > 0) {
      const std::optional<bool> more = InputWaiting(input_fd_);
      if (!more) return false;
      if (!*more) return true;
    }
    const ssize_t count = ::read(input_fd_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return true;
    if (count <= 0) return false;  // end of input or a read error: the terminal is gone
    for (ssize_t i = 0; i < count; ++i) decoder_.Feed(buffer[static_cast<std::size_t>(i)], keys);
    last_byte_ = now;
    if (static_cast<std::size_t>(count) < buffer.size()) return true;
  }
  return true;
}

std::optional<waiting::TimePoint> TerminalView::KeyDeadline() const {
  if (!decoder_.Pending()) return std::nullopt;
  return last_byte_ + kEscapeDelay;
}

void TerminalView::ExpireKeys(waiting::TimePoint now, std::vector<std::uint8_t>& keys) {
  const auto deadline = KeyDeadline();
  if (!deadline || now < *deadline) return;
  const std::size_t before = keys.size();
  decoder_.Expire(keys);
  DropUnseen(keys, before);
}

// While the notice hides the screen, a key would act where nobody sees it: a panel opened, a
// number typed into it, the program ended.
void TerminalView::DropUnseen(std::vector<std::uint8_t>& keys, std::size_t before) const {
  if (!fits_) keys.resize(before);
}

bool TerminalView::Flush(const pc::TextPage& screen) {
  if (stopped_) return false;
  // Nearly every flush finds nothing changed; one block compare says so before anything is
  // copied or searched. While the terminal fits, what was last shown is what was last asked for.
  if (fits_ && shown_ && SameCells(screen, *shown_)) return true;
  latest_ = screen;
  if (!fits_) return OutputAlive(output_fd_);  // the notice stays until the terminal grows
  bool drew = false;
  for (int row = 1; row <= kTextRows; ++row) drew = DrawChangedSpan(screen, row) || drew;
  if (!drew) return true;
  shown_ = screen;
  curses_->Update();
  return OutputAlive(output_fd_);
}

bool TerminalView::DrawChangedSpan(const pc::TextPage& screen, int row) {
  const pc::TextPage::Row& wanted = screen.RowAt(row);
  int first = 0;
  int last = kTextColumns - 1;
  if (shown_) {
    const pc::TextPage::Row& had = shown_->RowAt(row);
    while (first < kTextColumns && wanted[first] == had[first]) ++first;
    if (first == kTextColumns) return false;
    while (wanted[last] == had[last]) --last;
  }
  std::array<DrawnCell, kTextColumns> cells{};
  for (int column = first; column <= last; ++column) {
    const pc::Cell& cell = wanted[column];
    cells[column - first] = {glyphs_[cell.character], LookFor(cell.attribute, curses_->Depth())};
  }
  curses_->Draw(row - 1, first,
                std::span(cells.data(), static_cast<std::size_t>(last - first + 1)));
  return true;
}

void TerminalView::Resize() {
  if (stopped_) return;
  const Size size = WindowSize(output_fd_);
  curses_->Resize(size.rows, size.columns);
  shown_.reset();
  fits_ = size.columns >= kTextColumns && size.rows >= kTextRows;
  if (!fits_) {
    ShowSizeNotice(size.columns, size.rows);
  } else if (latest_) {
    const pc::TextPage screen = *latest_;
    Flush(screen);
  }
}

void TerminalView::TakeBack() {
  if (stopped_) return;
  curses_->TakeBack();
  Resize();
}

void TerminalView::ShowSizeNotice(int columns, int rows) {
  for (NoticeLine& line : SizeNotice(columns, rows, program_name_)) {
    for (char32_t& character : line.text) character = ShownAs(character, unicode_, OneColumn);
    curses_->Write(line.row, line.column, line.text);
  }
  curses_->Update();
}

void TerminalView::Stop(const pc::TextPage& last) { Finish(&last); }

TerminalView::CrashUndo TerminalView::UndoAtCrash() const {
  return {output_fd_, have_saved_modes_ ? std::optional(saved_modes_) : std::nullopt,
          curses_->CrashUndoText()};
}

void TerminalView::Finish(const pc::TextPage* last) {
  if (stopped_) return;
  stopped_ = true;
  // endwin leaves the alternate screen, so the replay lands on the normal one and stays.
  std::string output = curses_->End();
  if (have_saved_modes_) ::tcsetattr(output_fd_, TCSANOW, &saved_modes_);
  if (last != nullptr) output += ReplayText(*last, glyphs_, curses_->Depth());
  WriteAll(output);
}

void TerminalView::WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(output_fd_, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN && wait_.UntilReady(output_fd_, POLLOUT, kWriteWait)) {
      continue;
    }
    return;  // the terminal is gone, and with it anyone to tell
  }
}

}  // namespace terminal
