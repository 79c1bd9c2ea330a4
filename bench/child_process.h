#pragma once
// The benchmark starts what it measures with the tests' own helper: the names it uses for it.

#include "tests/support/child_process.h"

namespace bench {

using testing_support::ChildProcess;
using testing_support::DescribeWaitStatus;
using testing_support::Launch;

}  // namespace bench
