// Output files named by -o in a folder others can write to: links planted
// where a temporary might go, and targets that are not regular files
// (FIFOs, devices, a link to standard output), for export and draw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/test_runner.h"

namespace {

namespace fs = std::filesystem;
using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;

bool HaveDot() { return std::system("dot -V >/dev/null 2>&1") == 0; }

class OutputFileTest : public blockmap_cli_test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
    std::ofstream(root_ / "precious.txt") << "precious";
  }
};

// Links to precious.txt at every name a temporary of the command could be
// guessed to have: the output's name with ".tmp-<pid>" and what dot adds.
// The links are made in the command's own process just before it starts,
// so they carry its pid.
TEST_F(OutputFileTest, LinksPlantedAtTemporaryNamesAreNotFollowed) {
  struct Case {
    std::string output;
    std::vector<std::string> args;
    std::string begins;  // what the written file begins with
    bool needs_dot;
  };
  const std::vector<Case> cases = {
      {"out.csv", {"export", "ws", "--format", "csv", "-o", "out.csv"}, "Block,", false},
      {"out.json", {"export", "ws", "--format", "json", "-o", "out.json"}, "{", false},
      {"out.dot", {"draw", "ws", "-o", "out.dot"}, "digraph", false},
      {"out.svg", {"draw", "ws", "-o", "out.svg"}, "<?xml", true},
      {"out.png", {"draw", "ws", "-o", "out.png"}, "\x89PNG", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    if (c.needs_dot && !HaveDot()) continue;
    const fs::path dir = root_;
    const std::string output = c.output;
    const RunResult r = Run(c.args, "", [&dir, &output] {
      const std::string pid = std::to_string(getpid());
      for (const std::string& suffix : {".tmp-" + pid, ".tmp-" + pid + ".svg",
                                        ".tmp-" + pid + ".png", ".tmp-" + pid + ".log"}) {
        fs::create_symlink("precious.txt", dir / (output + suffix));
      }
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(root_ / "precious.txt"), "precious");
    EXPECT_EQ(ReadFile(root_ / c.output).rfind(c.begins, 0), 0u);
    // The links are as they were, and nothing else is left beside the output.
    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (fs::is_symlink(entry.symlink_status())) {
        EXPECT_EQ(fs::read_symlink(entry.path()), "precious.txt") << name;
        fs::remove(entry.path());
      } else {
        EXPECT_TRUE(name == c.output || name == "ws" || name == "precious.txt" ||
                    name == "stdout" || name == "stderr")
            << name;
      }
    }
    fs::remove(root_ / c.output);
  }
}

// A target that is not a regular file is written into and stays what it
// was: a FIFO gets the text, a device of the test's own (or the system's
// when the test may not make one) takes it or says why not, and a link to
// the command's standard output writes there.
TEST_F(OutputFileTest, TargetsThatAreNotFilesAreWrittenIntoNotReplaced) {
  enum class Kind { kFifo, kNull, kFull, kStdoutLink };
  struct Case {
    std::string what;
    Kind kind;
    std::string target;
    std::vector<std::string> args;  // -o follows
    int status;
    std::string err;     // in the error text ("" for none)
    std::string begins;  // what the FIFO or standard output receives
  };
  const std::vector<Case> cases = {
      {"FIFO, CSV", Kind::kFifo, "pipe.csv", {"export", "ws", "--format", "csv"}, 0, "", "Block,"},
      {"FIFO, drawing", Kind::kFifo, "pipe.svg", {"draw", "ws"}, 0, "", "<?xml"},
      {"null device", Kind::kNull, "null.csv", {"export", "ws", "--format", "csv"}, 0, "", ""},
      {"full device",
       Kind::kFull,
       "full.json",
       {"export", "ws", "--format", "json"},
       1,
       "No space left on device",
       ""},
      {"full device, drawing",
       Kind::kFull,
       "full.dot",
       {"draw", "ws"},
       1,
       "No space left on device",
       ""},
      {"link to standard output",
       Kind::kStdoutLink,
       "stdout.json",
       {"export", "ws", "--format", "json"},
       0,
       "",
       "{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.begins == "<?xml" && !HaveDot()) continue;
    fs::path target = root_ / c.target;
    int reader = -1;
    switch (c.kind) {
      case Kind::kFifo:
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        // Opened first, so that the command's open does not wait; what it
        // writes stays in the pipe (made large enough) until read below.
        reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        fcntl(reader, F_SETPIPE_SZ, 1 << 20);  // room for the whole drawing
        break;
      case Kind::kNull:
      case Kind::kFull: {
        const unsigned minor = c.kind == Kind::kNull ? 3 : 7;
        if (mknod(target.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
          // Without the right to make devices, the system's own: this
          // process cannot replace it either.
          target = c.kind == Kind::kNull ? "/dev/null" : "/dev/full";
        }
        break;
      }
      case Kind::kStdoutLink:
        fs::create_symlink("/proc/self/fd/1", target);
        break;
    }
    struct stat before {};
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", target.string()});
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find("cannot write '" + target.string() + "': " + c.err), std::string::npos)
          << r.err;
    }
    struct stat after {};
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::string received = r.out;
    if (reader >= 0) {
      char buf[4096];
      for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) {
        received.append(buf, static_cast<std::size_t>(n));
      }
      close(reader);
    }
    if (c.begins.empty()) {
      EXPECT_EQ(received, "");
    } else {
      EXPECT_EQ(received.rfind(c.begins, 0), 0u) << received.substr(0, 80);
    }
  }
  EXPECT_EQ(ReadFile(root_ / "precious.txt"), "precious");
}

// Names the command refuses to write through, and a file replaced through
// a link to it: the link stays and points at the new text.
TEST_F(OutputFileTest, LinksDirectoriesAndReplacedFiles) {
  fs::create_symlink("nothing-here.csv", root_ / "dangling.csv");
  fs::create_directory(root_ / "folder.csv");
  fs::create_symlink("precious.txt", root_ / "linked.csv");
  fs::permissions(root_ / "precious.txt", fs::perms(0640));
  struct Case {
    std::string target;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"dangling.csv", 1, "cannot write 'dangling.csv': it is a link to nothing"},
      {"folder.csv", 1, "cannot write 'folder.csv': Is a directory"},
      {"linked.csv", 0, ""},
  };
  for (const Case& c : cases) {
    const RunResult r = Run({"export", "ws", "--format", "csv", "-o", c.target});
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(root_ / "nothing-here.csv"));
  EXPECT_TRUE(fs::is_symlink(root_ / "linked.csv"));
  EXPECT_EQ(ReadFile(root_ / "precious.txt").rfind("Block,", 0), 0u);
  EXPECT_EQ(fs::status(root_ / "precious.txt").permissions(), fs::perms(0640));
}

}  // namespace
