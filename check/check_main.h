#pragma once
// The line check as a program of its own on the machine: its options, read before anything is
// taken; the passes over the lines the machine opened for it; and the report on standard output.
// It needs no terminal; while standard error is one, a status line is kept up to date there.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "check/check_options.h"
#include "platform/dos/start/program_description.h"

namespace check {

class LineCheck final : public dos::LineProgram {
 public:
  platform::Result<std::vector<dos::LineChoice>> Prepare(
      const dos::PlatformOptions& options, const dos::StartedWithout& closed) override;
  platform::Result<int> Run(std::span<const std::unique_ptr<line::Line>> lines,
                            waiting::Wait& wait) override;

 private:
  std::optional<CheckOptions> options_;
};

}  // namespace check
