#include "platform/wait/wait.h"

#include <errno.h>
#include <signal.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace waiting {

namespace {

// Where each kind of descriptor sits in the poll set. A wait without keys polls -1 in the
// terminal's place, which poll() passes over.
constexpr std::size_t kKeyEntry = 0;
constexpr std::size_t kFirstWatched = 1;

timespec ToTimespec(Clock::duration duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

Wait::Wait(Clock clock, std::function<void()> instruction_boundary)
    : clock_(std::move(clock)),
      boundary_(std::move(instruction_boundary)),
      epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

Wait::~Wait() {
  if (epoll_ >= 0) close(epoll_);
}

void Wait::Watch(Watched& item, Intake* intake) {
  const auto known = std::find_if(watched_.begin(), watched_.end(),
                                  [&item](const Entry& entry) { return entry.item == &item; });
  if (known != watched_.end()) {
    *known = Entry{.item = &item, .intake = intake, .input = {}};
    return;
  }
  watched_.push_back({.item = &item, .intake = intake, .input = {}});
}

void Wait::Unwatch(const Watched& item) {
  std::erase_if(watched_, [&item](const Entry& entry) { return entry.item == &item; });
}

void Wait::SetInstructionBoundary(std::function<void()> boundary) {
  boundary_ = std::move(boundary);
}

void Wait::UseKeySource(KeySource& keys) { key_source_ = &keys; }

void Wait::BeforeEverySleep(std::function<void()> show) { before_sleep_ = std::move(show); }

void Wait::OnEndRequest(std::function<void(int signal_number)> handler) {
  end_request_ = std::move(handler);
}

void Wait::RequestEnd(int signal_number) {
  if (end_request_) end_request_(signal_number);
  end_asked_ = true;
}

Wait::Woke Wait::WaitUntil(std::optional<Clock::time_point> deadline, Until until) {
  since_delay_ = SincePreviousDelay::kOtherWork;
  return Block(deadline, until, {}, clock_.Now());
}

Wait::Woke Wait::WaitFor(const std::function<bool()>& done,
                         std::optional<Clock::time_point> deadline) {
  since_delay_ = SincePreviousDelay::kOtherWork;
  return Block(deadline, Until::kDeadline, done, clock_.Now());
}

namespace {

// One descriptor watched for a moment, noting that it showed what was waited for.
class ReadyDescriptor final : public Watched {
 public:
  ReadyDescriptor(int descriptor, short events) : descriptor_(descriptor), events_(events) {}
  bool Ready() const { return ready_; }

  int WaitDescriptor() const override { return ready_ ? -1 : descriptor_; }
  short WaitEvents() const override { return events_; }
  std::optional<Clock::time_point> NextWakeTime() const override { return std::nullopt; }
  void Attend(short revents, Clock::time_point /*now*/) override {
    ready_ = ready_ || revents != 0;
  }

 private:
  int descriptor_;
  short events_;
  bool ready_ = false;
};

}  // namespace

bool Wait::UntilReady(int descriptor, short events, Clock::duration patience) {
  ReadyDescriptor watched(descriptor, events);
  Watch(watched);
  WaitFor([&watched] { return watched.Ready(); }, clock_.Now() + patience);
  Unwatch(watched);
  return watched.Ready();
}

// `now` is read once per round: a round's few statements take microseconds, and every reading
// of the clock costs as much as they do.
Wait::Woke Wait::Block(std::optional<Clock::time_point> deadline, Until until,
                       const std::function<bool()>& done, Clock::time_point now) {
  for (;;) {
    Boundary();
    if (std::exchange(end_asked_, false)) return EndEarly(Woke::kEndAsked, now);
    if (until == Until::kKeyOrDeadline && !keys_.empty()) return EndEarly(Woke::kKey, now);
    if (done && done()) return EndEarly(Woke::kDone, now);
    if (deadline && now >= *deadline) return CatchUp(*deadline, now);
    if (before_sleep_) before_sleep_();
    ChooseInputWatch(deadline, now);
    Sleep(EarliestWake(deadline));
    now = clock_.Now();
    SettleExpiredKeys(now);
    AttendDue(now, now);
  }
}

// A wake-up that comes late loses nothing that was due before the deadline: it is taken in,
// and its interrupt delivered, before the wait returns, as it would have been on time. Whatever
// may wait for input is taken in at every deadline, watched or not.
Wait::Woke Wait::CatchUp(Clock::time_point deadline, Clock::time_point now) {
  for (Entry& entry : watched_) {
    entry.lazy = false;
    entry.left_waiting = false;
    const bool patient = entry.intake != nullptr && entry.intake->InputPatience().has_value();
    if (patient && entry.item->WaitDescriptor() >= 0) {
      Attend(entry, 0, now);
      continue;
    }
    const auto wake = WakeOf(entry, now);
    if (wake && (patient || *wake <= deadline)) Attend(entry, 0, now);
  }
  Boundary();
  return Woke::kDeadline;
}

// Input left unwatched in this wait is taken in before it returns early, as at a deadline.
Wait::Woke Wait::EndEarly(Woke woke, Clock::time_point now) {
  bool attended = false;
  for (Entry& entry : watched_) {
    entry.lazy = false;
    if (!std::exchange(entry.left_waiting, false)) continue;
    // Nothing can have come from a thing with no descriptor and nothing due.
    if (!entry.item->NextWakeTime() && !entry.item->InputDueTime() &&
        entry.item->WaitDescriptor() < 0) {
      continue;
    }
    Attend(entry, 0, now);
    attended = true;
  }
  if (attended) Boundary();
  return woke;
}

void Wait::DelayMs(std::uint16_t milliseconds) {
  const Clock::time_point now = clock_.Now();
  const DelayTiming timing = TimeDelay(now, delay_grid_, since_delay_, milliseconds);
  const Woke woke = Block(timing.deadline, Until::kDeadline, {}, now);
  // A delay cut short has no end for the next one to follow.
  delay_grid_ = woke == Woke::kDeadline ? std::optional(timing.grid) : std::nullopt;
  since_delay_ = SincePreviousDelay::kOwnStatements;
}

bool Wait::KeyWaiting() {
  Boundary();
  SettleExpiredKeys(std::nullopt);
  return !keys_.empty();
}

std::uint8_t Wait::ReadKey() {
  while (WaitUntil(std::nullopt, Until::kKeyOrDeadline) != Woke::kKey) {
  }
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void Wait::Boundary() {
  if (boundary_) boundary_();
}

// Input goes unwatched while the intake takes none, and while the deadline comes before the item
// must be looked at anyway.
void Wait::ChooseInputWatch(std::optional<Clock::time_point> deadline, Clock::time_point now) {
  for (Entry& entry : watched_) {
    if (entry.intake == nullptr) continue;
    const auto patience = entry.intake->InputPatience();
    entry.lazy = patience && deadline && *deadline - now <= *patience;
    entry.left_waiting = entry.left_waiting || entry.lazy;
    entry.input = entry.intake->InputReadiness(now);
  }
}

std::optional<Clock::time_point> Wait::WakeOf(const Entry& entry,
                                              const Intake::Readiness& input) const {
  const std::optional<Clock::time_point> own = entry.item->NextWakeTime();
  const std::optional<Clock::time_point> due = entry.item->InputDueTime();
  std::optional<Clock::time_point> input_wake;
  if (input.now) {
    input_wake = due;
  } else if (input.from && (due || entry.item->WaitDescriptor() >= 0 || own)) {
    // Nothing can come from a thing with none of them (nothing plugged in, a device gone for
    // good).
    input_wake = due ? std::max(*due, *input.from) : *input.from;
  }
  if (!own || !input_wake) return own ? own : input_wake;
  return std::min(*own, *input_wake);
}

std::optional<Clock::time_point> Wait::WakeOf(const Entry& entry, Clock::time_point now) const {
  if (entry.intake == nullptr) return WakeOf(entry, Intake::Readiness{});
  return WakeOf(entry, entry.intake->InputReadiness(now));
}

std::optional<Clock::time_point> Wait::EarliestWake(
    std::optional<Clock::time_point> deadline) const {
  std::optional<Clock::time_point> wake = deadline;
  const auto consider = [&wake](std::optional<Clock::time_point> moment) {
    if (moment && (!wake || *moment < *wake)) wake = moment;
  };
  if (key_source_ != nullptr) consider(key_source_->KeyDeadline());
  for (const Entry& entry : watched_) {
    if (!entry.lazy) consider(WakeOf(entry, entry.input));
  }
  return wake;
}

void Wait::Sleep(std::optional<Clock::time_point> wake) {
  CollectPolled();
  timespec timeout{};
  timespec* timeout_pointer = nullptr;
  if (wake) {
    timeout = ToTimespec(std::max(*wake - clock_.Now(), Clock::duration::zero()));
    timeout_pointer = &timeout;
  }
  if (fds_.size() < kEpollFrom || !SleepInEpoll(timeout_pointer)) {
    for (pollfd& polled : fds_) polled.revents = 0;
    const int ready = ppoll(fds_.data(), fds_.size(), timeout_pointer, nullptr);
    if (ready <= 0) return;  // time is up, or a signal came in: both are looked at by the caller
  }

  const Clock::time_point woke = clock_.Now();
  if (fds_[kKeyEntry].revents != 0) ReadKeys(fds_[kKeyEntry].revents, woke);
  // An entry polled on more than one descriptor is attended once, with all they showed.
  for (std::size_t i = 0; i < polled_.size();) {
    const std::size_t entry = polled_[i];
    short revents = 0;
    for (; i < polled_.size() && polled_[i] == entry; ++i)
      revents |= fds_[kFirstWatched + i].revents;
    if (revents != 0) Attend(watched_[entry], revents, woke);
  }
}

bool Wait::SleepInEpoll(const timespec* timeout) {
  if (epoll_ < 0 || !Register()) return false;
  ready_.resize(std::max<std::size_t>(wanted_.size(), 1));
  const int ready =
      epoll_pwait2(epoll_, ready_.data(), static_cast<int>(ready_.size()), timeout, nullptr);
  for (Interest& interest : wanted_) interest.shown = 0;
  for (int i = 0; i < ready; ++i) {
    const auto found =
        std::lower_bound(wanted_.begin(), wanted_.end(), Interest{ready_[i].data.fd, 0});
    if (found != wanted_.end() && found->descriptor == ready_[i].data.fd) {
      found->shown |= ready_[i].events;
    }
  }
  // As poll() shows them: what each asked for, and an error or a hang-up whatever it asked.
  for (pollfd& polled : fds_) {
    polled.revents = 0;
    if (polled.fd < 0 || ready <= 0) continue;
    const auto found =
        std::lower_bound(wanted_.begin(), wanted_.end(), Interest{polled.fd, 0});
    const auto shown = static_cast<short>(found->shown);
    polled.revents = static_cast<short>(shown & (polled.events | POLLERR | POLLHUP));
  }
  return true;
}

// A descriptor the set watches with the events wanted already is put in again all the same,
// which the kernel refuses at the cost of a lookup: one closed since (a line reopened) has left
// the set by itself, and the descriptor of that number now is another file, to be watched anew.
bool Wait::Register() {
  wanted_.clear();
  for (const pollfd& polled : fds_) {
    if (polled.fd >= 0) wanted_.push_back({polled.fd, static_cast<std::uint16_t>(polled.events)});
  }
  std::sort(wanted_.begin(), wanted_.end());
  // One descriptor asked for by two things (a line, and a wait for it to be ready) is watched
  // for what either asks.
  std::size_t kept = 0;
  for (const Interest& interest : wanted_) {
    if (kept > 0 && wanted_[kept - 1].descriptor == interest.descriptor) {
      wanted_[kept - 1].events |= interest.events;
    } else {
      wanted_[kept++] = interest;
    }
  }
  wanted_.resize(kept);

  const auto control = [this](int operation, const Interest& interest) {
    epoll_event event{};
    event.events = interest.events;
    event.data.fd = interest.descriptor;
    return epoll_ctl(epoll_, operation, interest.descriptor, &event) == 0 ? 0 : errno;
  };
  const auto put = [&](const Interest& interest, bool known) {
    const int error = control(known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, interest);
    if (error == 0) return true;
    if (known && error == ENOENT) return control(EPOLL_CTL_ADD, interest) == 0;
    if (!known && error == EEXIST) return control(EPOLL_CTL_MOD, interest) == 0;
    return false;
  };
  bool all_in = true;
  auto registered = registered_.begin();
  for (const Interest& interest : wanted_) {
    for (; registered != registered_.end() && registered->descriptor < interest.descriptor;
         ++registered) {
      control(EPOLL_CTL_DEL, *registered);  // closed already, or watched no more
    }
    const bool known = registered != registered_.end() &&
                       registered->descriptor == interest.descriptor;
    if (known && registered->events == interest.events) {
      const int error = control(EPOLL_CTL_ADD, interest);
      all_in = all_in && (error == 0 || error == EEXIST);
    } else {
      all_in = all_in && put(interest, known);
    }
    if (known) ++registered;
  }
  for (; registered != registered_.end(); ++registered) control(EPOLL_CTL_DEL, *registered);
  registered_ = wanted_;
  if (all_in) return true;
  // Watched by ppoll() this time; the set is made again from nothing at the next sleep.
  for (const Interest& interest : registered_) control(EPOLL_CTL_DEL, interest);
  registered_.clear();
  return false;
}

void Wait::CollectPolled() {
  fds_.clear();
  polled_.clear();
  fds_.push_back({key_source_ != nullptr ? key_source_->KeyDescriptor() : -1, POLLIN, 0});
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    const Entry& entry = watched_[i];
    const std::size_t first = fds_.size();
    entry.item->AddPolled(fds_);
    const bool input_unwatched = entry.lazy || !entry.input.now;
    for (std::size_t added = first; added < fds_.size();) {
      if (input_unwatched) fds_[added].events = static_cast<short>(fds_[added].events & ~POLLIN);
      if (fds_[added].events == 0) {
        fds_.erase(fds_.begin() + static_cast<std::ptrdiff_t>(added));
        continue;
      }
      polled_.push_back(i);
      ++added;
    }
  }
}

void Wait::ReadKeys(short revents, Clock::time_point now) {
  decoded_.clear();
  const bool open = key_source_->ReadKeys(revents, now, decoded_);
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
  if (open) return;
  // The terminal went away: that ends a run as a hang-up would. Should the run go on, nothing
  // more can come from it.
  key_source_ = nullptr;
  RequestEnd(SIGHUP);
}

void Wait::SettleExpiredKeys(std::optional<Clock::time_point> now) {
  if (key_source_ == nullptr) return;
  const auto key_deadline = key_source_->KeyDeadline();
  if (!key_deadline) return;
  const Clock::time_point at = now ? *now : clock_.Now();
  if (at < *key_deadline) return;
  decoded_.clear();
  key_source_->ExpireKeys(at, decoded_);
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
}

void Wait::Attend(Entry& entry, short revents, Clock::time_point now) {
  entry.left_waiting = entry.lazy;  // still unwatched for the rest of this sleep
  entry.item->Attend(revents, now);
  if (entry.intake != nullptr) entry.intake->TakeInput(now);
}

// Wake times of what is watched lazily are not waited for: such an item is taken in at the end.
void Wait::AttendDue(Clock::time_point due_by, Clock::time_point now) {
  for (Entry& entry : watched_) {
    if (entry.lazy) continue;
    const auto wake = WakeOf(entry, now);
    if (wake && *wake <= due_by) Attend(entry, 0, now);
  }
}

}  // namespace waiting
