// Running the blockmap command in tests as a user runs it: in a temporary
// directory, with its output, exit status and the files it leaves checked.
#ifndef BLOCKMAP_CLI_CLI_TEST_UTIL_H_
#define BLOCKMAP_CLI_CLI_TEST_UTIL_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace cli_test {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the command with `args` in `dir`; `setup` runs in the child just
// before the command starts (limits, environment).
inline RunResult RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                            const std::function<void()>& setup = {}) {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    if (setup) setup();
    std::vector<char*> argv = {const_cast<char*>(BLOCKMAP_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(BLOCKMAP_CLI_PATH, argv.data());
    _exit(127);
  }
  RunResult r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// A temporary directory for the command's runs, removed afterwards.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/blockmap_cli_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }

  RunResult Run(const std::vector<std::string>& args, const std::function<void()>& setup = {}) {
    return RunProgram(root_, args, setup);
  }

  static std::string Example(const std::string& name) {
    return std::string(BLOCKMAP_EXAMPLES_DIR) + "/" + name;
  }

  fs::path root_;
};

}  // namespace cli_test

#endif  // BLOCKMAP_CLI_CLI_TEST_UTIL_H_
