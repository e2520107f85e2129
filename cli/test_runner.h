// Runs the blockmap command as a user does, for the command's tests: in a
// temporary directory, with its output, error text and exit status caught,
// or on a pseudo-terminal with a scripted $EDITOR.
#ifndef BLOCKMAP_CLI_TEST_RUNNER_H_
#define BLOCKMAP_CLI_TEST_RUNNER_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace blockmap_cli_test {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// In a child process: becomes the command with `args`.
[[noreturn]] inline void ExecCommand(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(BLOCKMAP_CLI_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(BLOCKMAP_CLI_PATH, argv.data());
  _exit(127);
}

// Waits for the child; its exit status, or 128 + the signal that ended it.
inline int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/blockmap_cli_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  // Starts the command with `args` in the test's directory, its standard
  // output and error going to `out` and `err`, its input empty; `setup`
  // runs in the child just before the command starts. Returns its pid.
  pid_t StartCommand(const std::vector<std::string>& args, const fs::path& out,
                     const fs::path& err, const std::function<void()>& setup) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(root_.c_str()) != 0) _exit(126);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = open("/dev/null", O_RDONLY);
      dup2(o, 1);
      dup2(e, 2);
      dup2(in, 0);
      if (setup) setup();
      ExecCommand(args);
    }
    return pid;
  }

  // Runs the command with `args` in the test's directory. Standard output
  // goes to `stdout_path` when one is given (its text is then not caught).
  // `setup` runs in the child just before the command starts (limits,
  // environment).
  RunResult Run(const std::vector<std::string>& args, const std::string& stdout_path = "",
                const std::function<void()>& setup = {}) {
    const fs::path out = stdout_path.empty() ? root_ / "stdout" : fs::path(stdout_path);
    const fs::path err = root_ / "stderr";
    const pid_t pid = StartCommand(args, out, err, setup);
    RunResult r;
    r.status = WaitStatus(pid);
    if (stdout_path.empty()) r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  // Runs the command on a pseudo-terminal with `editor` as $EDITOR, typing
  // `input` (lines for the prompt and the questions). Output and error text
  // come back together, as a person sees them.
  RunResult RunOnTerminal(const std::vector<std::string>& args, const std::string& editor,
                          const std::string& input) {
    bool triggered = false;
    return RunOnTerminalUntil(args, editor, input, std::string(), nullptr, &triggered);
  }

  // As RunOnTerminal; once the output shows `trigger`, `act` gets the
  // command's process id (its process group's too) and the run goes on to
  // its end. `triggered` tells whether it came. An empty `trigger` never
  // comes.
  RunResult RunOnTerminalUntil(const std::vector<std::string>& args, const std::string& editor,
                               const std::string& input, const std::string& trigger,
                               const std::function<void(pid_t)>& act, bool* triggered) {
    return RunOnTerminalWhen(
        args, editor, input,
        [&trigger](const std::string& out) {
          return !trigger.empty() && out.find(trigger) != std::string::npos;
        },
        act, triggered);
  }

  // As RunOnTerminalUntil, `act` coming once `ready` holds for the output
  // so far.
  RunResult RunOnTerminalWhen(const std::vector<std::string>& args, const std::string& editor,
                              const std::string& input,
                              const std::function<bool(const std::string&)>& ready,
                              const std::function<void(pid_t)>& act, bool* triggered) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(root_.c_str()) != 0) _exit(126);
      unsetenv("VISUAL");
      setenv("EDITOR", editor.c_str(), 1);
      ExecCommand(args);
    }
    RunResult r;
    *triggered = false;
    if (!input.empty() && write(master, input.data(), input.size()) < 0) return r;
    char buf[4096];
    while (true) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the child closed the terminal
      r.out.append(buf, static_cast<std::size_t>(n));
      if (!*triggered && ready(r.out)) {
        *triggered = true;
        act(pid);
      }
    }
    close(master);
    r.status = WaitStatus(pid);
    return r;
  }

  static std::string Example(const std::string& name) {
    return std::string(BLOCKMAP_EXAMPLES_DIR) + "/" + name;
  }

  fs::path root_;
};

}  // namespace blockmap_cli_test

#endif  // BLOCKMAP_CLI_TEST_RUNNER_H_
