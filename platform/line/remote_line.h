#pragma once
// A COM port wired to a serial port on another host, over TCP: rfc2217:// speaks telnet with
// COM-PORT-OPTION, so the UART's speed, framing, DTR/RTS and break reach the far port and its
// modem lines come back; tcp:// carries the bytes alone.
//
// The connection is a cable that may be pulled at any moment. While it is down the line is
// silent (Send drops, Receive gives nothing, the modem status is unknown), and a new attempt
// starts every kRetryInterval, each given kAnswerTime, so that no more than two are on
// their way at once and the line is back within an interval of the network's return. Only a
// live connection carries data:
//   - rfc2217:// is live once the server has answered SET-BAUDRATE, for only then has it
//     opened its device;
//   - tcp:// is live once the connection has stayed up for kRawSettleTime with nothing but data.
// What a server sends before that is never data: ser2net that cannot open its device accepts
// the connection, sends its complaint as text and closes, and taken as data that text would
// look like a working line. The time a server is given to answer grows with the time the
// connection took to make: a slow link is slow at both.
//
// A server that closes the connection without a word may have given the port to another
// client (ser2net's kickolduser), or be restarting: the line reconnects at once. If the server
// closes that connection too within kTakenOverTime, the line keeps still until the other
// client's own reconnection has settled, then tries once more; closed a third time, it leaves
// the port to the other client for good and stays silent, with that fault kept for the
// reports. Two such lines put out one another in turn, and the first put out is the first put
// out three times: the newer keeps the port, losing a few passes twice. A restarting server
// refuses the reconnection instead (at once, or after its last moments of taking connections
// and closing them), and is followed back.
//
// How the machine's one wait drives it: WaitDescriptor() is the socket while there is one (the
// newest attempt's while connecting); WaitEvents() asks for POLLOUT while a connection is on
// its way (or our commands are queued); NextWakeTime() is the next attempt, an attempt's or an
// answer's deadline or the moment a raw connection turns live; once live, nullopt but for the
// moment the modem inputs stand after a change of the outputs (see ReadModemStatus). Attend()
// moves the connection on; Receive() reads the socket. Nothing blocks after the host name was
// resolved at Open, and a line that is down polls no descriptor, so it costs nothing but a
// wake-up every half second.
//
// Probes sent while they cannot be delivered must not all arrive later as one burst:
//   - no more than kInFlightTime of the line's own traffic is allowed to wait unacknowledged
//     by TCP (the path is down, the kernel retransmitting); beyond that, a byte is dropped, as
//     a UART shifts its bytes into a dead line;
//   - a server that stops without dropping the connection still has its kernel acknowledge
//     what comes. Over rfc2217:// the line asks the server for its speed once it has heard
//     nothing from it for kQuestionInterval (at most that often), a question it must answer,
//     and while an answer is owed for more than kAnswerOwedAtMost no byte is sent: a stalled
//     server gets a few bytes at most. A raw tcp:// server cannot be asked anything.
// A connection that is given up is reset, not closed, so what was still queued is thrown away
// with it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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
  // How long a connection attempt may take, and the least an answer is waited for.
  static constexpr std::chrono::milliseconds kAnswerTime{1000};
  // An answer is waited for at least this many times the connection's own time to make.
  static constexpr int kAnswerTimesConnect = 4;
  static constexpr std::chrono::milliseconds kRawSettleTime{50};
  // The line's own traffic allowed to wait unacknowledged, in wire time at its speed, and the
  // bytes allowed whatever the speed (a delayed acknowledgement holds a few).
  static constexpr std::chrono::milliseconds kInFlightTime{50};
  static constexpr std::size_t kInFlightAtLeast = 32;
  // Over rfc2217://: how long the server may be silent before it is asked for its speed, and
  // how long its answer may be owed before bytes are held back.
  static constexpr std::chrono::milliseconds kQuestionInterval{20};
  static constexpr std::chrono::milliseconds kAnswerOwedAtMost{50};
  // How long after a close of the server's a second close counts, and how long a third after
  // the line has kept still.
  static constexpr std::chrono::milliseconds kTakenOverTime{3000};
  // At start, a port in use is asked again this soon, while the start's second lasts.
  static constexpr std::chrono::milliseconds kInUseRetry{100};
  // How long after answering a change of DTR or RTS a server is given to tell that its inputs
  // moved. Servers look at them about once a second (ser2net every second), and tell only a
  // change.
  static constexpr std::chrono::milliseconds kInputsSettleTime{1500};

  // Resolves the host, refused with the sentence when it does not resolve, and starts to
  // connect. The line is starting then, for about a second for the connection and for as long
  // as it took to make for the line to turn live: once watched through its start, it is there,
  // or refused with the sentence that says why not (the connection is refused or unanswered,
  // the server complains or does not speak COM-PORT-OPTION). `clock` is the clock every time
  // of the line is read from.
  static platform::Result<std::unique_ptr<RemoteLine>> Open(const RemoteName& name,
                                                            Clock clock = {});
  ~RemoteLine() override = default;
  RemoteLine(const RemoteLine&) = delete;
  RemoteLine& operator=(const RemoteLine&) = delete;

  void Apply(const PortState& state) override;
  // The server's last NOTIFY-MODEMSTATE, once it shows the inputs as they are after our last
  // change of DTR or RTS: a notice that came after the server answered the change, or, where
  // none came, the last one once the server has had kInputsSettleTime to look at its inputs
  // since. nullopt on tcp://, before the first notice, while owed, and while down.
  std::optional<ModemStatus> ReadModemStatus() override;
  bool ModemStatusOwed() const override;
  const char* NoModemStatusWhy() const override;
  // What NOTIFY-LINESTATE told over every connection; nullopt on tcp:// and while no server
  // has said anything of its line state.
  LineErrorReading ReadLineErrors() override;
  void Send(std::uint8_t byte) override;
  std::size_t Receive(std::span<std::uint8_t> into) override;

  int WaitDescriptor() const override;
  short WaitEvents() const override;
  // While connecting, every attempt on its way.
  void AddPolled(std::vector<pollfd>& into) const override;
  std::optional<Clock::time_point> NextWakeTime() const override;
  // The connection's state says what to do; a connection that ended shows in the read itself,
  // so the events the wait saw add nothing.
  void Attend(short revents, Clock::time_point now) override;

  bool Starting() const override;
  platform::Status Started() const override;

  std::vector<LineFault> Faults() const override { return faults_; }
  std::optional<NetworkTimes> Network() const override;

 private:
  enum class State { kDown, kConnecting, kNegotiating, kLive, kGivenUp };
  // Where the line stands after the server closed a connection without a word: reconnected at
  // once, keeping still after a second close, or trying the once more.
  enum class TakeOver { kNone, kProbation, kKeepingStill, kConfirming };
  struct Attempt {
    TcpSocket socket;
    Clock::time_point started;
    std::size_t address;
  };

  // While the line is starting: when it began, and when the start's connection is given up.
  struct StartTimes {
    Clock::time_point began;
    Clock::time_point connect_by;
  };

  RemoteLine(RemoteName name, std::vector<SocketAddress> addresses, Clock clock);
  void BeginStart();
  void DecideStart(Clock::time_point now);
  bool RetryAtStart(Clock::time_point started, Clock::time_point now);
  void Advance(Clock::time_point now);
  void StartAttempt();
  void AdvanceAttempts();
  void AbortAttempts();
  void OnConnected(Attempt made);
  void ReadBeforeLive();
  // Decodes bytes that came before live and keeps the data among them, to quote.
  void KeepEarly(std::span<std::uint8_t> received);
  void DecideWhetherLive();
  void GoLive();
  // The connection has ended under us.
  void Lost();
  void ServerClosed();
  void GiveUp();
  // The connection is given up; the next attempt comes after kRetryInterval.
  void Fail(RemoteFault fault, int os_error = 0, std::string said = {});
  void FailQuotingServer();
  void NoteFailure(RemoteFault fault, int os_error = 0);
  void Flush();
  void SendCommands();
  bool RoomInFlight();
  // How long a server is given to answer on a connection that took connect_time_ to make.
  Clock::duration AnswerAllowance() const;
  // After every exchange with an rfc2217:// server: whether it owes an answer, and whether the
  // speed it confirmed is the one asked.
  void FollowAnswers(Clock::time_point now);
  bool HoldsBytesBack(Clock::time_point now) const;
  // When the server, having answered our last change of DTR or RTS and told no change of its
  // inputs since, has had its time to; nullopt when nothing of the sort is awaited.
  std::optional<Clock::time_point> InputsSettledAt() const;
  void SettleInputs(Clock::time_point now);
  void AddFault(const LineFault& fault);
  bool SpeaksTelnet() const { return name_.protocol == RemoteName::Protocol::kRfc2217; }

  RemoteName name_;
  std::vector<SocketAddress> addresses_;
  Clock clock_;
  std::size_t next_address_ = 0;
  std::vector<Attempt> attempts_;    // connecting: the newest last
  std::optional<TcpSocket> socket_;  // negotiating and live
  State state_ = State::kDown;
  Clock::time_point next_attempt_{};
  // Negotiating: when an rfc2217:// server's answer is given up, or a tcp:// connection turns
  // live.
  Clock::time_point deadline_{};
  Clock::duration connect_time_{};
  std::optional<std::chrono::microseconds> round_trip_;  // of the last connection
  ComPortClient client_;                // holds the port state, which a reconnection gets whole
  std::vector<std::uint8_t> commands_;  // for the server, not yet taken by the socket
  std::vector<std::uint8_t> early_;     // what the server sent before live, to quote
  std::optional<RemoteFailure> failure_;
  // Bytes sent since the server last showed what it had taken (data from it, or a count of
  // the unacknowledged bytes): never fewer than are unacknowledged.
  std::size_t in_flight_ = 0;
  std::optional<Clock::time_point> answer_owed_since_;
  // Since when the server has answered our last change of DTR or RTS without a notice since.
  std::optional<Clock::time_point> inputs_due_since_;
  Clock::time_point last_question_{};
  Clock::time_point last_heard_{};  // the last bytes from the server
  bool ever_live_ = false;
  // After a reconnection that met no telnet: our offers wait until the server has shown telnet
  // of its own, so that nothing reaches a device behind a raw port.
  bool listen_first_ = false;
  bool holding_offers_ = false;
  TakeOver take_over_ = TakeOver::kNone;
  Clock::time_point take_over_until_{};  // when the stage is over
  std::vector<LineFault> faults_;
  std::optional<StartTimes> start_;           // while starting
  std::optional<std::string> start_refusal_;  // once the start was refused
};

}  // namespace line
