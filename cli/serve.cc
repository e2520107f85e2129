// blockmap serve DIR [--port N] [--no-open]: the workbench, the mapping
// session as a local web page. The server listens on 127.0.0.1 only and
// prints its address with a random token; on a desktop it opens the
// address in the browser. It runs until interrupted (Ctrl-C, SIGTERM).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/serve_http.h"
#include "cli/workbench.h"

namespace blockmap_cli {

namespace {

struct ServeOptions {
  std::string dir;
  int port = 0;
  bool no_open = false;
};

bool OnDesktop() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Starts xdg-open on the address, detached, without a shell; whether it
// worked is its business (the address is printed anyway).
void OpenInBrowser(const std::string& address) {
  const pid_t pid = fork();
  if (pid != 0) {
    if (pid > 0) waitpid(pid, nullptr, 0);
    return;
  }
  // The grandchild runs xdg-open, so that no zombie is left behind.
  if (fork() != 0) _exit(0);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  execlp("xdg-open", "xdg-open", address.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

void RunServe(const ServeOptions& options) {
  if (options.port < 0 || options.port > 65535) {
    throw CommandError("--port must be between 0 and 65535 (0: any free port)");
  }
  // Signals are taken by one thread that stops the server; the server's
  // threads, started later, inherit the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A browser that goes away mid-answer must not end the server.
  signal(SIGPIPE, SIG_IGN);

  std::cerr << "blockmap: reading workspace '" << options.dir << "'" << std::endl;
  Workbench bench(options.dir);
  std::mutex host_mutex;
  httplib::Server server;
  ServerAccess access;
  access.token = NewToken();
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    throw CommandError("cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                       " (is another server using it?)");
  }
  access.port = port;
  AddRoutes(server, access, bench, host_mutex);

  const std::string address =
      "http://127.0.0.1:" + std::to_string(port) + "/?token=" + access.token;
  std::cout << "Workbench of '" << options.dir << "' at " << address << std::endl;
  std::cout << "Press Ctrl-C to stop." << std::endl;
  if (!options.no_open && OnDesktop()) OpenInBrowser(address);

  std::thread stopper([&server, stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.stop();
  });
  const bool served = server.listen_after_bind();
  // Wake the stopper when the server ended on its own.
  if (stopper.joinable()) {
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  const std::lock_guard<std::mutex> hold(host_mutex);
  if (!served) throw CommandError("the server stopped unexpectedly");
  std::cout << "Stopped." << std::endl;
}

}  // namespace

void AddServeCommand(CLI::App& app) {
  auto options = std::make_shared<ServeOptions>();
  CLI::App* cmd = app.add_subcommand(
      "serve",
      "Open the workbench: the flowsheet, the blocks and their proposals as a local web page "
      "(on 127.0.0.1 only, with a token in the printed address); Map commits as `map` does");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_option("--port", options->port, "Port to listen on (default 0: any free port)")
      ->capture_default_str();
  cmd->add_flag("--no-open", options->no_open, "Print the address but do not open a browser");
  cmd->callback([options] { RunCommand([&] { RunServe(*options); }); });
}

}  // namespace blockmap_cli
