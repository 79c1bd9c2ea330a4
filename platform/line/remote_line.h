#pragma once
// A COM port wired to a serial port on another host, over TCP: rfc2217:// speaks telnet with
// COM-PORT-OPTION, so the UART's speed, framing, DTR/RTS and break reach the far port and its
// modem lines come back; tcp:// carries the bytes alone.
//
// The connection is a cable that may be pulled at any moment. While it is down the line is
// silent (Send drops, Receive gives nothing, the modem status is unknown), and it is made again
// every kReconnectInterval. Only a live connection carries data:
//   - rfc2217:// is live once the server has answered SET-BAUDRATE, for only then has it
//     opened its device;
//   - tcp:// is live once the connection has stayed up for kRawSettleTime with nothing but data.
// What a server sends before that is never data: ser2net that cannot open its device accepts
// the connection, sends its complaint as text and closes, and taken as data that text would
// look like a working line.
//
// How the machine's one wait drives it: WaitDescriptor() is the socket while there is one;
// WaitEvents() asks for POLLOUT while a connection is on its way (or our commands are queued);
// NextWakeTime() is the next attempt, the attempt's deadline or the moment a raw connection
// turns live, and nullopt once live. Service() moves the connection on; Receive() reads the
// socket. Nothing blocks after the host name was resolved at Open, and a line that is down
// polls no descriptor, so it costs nothing but a wake-up every half second.
//
// Probes sent while TCP cannot deliver them (the path is down, the kernel retransmitting) must
// not all arrive later as one burst of stale echoes. So no more than kInFlightTime of the line's
// own traffic is allowed to wait unacknowledged; beyond that, a byte is dropped, as a UART
// shifts its bytes into a dead line. A connection that is given up is reset, not closed, so
// what was still queued is thrown away with it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/line/com_port_client.h"
#include "platform/line/line.h"
#include "platform/line/remote_failure.h"
#include "platform/line/remote_name.h"
#include "platform/line/tcp_socket.h"
#include "platform/result.h"

namespace line {

class RemoteLine final : public Line {
 public:
  static constexpr std::chrono::milliseconds kReconnectInterval{500};
  // How long a connection attempt, and an rfc2217:// server's answer, may take.
  static constexpr std::chrono::milliseconds kAnswerTime{1000};
  static constexpr std::chrono::milliseconds kRawSettleTime{50};
  // The line's own traffic allowed to wait unacknowledged, in wire time at its speed, and the
  // bytes allowed whatever the speed (a delayed acknowledgement holds a few).
  static constexpr std::chrono::milliseconds kInFlightTime{50};
  static constexpr std::size_t kInFlightAtLeast = 32;

  // Resolves the host and connects, waiting up to about a second for the line to be live. The
  // refusal says why not: the name does not resolve, the connection is refused or unanswered,
  // the server complains or does not speak COM-PORT-OPTION.
  static platform::Result<std::unique_ptr<RemoteLine>> Open(const RemoteName& name);
  ~RemoteLine() override = default;
  RemoteLine(const RemoteLine&) = delete;
  RemoteLine& operator=(const RemoteLine&) = delete;

  void Configure(const LineSettings& settings) override;
  void SetBreak(bool on) override;
  void SetModemControl(bool dtr, bool rts) override;
  // The server's last NOTIFY-MODEMSTATE; nullopt on tcp://, before the first one, and while
  // down.
  std::optional<ModemStatus> ReadModemStatus() override;
  void Send(std::uint8_t byte) override;
  std::size_t Receive(std::span<std::uint8_t> into) override;

  int WaitDescriptor() const override;
  short WaitEvents() const override;
  std::optional<Clock::time_point> NextWakeTime() const override;
  // The connection's state says what to do; a connection that ended shows in the read itself,
  // so the events the wait saw add nothing.
  void Service(short revents) override;

  bool Live() const { return state_ == State::kLive; }
  // What an rfc2217:// server has answered on this connection.
  const rfc2217::Answers& ServerAnswers() const { return client_.Answers(); }

 private:
  enum class State { kDown, kConnecting, kNegotiating, kLive };

  RemoteLine(RemoteName name, std::vector<SocketAddress> addresses);
  platform::Status ConnectAtStart();
  void WaitAtStart(Clock::time_point give_up) const;
  void StartConnecting();
  void FinishConnecting();
  void OnConnected();
  void ReadBeforeLive();
  // Decodes bytes that came before live and keeps the data among them, to quote.
  void KeepEarly(std::span<std::uint8_t> received);
  // The connection has ended under us.
  void Lost();
  void DecideWhetherLive();
  // The connection is given up; the next attempt comes after kReconnectInterval.
  void Fail(RemoteFault fault, int os_error = 0, std::string said = {});
  void FailQuotingServer();
  void Flush();
  void SendCommands();
  bool RoomInFlight();
  bool SpeaksTelnet() const { return name_.protocol == RemoteName::Protocol::kRfc2217; }

  RemoteName name_;
  std::vector<SocketAddress> addresses_;
  std::size_t address_index_ = 0;
  std::optional<TcpSocket> socket_;  // empty while down
  State state_ = State::kDown;
  // Down: the next attempt. Connecting: when it is given up. Negotiating: when an rfc2217://
  // server's answer is given up, or a tcp:// connection turns live.
  Clock::time_point deadline_{};
  ComPortClient client_;
  LineSettings settings_;
  std::vector<std::uint8_t> commands_;  // for the server, not yet taken by the socket
  std::vector<std::uint8_t> early_;     // what the server sent before live, to quote
  std::optional<RemoteFailure> failure_;
  // Bytes sent since the server last showed what it had taken (data from it, or a count of
  // the unacknowledged bytes): never fewer than are unacknowledged.
  std::size_t in_flight_ = 0;
};

}  // namespace line
