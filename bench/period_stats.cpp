#include "bench/period_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {
namespace {

constexpr double kP99 = 0.99;

double Median(const std::vector<double>& sorted) {
  const std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

}  // namespace

PeriodSummary SummarisePeriods(std::span<const Stamp> events) {
  if (events.size() < 2) return {};
  std::vector<double> periods;
  periods.reserve(events.size() - 1);
  for (std::size_t i = 1; i < events.size(); ++i)
    periods.push_back(ToMs(events[i] - events[i - 1]));
  std::sort(periods.begin(), periods.end());
  const auto rank = static_cast<std::size_t>(std::ceil(kP99 * static_cast<double>(periods.size())));
  return {periods.size(), Median(periods), periods[std::max<std::size_t>(rank, 1) - 1],
          periods.back()};
}

}  // namespace bench
