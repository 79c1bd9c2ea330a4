#include "check/status_line_keeper.h"

#include <utility>

#include "check/status_line.h"
#include "platform/terminal/terminal_size.h"

namespace check {

namespace {

constexpr std::size_t kDefaultWidth = 80;

}  // namespace

StatusLineKeeper::StatusLineKeeper(std::FILE* out, std::uint64_t planned,
                                   std::vector<std::string> names)
    : out_(out), planned_(planned), names_(std::move(names)) {}

std::optional<waiting::TimePoint> StatusLineKeeper::Tick(waiting::TimePoint now,
                                                         PassBoard& board) {
  if (over_) return std::nullopt;
  if (asked_) {
    const auto taken = board.Taken();
    if (!taken) return std::nullopt;
    asked_ = false;
    const std::string status = StatusLine(taken->pass, planned_, names_, taken->lines,
                                          terminal::ColumnsOf(fileno(out_), kDefaultWidth));
    std::fputs(StatusLineUpdate(status).c_str(), out_);
    std::fflush(out_);
    next_ = now + kStatusInterval;
  }
  if (next_ && now < *next_) return next_;
  asked_ = board.AskSnapshot().has_value();
  // Refused while the intervals' snapshot is on its way, which shows here too once it comes;
  // else only once the last pass is under way or the end is asked: none will come.
  if (!asked_ && board.SnapshotUnderWay()) {
    asked_ = true;
    return std::nullopt;
  }
  over_ = !asked_;
  return std::nullopt;
}

void StatusLineKeeper::Clear() {
  std::fputs(StatusLineUpdate("").c_str(), out_);
  std::fflush(out_);
}

}  // namespace check
