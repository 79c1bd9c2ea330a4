#pragma once
// Our end of one telnet connection to a serial port server (ser2net's telnet(rfc2217) accepter,
// a terminal server): which options we agree to, and the port's settings sent as COM-PORT-OPTION
// messages. Pure: bytes from the server in, data bytes and our replies out; no socket.
//
// We offer BINARY and SUPPRESS-GO-AHEAD both ways and COM-PORT-OPTION as the client, and refuse
// everything else. ECHO above all: a server echoing what we send would pass for a loopback.
// Once the server agrees to COM-PORT-OPTION it gets the whole port state (speed, framing, no
// flow control, DTR and RTS once the UART has set them, break) and after that every change.
// The line is live once the server has answered SET-BAUDRATE: only then has it opened its
// device. Answers to SET-CONTROL are not waited for, nor trusted: some servers never send them
// for a device without modem lines, and report break-off as "on".
//
// SET-BAUDRATE is the one request a server must answer, with the speed it set (a question of
// 0 with the speed it runs at): its answers tell that the server is alive, and which speed the
// far port really has. The speed is confirmed once every SET-BAUDRATE sent has been answered,
// since a server answers in order.
//
// The server is asked to tell every change of its modem inputs and every error and break its
// receiver sees (SET-MODEMSTATE-MASK, SET-LINESTATE-MASK), before the port state. It tells a
// change of its inputs only when it next looks at them, and nothing when they stayed as they
// were, and no server answers a request for them; so after a change of DTR or RTS the speed is
// asked for behind it. Once that is answered the server has set the outputs; a notice after
// the answer shows the inputs as they are since, and where none comes the inputs stood still,
// which the line takes once the server has had its time to look (TakeInputsAsShown).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/line/line.h"
#include "platform/line/rfc2217.h"
#include "platform/line/telnet_codec.h"

namespace line {

class ComPortClient {
 public:
  enum class ComPort { kOffered, kAgreed, kRefused };

  // A new connection: forgets what the last one agreed and appends our opening offers. The port
  // state set so far is kept, to be sent again once the server agrees.
  void Connect(std::vector<std::uint8_t>& out);

  // Bytes from the server. Data bytes go to `data`, which has room for `in.size()` bytes and may
  // be `in` itself; replies are appended to `out`. Returns the number of data bytes.
  std::size_t Take(std::span<const std::uint8_t> in, std::span<std::uint8_t> data,
                   std::vector<std::uint8_t>& out);

  // The port's state: what changed of it is sent once the server has agreed to COM-PORT-OPTION,
  // and the whole state when it agrees.
  void Apply(const PortState& state, std::vector<std::uint8_t>& out);
  const PortState& State() const { return state_; }
  // Asks the server for the speed of its port, once the option is agreed.
  void AskSpeed(std::vector<std::uint8_t>& out);

  ComPort ComPortState() const;
  bool Live() const { return answers_.baud_rate.has_value(); }
  const rfc2217::Answers& Answers() const { return answers_; }
  // A SET-BAUDRATE we sent is not answered yet.
  bool SpeedAnswerOwed() const { return speed_answers_owed_ > 0; }
  // The speed the server answered the last SET-BAUDRATE with, once every one is answered.
  std::optional<std::uint32_t> ConfirmedSpeed() const;
  // The server has negotiated telnet options of its own: more than our own offers sent back,
  // which is what a raw port in front of a looped line does with them.
  bool SpokeTelnet() const { return spoke_telnet_ && !Echoed(); }
  // It sent back our offer to perform COM-PORT-OPTION and no negotiation but our own offers:
  // an echo. A server may offer COM-PORT-OPTION too (pyserial's does), but beside offers of its
  // own that we never make.
  bool Echoed() const { return echoed_ && !negotiated_otherwise_; }

  // The errors and breaks NOTIFY-LINESTATE told of, over every connection so far; nullopt
  // until a server has confirmed the line-state mask or told of one (pyserial's and ser2net's
  // never do), since one that never tells cannot be taken to have seen nothing.
  std::optional<LineErrorCounts> LineErrors() const;

  // Where the modem inputs the server told stand against our last change of DTR or RTS: shown
  // as they are since; the server's answer to the question behind the change still owed; or
  // answered, with a notice of the inputs since still to come if they moved.
  enum class Inputs { kShown, kAnswerOwed, kNoticeDue };
  Inputs InputsAfterChange() const { return inputs_; }
  // The server has had its time to tell a change of its inputs after the answer, and told
  // none: they stand as last told.
  void TakeInputsAsShown();

 private:
  enum class Side : std::uint8_t { kOff, kAsked, kOn };

  void TakeNegotiation(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& out);
  void TakeDo(std::uint8_t option, std::vector<std::uint8_t>& out);
  void TakeDont(std::uint8_t option, std::vector<std::uint8_t>& out);
  void TakeWill(std::uint8_t option, std::vector<std::uint8_t>& out);
  void TakeWont(std::uint8_t option, std::vector<std::uint8_t>& out);
  void SendPortState(std::vector<std::uint8_t>& out);
  // The negotiation written out, and whether we have written it on this connection.
  void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& out);
  bool Negotiated(std::uint8_t verb, std::uint8_t option) const;
  // The one place that tells the server what its port is to be set to.
  void Tell(PortChanges changes, std::vector<std::uint8_t>& out);
  void TakeSubnegotiation();
  // The inputs are owed until the SET-BAUDRATE now last in line is answered.
  void OweInputs();
  bool Agreed() const { return ours_[telnet::kComPortOption] == Side::kOn; }

  telnet::Decoder decoder_;
  std::array<Side, 256> ours_{};    // options we perform (WILL)
  std::array<Side, 256> theirs_{};  // options the server performs (DO)
  bool com_port_refused_ = false;
  bool spoke_telnet_ = false;
  bool echoed_ = false;
  bool negotiated_otherwise_ = false;  // the server sent a negotiation we have not sent
  std::array<std::uint8_t, 256> sent_{};  // by option, a bit for each verb we sent it with
  rfc2217::Answers answers_;
  int speed_answers_owed_ = 0;
  // What the connections before this one told of their line state.
  LineErrorCounts earlier_errors_;
  bool line_state_told_before_ = false;
  Inputs inputs_ = Inputs::kAnswerOwed;
  int inputs_answers_left_ = 0;          // SET-BAUDRATE answers until the inputs' one
  std::uint32_t notices_at_answer_ = 0;  // modem-state notices when that came

  PortState state_;
};

}  // namespace line
