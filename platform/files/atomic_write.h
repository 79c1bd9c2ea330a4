#pragma once
// A report file written whole or not at all. A browser left open on a page that is rewritten
// every few seconds, or a CI job that parses a file after a crash, must never read half of
// one: the text goes to a new file beside the target, is flushed to the disk, and is renamed
// over the target in one step. On any failure the new file is removed, the old report (if
// any) stays as it was, and the answer is one sentence.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace files {

// Writes `contents` to `path`, refusing with "cannot write WHAT to PATH: REASON" (`what` as
// "the JUnit report"). The new file's mode is that of any file the user creates (0666 less
// the umask). A symbolic link stays a link: the file it leads to is replaced. A target that is
// no regular file (a pipe, /dev/stdout) is written into as it is, since there is nothing to
// replace there and nothing that could be.
platform::Status WriteAtomically(const std::string& path, std::string_view contents,
                                 std::string_view what);

// Asked before a run whose report goes to `path` at its end: refused, as WriteAtomically would
// refuse, where no file can be made there (a folder that does not exist, one that cannot be
// written or lies on a read-only file system, a path that names a folder).
platform::Status CheckWritable(const std::string& path, std::string_view what);

}  // namespace files
