// The explanation, the text and JSON reports and the status line, from records built by hand.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "check/explanation.h"
#include "check/json_report.h"
#include "check/modem_manager_note.h"
#include "check/status_line.h"
#include "check/text_report.h"

namespace check {
namespace {

using probe::Verdict;
using std::chrono::microseconds;
using std::chrono::milliseconds;

LineRecord Record(const std::string& name, const std::vector<Verdict>& verdicts,
                  const std::vector<microseconds>& round_trips) {
  LineRecord record;
  record.name = name;
  for (const Verdict verdict : verdicts) record.verdicts.Add(verdict);
  for (const microseconds trip : round_trips) record.round_trips.Add(trip);
  return record;
}

// An echo 15 ms late: the first pass finds nothing, every later one the answer to the one before.
LineRecord SlowEcho(const std::string& name) {
  std::vector<Verdict> verdicts(100, Verdict::kSending);
  verdicts[0] = Verdict::kShort;
  LineRecord record = Record(name, verdicts, std::vector<microseconds>(99, microseconds(15'020)));
  record.short_passes_answered_late = 1;
  return record;
}

LineRecord Loopback() {
  LineRecord record = Record("loopback", std::vector<Verdict>(100, Verdict::kSending),
                             std::vector<microseconds>(100, microseconds(1042)));
  record.com = 1;
  record.modem = line::ModemStatus{.cts = true, .dsr = true, .ring = false, .carrier = true};
  return record;
}

TEST(Explanation, ALineAnsweringAfterTheWindowIsSlowNotShort) {
  LineRecord adapter = SlowEcho("/dev/ttyUSB3");
  adapter.usb_adapter = true;
  adapter.latency_timer = line::LatencyTimer{16, "/sys/class/tty/ttyUSB3/device/latency_timer"};
  const auto why = Explanation(adapter);
  ASSERT_TRUE(why);
  EXPECT_TRUE(why->starts_with("Slow, not short: 1 Short pass had its answer come back later"))
      << *why;
  EXPECT_NE(why->find("15.0 ms"), std::string::npos) << *why;
  EXPECT_TRUE(
      why->ends_with("latency timer (16 ms) holds them; write 1 to "
                     "/sys/class/tty/ttyUSB3/device/latency_timer, or "
                     "set it at every plug-in with the udev rule "
                     "/usr/share/doc/prostokat/examples/70-prostokat-adapters.rules."))
      << *why;

  // Only a USB adapter has a latency timer to set.
  const auto pty_why = Explanation(SlowEcho("/dev/pts/4"));
  ASSERT_TRUE(pty_why);
  EXPECT_TRUE(pty_why->ends_with("(up to 15.0 ms after the probe).")) << *pty_why;
}

// A PL2303 or a CP210x has no latency timer of its own, and an FTDI's may be at 1 ms already:
// neither is told to write a file that would change nothing, or that it does not have.
TEST(Explanation, AUsbAdapterWithoutATimerToSetIsToldSo) {
  LineRecord adapter = SlowEcho("/dev/ttyUSB0");
  adapter.usb_adapter = true;
  const auto why = Explanation(adapter);
  ASSERT_TRUE(why);
  EXPECT_TRUE(why->ends_with("before it hands it over; its driver has no latency timer to set."))
      << *why;
  EXPECT_EQ(why->find("write 1"), std::string::npos) << *why;

  adapter.latency_timer = line::LatencyTimer{1, "/sys/class/tty/ttyUSB0/device/latency_timer"};
  EXPECT_TRUE(Explanation(adapter)->ends_with("(its latency timer is 1 ms already)."))
      << *Explanation(adapter);
}

TEST(Explanation, ARemoteLineIsSlowByTheNetworksRoundTrip) {
  LineRecord remote = SlowEcho("rfc2217://lab:7704");
  remote.network =
      line::NetworkTimes{.connect_time = microseconds(12'340), .round_trip = microseconds(12'610)};
  const auto why = Explanation(remote);
  ASSERT_TRUE(why);
  EXPECT_TRUE(
      why->ends_with("(up to 15.0 ms after the probe); over the network every answer "
                     "waits for the round trip of 12.6 ms to the server (the connection "
                     "took 12.3 ms to make)."))
      << *why;
  EXPECT_EQ(why->find("latency"), std::string::npos) << *why;

  remote.network->round_trip.reset();
  EXPECT_TRUE(
      Explanation(remote)->ends_with("; over the network the connection took 12.3 ms to "
                                     "make."))
      << *Explanation(remote);
}

TEST(Explanation, NothingToExplainWhenNoShortPassWasAnsweredLate) {
  EXPECT_FALSE(Explanation(Loopback()));
  EXPECT_FALSE(Explanation(Record("none", {Verdict::kShort, Verdict::kShort}, {})));
  // Silent first, then answering; one answer late, but for a pass that got it in time anyway.
  EXPECT_FALSE(Explanation(
      Record("/dev/pts/2", {Verdict::kShort, Verdict::kSending}, {microseconds(10'030)})));
}

TEST(Explanation, CountsTheShortPassesAnsweredLate) {
  LineRecord record = SlowEcho("/dev/pts/5");
  record.short_passes_answered_late = 3;
  const auto why = Explanation(record);
  ASSERT_TRUE(why);
  EXPECT_TRUE(
      why->starts_with("Slow, not short: 3 Short passes had their answers come back "
                       "later than the 10 ms a pass waits (up to 15.0 ms after the probe)"))
      << *why;
}

TEST(TextReport, OneBlockPerLineInTheOrderNamed) {
  const std::vector<LineRecord> records = {Loopback(), SlowEcho("/dev/pts/4"),
                                           Record("none", {}, {})};
  const std::string report = TextReport(records, false);
  const std::string loopback_block =
      "loopback (COM1)\n"
      "  passes      100: Sending 100, Short 0, Failure 0\n"
      "  verdict     Sending from pass 1, unchanged\n"
      "  round trip  median 1.042 ms, p99 1.042 ms, max 1.042 ms (100 answers)\n"
      "  modem       CTS on, DSR on, DCD on, RI off\n"
      "  line_errors The line does not report its error counts.\n"
      "\n";
  EXPECT_TRUE(report.starts_with(loopback_block)) << report;
  const std::string slow_block = report.substr(loopback_block.size());
  EXPECT_TRUE(
      slow_block.starts_with("/dev/pts/4\n"
                             "  passes      100: Sending 99, Short 1, Failure 0\n"
                             "  verdict     Short from pass 1, Sending from pass 2\n"
                             "  round trip  median 15."))
      << slow_block;
  EXPECT_NE(slow_block.find("  modem       not reported\n  why         Slow, not short:"),
            std::string::npos)
      << slow_block;
  EXPECT_TRUE(
      report.ends_with("none\n"
                       "  passes      0: Sending 0, Short 0, Failure 0\n"
                       "  verdict     none: no pass was made\n"
                       "  round trip  no answers\n"
                       "  modem       not reported\n"
                       "  line_errors The line does not report its error counts.\n"))
      << report;
  EXPECT_NE(TextReport(records, true).find("  passes      100 (interrupted): "), std::string::npos);
}

TEST(TextReport, EachFaultOfALineHasItsRow) {
  LineRecord record = Loopback();
  record.name = "rfc2217://lab:7704";
  record.com = 0;
  record.faults = {
      {.kind = line::LineFault::Kind::kOtherSpeed, .asked_speed = 9600, .server_speed = 1200},
      {.kind = line::LineFault::Kind::kTakenByAnotherClient}};
  const std::string report = TextReport(std::vector{record}, false);
  EXPECT_NE(report.find("  modem       CTS on, DSR on, DCD on, RI off\n"
                        "  fault       the server set 1200 bit/s where 9600 bit/s was asked; the "
                        "line ran at the server's speed.\n"
                        "  fault       taken by another client of the server, "),
            std::string::npos)
      << report;
}

TEST(TextReport, TheRoundTripCountsTheAnswersAndTheProbesLost) {
  const auto round_trip_row = [](std::size_t answers, std::uint64_t lost) {
    LineRecord record =
        Record("/dev/pts/4", {}, std::vector<microseconds>(answers, microseconds(120)));
    record.lost = lost;
    const std::string report = TextReport(std::vector{record}, false);
    const std::size_t row = report.find("  round trip  ");
    return report.substr(row, report.find('\n', row) - row);
  };
  const std::string figures = "  round trip  median 0.120 ms, p99 0.120 ms, max 0.120 ms ";
  EXPECT_EQ(round_trip_row(1, 0), figures + "(1 answer)");
  EXPECT_EQ(round_trip_row(99, 1), figures + "(99 answers, 1 lost)");
  EXPECT_EQ(round_trip_row(0, 100), "  round trip  no answers (100 lost)");
  EXPECT_EQ(round_trip_row(0, 0), "  round trip  no answers");
}

// A line named by a path that would retitle the window and clear the screen.
TEST(TextReport, ShowsTheControlsInALinesNameWrittenOut) {
  LineRecord record = Record("/tmp/\x1b]0;x\x07\x1b[2J", {Verdict::kShort}, {});
  record.com = 2;
  EXPECT_TRUE(TextReport(std::vector{record}, false)
                  .starts_with("/tmp/\\x1b]0;x\\x07\\x1b[2J (COM2)\n  passes      1: "))
      << TextReport(std::vector{record}, false);
}

TEST(ModemText, EachInputByItsName) {
  EXPECT_EQ(ModemText(std::nullopt), "not reported");
  EXPECT_EQ(ModemText(line::ModemStatus{.cts = false, .dsr = true, .ring = true, .carrier = false}),
            "CTS off, DSR on, DCD off, RI on");
}

TEST(JsonReport, OneObjectPerLineWithTheDocumentedFields) {
  const std::vector<LineRecord> records = {Loopback(), SlowEcho("/dev/pts/4")};
  const std::string report = JsonReport(records, false);
  const std::string loopback_object =
      "{\"line\":\"loopback\",\"com\":1,\"passes\":100,\"interrupted\":false,\"sending\":100,"
      "\"short\":0,\"failure\":0,\"first_verdict\":\"sending\",\"changed_at_pass\":null,"
      "\"changed_to\":null,\"answers\":100,\"lost\":0,"
      "\"round_trip_ms\":{\"median\":1.042,\"p99\":1.042,\"max\":1.042},"
      "\"modem\":{\"cts\":true,\"dsr\":true,\"dcd\":true,\"ri\":false},\"faults\":[],"
      "\"explanation\":null,\"note\":null"
      ",\"line_errors\":null,\"line_errors_why\":\"The line does not report its error "
      "counts.\",\"failures\":[]}\n";
  EXPECT_TRUE(report.starts_with(loopback_object)) << report;
  const std::string slow_object = report.substr(loopback_object.size());
  EXPECT_TRUE(slow_object.starts_with("{\"line\":\"/dev/pts/4\",\"com\":null,")) << slow_object;
  EXPECT_NE(slow_object.find("\"first_verdict\":\"short\",\"changed_at_pass\":2,"
                             "\"changed_to\":\"sending\",\"answers\":99,\"lost\":0,"),
            std::string::npos)
      << slow_object;
  EXPECT_NE(slow_object.find("\"modem\":null,\"faults\":[],\"explanation\":\"Slow, not short:"),
            std::string::npos)
      << slow_object;
  EXPECT_TRUE(
      slow_object.ends_with("\",\"note\":null"
                            ",\"line_errors\":null,\"line_errors_why\":\"The line does not report "
                            "its error counts.\",\"failures\":[]}\n"))
      << slow_object;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2);
}

TEST(JsonReport, FaultsByKindWithTheSpeedsOfAnotherSpeed) {
  LineRecord record = Loopback();
  record.faults = {
      {.kind = line::LineFault::Kind::kOtherSpeed, .asked_speed = 9600, .server_speed = 1200},
      {.kind = line::LineFault::Kind::kTelnetGone}};
  const std::string report = JsonReport(std::vector{record}, false);
  EXPECT_NE(report.find("\"faults\":[{\"kind\":\"other_speed\",\"asked_speed\":9600,"
                        "\"server_speed\":1200,\"text\":\"the server set 1200 bit/s where 9600 "
                        "bit/s was asked; the line ran at the server's speed.\"},"
                        "{\"kind\":\"telnet_gone\",\"text\":\"the server came back without "
                        "telnet; "),
            std::string::npos)
      << report;
}

// An adapter ModemManager may probe: the note stands beside a line whose first pass failed, in
// both reports, and nowhere else.
TEST(ModemManagerNote, StandsBesideALineWhoseFirstPassesFailed) {
  const auto probed = [](std::vector<Verdict> verdicts) {
    LineRecord record = Record("/dev/ttyACM0", verdicts, {});
    record.modem_manager_may_probe = true;
    return record;
  };
  const struct {
    const char* name;
    LineRecord record;
    bool noted;
  } cases[] = {
      {"ShortAtFirst", probed({Verdict::kShort, Verdict::kShort, Verdict::kSending}), true},
      {"FailureAtFirst", probed({Verdict::kFailure, Verdict::kSending}), true},
      {"SendingAtFirst", probed({Verdict::kSending, Verdict::kShort}), false},
      {"NoPass", probed({}), false},
      {"NotProbed", Record("/dev/ttyACM0", {Verdict::kShort}, {}), false},
  };
  for (const auto& c : cases) {
    const auto note = ModemManagerNote(c.record);
    EXPECT_EQ(note.has_value(), c.noted) << c.name;
    const std::string text = TextReport(std::vector{c.record}, false);
    const std::string json = JsonReport(std::vector{c.record}, false);
    if (!note) {
      EXPECT_EQ(text.find("  note"), std::string::npos) << c.name << "\n" << text;
      EXPECT_NE(json.find(",\"note\":null,"), std::string::npos) << c.name << "\n" << json;
      continue;
    }
    EXPECT_TRUE(
        note->starts_with("ModemManager runs and this adapter's udev record does not keep "
                          "it away: after a plug-in it may open the port and send AT "
                          "commands for some 10 s"))
        << *note;
    EXPECT_TRUE(note->ends_with(
        "the udev rule /usr/share/doc/prostokat/examples/70-prostokat-adapters.rules keeps it "
        "away."))
        << *note;
    EXPECT_NE(text.find("  modem       not reported\n  note        " + *note + "\n"),
              std::string::npos)
        << c.name << "\n"
        << text;
    EXPECT_NE(json.find(",\"note\":\"" + *note + "\","), std::string::npos) << c.name << "\n"
                                                                            << json;
  }
}

// The status line of `records` as a snapshot of them shows it.
std::string StatusOf(std::uint64_t pass, std::uint64_t planned,
                     const std::vector<LineRecord>& records, std::size_t width) {
  std::vector<std::string> names;
  std::vector<LineTally> tallies;
  for (const LineRecord& record : records) {
    names.push_back(record.name);
    tallies.push_back({.verdicts = record.verdicts, .cut = nullptr});
  }
  return StatusLine(pass, planned, names, tallies, width);
}

TEST(StatusLine, CountsTheVerdictsAndShowsTheFailingLinesFirst) {
  std::vector<LineRecord> records = {Loopback(), Record("/dev/pts/4", {Verdict::kShort}, {}),
                                     Record("none", {}, {})};
  EXPECT_EQ(StatusOf(57, 100, records, 80),
            "pass 57/100: 1 Sending, 1 Short;  /dev/pts/4 Short  none -  loopback Sending");
  EXPECT_TRUE(StatusOf(57, 0, records, 80).starts_with("pass 57: 1 Sending, 1 Short;  /dev/"));
  records[0].name = "\x1b[2J\xc2\x9b";
  EXPECT_TRUE(StatusOf(1, 100, records, 100).ends_with("  \\x1b[2J\\xc2\\x9b Sending"))
      << StatusOf(1, 100, records, 100);
  EXPECT_EQ(StatusLineUpdate("pass 1"), "\rpass 1\x1b[K");
}

// Twenty-five lines at 80 columns, as a rack of adapters: two Short among them, named last.
TEST(StatusLine, LinesThatDoNotFitAreLeftOutWholeAndCounted) {
  std::vector<LineRecord> records;
  for (int i = 0; i < 25; ++i) {
    const bool short_line = i == 17 || i == 24;
    records.push_back(Record("/dev/ttyUSB" + std::to_string(i),
                             {short_line ? Verdict::kShort : Verdict::kSending}, {}));
  }
  const std::string status = StatusOf(300, 0, records, 80);
  EXPECT_EQ(status,
            "pass 300: 23 Sending, 2 Short;  /dev/ttyUSB17 Short  /dev/ttyUSB24 Short  +23");
  EXPECT_LE(status.size(), 79u);
  records[3].verdicts.Add(Verdict::kFailure);
  EXPECT_EQ(StatusOf(300, 0, records, 120),
            "pass 300: 22 Sending, 2 Short, 1 Failure;  /dev/ttyUSB3 Failure  /dev/ttyUSB17 Short  "
            "/dev/ttyUSB24 Short  +22");
  EXPECT_EQ(StatusOf(300, 0, records, 60), "pass 300: 22 Sending, 2 Short, 1 Failure;  +25");
  // Where not even the counts fit, they are cut.
  EXPECT_EQ(StatusOf(1, 100, records, 16), "pass 1/100: 22 ");
}

// A name's width is its characters, not its bytes: "łą" takes two columns.
TEST(StatusLine, ANameTakesTheColumnsOfItsCharacters) {
  const std::vector<LineRecord> records = {Record("łą", {Verdict::kSending}, {})};
  EXPECT_EQ(StatusOf(1, 0, records, 31), "pass 1: 1 Sending;  łą Sending");
  EXPECT_EQ(StatusOf(1, 0, records, 30), "pass 1: 1 Sending;  +1");
}

}  // namespace
}  // namespace check
