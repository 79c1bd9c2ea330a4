// Report files written whole, on real files: folders of the test's own, a real full disk (a
// tmpfs of a few KiB in a mount namespace of the test's own), a real file size limit, a reader
// that reads while the file is rewritten.

#include "platform/files/atomic_write.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::TempDir;

constexpr const char* kWhat = "the report";

// The names in `folder`, so that a test sees a temporary file left behind.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// What `body` returns when run in a child process, for what must not touch the test's own
// process: its privileges, its limits, its mounts, its folder.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string said = body();
    const ssize_t ignored = write(fds[1], said.data(), said.size());
    static_cast<void>(ignored);
    _exit(0);
  }
  close(fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

std::string Why(const platform::Status& status) { return status ? "written" : status.Why(); }

TEST(WriteAtomically, WritesANewFileInTheUsersOrdinaryMode) {
  const TempDir dir;
  const std::string path = (dir.Path() / "lab.html").string();
  const std::string said = InChild([&] {
    umask(027);
    return Why(WriteAtomically(path, "<p>lab</p>\n", kWhat));
  });
  EXPECT_EQ(said, "written");
  EXPECT_EQ(ReadWholeFile(path), "<p>lab</p>\n");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"lab.html"});
}

TEST(WriteAtomically, WritesAFileNamedWithoutAFolderInTheCurrentOne) {
  const TempDir dir;
  const std::string said = InChild([&] {
    if (chdir(dir.Path().c_str()) != 0) return std::string("no chdir");
    return Why(WriteAtomically("junit.xml", "<testsuites/>\n", kWhat));
  });
  EXPECT_EQ(said, "written");
  EXPECT_EQ(ReadWholeFile(dir.Path() / "junit.xml"), "<testsuites/>\n");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"junit.xml"});
}

// Two reports of 64 KiB each, rewritten in turn for as long as it takes a reader to read the
// file 100 times: every read finds one of them whole.
TEST(WriteAtomically, AReaderNeverSeesHalfAFile) {
  const TempDir dir;
  const fs::path path = dir.Path() / "soak.html";
  const std::string first(64 << 10, 'a');
  const std::string second(64 << 10, 'b');
  ASSERT_TRUE(WriteAtomically(path.string(), first, kWhat));

  std::atomic<int> reads = 0;
  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string seen = ReadWholeFile(path);
      if (seen != first && seen != second) ++torn;
      ++reads;
    }
  });
  for (int rewrite = 0; reads < 100; ++rewrite) {
    const platform::Status written =
        WriteAtomically(path.string(), rewrite % 2 == 0 ? second : first, kWhat);
    if (!written) {
      ADD_FAILURE() << written.Why();
      break;
    }
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"soak.html"});
}

struct Refusal {
  const char* name;
  // Makes what the case needs in the folder and gives the path to write to, relative to it.
  std::function<std::string(const TempDir&)> set_up;
  const char* reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class WriteAtomicallyRefuses : public testing::TestWithParam<Refusal> {};

// One sentence names the path as given and the reason, and the folder is as it was.
TEST_P(WriteAtomicallyRefuses, WithOneSentenceLeavingTheFolderAsItWas) {
  const TempDir dir;
  const std::string path = GetParam().set_up(dir);
  const std::set<std::string> before = Entries(dir.Path());
  const std::string full = (dir.Path() / path).string();
  const platform::Status written = WriteAtomically(full, "<testsuites/>\n", "the JUnit report");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.Why(), "cannot write the JUnit report to " + full + ": " + GetParam().reason);
  EXPECT_EQ(Entries(dir.Path()), before);
  // Asked before a run, the same answer.
  const platform::Status checked = CheckWritable(full, "the JUnit report");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.Why(), written.Why());
  EXPECT_EQ(Entries(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WriteAtomicallyRefuses,
    testing::Values(
        Refusal{"AFolder",
                [](const TempDir& dir) {
                  dir.WriteFile("reports/old.xml", "<testsuites/>\n");
                  return "reports";
                },
                "Is a directory"},
        Refusal{"ANameEndingInASlash", [](const TempDir&) { return "reports/"; }, "Is a directory"},
        Refusal{"AFolderThatIsNotThere", [](const TempDir&) { return "reports/lab.xml"; },
                "No such file or directory"},
        Refusal{"AFolderThatIsAFile",
                [](const TempDir& dir) {
                  dir.WriteFile("reports", "");
                  return "reports/lab.xml";
                },
                "Not a directory"},
        Refusal{"ALinkToAFolder",
                [](const TempDir& dir) {
                  dir.WriteFile("reports/old.xml", "<testsuites/>\n");
                  dir.Link("latest", "reports");
                  return "latest";
                },
                "Is a directory"}),
    [](const auto& test) { return std::string(test.param.name); });

// Root writes wherever it likes, so the write is made as nobody where the test runs as root.
TEST(WriteAtomically, RefusesAFolderThatCannotBeWritten) {
  const TempDir dir;
  const fs::path folder = dir.Path() / "shared";
  fs::create_directory(folder);
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::permissions(folder, fs::perms(0555));
  const std::string path = (folder / "lab.html").string();
  const std::string said = InChild([&] {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      return std::string("could not become nobody");
    }
    return Why(CheckWritable(path, kWhat)) + "|" +
           Why(WriteAtomically(path, "<p>lab</p>\n", kWhat));
  });
  fs::permissions(folder, fs::perms(0755));
  const std::string refused = "cannot write the report to " + path + ": Permission denied";
  EXPECT_EQ(said, refused + "|" + refused);
  EXPECT_TRUE(Entries(folder).empty());
}

// A disk that fills while the report is written: a tmpfs of 4 KiB, mounted in the child's own
// mount namespace so that it goes away with the child, holding the last report. The new one
// does not fit; the last one is still there, whole.
TEST(WriteAtomically, ADiskThatFillsKeepsTheLastReport) {
  const TempDir dir;
  const fs::path folder = dir.Path() / "small";
  fs::create_directory(folder);
  const std::string path = (folder / "lab.html").string();
  const std::string said = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") != 0) {
      return "skip: no tmpfs of our own can be mounted here (" + std::string(std::strerror(errno)) +
             ")";
    }
    if (!WriteAtomically(path, "<p>last</p>\n", kWhat)) return std::string("no first report");
    const std::string sentence = Why(WriteAtomically(path, std::string(64 << 10, 'x'), kWhat));
    const auto left = Entries(folder);
    return sentence + "|" + ReadWholeFile(path) + "|" + std::to_string(left.size());
  });
  if (said.starts_with("skip: ")) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said,
            "cannot write the report to " + path + ": No space left on device|<p>last</p>\n|1");
}

// A file size limit cuts the first write short and fails the next: the rest is not taken for
// written, and the last report stays.
TEST(WriteAtomically, AWriteCutShortIsCarriedOnAndItsFailureReported) {
  const TempDir dir;
  const std::string path = (dir.Path() / "lab.html").string();
  ASSERT_TRUE(WriteAtomically(path, "<p>last</p>\n", kWhat));
  const std::string said = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = 4096, .rlim_max = 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    return Why(WriteAtomically(path, std::string(10000, 'x'), kWhat));
  });
  EXPECT_EQ(said, "cannot write the report to " + path + ": File too large");
  EXPECT_EQ(ReadWholeFile(path), "<p>last</p>\n");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"lab.html"});
}

// The link a web server serves stays a link; the file it leads to gets the new report.
TEST(WriteAtomically, ALinkStaysALinkToTheNewReport) {
  const TempDir dir;
  dir.WriteFile("runs/monday.html", "<p>old</p>\n");
  const fs::path link = dir.Link("latest.html", "runs/monday.html");
  ASSERT_TRUE(WriteAtomically(link.string(), "<p>new</p>\n", kWhat));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(dir.Path() / "runs/monday.html"), "<p>new</p>\n");
  EXPECT_EQ(Entries(dir.Path() / "runs"), std::set<std::string>{"monday.html"});
}

// --junit=/dev/stdout and a named pipe are written into: nothing is replaced there.
TEST(WriteAtomically, APipeIsWrittenIntoAndStaysAPipe) {
  const TempDir dir;
  const fs::path pipe_path = dir.Path() / "to-ci";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  std::string heard;
  std::thread reader([&] { heard = ReadWholeFile(pipe_path); });
  const platform::Status written = WriteAtomically(pipe_path.string(), "<testsuites/>\n", kWhat);
  reader.join();
  EXPECT_TRUE(written) << Why(written);
  EXPECT_EQ(heard, "<testsuites/>\n");
  EXPECT_TRUE(fs::is_fifo(pipe_path));
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"to-ci"});
}

// A folder where the report can go is left as it was; a pipe is not opened, which would wait
// for its reader.
TEST(CheckWritable, LeavesAWritableFolderAsItWasAndAPipeUnopened) {
  const TempDir dir;
  dir.WriteFile("old.xml", "<testsuites/>\n");
  EXPECT_TRUE(CheckWritable((dir.Path() / "new.xml").string(), kWhat));
  EXPECT_TRUE(CheckWritable((dir.Path() / "old.xml").string(), kWhat));
  const fs::path pipe_path = dir.Path() / "to-ci";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  EXPECT_TRUE(CheckWritable(pipe_path.string(), kWhat));
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"old.xml", "to-ci"}));
  EXPECT_EQ(ReadWholeFile(dir.Path() / "old.xml"), "<testsuites/>\n");
}

}  // namespace
}  // namespace files
