// Our end of a telnet COM-PORT-OPTION connection from byte tables: what we offer, how we answer
// a server's negotiation, the messages the port's settings become, and what the server's
// answers and notices tell us. The server streams are the ones ser2net sends.

#include "platform/line/com_port_client.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/line/hex_bytes.h"

namespace {

using line::ComPortClient;
using line::LineSettings;
using line::ModemStatus;
using line::Parity;
using line::PortState;
using line_test::Bytes;
using line_test::FromHex;
using line_test::ToHex;

// What ser2net sends the moment a client connects to a telnet(rfc2217) accepter.
constexpr const char* kSer2netOpening =
    "ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c";
constexpr const char* kOurOffers = "ff fb 00 ff fd 00 ff fb 03 ff fd 03 ff fb 2c";
// And the refusal we answer our own COM-PORT-OPTION offer with, as a looped line sends it back.
constexpr const char* kOurOffersAndOurAnswer =
    "ff fb 00 ff fd 00 ff fb 03 ff fd 03 ff fb 2c ff fe 2c";
// SET-MODEMSTATE-MASK for every bit (0xFF doubled) and SET-LINESTATE-MASK for the errors and
// the break, ahead of every port state.
const std::string kMasks = "ff fa 2c 0b ff ff ff f0 ff fa 2c 0a 1e ff f0 ";
// The port state at 9600 8N1 with no flow control and break off: the masks, SET-BAUDRATE,
// SET-DATASIZE, SET-PARITY, SET-STOPSIZE, SET-CONTROL.
const std::string kDefaultPortState =
    kMasks +
    "ff fa 2c 01 00 00 25 80 ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 "
    "ff fa 2c 04 01 ff f0 ff fa 2c 05 01 ff f0 ff fa 2c 05 06 ff f0";
// The question for the speed that goes behind every change of DTR and RTS.
const std::string kSpeedQuestion = "ff fa 2c 01 00 00 00 00 ff f0";

class ComPortClientTest : public testing::Test {
 protected:
  void SetUp() override {
    client_.Connect(out_);
    EXPECT_EQ(ToHex(out_), kOurOffers);
    out_.clear();
  }

  // Feeds the server's bytes; returns our replies as hex.
  std::string Replies(const std::string& server) {
    const Bytes in = FromHex(server);
    data_.assign(in.size(), 0);
    data_.resize(client_.Take(in, data_, out_));
    return Sent();
  }

  std::string Sent() {
    const std::string text = ToHex(out_);
    out_.clear();
    return text;
  }

  ComPortClient client_;
  Bytes out_;
  Bytes data_;
};

TEST_F(ComPortClientTest, Ser2netOpeningIsAnsweredByRefusingEchoAndSendingThePortState) {
  EXPECT_EQ(Replies(kSer2netOpening), "ff fe 01 " + kDefaultPortState);
  EXPECT_EQ(client_.ComPortState(), ComPortClient::ComPort::kAgreed);
  EXPECT_FALSE(client_.Live());
}

TEST_F(ComPortClientTest, LiveOnTheAnswerToSetBaudRate) {
  Replies(kSer2netOpening);
  EXPECT_EQ(Replies("ff fa 2c 66 08 ff f0"), "");  // SET-DATASIZE's answer is not enough
  EXPECT_FALSE(client_.Live());
  Replies("ff fa 2c 65 00 00 25 80 ff f0");
  EXPECT_TRUE(client_.Live());
  EXPECT_EQ(client_.Answers().baud_rate, 9600U);
  EXPECT_EQ(client_.Answers().data_size, 8);
}

TEST_F(ComPortClientTest, ServerRefusingComPortOptionIsReported) {
  EXPECT_EQ(Replies("ff fe 2c"), "");
  EXPECT_EQ(client_.ComPortState(), ComPortClient::ComPort::kRefused);
  client_.Apply({.settings = LineSettings{.bits_per_second = 1200}}, out_);
  EXPECT_EQ(Sent(), "");  // nothing goes to a server that refused
}

TEST_F(ComPortClientTest, DataPassesWithIacUndoubledAndCommandsTakenOut) {
  Replies(kSer2netOpening);
  EXPECT_EQ(Replies("55 ff ff ff fa 2c 6b 00 ff f0 aa"), "");
  EXPECT_EQ(ToHex(data_), "55 ff aa");
}

TEST_F(ComPortClientTest, DecodesInPlace) {
  Bytes stream = FromHex("41 ff ff ff fb 03 42 ff ff 43");
  const std::size_t count = client_.Take(stream, stream, out_);
  EXPECT_EQ(ToHex(std::span(stream).first(count)), "41 ff 42 ff 43");
}

TEST_F(ComPortClientTest, ModemStateNoticeFeedsTheModemStatus) {
  EXPECT_EQ(client_.Answers().modem_status, std::nullopt);
  Replies("ff fa 2c 6b b1 ff f0");  // carrier, DSR, CTS, and a delta bit that is ignored
  EXPECT_EQ(client_.Answers().modem_status,
            (ModemStatus{.cts = true, .dsr = true, .ring = false, .carrier = true}));
  Replies("ff fa 2c 6b 40 ff f0");
  EXPECT_EQ(client_.Answers().modem_status,
            (ModemStatus{.cts = false, .dsr = false, .ring = true, .carrier = false}));
}

TEST_F(ComPortClientTest, MalformedAnswersChangeNothing) {
  Replies(
      "ff fa 2c 65 00 25 80 ff f0 ff fa 2c 6b ff f0 ff fa 2c ff f0 ff fa 18 65 00 00 25 80 ff f0");
  EXPECT_FALSE(client_.Live());
  EXPECT_EQ(client_.Answers().modem_status, std::nullopt);
}

TEST_F(ComPortClientTest, SpeedIsConfirmedOnceEverySetBaudRateIsAnswered) {
  Replies(kSer2netOpening);  // the port state's SET-BAUDRATE goes out
  EXPECT_TRUE(client_.SpeedAnswerOwed());
  client_.Apply({.settings = LineSettings{.bits_per_second = 1200}}, out_);
  Replies("ff fa 2c 65 00 00 25 80 ff f0");  // the first one's answer: 9600
  EXPECT_TRUE(client_.SpeedAnswerOwed());
  EXPECT_EQ(client_.ConfirmedSpeed(), std::nullopt) << "9600 answers a request already changed";
  Replies("ff fa 2c 65 00 00 04 b0 ff f0");
  EXPECT_FALSE(client_.SpeedAnswerOwed());
  EXPECT_EQ(client_.ConfirmedSpeed(), 1200U);
}

TEST_F(ComPortClientTest, AskingTheSpeedIsASetBaudRateOfZero) {
  client_.AskSpeed(out_);
  EXPECT_EQ(Sent(), "") << "nothing is asked before the option is agreed";
  Replies(kSer2netOpening);
  Replies("ff fa 2c 65 00 00 25 80 ff f0");
  out_.clear();
  client_.AskSpeed(out_);
  EXPECT_EQ(Sent(), "ff fa 2c 01 00 00 00 00 ff f0");
  EXPECT_TRUE(client_.SpeedAnswerOwed());
  Replies("ff fa 2c 65 00 00 04 b0 ff f0");  // the server's port runs at 1200 now
  EXPECT_EQ(client_.ConfirmedSpeed(), 1200U);
}

struct TelnetHeardCase {
  const char* name;
  const char* server;
  bool spoke_telnet;
  bool echoed;
};

class ComPortTelnetHeardTest : public ComPortClientTest,
                               public testing::WithParamInterface<TelnetHeardCase> {};

TEST_P(ComPortTelnetHeardTest, TellsATelnetServerFromOurOwnOffersSentBack) {
  Replies(GetParam().server);
  EXPECT_EQ(client_.SpokeTelnet(), GetParam().spoke_telnet);
  EXPECT_EQ(client_.Echoed(), GetParam().echoed);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ComPortTelnetHeardTest,
    testing::Values(TelnetHeardCase{"Ser2net", kSer2netOpening, true, false},
                    // pyserial's offers COM-PORT-OPTION as well
                    TelnetHeardCase{"Pyserial", "ff fb 01 ff fb 03 ff fd 00 ff fb 2c", true, false},
                    TelnetHeardCase{"PlainData", "55 55 0d 0a", false, false},
                    TelnetHeardCase{"Nothing", "", false, false},
                    TelnetHeardCase{"OurOffersLoopedBack", kOurOffers, false, true},
                    TelnetHeardCase{"OurOffersAndOurAnswerLoopedBack",
                                    kOurOffersAndOurAnswer, false, true}),
    [](const testing::TestParamInfo<TelnetHeardCase>& param) {
      return std::string(param.param.name);
    });

struct NegotiationCase {
  const char* name;
  const char* server;
  const char* replies;
};

class ComPortNegotiationTest : public ComPortClientTest,
                               public testing::WithParamInterface<NegotiationCase> {};

TEST_P(ComPortNegotiationTest, AnswersOnlyWhatChangesSomething) {
  EXPECT_EQ(Replies(GetParam().server), GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ComPortNegotiationTest,
    testing::Values(NegotiationCase{"AgreementToOurOffersNeedsNoReply",
                                    "ff fd 00 ff fb 00 ff fd 03 ff fb 03", ""},
                    NegotiationCase{"EchoIsRefused", "ff fb 01", "ff fe 01"},
                    NegotiationCase{"EchoRefusedEveryTimeItIsOffered", "ff fb 01 ff fb 01",
                                    "ff fe 01 ff fe 01"},
                    NegotiationCase{"UnknownRequestsAreRefused", "ff fd 18 ff fb 05 ff fd 01",
                                    "ff fc 18 ff fe 05 ff fc 01"},
                    NegotiationCase{"RefusalsOfWhatIsOffNeedNoReply", "ff fe 01 ff fc 01 ff fc 18",
                                    ""},
                    NegotiationCase{"BinaryTurnedOffIsAcknowledged",
                                    "ff fd 00 ff fe 00 ff fb 00 ff fc 00", "ff fc 00 ff fe 00"},
                    NegotiationCase{"BinaryAskedAgainAfterBeingTurnedOff",
                                    "ff fd 00 ff fe 00 ff fd 00", "ff fc 00 ff fb 00"},
                    NegotiationCase{"RepeatedAgreementIsNotAnsweredAgain",
                                    "ff fd 00 ff fd 00 ff fb 03 ff fb 03", ""}),
    [](const testing::TestParamInfo<NegotiationCase>& param) {
      return std::string(param.param.name);
    });

struct SettingsCase {
  const char* name;
  LineSettings settings;
  const char* messages;  // SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE
};

class ComPortSettingsTest : public ComPortClientTest,
                            public testing::WithParamInterface<SettingsCase> {};

TEST_P(ComPortSettingsTest, BecomeTheFourSetMessages) {
  Replies(kSer2netOpening);
  client_.Apply({.settings = GetParam().settings}, out_);
  EXPECT_EQ(Sent(), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ComPortSettingsTest,
    testing::Values(
        SettingsCase{"At1200SevenEvenOne",
                     {.bits_per_second = 1200, .data_bits = 7, .parity = Parity::kEven},
                     "ff fa 2c 01 00 00 04 b0 ff f0 ff fa 2c 02 07 ff f0 ff fa 2c 03 03 ff f0 "
                     "ff fa 2c 04 01 ff f0"},
        SettingsCase{"At115200EightOddTwo",
                     {.bits_per_second = 115200, .parity = Parity::kOdd, .stop_bits = 2},
                     "ff fa 2c 01 00 01 c2 00 ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 02 ff f0 "
                     "ff fa 2c 04 02 ff f0"},
        SettingsCase{
            "FiveDataBitsTwoStopBitsAreOneAndAHalf",
            {.bits_per_second = 9600, .data_bits = 5, .parity = Parity::kMark, .stop_bits = 2},
            "ff fa 2c 01 00 00 25 80 ff f0 ff fa 2c 02 05 ff f0 ff fa 2c 03 04 ff f0 "
            "ff fa 2c 04 03 ff f0"},
        SettingsCase{"SpaceParityAtAnOddDivisorRounded",
                     {.bits_per_second = 115200.0 / 857, .data_bits = 6, .parity = Parity::kSpace},
                     "ff fa 2c 01 00 00 00 86 ff f0 ff fa 2c 02 06 ff f0 ff fa 2c 03 05 ff f0 "
                     "ff fa 2c 04 01 ff f0"},
        SettingsCase{
            "ASpeedWithAnIacByteIsDoubled",
            {.bits_per_second = 65535},
            "ff fa 2c 01 00 00 ff ff ff ff ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 "
            "ff fa 2c 04 01 ff f0"}),
    [](const testing::TestParamInfo<SettingsCase>& param) {
      return std::string(param.param.name);
    });

TEST(ComPortBaudRateTest, NeverZeroWhichWouldOnlyAsk) {
  EXPECT_EQ(line::rfc2217::BaudRateValue(0.4), 1U);
  EXPECT_EQ(line::rfc2217::BaudRateValue(115201), 115201U);
}

TEST_F(ComPortClientTest, ControlsAreSentOnEveryChangeOnceAgreed) {
  PortState state{.modem_control = line::ModemControl{.dtr = true, .rts = false}};
  client_.Apply(state, out_);
  state.break_on = true;
  client_.Apply(state, out_);
  EXPECT_EQ(Sent(), "");  // held until the server agrees
  Replies(kSer2netOpening);
  state.modem_control = line::ModemControl{.dtr = false, .rts = true};
  client_.Apply(state, out_);
  state.break_on = false;
  client_.Apply(state, out_);
  EXPECT_EQ(Sent(), "ff fa 2c 05 09 ff f0 ff fa 2c 05 0b ff f0 " + kSpeedQuestion +
                        " ff fa 2c 05 06 ff f0");
}

TEST_F(ComPortClientTest, PortStateSentOnAgreementHoldsWhatWasSetBefore) {
  client_.Apply({.settings = LineSettings{.bits_per_second = 19200},
                 .modem_control = line::ModemControl{.dtr = true, .rts = true},
                 .break_on = true},
                out_);
  EXPECT_EQ(Replies("ff fd 2c"),
            kMasks +
                "ff fa 2c 01 00 00 4b 00 ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 "
                "ff fa 2c 04 01 ff f0 ff fa 2c 05 01 ff f0 ff fa 2c 05 08 ff f0 "
                "ff fa 2c 05 0b ff f0 " +
                kSpeedQuestion + " ff fa 2c 05 05 ff f0");
}

TEST_F(ComPortClientTest, ReconnectStartsOverAndSendsThePortStateAgain) {
  Replies(kSer2netOpening);
  client_.Apply({.break_on = true}, out_);
  Replies("ff fa 2c 65 00 00 25 80 ff f0 ff fa 2c 6b 30 ff f0 ff");  // ends inside a command
  ASSERT_TRUE(client_.Live());
  out_.clear();

  client_.Connect(out_);
  EXPECT_EQ(Sent(), kOurOffers);
  EXPECT_FALSE(client_.Live());
  EXPECT_EQ(client_.Answers().modem_status, std::nullopt);
  EXPECT_EQ(client_.ComPortState(), ComPortClient::ComPort::kOffered);
  EXPECT_EQ(Replies("ff fd 2c 41"),
            kMasks +
                "ff fa 2c 01 00 00 25 80 ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 "
                "ff fa 2c 04 01 ff f0 ff fa 2c 05 01 ff f0 ff fa 2c 05 05 ff f0");
  EXPECT_EQ(ToHex(data_), "41");  // the old connection's half command is gone
}

// ser2net's answers to the port state's SET-BAUDRATE and to a question, in order.
constexpr const char* kSpeedAnswer = "ff fa 2c 65 00 00 25 80 ff f0";

TEST_F(ComPortClientTest, InputsAreOwedUntilANoticeComesAfterTheAnswerToAChange) {
  using Inputs = ComPortClient::Inputs;
  Replies(kSer2netOpening);
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kShown) << "no output of ours changed";
  client_.Apply({.modem_control = line::ModemControl{.dtr = false, .rts = true}}, out_);
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kAnswerOwed);
  Replies("ff fa 2c 6b 30 ff f0");  // a notice from before the change reached the server
  Replies(kSpeedAnswer);            // the port state's own
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kAnswerOwed);
  Replies(kSpeedAnswer);  // the question's behind the change
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kNoticeDue);
  Replies("ff fa 2c 6b 11 ff f0");  // CTS only, and the delta of DSR
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kShown);
  EXPECT_EQ(client_.Answers().modem_status, (ModemStatus{.cts = true}));
}

TEST_F(ComPortClientTest, InputsThatDidNotMoveAreTakenAsShown) {
  using Inputs = ComPortClient::Inputs;
  Replies(kSer2netOpening);
  Replies(std::string(kSpeedAnswer) + " ff fa 2c 6b 30 ff f0");
  client_.TakeInputsAsShown();  // nothing is owed: nothing changes
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kShown);
  client_.Apply({.modem_control = line::ModemControl{.dtr = true, .rts = true}}, out_);
  client_.TakeInputsAsShown();
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kAnswerOwed) << "not before the answer";
  Replies(kSpeedAnswer);
  client_.TakeInputsAsShown();
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kShown);
  EXPECT_EQ(client_.Answers().modem_status, (ModemStatus{.cts = true, .dsr = true}));
}

TEST_F(ComPortClientTest, AChangeBeforeAgreementIsOwedUntilThePortStatesQuestionIsAnswered) {
  using Inputs = ComPortClient::Inputs;
  client_.Apply({.modem_control = line::ModemControl{.dtr = true, .rts = false}}, out_);
  Replies(kSer2netOpening);
  Replies(kSpeedAnswer);
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kAnswerOwed);
  Replies(kSpeedAnswer);
  EXPECT_EQ(client_.InputsAfterChange(), Inputs::kNoticeDue);
}

TEST_F(ComPortClientTest, LineErrorsAreWhatTheLineStateNoticesToldOverEveryConnection) {
  EXPECT_EQ(client_.LineErrors(), std::nullopt) << "nothing told, nothing known";
  Replies(kSer2netOpening);
  Replies("ff fa 2c 6a 00 ff f0");  // ser2net's notice in answer to the mask, and all it tells
  EXPECT_EQ(client_.LineErrors(), std::nullopt);
  Replies("ff fa 2c 6a 18 ff f0 ff fa 2c 6a 16 ff f0");  // framing and break; overrun and parity
  const line::LineErrorCounts first{.frame = 1, .parity = 1, .overrun = 1, .brk = 2};
  EXPECT_EQ(client_.LineErrors(), first);

  client_.Connect(out_);
  EXPECT_EQ(client_.LineErrors(), first) << "kept over a reconnection";
  Replies("ff fd 2c ff fa 2c 6a 08 ff f0");
  EXPECT_EQ(client_.LineErrors(),
            (line::LineErrorCounts{.frame = 2, .parity = 1, .overrun = 1, .brk = 2}));
}

TEST_F(ComPortClientTest, AServerThatConfirmsTheLineStateMaskTellsNoErrorsBySilence) {
  Replies(kSer2netOpening);
  Replies("ff fa 2c 6e 1e ff f0");
  EXPECT_EQ(client_.LineErrors(), line::LineErrorCounts{});
}

}  // namespace
