#include "bench/lab_report.h"

#include <cmath>
#include <string>

namespace bench {
namespace {

constexpr double kGridMs = 10.0;
constexpr std::size_t kTargetLines = 512;
constexpr std::size_t kThreadedProcessors = 4;
constexpr double kFirstProbeMs = 300.0;
constexpr double kP99SlackMs = 0.5;
constexpr double kRoundTripSlackMs = 0.2;
constexpr double kCpuRatio = 1.1;
// As the one-line and many-line runs hold their medians: to the grid's 0.05 %.
constexpr double kMedianRatioSlack = 0.0005;
constexpr double kOnPaceMs = 0.05;  // a period median this close to the grid keeps the pace
constexpr double kRemoteP99SlackMs = 1.0;

std::string Milliseconds(std::optional<double> ms) {
  if (!ms) return "–";
  if (*ms >= 1000) return Format("%.2f s", *ms / 1000);
  return Format("%.1f ms", *ms);
}

std::string Count(std::optional<std::size_t> count) { return count ? std::to_string(*count) : "–"; }

// Passes not Sending, and their share of all the passes made.
std::string FalseVerdicts(const ProberFigures& prober) {
  if (!prober.false_verdicts) return "–";
  if (*prober.false_verdicts == 0 || prober.passes == 0)
    return std::to_string(*prober.false_verdicts);
  return std::to_string(*prober.false_verdicts) +
         Format(" (%.2g %%)", 100.0 * static_cast<double>(*prober.false_verdicts) /
                                  static_cast<double>(prober.passes));
}

std::string Pace(const ProberFigures& prober) {
  if (prober.pace.count == 0) return "–";
  return Format("%.3f / %.3f / ", prober.pace.median_ms, prober.pace.p99_ms) +
         Format("%.2f ms", prober.pace.max_ms);
}

std::string RoundTrip(const ProberFigures& prober, const char* worst) {
  if (!prober.round_trip_ms) return "–";
  return Format("%.3f ms", *prober.round_trip_ms) +
         (prober.round_trip_worst_ms
              ? std::string(" (") + worst + " " + Format("%.3f)", *prober.round_trip_worst_ms)
              : "");
}

std::string Cpu(const ProberFigures& prober) {
  return prober.cpu_percent ? Format("%.1f %%", *prober.cpu_percent) : "–";
}

std::string Wakeups(const ProberFigures& prober) {
  return prober.wakeups_per_second ? Format("%.0f", *prober.wakeups_per_second) : "–";
}

// The check's threads: the calling thread alone, or it and the threads it deals its lines to.
std::string CheckName(const ProberFigures& check) {
  if (!check.process_threads || *check.process_threads <= 1) return "check, 1 thr";
  return "check, " + std::to_string(*check.process_threads - 1) + " thr + main";
}

std::string FarEnds(const ProberFigures& prober) {
  return std::to_string(prober.far_end_threads) + " thr, " +
         Format("%.1f %%", prober.far_end_cpu_percent);
}

std::string PerLine(const ProberFigures& prober, std::optional<long> one_line_kib) {
  if (!prober.peak_kib || prober.lines == 0) return "–";
  const double lines = static_cast<double>(prober.lines);
  std::string text = Format("%.1f KiB", static_cast<double>(*prober.peak_kib) / lines);
  if (one_line_kib && prober.lines > 1) {
    text += Format(" (+%.1f)", static_cast<double>(*prober.peak_kib - *one_line_kib) / (lines - 1));
  }
  return text;
}

std::optional<double> CpuRatio(const LabRow& row) {
  if (!row.check.cpu_percent || !row.loop.cpu_percent || *row.loop.cpu_percent <= 0) {
    return std::nullopt;
  }
  return *row.check.cpu_percent / *row.loop.cpu_percent;
}

std::optional<long> OneLinePeak(const std::vector<LabRow>& rows, bool check) {
  for (const LabRow& row : rows) {
    if (row.lines == 1) return check ? row.check.peak_kib : row.loop.peak_kib;
  }
  return std::nullopt;
}

void AddTrouble(std::vector<std::string>& notes, const ProberFigures& prober) {
  if (!prober.trouble.empty()) notes.push_back(prober.name + ": " + prober.trouble);
  if (!prober.ending.empty() && prober.ending != "exit 0" && prober.ending != "exit 1") {
    notes.push_back(prober.name + " ended: " + prober.ending);
  }
}

// The value of a target row for a prober that could not be measured whole.
std::string NotMeasured(const ProberFigures& prober) {
  return "not measured: " + (prober.trouble.empty() ? std::string("no figure") : prober.trouble);
}

}  // namespace

void PrintLabTable(std::ostream& out, const std::vector<LabRow>& rows) {
  ColumnTable table({"lines", "prober", "first probe / all lines", "not Sending",
                     "period median / p99 / max", "round trip median", "far ends give",
                     "CPU of a core", "check ÷ loop", "wake-ups /s",
                     "VmHWM per line (+ above 1 line)", "far ends: threads, CPU"});
  std::vector<std::string> notes;
  const auto check_one = OneLinePeak(rows, true);
  const auto loop_one = OneLinePeak(rows, false);
  for (const LabRow& row : rows) {
    const std::string lines = std::to_string(row.lines);
    if (!row.skipped.empty()) {
      table.Add({lines, "not run", row.skipped});
      continue;
    }
    const auto ratio = CpuRatio(row);
    table.Add(
        {lines, CheckName(row.check),
         Milliseconds(row.check.first_probe_ms) + " / " + Milliseconds(row.check.all_probed_ms),
         FalseVerdicts(row.check), Pace(row.check), RoundTrip(row.check, "worst line"),
         row.lone_round_trip_ms ? Format("%.3f ms", *row.lone_round_trip_ms) : "–", Cpu(row.check),
         ratio ? Format("%.2f ×", *ratio) : "–", Wakeups(row.check), PerLine(row.check, check_one),
         FarEnds(row.check)});
    table.Add({"",
               "least loop, " + std::to_string(row.loop.threads) + " thr" +
                   (row.side_by_side ? "" : ", after"),
               Milliseconds(row.loop.first_probe_ms) + " / " + Milliseconds(row.loop.all_probed_ms),
               FalseVerdicts(row.loop), Pace(row.loop),
               RoundTrip(row.loop, "p99") +
                   (row.loop.writes_ms ? Format(", writes %.3f ms", *row.loop.writes_ms) : ""),
               "", Cpu(row.loop), "", Wakeups(row.loop), PerLine(row.loop, loop_one),
               FarEnds(row.loop)});
    std::vector<std::string> these;
    AddTrouble(these, row.check);
    AddTrouble(these, row.loop);
    for (const std::string& note : these) notes.push_back(lines + " lines, " + note);
    if (!row.side_by_side) {
      notes.push_back(lines +
                      " lines: the loop ran after the check, not beside it: too few ptys "
                      "for both at once (raise kernel.pty.max)");
    }
  }
  table.Print(out);
  for (const std::string& note : notes) out << "  " << note << '\n';
}

void PrintRemoteTable(std::ostream& out, const RemoteRow& row) {
  if (!row.skipped.empty()) {
    out << "remote lines not run: " << row.skipped << '\n';
    return;
  }
  ColumnTable table({"lines", "prober", "first probe / all lines", "not Sending",
                     "period median / p99 / max", "round trip median", "CPU of a core", "VmHWM"});
  for (const ProberFigures* prober : {&row.remote, &row.pty}) {
    table.Add({std::to_string(prober->lines), prober->name,
               Milliseconds(prober->first_probe_ms) + " / " + Milliseconds(prober->all_probed_ms),
               FalseVerdicts(*prober), Pace(*prober), RoundTrip(*prober, "worst line"),
               Cpu(*prober), prober->peak_kib ? std::to_string(*prober->peak_kib) + " KiB" : "–"});
  }
  table.Print(out);
  out << "  ser2net (one process serving them all): "
      << (row.ser2net_cpu_percent ? Format("%.1f %% of a core", *row.ser2net_cpu_percent)
                                  : std::string("CPU not found"))
      << '\n';
  std::vector<std::string> notes;
  AddTrouble(notes, row.remote);
  AddTrouble(notes, row.pty);
  for (const std::string& note : notes) out << "  " << note << '\n';
}

void AddLabTargets(ReportTable& table, const std::vector<LabRow>& rows, std::size_t processors) {
  for (const LabRow& row : rows) {
    if (row.lines < kTargetLines || !row.skipped.empty()) continue;
    const std::string name = std::to_string(row.lines) + " lines";
    if (row.lines > kTargetLines && processors < kThreadedProcessors) {
      table.Add(name + ": targets", "none on " + std::to_string(processors) + " processors",
                "held from 4 processors on");
      continue;
    }
    const ProberFigures& check = row.check;
    const ProberFigures& loop = row.loop;
    const bool whole = check.trouble.empty();
    table.Add(name + ": exec to the first probe", Milliseconds(check.first_probe_ms), "≤ 0.3 s",
              check.first_probe_ms && *check.first_probe_ms <= kFirstProbeMs);
    table.Add(name + ": passes not Sending, check",
              check.false_verdicts ? std::to_string(*check.false_verdicts) + " (loop " +
                                         Count(loop.false_verdicts) + ")"
                                   : NotMeasured(check),
              "0", check.false_verdicts && *check.false_verdicts == 0);
    if (!whole) {
      table.Add(name + ": pace, round trip and CPU", NotMeasured(check), "as the loop", false);
      continue;
    }
    table.Add(
        name + ": period median, all lines pooled",
        Format("%.3f ms (furthest line %.3f ms)", check.pace.median_ms, check.furthest_median_ms),
        "1.000 × 10 ms", std::abs(check.pace.median_ms / kGridMs - 1.0) < kMedianRatioSlack);
    const double p99_limit = loop.pace.p99_ms + kP99SlackMs;
    table.Add(name + ": period p99, all lines pooled", Format("%.3f ms", check.pace.p99_ms),
              Format("≤ loop + 0.5 = %.3f ms", p99_limit),
              loop.pace.count > 0 && check.pace.p99_ms <= p99_limit);
    if (check.round_trip_ms && row.lone_round_trip_ms) {
      const double limit = *row.lone_round_trip_ms + kRoundTripSlackMs;
      table.Add(name + ": round trip reported, median of the lines' medians",
                Format("%.3f ms", *check.round_trip_ms),
                Format("≤ far ends' + 0.2 = %.3f ms", limit), *check.round_trip_ms <= limit);
    }
    // A check that falls behind its pace does less than the loop, so its processor time says
    // nothing of what the work costs it.
    const auto ratio = CpuRatio(row);
    const bool on_pace = std::abs(check.pace.median_ms - kGridMs) <= kOnPaceMs;
    std::string value = ratio ? Format("%.2f × (%.1f %% of a core)", *ratio, *check.cpu_percent)
                              : std::string("not measured");
    if (ratio && !on_pace) value += ", behind its pace: not comparable";
    table.Add(name + ": CPU beside the loop's", value, "≤ 1.1 ×, on its pace",
              ratio && on_pace && *ratio <= kCpuRatio);
  }
}

void AddRemoteTargets(ReportTable& table, const RemoteRow& row) {
  if (!row.skipped.empty()) return;
  const std::string name = std::to_string(row.remote.lines) + " remote lines (one ser2net)";
  const auto& remote = row.remote;
  const auto& pty = row.pty;
  table.Add(
      name + ": passes not Sending",
      remote.false_verdicts ? std::to_string(*remote.false_verdicts) + " (pty lines " +
                                  Count(pty.false_verdicts) + ")"
                            : NotMeasured(remote),
      "as the pty lines'",
      remote.false_verdicts && pty.false_verdicts && *remote.false_verdicts == *pty.false_verdicts);
  if (!remote.trouble.empty() || !pty.trouble.empty()) return;
  const double limit = pty.pace.p99_ms + kRemoteP99SlackMs;
  table.Add(name + ": period p99", Format("%.3f ms", remote.pace.p99_ms),
            Format("≤ pty lines' + 1 = %.3f ms", limit), remote.pace.p99_ms <= limit);
}

}  // namespace bench
