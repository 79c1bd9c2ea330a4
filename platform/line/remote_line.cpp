#include "platform/line/remote_line.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/line/rfc2217.h"
#include "platform/line/telnet_codec.h"

namespace line {

namespace {

// Enough to quote a server's complaint.
constexpr std::size_t kEarlyKept = 256;
// Our own commands waiting for the socket: a server that lets this many pile up is not reading.
constexpr std::size_t kCommandsAtMost = 4096;
// Reads per attendance before the line is live: a flooding far end must not hold the wait.
constexpr int kReadsBeforeLiveAtMost = 16;
// Reads per Receive of a telnet stream: its commands take room the data does not, and a
// server that sends nothing but commands must not hold the wait either.
constexpr int kReadsPerReceiveAtMost = 4;
// A connection attempt at a time, and the one before it, still waiting for its answer.
constexpr std::size_t kAttemptsAtMost = 2;

using std::chrono::duration_cast;
using std::chrono::milliseconds;

milliseconds InMilliseconds(Clock::duration time) { return duration_cast<milliseconds>(time); }

}  // namespace

platform::Result<std::unique_ptr<RemoteLine>> RemoteLine::Open(const RemoteName& name,
                                                               Clock clock) {
  auto addresses = ResolveAddresses(name);
  if (!addresses) return addresses.Refused();
  std::unique_ptr<RemoteLine> line(
      new RemoteLine(name, std::move(addresses).Value(), std::move(clock)));
  line->BeginStart();
  return line;
}

RemoteLine::RemoteLine(RemoteName name, std::vector<SocketAddress> addresses, Clock clock)
    : name_(std::move(name)), addresses_(std::move(addresses)), clock_(std::move(clock)) {}

void RemoteLine::BeginStart() {
  const Clock::time_point now = clock_.Now();
  start_ = StartTimes{.began = now, .connect_by = now + kAnswerTime};
  StartAttempt();
  DecideStart(now);
}

// Where the start stands after every step of the connection: there once live; refused once the
// line is down with nothing to retry, or still connecting when the start's second is over.
void RemoteLine::DecideStart(Clock::time_point now) {
  if (state_ == State::kConnecting && now >= start_->connect_by) {
    AbortAttempts();
    NoteFailure(RemoteFault::kNoAnswer);
    state_ = State::kDown;
  }
  if (state_ != State::kLive && state_ != State::kGivenUp &&
      (state_ != State::kDown || RetryAtStart(start_->began, now))) {
    return;
  }
  if (state_ != State::kLive) {
    start_refusal_ = RemoteFailureSentence(name_, failure_.value_or(RemoteFailure{}));
  }
  start_.reset();
}

bool RemoteLine::Starting() const { return start_.has_value(); }

platform::Status RemoteLine::Started() const {
  if (start_refusal_) return platform::Refuse(*start_refusal_);
  return platform::Done{};
}

// Only a port in use may be had a moment later: its last client may be giving it back.
bool RemoteLine::RetryAtStart(Clock::time_point started, Clock::time_point now) {
  if (!failure_ || failure_->fault != RemoteFault::kServerSaid ||
      !IsInUseComplaint(failure_->said) || now + kInUseRetry >= started + kAnswerTime) {
    return false;
  }
  next_attempt_ = std::min(next_attempt_, now + kInUseRetry);
  return true;
}

void RemoteLine::Apply(const PortState& state) {
  client_.Apply(state, commands_);
  SendCommands();
}

std::optional<ModemStatus> RemoteLine::ReadModemStatus() {
  if (state_ != State::kLive || !SpeaksTelnet()) return std::nullopt;
  SettleInputs(clock_.Now());
  if (client_.InputsAfterChange() != ComPortClient::Inputs::kShown) return std::nullopt;
  return client_.Answers().modem_status;
}

bool RemoteLine::ModemStatusOwed() const {
  if (state_ != State::kLive || !SpeaksTelnet()) return false;
  const auto settled = InputsSettledAt();
  return client_.InputsAfterChange() != ComPortClient::Inputs::kShown &&
         !(settled && clock_.Now() >= *settled);
}

std::optional<Clock::time_point> RemoteLine::InputsSettledAt() const {
  if (client_.InputsAfterChange() != ComPortClient::Inputs::kNoticeDue || !inputs_due_since_) {
    return std::nullopt;
  }
  return *inputs_due_since_ + kInputsSettleTime;
}

void RemoteLine::SettleInputs(Clock::time_point now) {
  const auto settled = InputsSettledAt();
  if (settled && now >= *settled) client_.TakeInputsAsShown();
}

const char* RemoteLine::NoModemStatusWhy() const {
  if (!SpeaksTelnet()) return "a tcp:// line carries no modem lines";
  if (state_ != State::kLive) return "the connection to the server is down";
  return "the server has told nothing of its modem lines";
}

LineErrorReading RemoteLine::ReadLineErrors() {
  if (!SpeaksTelnet()) return {.counts = std::nullopt, .why = "a tcp:// line carries no counts"};
  if (const auto counts = client_.LineErrors()) return {.counts = counts};
  return {.counts = std::nullopt, .why = "the server has told nothing of its line's errors"};
}

// The byte goes out in one write with whatever commands wait, and with the question for the
// server's speed when one is due. Only the byte may be lost, as on the wire, when the socket
// takes nothing of it; a command that is cut stays queued, to go whole.
//
// The server is asked only when it has been silent for a while: what it sends shows it alive.
// And so it must be: ser2net leaves Nagle on, so an answer to our question, sent in the same
// pass as the echo of a probe, would hold that echo back until our acknowledgement of the
// answer, which goes with the next probe: a pass later, and the pass would read Short.
void RemoteLine::Send(std::uint8_t byte) {
  if (state_ != State::kLive || !RoomInFlight()) return;
  const Clock::time_point now = clock_.Now();
  if (HoldsBytesBack(now)) return;
  const std::size_t waiting = commands_.size();
  if (SpeaksTelnet()) {
    telnet::AppendData(byte, commands_);
  } else {
    commands_.push_back(byte);
  }
  const std::size_t framed = commands_.size() - waiting;
  if (SpeaksTelnet() && !client_.SpeedAnswerOwed() && now - last_heard_ >= kQuestionInterval &&
      now - last_question_ >= kQuestionInterval) {
    client_.AskSpeed(commands_);
    last_question_ = now;
    FollowAnswers(now);
  }
  const auto sent = socket_->Send(commands_);
  if (!sent) return Lost();
  const auto begin = commands_.begin();
  if (*sent <= waiting) {
    commands_.erase(begin + static_cast<std::ptrdiff_t>(waiting),
                    begin + static_cast<std::ptrdiff_t>(waiting + framed));
  }
  commands_.erase(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(*sent));
  in_flight_ += *sent;
}

std::size_t RemoteLine::Receive(std::span<std::uint8_t> into) {
  if (state_ != State::kLive) return 0;
  std::size_t count = 0;
  bool got_any = false;
  for (int read = 0; read < kReadsPerReceiveAtMost && count < into.size(); ++read) {
    const std::span<std::uint8_t> room = into.subspan(count);
    const auto got = socket_->Receive(room);
    if (!got) {
      Lost();
      return count;
    }
    if (*got == 0) break;
    got_any = true;
    count += SpeaksTelnet() ? client_.Take(room.first(*got), room, commands_) : *got;
    if (*got < room.size()) break;  // that was all there was
  }
  if (!got_any) return count;
  last_heard_ = clock_.Now();
  socket_->AcknowledgeQuickly();
  // Data from the server carries its acknowledgement of what it had taken: the count starts over.
  in_flight_ = 0;
  if (SpeaksTelnet()) FollowAnswers(clock_.Now());
  if (!commands_.empty()) Flush();
  return count;
}

int RemoteLine::WaitDescriptor() const {
  if (state_ == State::kConnecting) return attempts_.back().socket.Descriptor();
  return socket_ ? socket_->Descriptor() : -1;
}

short RemoteLine::WaitEvents() const {
  if (state_ == State::kConnecting) return POLLOUT;
  return commands_.empty() || holding_offers_ ? POLLIN : POLLIN | POLLOUT;
}

void RemoteLine::AddPolled(std::vector<pollfd>& into) const {
  if (state_ != State::kConnecting) return Line::AddPolled(into);
  for (const Attempt& attempt : attempts_)
    into.push_back({attempt.socket.Descriptor(), POLLOUT, 0});
}

std::optional<Clock::time_point> RemoteLine::NextWakeTime() const {
  switch (state_) {
    case State::kDown:
      return next_attempt_;
    case State::kConnecting: {
      const Clock::time_point next =
          std::min(next_attempt_, attempts_.front().started + kAnswerTime);
      return start_ ? std::min(next, start_->connect_by) : next;
    }
    case State::kNegotiating:
      return deadline_;
    case State::kLive:
      return InputsSettledAt();
    case State::kGivenUp:
      return std::nullopt;
  }
  return std::nullopt;
}

void RemoteLine::Attend(short /*revents*/, Clock::time_point now) {
  Advance(now);
  if (start_) DecideStart(now);
}

void RemoteLine::Advance(Clock::time_point now) {
  switch (state_) {
    case State::kDown:
      if (now >= next_attempt_) StartAttempt();
      return;
    case State::kConnecting:
      AdvanceAttempts();
      return;
    case State::kNegotiating:
      ReadBeforeLive();
      if (state_ == State::kNegotiating) DecideWhetherLive();
      return;
    case State::kLive:
      if (!commands_.empty()) Flush();
      SettleInputs(now);
      return;
    case State::kGivenUp:
      return;
  }
}

std::optional<NetworkTimes> RemoteLine::Network() const {
  const auto round_trip = socket_ ? socket_->RoundTrip() : round_trip_;
  return NetworkTimes{connect_time_,
                      round_trip ? std::optional<Clock::duration>(*round_trip) : std::nullopt};
}

// The host's addresses in turn: one that refuses at once gives way to the next at once, until
// each has been tried. A host may have several (localhost: ::1 and 127.0.0.1).
void RemoteLine::StartAttempt() {
  const Clock::time_point now = clock_.Now();
  next_attempt_ = now + kRetryInterval;
  if (take_over_ == TakeOver::kKeepingStill) {
    take_over_ = TakeOver::kConfirming;
    take_over_until_ = now + kTakenOverTime;
  }
  for (std::size_t tried = 0; tried < addresses_.size(); ++tried) {
    const std::size_t address = next_address_;
    next_address_ = (next_address_ + 1) % addresses_.size();
    int os_error = 0;
    std::optional<TcpSocket> socket = TcpSocket::Connect(addresses_[address], os_error);
    if (!socket) {
      NoteFailure(RemoteFault::kConnectFailed, os_error);
      continue;
    }
    if (attempts_.size() == kAttemptsAtMost) {
      attempts_.front().socket.Abort();
      attempts_.erase(attempts_.begin());
    }
    attempts_.push_back(Attempt{std::move(*socket), now, address});
    state_ = State::kConnecting;
    AdvanceAttempts();  // on the loopback interface it is often made at once
    return;
  }
  if (attempts_.empty()) state_ = State::kDown;
}

void RemoteLine::AdvanceAttempts() {
  const Clock::time_point now = clock_.Now();
  for (auto attempt = attempts_.begin(); attempt != attempts_.end();) {
    int os_error = 0;
    switch (attempt->socket.ConnectionState(os_error)) {
      case TcpSocket::Connecting::kConnected: {
        Attempt made = std::move(*attempt);
        attempts_.erase(attempt);
        AbortAttempts();
        return OnConnected(std::move(made));
      }
      case TcpSocket::Connecting::kFailed:
        NoteFailure(RemoteFault::kConnectFailed, os_error);
        attempt = attempts_.erase(attempt);
        continue;
      case TcpSocket::Connecting::kInProgress:
        if (now - attempt->started < kAnswerTime) {
          ++attempt;
          continue;
        }
        NoteFailure(RemoteFault::kNoAnswer);
        attempt->socket.Abort();
        attempt = attempts_.erase(attempt);
        continue;
    }
  }
  if (attempts_.empty()) state_ = State::kDown;
  if (now >= next_attempt_) StartAttempt();
}

void RemoteLine::AbortAttempts() {
  for (Attempt& attempt : attempts_) attempt.socket.Abort();
  attempts_.clear();
}

void RemoteLine::OnConnected(Attempt made) {
  const Clock::time_point now = clock_.Now();
  socket_ = std::move(made.socket);
  next_address_ = made.address;  // the next time, the address that answered first
  // An older attempt may have been made before it was looked at; its handshake's round trip
  // is the time it took then.
  connect_time_ = now - made.started;
  if (const auto handshake = socket_->RoundTrip()) {
    connect_time_ = std::min<Clock::duration>(connect_time_, *handshake);
  }
  state_ = State::kNegotiating;
  early_.clear();
  commands_.clear();
  in_flight_ = 0;
  answer_owed_since_.reset();
  inputs_due_since_.reset();
  if (SpeaksTelnet()) {
    client_.Connect(commands_);
    holding_offers_ = listen_first_;
    deadline_ = now + AnswerAllowance();
    Flush();
  } else {
    deadline_ = now + std::max<Clock::duration>(kRawSettleTime, 2 * connect_time_);
  }
}

void RemoteLine::ReadBeforeLive() {
  std::array<std::uint8_t, 512> buffer{};
  for (int read = 0; read < kReadsBeforeLiveAtMost; ++read) {
    const auto got = socket_->Receive(buffer);
    if (!got) return Lost();
    if (*got == 0) return;
    socket_->AcknowledgeQuickly();
    if (holding_offers_) {
      // A telnet server opens with its own negotiation; anything else is a raw port's device.
      if (buffer[0] != telnet::kIac || (*got >= 2 && !LooksLikeTelnet(std::span(buffer)))) {
        return Fail(RemoteFault::kNoTelnet);
      }
      holding_offers_ = false;
    }
    KeepEarly(std::span(buffer).first(*got));
    if (!commands_.empty()) Flush();
    // Once live, the rest of this read is dropped with what came before.
    if (state_ != State::kNegotiating || (SpeaksTelnet() && client_.Live())) return;
  }
}

void RemoteLine::KeepEarly(std::span<std::uint8_t> received) {
  const std::size_t data =
      SpeaksTelnet() ? client_.Take(received, received, commands_) : received.size();
  const std::size_t kept = std::min(data, kEarlyKept - early_.size());
  early_.insert(early_.end(), received.begin(),
                received.begin() + static_cast<std::ptrdiff_t>(kept));
}

void RemoteLine::Lost() {
  if (state_ == State::kNegotiating) {
    // A server that closed after its complaint resets the connection when our commands reach
    // it; the complaint is still there to be read.
    std::array<std::uint8_t, 512> buffer{};
    for (int read = 0; read < kReadsBeforeLiveAtMost; ++read) {
      const auto got = socket_->Receive(buffer);
      if (!got || *got == 0) break;
      KeepEarly(std::span(buffer).first(*got));
    }
  }
  if (socket_->ClosedByServer() && early_.empty()) return ServerClosed();
  if (state_ == State::kLive) return Fail(RemoteFault::kDropped);
  FailQuotingServer();
}

// The server closed the connection without a word: it may have given the port to another
// client, or be restarting. The line reconnects at once, on probation. A restarting server
// refuses that connection, or resets it unserved from its listener's queue; but one on its way
// out may also take it and close it, as one that gives the port to another client does. So a
// second close makes the line keep still until the other client's own probation is over, and
// then try once more: a server that is gone refuses, and one whose port another client has
// closes the connection for it a third time.
void RemoteLine::ServerClosed() {
  const Clock::time_point now = clock_.Now();
  const bool served = socket_->ClosedInOrder() || (SpeaksTelnet() && client_.SpokeTelnet());
  const TakeOver stage = now < take_over_until_ ? take_over_ : TakeOver::kNone;
  if (stage == TakeOver::kConfirming && served) return GiveUp();
  Fail(state_ == State::kLive ? RemoteFault::kDropped : RemoteFault::kServerSaid);
  if (stage == TakeOver::kNone) {
    take_over_ = TakeOver::kProbation;
    take_over_until_ = now + kTakenOverTime;
    StartAttempt();
  } else if (stage == TakeOver::kProbation && served) {
    take_over_ = TakeOver::kKeepingStill;
    next_attempt_ = now + kTakenOverTime + kRetryInterval;
    take_over_until_ = next_attempt_;
  }
}

// Another client of the server has the port: the line leaves it that client for good.
void RemoteLine::GiveUp() {
  AddFault({.kind = LineFault::Kind::kTakenByAnotherClient});
  NoteFailure(RemoteFault::kDropped);
  round_trip_ = socket_->RoundTrip();
  socket_.reset();
  commands_.clear();
  early_.clear();
  state_ = State::kGivenUp;
}

void RemoteLine::DecideWhetherLive() {
  if (IsServerComplaint(early_)) {
    return FailQuotingServer();
  }
  const bool time_up = clock_.Now() >= deadline_;
  if (SpeaksTelnet()) {
    if (client_.Echoed()) return Fail(RemoteFault::kNoTelnet);
    if (client_.ComPortState() == ComPortClient::ComPort::kRefused) {
      return Fail(RemoteFault::kComPortRefused);
    }
    if (!client_.Live()) {
      if (!time_up) return;
      return Fail(client_.SpokeTelnet() ? RemoteFault::kComPortUnanswered : RemoteFault::kNoTelnet);
    }
  } else {
    if (!time_up) return;
    if (LooksLikeTelnet(early_)) return Fail(RemoteFault::kSpeaksTelnet);
  }
  GoLive();
}

void RemoteLine::GoLive() {
  const Clock::time_point now = clock_.Now();
  state_ = State::kLive;
  early_.clear();
  ever_live_ = true;
  listen_first_ = false;
  last_heard_ = now;
  if (SpeaksTelnet()) FollowAnswers(now);
}

void RemoteLine::FailQuotingServer() {
  // A telnet server's complaint comes behind its negotiation: for a tcp:// name, the name is
  // what is wrong first.
  if (!SpeaksTelnet() && LooksLikeTelnet(early_)) return Fail(RemoteFault::kSpeaksTelnet);
  Fail(RemoteFault::kServerSaid, 0, std::string(early_.begin(), early_.end()));
}

void RemoteLine::Fail(RemoteFault fault, int os_error, std::string said) {
  NoteFailure(fault, os_error);
  failure_->said = std::move(said);
  failure_->waited = InMilliseconds(AnswerAllowance());
  failure_->connect_time = InMilliseconds(connect_time_);
  if (socket_) {
    round_trip_ = socket_->RoundTrip();
    socket_->Abort();
  }
  socket_.reset();
  commands_.clear();
  early_.clear();
  holding_offers_ = false;
  state_ = State::kDown;
  next_attempt_ = clock_.Now() + kRetryInterval;
  // A server that came back without telnet gets nothing from us until it shows telnet again:
  // what we sent would go into the device under test.
  if (fault == RemoteFault::kNoTelnet && ever_live_) {
    listen_first_ = true;
    AddFault({.kind = LineFault::Kind::kTelnetGone});
  }
}

// Any other end of a reconnection made on probation shows that the close was no take-over.
void RemoteLine::NoteFailure(RemoteFault fault, int os_error) {
  failure_ = RemoteFailure{};
  failure_->fault = fault;
  failure_->os_error = os_error;
  take_over_ = TakeOver::kNone;
}

void RemoteLine::Flush() {
  if (holding_offers_) return;
  while (!commands_.empty()) {
    const auto sent = socket_->Send(commands_);
    if (!sent) return Lost();
    if (*sent == 0) break;
    commands_.erase(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(*sent));
  }
  if (commands_.size() > kCommandsAtMost) Lost();
}

// The client keeps the port state; a connection that is not there yet gets it when it is made.
void RemoteLine::SendCommands() {
  if (state_ == State::kNegotiating || state_ == State::kLive) {
    if (SpeaksTelnet()) FollowAnswers(clock_.Now());
    Flush();
  } else {
    commands_.clear();
  }
}

Clock::duration RemoteLine::AnswerAllowance() const {
  return std::max<Clock::duration>(kAnswerTime, kAnswerTimesConnect * connect_time_);
}

bool RemoteLine::RoomInFlight() {
  const auto wire_time = duration_cast<Clock::duration>(kInFlightTime);
  const auto allowed = std::max<std::size_t>(
      kInFlightAtLeast,
      static_cast<std::size_t>(wire_time / CharacterTime(client_.State().settings)));
  if (in_flight_ < allowed) return true;
  in_flight_ = socket_->Unacknowledged();  // a count that is only ever high is checked
  return in_flight_ < allowed;
}

void RemoteLine::FollowAnswers(Clock::time_point now) {
  if (client_.InputsAfterChange() != ComPortClient::Inputs::kNoticeDue) {
    inputs_due_since_.reset();
  } else if (!inputs_due_since_) {
    inputs_due_since_ = now;
  }
  if (!client_.SpeedAnswerOwed()) {
    answer_owed_since_.reset();
  } else if (!answer_owed_since_) {
    answer_owed_since_ = now;
  }
  const std::optional<std::uint32_t> confirmed = client_.ConfirmedSpeed();
  const std::uint32_t asked = rfc2217::BaudRateValue(client_.State().settings.bits_per_second);
  if (state_ == State::kLive && confirmed && *confirmed != asked) {
    AddFault(
        {.kind = LineFault::Kind::kOtherSpeed, .asked_speed = asked, .server_speed = *confirmed});
  }
}

// Whatever the server has sent since the question shows it alive, even one that never answers
// that question.
bool RemoteLine::HoldsBytesBack(Clock::time_point now) const {
  return answer_owed_since_ && last_heard_ < *answer_owed_since_ &&
         now - *answer_owed_since_ > kAnswerOwedAtMost;
}

void RemoteLine::AddFault(const LineFault& fault) {
  const auto same = std::find_if(faults_.begin(), faults_.end(),
                                 [&](const LineFault& kept) { return kept.kind == fault.kind; });
  if (same == faults_.end()) {
    faults_.push_back(fault);
  } else {
    *same = fault;
  }
}

}  // namespace line
