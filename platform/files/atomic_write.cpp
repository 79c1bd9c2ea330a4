#include "platform/files/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <variant>

#include "platform/files/write_all.h"
#include "platform/os_error.h"

namespace files {

namespace {

// An errno value, or nothing when the step went through.
using Failure = std::optional<int>;

// Room left in a file name for the temporary name's dot and suffix.
constexpr std::size_t kNameKept = NAME_MAX - 32;
// Names a crash of an earlier process of the same pid may have left behind, tried past.
constexpr int kTemporaryNameTries = 100;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The file a symbolic link leads to, so that the link stays; the path itself otherwise, and
// for a link that leads nowhere, which is then replaced as a shell's redirection would create
// its target.
std::string Target(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

Failure Sync(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return std::nullopt;
}

// A pipe, a terminal or a device takes the text as it comes: there is no file to replace.
Failure WriteInto(const std::string& target, std::string_view contents) {
  const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  const Failure written = WriteAll(fd, contents);
  const Failure closed = CloseChecked(fd);
  return written ? written : closed;
}

// A new file of the user's ordinary mode in `folder`, named after `name` so that a person who
// finds one left by a power cut knows what it was. Its path goes to `temporary`.
int CreateTemporary(const std::string& folder, const std::string& name, std::string& temporary) {
  static std::atomic<unsigned> counter = 0;
  const std::string stem =
      folder + "/." + name.substr(0, kNameKept) + "." + std::to_string(getpid()) + ".";
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    temporary = stem + std::to_string(counter++) + ".tmp";
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The temporary file written, flushed, closed and renamed over `target`; removed on any
// failure.
Failure Replace(const std::string& target, std::string_view contents) {
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(target), NameOf(target), temporary);
  if (fd < 0) return errno;
  Failure failure = WriteAll(fd, contents);
  if (!failure) failure = Sync(fd);
  const Failure closed = CloseChecked(fd);
  if (!failure) failure = closed;
  if (!failure && rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure) unlink(temporary.c_str());
  return failure;
}

// What a path leads to, as a report file sees it.
struct Place {
  std::string target;
  bool written_into = false;  // no regular file: written into as it is
};

std::variant<Place, int> PlaceOf(const std::string& path) {
  if (path.empty()) return ENOENT;
  // "out/" names a folder, as it does for a shell's redirection.
  if (path.back() == '/') return EISDIR;
  Place place{.target = Target(path)};
  struct stat status {};
  if (stat(place.target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    place.written_into = !S_ISREG(status.st_mode);
  }
  return place;
}

Failure Write(const std::string& path, std::string_view contents) {
  const auto place = PlaceOf(path);
  if (const int* error = std::get_if<int>(&place)) return *error;
  const Place& found = std::get<Place>(place);
  if (found.written_into) return WriteInto(found.target, contents);
  return Replace(found.target, contents);
}

// A temporary file made and removed again where the report's would be.
Failure TryFolder(const std::string& path) {
  const auto place = PlaceOf(path);
  if (const int* error = std::get_if<int>(&place)) return *error;
  const Place& found = std::get<Place>(place);
  // Opening a pipe to find out would wait for its reader.
  if (found.written_into) return std::nullopt;
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(found.target), NameOf(found.target), temporary);
  if (fd < 0) return errno;
  close(fd);
  unlink(temporary.c_str());
  return std::nullopt;
}

platform::Refusal CannotWrite(const std::string& path, std::string_view what, int failure) {
  return platform::Refuse("cannot write " + std::string(what) + " to " + path + ": " +
                          platform::OsErrorReason(failure));
}

}  // namespace

platform::Status WriteAtomically(const std::string& path, std::string_view contents,
                                 std::string_view what) {
  if (const Failure failure = Write(path, contents)) return CannotWrite(path, what, *failure);
  return platform::Done{};
}

platform::Status CheckWritable(const std::string& path, std::string_view what) {
  if (const Failure failure = TryFolder(path)) return CannotWrite(path, what, *failure);
  return platform::Done{};
}

}  // namespace files
