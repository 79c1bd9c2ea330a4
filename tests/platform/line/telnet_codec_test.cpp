// The telnet framing from byte tables: what a stream from the network decodes into, and what
// our own bytes are framed as. The decoder must survive any stream, so the tables hold broken
// framing as well as good.

#include "platform/line/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/line/hex_bytes.h"

namespace {

using line::telnet::Decoded;
using line::telnet::Decoder;
using line_test::Bytes;
using line_test::FromHex;
using line_test::ToHex;

std::string VerbName(std::uint8_t verb) {
  switch (verb) {
    case line::telnet::kWill:
      return "will";
    case line::telnet::kWont:
      return "wont";
    case line::telnet::kDo:
      return "do";
    default:
      return "dont";
  }
}

// What the decoder makes of `stream`, one entry per thing it reported, data bytes joined.
std::vector<std::string> Trace(const Bytes& stream) {
  Decoder decoder;
  std::vector<std::string> trace;
  Bytes data;
  const auto flush_data = [&] {
    if (!data.empty()) trace.push_back("data " + ToHex(data));
    data.clear();
  };
  for (const std::uint8_t byte : stream) {
    const Decoded decoded = decoder.Feed(byte);
    switch (decoded.kind) {
      case Decoded::Kind::kNothing:
        break;
      case Decoded::Kind::kData:
        data.push_back(decoded.byte);
        break;
      case Decoded::Kind::kNegotiation:
        flush_data();
        trace.push_back(VerbName(decoded.byte) + " " + std::to_string(decoded.option));
        break;
      case Decoded::Kind::kSubnegotiation:
        flush_data();
        trace.push_back("sb " + std::to_string(decoded.option) + ": " +
                        ToHex(decoder.Subnegotiation()));
        break;
    }
  }
  flush_data();
  return trace;
}

struct DecodeCase {
  const char* name;
  const char* stream;
  std::vector<std::string> trace;
};

class TelnetDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecodeTest, SplitsTheStream) {
  EXPECT_EQ(Trace(FromHex(GetParam().stream)), GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TelnetDecodeTest,
    testing::Values(
        DecodeCase{"PlainData", "55 00 0d 0a", {"data 55 00 0d 0a"}},
        DecodeCase{"DoubledIacIsOneDataByte", "55 ff ff 55", {"data 55 ff 55"}},
        DecodeCase{"FourVerbs",
                   "ff fb 03 ff fc 01 ff fd 00 ff fe 2c",
                   {"will 3", "wont 1", "do 0", "dont 44"}},
        DecodeCase{"Ser2netOpening",
                   "ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c",
                   {"will 3", "do 3", "will 1", "dont 1", "do 0", "will 0", "do 44"}},
        DecodeCase{"BaudRateAnswer", "ff fa 2c 65 00 00 25 80 ff f0", {"sb 44: 65 00 00 25 80"}},
        DecodeCase{"DoubledIacInsideSubnegotiation",
                   "ff fa 2c 65 00 00 ff ff ff f0 41",
                   {"sb 44: 65 00 00 ff", "data 41"}},
        DecodeCase{"DataAroundCommands",
                   "41 ff fa 2c 6b 30 ff f0 42 ff fb 03 43",
                   {"data 41", "sb 44: 6b 30", "data 42", "will 3", "data 43"}},
        DecodeCase{
            "OtherCommandsCarryNothing", "ff f1 41 ff f9 42 ff f2 ff f4 43", {"data 41 42 43"}},
        DecodeCase{"StraySubnegotiationEnd", "ff f0 41", {"data 41"}},
        DecodeCase{"EmptySubnegotiation", "ff fa 2c ff f0 41", {"sb 44: ", "data 41"}},
        DecodeCase{
            "CommandBreaksOffASubnegotiation", "ff fa 2c 01 00 ff fb 03 41", {"will 3", "data 41"}},
        DecodeCase{"UnfinishedCommandAtTheEnd", "41 ff", {"data 41"}},
        DecodeCase{"UnfinishedSubnegotiationAtTheEnd", "ff fa 2c 65 00 00", {}},
        DecodeCase{"OverlongSubnegotiationIsDroppedWhole",
                   "ff fa 2c 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 "
                   "17 18 19 1a 1b 1c 1d 1e 1f 20 ff f0 41",
                   {"data 41"}},
        DecodeCase{"LongestSubnegotiationIsKept",
                   "ff fa 2c 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 "
                   "17 18 19 1a 1b 1c 1d 1e 1f ff f0",
                   {"sb 44: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 "
                    "17 18 19 1a 1b 1c 1d 1e 1f"}}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

TEST(TelnetDecodeTest, ResetForgetsAHalfReadCommand) {
  Decoder decoder;
  decoder.Feed(line::telnet::kIac);
  decoder.Reset();
  EXPECT_EQ(decoder.Feed(0x41), (Decoded{Decoded::Kind::kData, 0x41, 0}));
}

TEST(TelnetEncodeTest, DataDoublesOnlyIac) {
  Bytes out;
  for (const std::uint8_t byte : FromHex("00 55 fe ff f0")) line::telnet::AppendData(byte, out);
  EXPECT_EQ(ToHex(out), "00 55 fe ff ff f0");
}

TEST(TelnetEncodeTest, SubnegotiationDoublesIacInItsValue) {
  Bytes out;
  line::telnet::AppendSubnegotiation(line::telnet::kComPortOption, FromHex("01 00 00 00 ff"), out);
  EXPECT_EQ(ToHex(out), "ff fa 2c 01 00 00 00 ff ff ff f0");
}

TEST(TelnetEncodeTest, EveryByteValueComesBackThroughTheDecoder) {
  Bytes sent;
  Bytes framed;
  for (int value = 0; value < 256; ++value) {
    sent.push_back(static_cast<std::uint8_t>(value));
    line::telnet::AppendData(static_cast<std::uint8_t>(value), framed);
  }
  ASSERT_EQ(framed.size(), 257U);
  EXPECT_EQ(Trace(framed), std::vector<std::string>{"data " + ToHex(sent)});
}

}  // namespace
