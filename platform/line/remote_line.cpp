#include "platform/line/remote_line.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/line/telnet_codec.h"

namespace line {

namespace {

// Enough to quote a server's complaint.
constexpr std::size_t kEarlyKept = 256;
// Our own commands waiting for the socket: a server that lets this many pile up is not reading.
constexpr std::size_t kCommandsAtMost = 4096;
// Reads per Service before the line is live: a flooding far end must not hold the wait.
constexpr int kReadsBeforeLiveAtMost = 16;

using std::chrono::duration_cast;

}  // namespace

platform::Result<std::unique_ptr<RemoteLine>> RemoteLine::Open(const RemoteName& name) {
  auto addresses = ResolveAddresses(name);
  if (!addresses) return platform::Refuse(addresses.Why());
  std::unique_ptr<RemoteLine> line(new RemoteLine(name, std::move(addresses).Value()));
  const platform::Status connected = line->ConnectAtStart();
  if (!connected) return platform::Refuse(connected.Why());
  return line;
}

RemoteLine::RemoteLine(RemoteName name, std::vector<SocketAddress> addresses)
    : name_(std::move(name)), addresses_(std::move(addresses)) {}

platform::Status RemoteLine::ConnectAtStart() {
  const Clock::time_point give_up = Clock::now() + kAnswerTime;
  std::size_t attempts = 0;
  while (state_ != State::kLive) {
    if (state_ == State::kDown) {
      // A host may have several addresses (localhost: ::1 and 127.0.0.1); a server that did
      // answer on one has said its last word.
      const bool connect_failed = failure_ && failure_->fault == RemoteFault::kConnectFailed;
      if (attempts == addresses_.size() || (failure_ && !connect_failed)) break;
      ++attempts;
      StartConnecting();
      continue;
    }
    if (Clock::now() >= give_up) {
      Fail(state_ == State::kConnecting ? RemoteFault::kNoAnswer : RemoteFault::kNoComPort);
      break;
    }
    WaitAtStart(give_up);
    Service(0);
  }
  if (state_ == State::kLive) return platform::Done{};
  return platform::Refuse(RemoteFailureSentence(name_, failure_.value_or(RemoteFailure{})));
}

// The one wait of the start: the machine's own wait does not run yet.
void RemoteLine::WaitAtStart(Clock::time_point give_up) const {
  const Clock::time_point wake = std::min(NextWakeTime().value_or(give_up), give_up);
  const auto timeout = duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count() + 1;
  pollfd entry{WaitDescriptor(), WaitEvents(), 0};
  poll(&entry, 1, static_cast<int>(std::max<long long>(timeout, 0)));
}

void RemoteLine::Configure(const LineSettings& settings) {
  settings_ = settings;
  client_.Configure(settings, commands_);
  SendCommands();
}

void RemoteLine::SetBreak(bool on) {
  client_.SetBreak(on, commands_);
  SendCommands();
}

void RemoteLine::SetModemControl(bool dtr, bool rts) {
  client_.SetModemControl(dtr, rts, commands_);
  SendCommands();
}

std::optional<ModemStatus> RemoteLine::ReadModemStatus() {
  if (state_ != State::kLive || !SpeaksTelnet()) return std::nullopt;
  return client_.Answers().modem_status;
}

void RemoteLine::Send(std::uint8_t byte) {
  if (state_ != State::kLive || !RoomInFlight()) return;
  if (!commands_.empty()) {
    Flush();
    // The socket takes nothing (the byte is lost on the wire), or the connection has gone.
    if (!commands_.empty() || state_ != State::kLive) return;
  }
  std::array<std::uint8_t, 2> framed{byte, byte};
  const std::size_t length = SpeaksTelnet() && byte == telnet::kIac ? 2 : 1;
  const auto sent = socket_->Send(std::span(framed).first(length));
  if (!sent) return Lost();
  // The second half of a doubled 0xFF must follow, or the server would read a command.
  if (*sent == 1 && length == 2) commands_.push_back(telnet::kIac);
  in_flight_ += *sent;
}

std::size_t RemoteLine::Receive(std::span<std::uint8_t> into) {
  if (state_ != State::kLive) return 0;
  const auto got = socket_->Receive(into);
  if (!got) {
    Lost();
    return 0;
  }
  if (*got == 0) return 0;
  socket_->AcknowledgeQuickly();
  // Data from the server carries its acknowledgement of what it had taken: the count starts over.
  in_flight_ = 0;
  if (!SpeaksTelnet()) return *got;
  const std::size_t count = client_.Take(into.first(*got), into, commands_);
  if (!commands_.empty()) Flush();
  return count;
}

int RemoteLine::WaitDescriptor() const { return socket_ ? socket_->Descriptor() : -1; }

short RemoteLine::WaitEvents() const {
  if (state_ == State::kConnecting) return POLLOUT;
  return commands_.empty() ? POLLIN : POLLIN | POLLOUT;
}

std::optional<Clock::time_point> RemoteLine::NextWakeTime() const {
  if (state_ == State::kLive) return std::nullopt;
  return deadline_;
}

void RemoteLine::Service(short /*revents*/) {
  switch (state_) {
    case State::kDown:
      if (Clock::now() >= deadline_) StartConnecting();
      return;
    case State::kConnecting:
      FinishConnecting();
      return;
    case State::kNegotiating:
      ReadBeforeLive();
      if (state_ == State::kNegotiating) DecideWhetherLive();
      return;
    case State::kLive:
      if (!commands_.empty()) Flush();
      return;
  }
}

void RemoteLine::StartConnecting() {
  int os_error = 0;
  std::optional<TcpSocket> socket = TcpSocket::Connect(addresses_[address_index_], os_error);
  if (!socket) return Fail(RemoteFault::kConnectFailed, os_error);
  socket_ = std::move(socket);
  state_ = State::kConnecting;
  deadline_ = Clock::now() + kAnswerTime;
  FinishConnecting();  // on the loopback interface it is often made at once
}

void RemoteLine::FinishConnecting() {
  int os_error = 0;
  switch (socket_->ConnectionState(os_error)) {
    case TcpSocket::Connecting::kConnected:
      return OnConnected();
    case TcpSocket::Connecting::kFailed:
      return Fail(RemoteFault::kConnectFailed, os_error);
    case TcpSocket::Connecting::kInProgress:
      if (Clock::now() >= deadline_) Fail(RemoteFault::kNoAnswer);
      return;
  }
}

void RemoteLine::OnConnected() {
  state_ = State::kNegotiating;
  early_.clear();
  commands_.clear();
  in_flight_ = 0;
  if (SpeaksTelnet()) {
    client_.Connect(commands_);
    deadline_ = Clock::now() + kAnswerTime;
    Flush();
  } else {
    deadline_ = Clock::now() + kRawSettleTime;
  }
}

void RemoteLine::ReadBeforeLive() {
  std::array<std::uint8_t, 512> buffer{};
  for (int read = 0; read < kReadsBeforeLiveAtMost; ++read) {
    const auto got = socket_->Receive(buffer);
    if (!got) return FailQuotingServer();
    if (*got == 0) return;
    socket_->AcknowledgeQuickly();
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
  if (state_ != State::kNegotiating) return Fail(RemoteFault::kServerSaid);
  // A server that closed after its complaint resets the connection when our commands reach
  // it; the complaint is still there to be read.
  std::array<std::uint8_t, 512> buffer{};
  for (int read = 0; read < kReadsBeforeLiveAtMost; ++read) {
    const auto got = socket_->Receive(buffer);
    if (!got || *got == 0) break;
    KeepEarly(std::span(buffer).first(*got));
  }
  FailQuotingServer();
}

void RemoteLine::DecideWhetherLive() {
  if (IsServerComplaint(early_)) {
    return FailQuotingServer();
  }
  const bool time_up = Clock::now() >= deadline_;
  if (SpeaksTelnet()) {
    if (client_.ComPortState() == ComPortClient::ComPort::kRefused) {
      return Fail(RemoteFault::kNoComPort);
    }
    if (!client_.Live()) {
      if (time_up) Fail(RemoteFault::kNoComPort);
      return;
    }
  } else {
    if (!time_up) return;
    if (LooksLikeTelnet(early_)) return Fail(RemoteFault::kSpeaksTelnet);
  }
  state_ = State::kLive;
  early_.clear();
}

void RemoteLine::FailQuotingServer() {
  // A telnet server's complaint comes behind its negotiation: for a tcp:// name, the name is
  // what is wrong first.
  if (!SpeaksTelnet() && LooksLikeTelnet(early_)) return Fail(RemoteFault::kSpeaksTelnet);
  Fail(RemoteFault::kServerSaid, 0, std::string(early_.begin(), early_.end()));
}

void RemoteLine::Fail(RemoteFault fault, int os_error, std::string said) {
  // A connection attempt that failed tries the host's next address next time.
  if (fault == RemoteFault::kConnectFailed || fault == RemoteFault::kNoAnswer) {
    address_index_ = (address_index_ + 1) % addresses_.size();
  }
  if (socket_) socket_->Abort();
  socket_.reset();
  commands_.clear();
  early_.clear();
  state_ = State::kDown;
  deadline_ = Clock::now() + kReconnectInterval;
  failure_ = RemoteFailure{fault, os_error, std::move(said)};
}

void RemoteLine::Flush() {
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
    Flush();
  } else {
    commands_.clear();
  }
}

bool RemoteLine::RoomInFlight() {
  const auto wire_time = duration_cast<Clock::duration>(kInFlightTime);
  const auto allowed = std::max<std::size_t>(
      kInFlightAtLeast, static_cast<std::size_t>(wire_time / CharacterTime(settings_)));
  if (in_flight_ < allowed) return true;
  in_flight_ = socket_->Unacknowledged();  // a count that is only ever high is checked
  return in_flight_ < allowed;
}

}  // namespace line
