/*
 * Checks each HTTP request and passes the ones that hold up to the workbench. The pre-routing
 * handler runs CheckRequest before httplib looks for a route, so a refused request reaches no
 * handler. An API handler reads its parameters and body, calls the shared Workbench and sends
 * JSON; what it throws becomes an error reply in Answer. Except for the progress route, API
 * handlers hold the host mutex for their whole call, which puts httplib's threads in a queue. The
 * handlers keep references to the access data, the workbench and the mutex, so these must outlive
 * the server, and the port must be set before requests arrive.
 */
#include "cli/serve_http.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "blockmap/text.h"
#include "cli/mapping_table.h"
#include "cli/web_assets.h"
#include "cli/workbench.h"
#include "cli/workspace.h"

namespace blockmap_cli {

namespace {

using nlohmann::json;

constexpr char kJson[] = "application/json; charset=utf-8";

// Compares without leaving the position of the first difference in the time taken.
bool SameSecret(const std::string& a, const std::string& b) {
  // The loop indexes both strings by the length of `a`, so unequal lengths must end here. An
  // absent cookie, read as "", thus fails against a token of 32 digits.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Collects the differing bits of every pair: 'a' (0x61) against 'c' (0x63) sets 0x02, and no
    // later pair can clear it.
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

// The value of cookie `name` in a Cookie header, or empty.
std::string CookieValue(const std::string& header, const std::string& name) {
  // For "a=1; b=2" the first pass cuts "a=1" and moves to position 4, the second cuts " b=2" and
  // drops the space. After the last pair `at` is one past the size, which ends the loop.
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    const std::size_t first = pair.find_first_not_of(' ');
    // A part of blanks alone becomes empty, because substr(npos) would throw.
    pair = first == std::string::npos ? "" : pair.substr(first);
    const std::size_t eq = pair.find('=');
    // The name must match whole and in the same letter case. Only the first '=' splits the pair,
    // so a value may contain more of them; of two cookies with one name the first wins.
    if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    at = end + 1;
  }
  return "";
}

void SendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message) {
  // The body set here also tells the error handler in AddRoutes that the reply is complete.
  res.status = status;
  res.set_content(DumpJson({{"error", {{"status", status}, {"code", code}, {"message", message}}}}),
                  kJson);
}

// Leaves the status unset; httplib then fills in success for a route that was found.
void SendJson(httplib::Response& res, const json& body) { res.set_content(DumpJson(body), kJson); }

json BodyJson(const httplib::Request& req) {
  // A POST without a body counts as {}. Other valid JSON, such as a list or a number, passes too;
  // its shape is for the workbench to judge.
  if (req.body.empty()) return json::object();
  try {
    return json::parse(req.body);
  } catch (const json::parse_error& e) {
    throw ApiError(400, "malformed_json", std::string("the body is not valid JSON: ") + e.what());
  }
}

std::size_t NumberParam(const httplib::Request& req, const char* key, std::size_t otherwise) {
  if (!req.has_param(key)) return otherwise;
  const std::string text = req.get_param_value(key);
  // Nine digits at most keep the value below 1,000,000,000, so stoul cannot overflow. The digit
  // test is needed as well, since stoul alone would take "-1" or read "12abc" as 12.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw ApiError(400, "bad_request", std::string("'") + key + "' must be a whole number");
  }
  return static_cast<std::size_t>(std::stoul(text));
}

std::string RequiredParam(const httplib::Request& req, const char* key) {
  // "?name=" counts as missing, just like no name at all.
  if (!req.has_param(key) || req.get_param_value(key).empty()) {
    throw ApiError(400, "bad_request", std::string("the parameter '") + key + "' is missing");
  }
  return req.get_param_value(key);
}

// Runs a route's body and turns its failures into JSON errors.
void Answer(httplib::Response& res, const std::function<void()>& body) {
  // Handlers are tried in order, so std::exception has to stay last: placed earlier it would catch
  // any type derived from it and turn that error's own status into 500.
  try {
    body();
  } catch (const ApiError& e) {
    SendError(res, e.status(), e.code(), e.what());
  } catch (const CommandError& e) {
    SendError(res, 422, "refused", e.what());
  } catch (const ReportedError&) {
    SendError(res, 500, "store_failed", "the workspace's store reported a failure");
  } catch (const std::exception& e) {
    SendError(res, 500, "internal", e.what());
  }
}

bool IsLoopbackAuthority(const std::string& authority, int port) {
  const std::string p = ":" + std::to_string(port);
  return authority == "127.0.0.1" + p || blockmap::EqualsNoCase(authority, "localhost" + p);
}

}  // namespace

std::string ServerAccess::CookieName() const {
  // Browsers do not keep cookies apart by port, so without the port in the name two servers on one
  // machine would overwrite each other's token.
  return "blockmap_token_" + std::to_string(port);
}

std::string NewToken() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may be interrupted by a signal or give fewer bytes than asked, hence the loop that
    // continues at `got`.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw CommandError(std::string("no random source for the token: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    // High half first: 0x3f becomes "3f". Hex digits need no escaping in an address or a cookie.
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

std::optional<Refusal> CheckRequest(const httplib::Request& req, const ServerAccess& access,
                                    bool* token_in_query) {
  *token_in_query = false;
  // A page of another site that a name resolved to 127.0.0.1 names its own host.
  if (!IsLoopbackAuthority(req.get_header_value("Host"), access.port)) {
    return Refusal{403, "bad_host", "the Host of the request is not this server's loopback address"};
  }
  // Reading requests pass without an Origin, as browsers leave it out when a page is simply
  // opened. A route that changes something must therefore not be registered as a GET.
  if (req.method != "GET" && req.method != "HEAD") {
    const std::string origin = req.get_header_value("Origin");
    const std::string scheme = "http://";
    // The prefix is tested first, so a missing Origin or "null" is refused before substr, which
    // would throw on a text shorter than the scheme.
    if (origin.compare(0, scheme.size(), scheme) != 0 ||
        !IsLoopbackAuthority(origin.substr(scheme.size()), access.port)) {
      return Refusal{403, "bad_origin", "changes are accepted only from the workbench's own page"};
    }
  }
  if (SameSecret(CookieValue(req.get_header_value("Cookie"), access.CookieName()), access.token)) {
    return std::nullopt;
  }
  if (req.has_param("token") && SameSecret(req.get_param_value("token"), access.token)) {
    *token_in_query = true;
    return std::nullopt;
  }
  return Refusal{401, "bad_token",
                 "this server needs its token: open the address that `blockmap serve` printed"};
}

void AddRoutes(httplib::Server& server, const ServerAccess& access, Workbench& bench,
               std::mutex& host_mutex) {
  server.set_payload_max_length(kMaxRequestBody);
  server.set_pre_routing_handler([&access](const httplib::Request& req, httplib::Response& res) {
    // Set before the check, so that refusals carry these headers too.
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    bool token_in_query = false;
    if (const auto refusal = CheckRequest(req, access, &token_in_query)) {
      SendError(res, refusal->status, refusal->code, refusal->message);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (token_in_query) {
      // The token goes into a cookie and out of the address bar.
      res.set_header("Set-Cookie", access.CookieName() + "=" + access.token +
                                       "; Path=/; HttpOnly; SameSite=Strict");
      // Only the page itself is redirected; 303 makes the browser fetch "/" with a GET. Another
      // address with the token gets the cookie and is answered in place.
      if (req.method == "GET" && req.path == "/") {
        res.set_redirect("/", 303);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Errors the library itself answers (a body too large, an unknown
  // route) get the same JSON form as the API's own.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // httplib calls this for error statuses set by the routes as well. Without the test, a 404
    // "unknown_block" from the workbench would be overwritten with "not_found".
    if (!res.body.empty()) return;
    if (res.status == 413) {
      SendError(res, 413, "body_too_large",
                "the request body is larger than " + std::to_string(kMaxRequestBody) + " bytes");
    } else if (res.status == 404) {
      SendError(res, 404, "not_found", "no such page or resource");
    } else {
      SendError(res, res.status, "bad_request", "the request could not be served");
    }
  });

  // The page: a fixed table of files built into the command.
  for (const WebAsset& asset : WebAssets()) {
    const std::string path = std::string(asset.path) == "/index.html" ? "/" : asset.path;
    // The handler refers to the table entry instead of copying it, so the table must outlast the
    // server.
    server.Get(path, [&asset](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy",
                     "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                     "connect-src 'self'; frame-ancestors 'none'");
      res.set_content(reinterpret_cast<const char*>(asset.data), asset.size, asset.type);
    });
  }

  // Routes that use the host layer hold its lock.
  const auto locked = [&host_mutex](std::function<void(const httplib::Request&, httplib::Response&)> f) {
    // `f` is copied because the parameter of `locked` is gone when the handler runs.
    return [&host_mutex, f](const httplib::Request& req, httplib::Response& res) {
      Answer(res, [&] {
        // Locking inside Answer's body means that an exception releases the mutex before the error
        // reply is built.
        const std::lock_guard<std::mutex> hold(host_mutex);
        f(req, res);
      });
    };
  };
  server.Get("/api/summary", locked([&bench](const auto&, auto& res) {
               SendJson(res, bench.Summary());
             }));
  server.Get("/api/blocks", locked([&bench](const auto& req, auto& res) {
               BlockQuery q;
               q.status = req.get_param_value("status");
               q.model = req.get_param_value("model");
               q.area = req.get_param_value("area");
               q.search = req.get_param_value("q");
               q.offset = NumberParam(req, "offset", 0);
               q.limit = NumberParam(req, "limit", 100);
               SendJson(res, bench.Blocks(q));
             }));
  server.Get("/api/block", locked([&bench](const auto& req, auto& res) {
               SendJson(res, bench.Block(RequiredParam(req, "name")));
             }));
  server.Post("/api/block", locked([&bench](const auto& req, auto& res) {
                // The name is read in its own statement, since the order in which arguments are
                // evaluated is not fixed: with both name and body wrong, the missing name is
                // reported.
                const std::string name = RequiredParam(req, "name");
                SendJson(res, bench.Edit(name, BodyJson(req)));
              }));
  server.Get("/api/explain", locked([&bench](const auto& req, auto& res) {
               SendJson(res, bench.Explain(RequiredParam(req, "name")));
             }));
  server.Get("/api/options", locked([&bench](const auto&, auto& res) {
               SendJson(res, bench.Options());
             }));
  server.Post("/api/options", locked([&bench](const auto& req, auto& res) {
                SendJson(res, bench.SetOptions(BodyJson(req)));
              }));
  server.Get("/api/codes", locked([&bench](const auto& req, auto& res) {
               SendJson(res, bench.Codes(req.get_param_value("q")));
             }));
  server.Get("/api/flowsheet", locked([&bench](const auto& req, auto& res) {
               SendJson(res, bench.Flowsheet(req.get_param_value("area"),
                                             req.get_param_value("block")));
             }));
  server.Get("/api/export", locked([&bench](const auto& req, auto& res) {
               const std::string format = req.get_param_value("format");
               // Export must come before the header: it throws on an unknown format, so only a
               // format it accepted becomes part of the file name.
               const std::string text = bench.Export(format);
               res.set_header("Content-Disposition",
                              "attachment; filename=\"mapping." + format + "\"");
               res.set_content(text, format == "csv" ? "text/csv; charset=utf-8" : kJson);
             }));
  server.Post("/api/reload", locked([&bench](const auto&, auto& res) {
                // Reading and summing up under one lock keeps other requests from changing the
                // state in between.
                bench.Read();
                SendJson(res, bench.Summary());
              }));
  server.Get("/api/review", locked([&bench](const auto&, auto& res) {
               SendJson(res, bench.SizingReview());
             }));
  server.Post("/api/map", locked([&bench](const auto& req, auto& res) {
                SendJson(res, bench.Map(BodyJson(req)));
              }));
  // Not wrapped in `locked`: Map holds the mutex until it is done, so a locked call would answer
  // only after the run. Progress must therefore be able to run beside Map on another thread.
  server.Get("/api/progress", [&bench](const httplib::Request&, httplib::Response& res) {
    Answer(res, [&] { SendJson(res, bench.Progress()); });
  });
}

}  // namespace blockmap_cli
