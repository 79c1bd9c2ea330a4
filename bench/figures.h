#pragma once
// The measured runs turned into the table's rows, each beside its target.

#include <optional>
#include <vector>

#include "bench/report_table.h"
#include "bench/runs.h"

namespace bench {

struct Results {
  ProgramRun echoing;
  ProgramRun silent;
  std::optional<PaceRun> remote;  // rfc2217:// through ser2net, echoing far end
  PaceRun shell;
  BareRun bare;
  std::vector<double> starts_ms;
};

ReportTable MakeTable(const Results& results);

}  // namespace bench
