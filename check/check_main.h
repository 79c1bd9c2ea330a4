#pragma once
// The line check as a program of its own on the platform: its options, its lines opened as
// every start opens them, the passes, and the report on standard output. It needs no terminal;
// while standard error is one, a status line is kept up to date there.

#include <string_view>

#include "platform/dos/command_line.h"
#include "platform/result.h"

namespace check {

// The exit code of the check, or the one sentence saying why it could not start; `name` is the
// program's, for the sentences of the lines it opens.
platform::Result<int> CheckMain(const dos::PlatformOptions& platform_options,
                                std::string_view name);

}  // namespace check
