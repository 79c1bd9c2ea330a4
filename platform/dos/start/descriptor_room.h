#pragma once
// Room among the process's open files for the lines of a check: every device and every remote
// line holds a descriptor for the whole run, and hundreds of lines are more than a shell's
// usual soft limit (ulimit -n) leaves. Where they do not fit, the soft limit is raised to the
// hard one; where even that is too little, the check is refused before any line is taken,
// saying how many lines the limit allows and how to raise it.

#include <sys/resource.h>

#include <cstddef>

#include "platform/result.h"

namespace dos {

// Descriptors kept free besides the lines' own, for what a start opens for a moment: a reading
// of /proc, a name lookup of a remote line's host.
inline constexpr std::size_t kSpareDescriptors = 8;

// Makes room for `lines` more descriptors than are open now.
platform::Status MakeRoomForLines(std::size_t lines);

// The decision on its own: with `open` descriptors open under `limit`, the limit to set (the
// same one where the lines fit), or the sentence saying why they cannot.
platform::Result<rlimit> LimitForLines(std::size_t lines, std::size_t open, rlimit limit);

}  // namespace dos
