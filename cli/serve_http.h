// The HTTP side of `blockmap serve`: the checks every request passes (the
// loopback Host, the page's Origin on every change, the token) and the
// route table over the workbench.
#ifndef BLOCKMAP_CLI_SERVE_HTTP_H_
#define BLOCKMAP_CLI_SERVE_HTTP_H_

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace blockmap_cli {

class Workbench;

// Request bodies larger than this are refused (413).
inline constexpr std::size_t kMaxRequestBody = 256 * 1024;

// What a request must show to be served.
struct ServerAccess {
  std::string token;  // the random token of the printed address
  int port = 0;       // the port the server listens on (127.0.0.1 only)

  // The cookie that carries the token after the first visit.
  std::string CookieName() const;
};

// A random token of 32 hex digits from the system's random source. Throws
// CommandError when there is none.
std::string NewToken();

// Why a request is refused, as an HTTP status, a code and a message.
struct Refusal {
  int status;
  const char* code;
  std::string message;
};

// The checks, in this order: the Host header names the loopback address
// and this port; a request that is not GET or HEAD comes with the page's
// Origin; the token comes in the cookie or in the address's "token"
// parameter. `token_in_query` tells the caller that the address carried
// it (the page is then sent to the same address without it, with the
// cookie).
std::optional<Refusal> CheckRequest(const httplib::Request& req, const ServerAccess& access,
                                    bool* token_in_query);

// Registers the page and the API on `server`. Calls into `bench` hold
// `host_mutex` (the host layer is used by one thread at a time); the
// progress of a Map is read without it.
void AddRoutes(httplib::Server& server, const ServerAccess& access, Workbench& bench,
               std::mutex& host_mutex);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_SERVE_HTTP_H_
