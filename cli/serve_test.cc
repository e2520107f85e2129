// `blockmap serve` against a real server on a loopback port: the checks
// every request passes, each resource of the API, and Map committing what
// the page edited (or refusing a workspace that changed meanwhile).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <httplib.h>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::CommandTest;
using blockmap_cli_test::RunResult;
using nlohmann::json;

// Gives each test a workspace `ws` made from the example gas plant and a `blockmap serve` child
// process working on it. Requests go over real sockets, with the port and token taken from what
// the child printed. Run starts further commands on the same directory, so a test can look at the
// stored result or act as a second user behind the server's back. `pid_` is above zero only while
// there is a child to stop.
class ServeTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // init has to finish before the server starts, because serve reads the workspace on starting.
    // If it fails, the assertion leaves SetUp with `pid_` still -1 and StopServer has nothing to
    // do.
    const RunResult init = Run({"init", "ws", "--case", Example("gas_plant.json")});
    ASSERT_EQ(init.status, 0) << init.err;
    StartServer();
  }

  void TearDown() override {
    // The server goes before the base class tears down, since it runs inside `root_`.
    StopServer();
    CommandTest::TearDown();
  }

  // Starts `blockmap serve ws --no-open` and reads the address it prints.
  void StartServer() {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes when the test does, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // "ws" below is a relative path, so the child must enter the test's directory first.
      if (chdir(root_.c_str()) != 0) _exit(126);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      blockmap_cli_test::ExecCommand({"serve", "ws", "--no-open"});
    }
    // With the parent's copy of the write end closed, a child that dies early makes read return 0
    // and the assertion below fails. Left open, the read would wait forever.
    close(out[1]);
    std::string printed;
    char buf[512];
    const std::regex address(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))");
    std::smatch m;
    // Searches everything read so far, as the address may come after other output. `m` points into
    // `printed`, so the text must not change between the match and the use of its groups.
    while (!std::regex_search(printed, m, address)) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << "serve printed no address: " << printed;
      printed.append(buf, static_cast<std::size_t>(n));
    }
    // The server goes on printing to a pipe that nobody reads, such as its "Stopped." line; it
    // survives this because RunServe ignores SIGPIPE.
    close(out[0]);
    port_ = std::stoi(m[1]);
    token_ = m[2];
  }

  // Stops the server as Ctrl-C does; it ends cleanly.
  void StopServer() {
    // Covers a server that never started and a second call. The test also keeps kill from getting
    // 0 or -1, which would signal a whole group of processes instead of one.
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    // Status 0 shows that the signal was taken by the stopping thread and RunServe returned
    // normally; a child killed by SIGINT itself would not report it.
    EXPECT_EQ(blockmap_cli_test::WaitStatus(pid_), 0);
    pid_ = -1;
  }

  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Cookie() const {
    // Spells out the form of ServerAccess::CookieName, so both have to change together.
    return "blockmap_token_" + std::to_string(port_) + "=" + token_;
  }

  httplib::Result Get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port_);
    // A test that passes its own Cookie replaces the good one. Host is left to httplib, which
    // names the address and port it connects to, and that satisfies CheckRequest.
    if (headers.find("Cookie") == headers.end()) headers.emplace("Cookie", Cookie());
    return client.Get(path, headers);
  }

  httplib::Result Post(const std::string& path, const std::string& body,
                       httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port_);
    if (headers.find("Cookie") == headers.end()) headers.emplace("Cookie", Cookie());
    // CheckRequest refuses a POST without the page's Origin, so it is added unless the test brings
    // its own.
    if (headers.find("Origin") == headers.end()) headers.emplace("Origin", Origin());
    return client.Post(path, headers, body, "application/json");
  }

  // The reply's JSON; fails the test unless the status is `status`.
  json Reply(const httplib::Result& r, int status) {
    // EXPECT is used because ASSERT works only in functions returning void; hence the explicit
    // return before `r` is dereferenced.
    EXPECT_TRUE(r) << "no reply";
    if (!r) return json();
    EXPECT_EQ(r->status, status) << r->body;
    // With `false` a body that is not JSON gives a discarded value instead of an exception.
    return json::parse(r->body, nullptr, false);
  }

  // This is the generation the server has read, which falls behind when another command commits to
  // the workspace.
  int Generation() { return Reply(Get("/api/summary"), 200).at("generation").get<int>(); }

  // Equipment codes by block, from `show --json`.
  std::map<std::string, std::vector<std::string>> Shown() {
    // A separate process reads the workspace, so the result shows what was stored and not what the
    // server holds in memory.
    const RunResult show = Run({"show", "ws", "--json"});
    EXPECT_EQ(show.status, 0) << show.err;
    std::map<std::string, std::vector<std::string>> out;
    // Kept in a variable because at() returns a reference: looping over
    // json::parse(...).at("blocks") directly would leave it pointing into a destroyed temporary.
    const json parsed = json::parse(show.out);
    for (const auto& b : parsed.at("blocks")) {
      // Creates the entry even for a block without components, so tests can tell an unmapped block
      // (empty list) from an unknown one (at() throws).
      std::vector<std::string>& models = out[b.at("name").get<std::string>()];
      for (const auto& c : b.at("components")) models.push_back(c.at("model"));
    }
    return out;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
};

TEST_F(ServeTest, ListensOnTheLoopbackAddressOnly) {
  // /proc/net/tcp lists listening sockets (state 0A) as HEXADDR:HEXPORT.
  std::ifstream tcp("/proc/net/tcp");
  std::ostringstream want;
  // Builds the port as the kernel prints it, four upper-case hex digits: port 8080 gives ":1F90".
  want << std::uppercase << std::hex << ':' << std::setw(4) << std::setfill('0') << port_;
  std::string line, local;
  // Skips the line of column titles.
  std::getline(tcp, line);
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state;
    fields >> slot >> address >> remote >> state;
    if (state == "0A" && address.size() > 5 && address.substr(address.size() - 5) == want.str()) {
      local = address;
    }
  }
  EXPECT_EQ(local, "0100007F" + want.str());
}

// Each request that must be refused, and how.
struct Refused {
  const char* what;
  std::string method, path, body;
  httplib::Headers headers;  // replace the good cookie, Host and Origin
  int status;
  const char* code;
};

TEST_F(ServeTest, RefusesWhatDoesNotComeFromThePageWithItsToken) {
  const std::string port = std::to_string(port_);
  // Each row starts from good headers and spoils one thing, so the expected code names the check
  // that caught it. The rows with a wrong token in the address drop the cookie as well, because a
  // good cookie would let them through. The large body is 300 KiB against a limit of 256 KiB.
  const std::vector<Refused> cases = {
      {"no token", "GET", "/api/summary", "", {{"Cookie", ""}}, 401, "bad_token"},
      {"no token for the page", "GET", "/", "", {{"Cookie", ""}}, 401, "bad_token"},
      {"a wrong cookie", "GET", "/api/summary", "", {{"Cookie", "blockmap_token_" + port + "=0123"}},
       401, "bad_token"},
      {"a wrong token in the address", "GET", "/api/summary?token=" + std::string(32, 'a'), "",
       {{"Cookie", ""}}, 401, "bad_token"},
      {"another server's cookie", "GET", "/api/summary", "",
       {{"Cookie", "blockmap_token_1=" + token_}}, 401, "bad_token"},
      {"a foreign Host", "GET", "/api/summary", "", {{"Host", "evil.example:" + port}}, 403,
       "bad_host"},
      {"the loopback Host on another port", "GET", "/api/summary", "",
       {{"Host", "127.0.0.1:1"}}, 403, "bad_host"},
      {"a POST without Origin", "POST", "/api/options", "{}", {{"Origin", ""}}, 403, "bad_origin"},
      {"a POST from another site", "POST", "/api/options", "{}",
       {{"Origin", "http://evil.example"}}, 403, "bad_origin"},
      {"a POST from another local port", "POST", "/api/options", "{}",
       {{"Origin", "http://127.0.0.1:1"}}, 403, "bad_origin"},
      {"a foreign Host on a POST", "POST", "/api/map", "{}", {{"Host", "evil.example"}}, 403,
       "bad_host"},
      {"malformed JSON", "POST", "/api/options", "{\"basis\": ", {}, 400, "malformed_json"},
      {"a body too large", "POST", "/api/block?name=K-100", std::string(300 * 1024, ' '), {}, 413,
       "body_too_large"},
      {"an unknown resource", "GET", "/api/nothing", "", {}, 404, "not_found"},
      {"a path outside the page", "GET", "/../workspace.json", "", {}, 404, "not_found"},
      {"an unknown block", "GET", "/api/block?name=NO-SUCH", "", {}, 404, "unknown_block"},
      {"a block name missing", "GET", "/api/block", "", {}, 400, "bad_request"},
      {"an edit of an unknown block", "POST", "/api/block?name=NO-SUCH", "{}", {}, 404,
       "unknown_block"},
      {"an unknown code", "POST", "/api/block?name=K-100",
       R"({"entries": [{"code": "NONSENSE CODE", "name": "K-100"}]})", {}, 422, "unknown_code"},
      {"a name with a line break", "POST", "/api/block?name=K-100",
       R"({"entries": [{"code": "DGC CENTRIF", "name": "K-100\nX"}]})", {}, 422, "bad_text"},
      {"an edit of a hierarchy block", "POST", "/api/block?name=REFRIG", R"({"do_not_map": true})",
       {}, 422, "not_mappable"},
      {"a POST from a page without an origin", "POST", "/api/options", "{}",
       {{"Origin", "null"}}, 403, "bad_origin"},
      {"entries that are no list", "POST", "/api/block?name=K-100", R"({"entries": "DGC"})", {},
       400, "bad_request"},
      {"a configuration the model does not offer", "POST", "/api/block?name=T-100",
       R"({"configuration": "NO SUCH COLUMN"})", {}, 422, "unknown_configuration"},
      {"an unknown basis", "POST", "/api/options", R"({"basis": "Whatever"})", {}, 422,
       "unknown_basis"},
      {"a Map without the generation read", "POST", "/api/map", "{}", {}, 400, "bad_request"},
      {"a Map of an older generation", "POST", "/api/map", R"({"generation": 0})", {}, 409,
       "stale"},
      {"an export in another format", "GET", "/api/export?format=xml", "", {}, 400, "bad_request"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Headers headers = {{"Cookie", Cookie()}, {"Origin", Origin()}};
    for (const auto& [key, value] : c.headers) {
      // Headers is a multimap: without the erase, the good value would be sent next to the bad
      // one. An empty value in a row means that the header is not sent at all.
      headers.erase(key);
      if (!value.empty()) headers.emplace(key, value);
    }
    httplib::Client client("127.0.0.1", port_);
    const httplib::Result r = c.method == "GET"
                                  ? client.Get(c.path, headers)
                                  : client.Post(c.path, headers, c.body, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    // rfind from position 0 tests for a prefix, so the charset after the type does not matter.
    EXPECT_EQ(r->get_header_value("Content-Type").rfind("application/json", 0), 0u);
    const json error = json::parse(r->body, nullptr, false);
    // Also catches a body that is not JSON, since a discarded value contains nothing.
    ASSERT_TRUE(error.contains("error")) << r->body;
    EXPECT_EQ(error["error"]["code"], c.code);
    EXPECT_FALSE(error["error"]["message"].get<std::string>().empty());
  }
  // Nothing refused changed the workspace.
  for (const auto& [block, codes] : Shown()) EXPECT_TRUE(codes.empty()) << block;
}

TEST_F(ServeTest, TheTokenInTheAddressBecomesACookie) {
  httplib::Client client("127.0.0.1", port_);
  // Uses a bare client without the cookie, so the token in the address is the only proof. httplib
  // does not follow redirects unless told to, which keeps the 303 visible here.
  const httplib::Result first = client.Get("/?token=" + token_);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  const std::string cookie = first->get_header_value("Set-Cookie");
  // The ';' in the prefix pins the end of the value, so name and token must match completely.
  EXPECT_EQ(cookie.rfind(Cookie() + ";", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  const httplib::Result page = Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type").rfind("text/html", 0), 0u);
  EXPECT_NE(page->body.find("/app.js"), std::string::npos);
  // The page may load only what this server serves.
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"),
            std::string::npos);
  // localhost names the same server.
  EXPECT_EQ(Get("/api/summary", {{"Host", "localhost:" + std::to_string(port_)}})->status, 200);
}

TEST_F(ServeTest, TheResourcesShowTheCaseAndItsProposals) {
  const json summary = Reply(Get("/api/summary"), 200);
  // These counts belong to gas_plant.json and change with it. 15 proposed and 2 pipework leave one
  // of the 18 blocks in another status.
  EXPECT_EQ(summary["blocks"], 18);
  EXPECT_EQ(summary["statuses"]["proposed"], 15);
  EXPECT_EQ(summary["statuses"]["pipework"], 2);  // the two valves

  // Filters, search and paging.
  const json cryo = Reply(Get("/api/blocks?area=CRYO&limit=4&offset=2"), 200);
  // `total` counts all matches and `rows` holds only the requested page: of 10 blocks, offset 2
  // skips two and limit 4 returns the third to the sixth.
  EXPECT_EQ(cryo["total"], 10);
  ASSERT_EQ(cryo["rows"].size(), 4u);
  EXPECT_EQ(cryo["rows"][0]["name"], "K-200");  // the third CRYO block of the case
  EXPECT_EQ(Reply(Get("/api/blocks?status=pipework"), 200)["total"], 2);
  const json found = Reply(Get("/api/blocks?q=demeth"), 200);  // display names, any case
  EXPECT_EQ(found["total"], 2);                                 // T-100 and P-100
  EXPECT_EQ(Reply(Get("/api/blocks?model=STAGECOL"), 200)["rows"][0]["name"], "T-100");
  // Fails in NumberParam, before the workbench is asked.
  EXPECT_EQ(Reply(Get("/api/blocks?offset=x"), 400)["error"]["code"], "bad_request");

  // A block: its data with units, its proposal, its alternatives.
  const json k100 = Reply(Get("/api/block?name=k-100"), 200);  // names in any case
  EXPECT_EQ(k100["name"], "K-100");
  bool power = false;
  // Looks for the slot by name, so the order of the data does not matter. The value is compared as
  // text, with its units in a field of their own.
  for (const json& d : k100["data"]) {
    if (d["slot"] == "DRIVER POWER (SIM)") power = d["value"] == "3150" && d["units"] == "KW";
  }
  EXPECT_TRUE(power) << k100["data"].dump();
  EXPECT_EQ(k100["proposal"]["entries"][0]["code"], "DGC CENTRIF");
  EXPECT_FALSE(k100["proposal"]["entries"][0]["description"].get<std::string>().empty());
  // Why, from the run's proposal: the rule, the values it read, the other branch.
  EXPECT_NE(k100["reason"].get<std::string>().find("compressor rule"), std::string::npos);
  ASSERT_FALSE(k100["values_read"].empty());
  EXPECT_EQ(k100["values_read"][0]["slot"], "DRIVER POWER (SIM)");
  EXPECT_EQ(k100["values_read"][0]["units"], "KW");
  EXPECT_EQ(k100["alternatives"][0]["name"], "DTURTURBOEXP");
  const json t100 = Reply(Get("/api/block?name=T-100"), 200);
  EXPECT_EQ(t100["proposal"]["configuration"], "STANDARD COLUMN");
  EXPECT_EQ(t100["proposal"]["entries"].size(), 5u);
  // Another configuration comes with its equipment, named as the premap names it.
  json stripper;
  for (const json& a : t100["alternatives"]) {
    if (a["kind"] == "configuration" && a["name"] == "REBOILED STRIPPER") stripper = a;
  }
  // Stays null when no alternative matched, and the assertion then prints the list that was
  // offered.
  ASSERT_TRUE(stripper.is_object()) << t100["alternatives"].dump();
  // Compares the whole list, order and number of lines included, so an extra piece of equipment
  // fails the test too.
  EXPECT_EQ(stripper["lines"],
            json::parse(R"([{"code": "DTW TRAYED", "name": "T-100-tower", "display": "Demethanizer-tower"},
                            {"code": "DRB KETTLE", "name": "T-100-reb", "display": "Demethanizer-reb"}])"));

  // Why: the steps of explain.
  const json why = Reply(Get("/api/explain?name=KT-100"), 200);
  EXPECT_FALSE(why["steps"].empty());
  EXPECT_EQ(why["components"][0]["model"], "DTURTURBOEXP");

  // The flowsheet: the whole gas plant, every block a node.
  const json drawing = Reply(Get("/api/flowsheet"), 200);
  EXPECT_EQ(drawing["view"], "whole");
  EXPECT_NE(drawing["svg"].get<std::string>().find("<svg"), std::string::npos);
  EXPECT_EQ(drawing["nodes"].size(), 18u);
  // Naming a block narrows the drawing to its surroundings, so fewer than the 18 nodes of the
  // whole plant must come back.
  const json around = Reply(Get("/api/flowsheet?block=V-101"), 200);
  EXPECT_EQ(around["view"], "neighbourhood");
  EXPECT_LT(around["nodes"].size(), 18u);
  EXPECT_EQ(Reply(Get("/api/flowsheet?area=NOWHERE"), 404)["error"]["code"], "unknown_area");

  // The codes to pick from, and the options.
  const json codes = Reply(Get("/api/codes?q=centrif"), 200)["codes"];
  ASSERT_FALSE(codes.empty());
  for (const json& c : codes) EXPECT_FALSE(c["description"].get<std::string>().empty());
  EXPECT_EQ(Reply(Get("/api/options"), 200)["basis"], "Default and Simulator Data");
  // The basis is sent in short form and comes back under its full name; the reply already shows
  // the options after the change.
  const json options = Reply(Post("/api/options", R"({"basis": "default", "size": true})"), 200);
  EXPECT_EQ(options["basis"], "Default");
  EXPECT_EQ(options["size"], true);

  // Export as the command writes it.
  const httplib::Result csv = Get("/api/export?format=csv");
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->status, 200);
  // Only the start of the title line is checked, so columns may be added after it.
  EXPECT_EQ(csv->body.rfind("Block,Display Name,", 0), 0u);
  EXPECT_EQ(Reply(Get("/api/export?format=json"), 200)["rows"].size(), 18u);
}

TEST_F(ServeTest, MapCommitsWhatThePageEdited) {
  // K-100 gets a picked code (in another letter case: the catalogue's
  // spelling is kept) and its own display name; E-100 is not to be mapped.
  const json k100 = Reply(Post("/api/block?name=K-100",
                               R"({"entries": [{"code": "dcp centrif", "name": "K-100",
                                                "display": "Booster, as a pump"}]})"),
                          200);
  EXPECT_EQ(k100["edited"], true);
  EXPECT_EQ(k100["proposal"]["entries"][0]["code"], "DCP CENTRIF");
  EXPECT_EQ(Reply(Post("/api/block?name=E-100", R"({"do_not_map": true})"), 200)["status"],
            "not to map");
  // An edit taken back is no edit.
  Reply(Post("/api/block?name=V-100", R"({"do_not_map": true})"), 200);
  EXPECT_EQ(Reply(Post("/api/block?name=V-100", R"({"revert": true})"), 200)["edited"], false);
  // K-100 and E-100 count; V-100, edited and then reverted, does not.
  EXPECT_EQ(Reply(Get("/api/summary"), 200)["edits"], 2);

  // The generation is read right before the Map, which the server refuses with 409 when it is out
  // of date.
  const json report = Reply(Post("/api/map", json{{"generation", Generation()}}.dump()), 200);
  EXPECT_EQ(report["result"], "mapped");
  EXPECT_GT(report["totals"]["created"].get<int>(), 10);

  const auto shown = Shown();
  // The stored code has the catalogue's capitals although the page sent "dcp centrif".
  EXPECT_EQ(shown.at("K-100"), std::vector<std::string>{"DCP CENTRIF"});
  EXPECT_TRUE(shown.at("E-100").empty());
  EXPECT_EQ(shown.at("V-100"), std::vector<std::string>{"DVT CYLINDER"});
  const RunResult show = Run({"show", "ws"});
  EXPECT_NE(show.out.find("Booster, as a pump"), std::string::npos);
  // The page reads the result: its edits are gone, the blocks are mapped.
  const json after = Reply(Get("/api/summary"), 200);
  EXPECT_EQ(after["edits"], 0);
  // The server has moved on to the generation its own Map produced, so the page can map again
  // without a reload.
  EXPECT_EQ(after["generation"], report["generation"]);
  EXPECT_EQ(Reply(Get("/api/block?name=K-100"), 200)["status"], "mapped");
}

TEST_F(ServeTest, AWorkspaceChangedByAnotherCommandIsNotOverwritten) {
  Reply(Post("/api/block?name=K-100", R"({"do_not_map": true})"), 200);
  // Read before the other command commits, which is what makes it stale below.
  const int generation = Generation();
  // Another command commits while the page has the workspace open.
  const RunResult other = Run({"map", "ws", "--yes"});
  // Without this commit the later 409 would prove nothing, so the test stops here on failure.
  ASSERT_EQ(other.status, 0) << other.err;
  const auto before = Shown();
  ASSERT_EQ(before.at("K-100"), std::vector<std::string>{"DGC CENTRIF"});

  const json refused = Reply(Post("/api/map", json{{"generation", generation}}.dump()), 409);
  EXPECT_EQ(refused["error"]["code"], "stale");
  EXPECT_NE(refused["error"]["message"].get<std::string>().find("reload"), std::string::npos);
  // The refused Map must leave the other command's result exactly as it was.
  EXPECT_EQ(Shown(), before);

  // Reloaded, the page sees the other command's mapping, keeps its own
  // edit, and maps it.
  const json reloaded = Reply(Post("/api/reload", "{}"), 200);
  // The 15 blocks proposed at first are now 14 mapped and one not to map: K-100 was mapped by the
  // other command, but the page's edit decides the status shown.
  EXPECT_EQ(reloaded["statuses"]["mapped"], 14);
  EXPECT_EQ(reloaded["statuses"]["not to map"], 1);
  EXPECT_EQ(reloaded["edits"], 1);
  // Sends the generation from the reload, so the same edit is now accepted.
  Reply(Post("/api/map", json{{"generation", reloaded["generation"]}}.dump()), 200);
  // The edit wins in the end: the component that the other command gave K-100 is gone again.
  EXPECT_TRUE(Shown().at("K-100").empty());
}

TEST_F(ServeTest, TheSizingReviewLeavesComponentsOutOfTheMapsSizing) {
  // A component is named by its code, three spaces and the name of its entry; the block's name
  // alone is not enough, as a refused case below shows.
  const std::string k100 = "DGC CENTRIF   K-100", k200 = "DGC CENTRIF   K-200";
  const auto map_leaving_out = [&](const json& left_out) {
    // Asks for the generation on every call, so that a refusal comes from the list and not from a
    // stale number.
    return Post("/api/map", json{{"generation", Generation()}, {"left_out", left_out}}.dump());
  };
  // Nothing is left out of a run that reviews nothing.
  EXPECT_EQ(Reply(map_leaving_out({k100}), 422)["error"]["code"], "no_review");
  Reply(Post("/api/options", R"({"size": true, "evaluate": true, "review": true})"), 200);

  // Before the first mapping the review lists what the proposals would add.
  const json review = Reply(Get("/api/review"), 200);
  json listed;
  for (const json& c : review["components"]) {
    if (c["component"] == k100) listed = c;
  }
  // `listed` stays null if no component matched, which would make the checks after it meaningless.
  ASSERT_FALSE(listed.is_null()) << review.dump();
  EXPECT_EQ(listed["code"], "DGC CENTRIF");
  // Nothing has been mapped yet, so the component is only proposed and has no size to show.
  EXPECT_TRUE(listed["size"].is_null());

  struct Case {
    const char* what;
    json left_out;
    int status;
    const char* code;
  };
  // Braces make a list, so the plain k100 in the third row is a string and fails on its form. The
  // first row mixes a known name with an unknown one: a single bad entry refuses the whole
  // request.
  const std::vector<Case> refused = {
      {"an unknown component", {k100, "DGC CENTRIF   NO-SUCH"}, 422, "unknown_component"},
      {"a block's name alone", {"K-100"}, 422, "unknown_component"},
      {"no list", k100, 400, "bad_request"},
      {"a number in the list", {k100, 3}, 400, "bad_request"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const json error = Reply(map_leaving_out(c.left_out), c.status);
    EXPECT_EQ(error["error"]["code"], c.code);
  }
  const json unknown = Reply(map_leaving_out({"DGC CENTRIF   NO-SUCH"}), 422);
  EXPECT_NE(unknown["error"]["message"].get<std::string>().find("NO-SUCH"), std::string::npos);
  // None of the refused requests may have mapped even the part of its list that was valid.
  for (const auto& [block, codes] : Shown()) EXPECT_TRUE(codes.empty()) << block;

  // K-100 left out: no size and no cost; K-200 beside it is sized.
  Reply(map_leaving_out({k100}), 200);
  const RunResult show = Run({"show", "ws", "--json"});
  ASSERT_EQ(show.status, 0) << show.err;
  std::map<std::string, json> components;
  const json shown = json::parse(show.out);  // the loops below read into it
  for (const json& b : shown.at("blocks")) {
    for (const json& c : b.at("components")) components[c.at("name")] = c;
  }
  // Checked first because components[k100] would otherwise create a null entry, on which at()
  // throws.
  ASSERT_EQ(components.count(k100), 1u);
  EXPECT_EQ(components[k100].at("size").at("status"), "left out");
  EXPECT_FALSE(components[k100].at("size").contains("value"));
  EXPECT_EQ(components[k100].at("cost").at("reason"), "left out of sizing");
  // The control: K-200 went through the same run without being listed, so leaving out K-100 did
  // not switch sizing off in general.
  EXPECT_EQ(components[k200].at("size").at("status"), "sized");

  // Mapped, the components are listed with their sizes as sizing finds them,
  // and the left-out choice held for that one run only.
  const json sized_review = Reply(Get("/api/review"), 200);
  for (const json& c : sized_review["components"]) {
    // The same component had a null size before the mapping. The figure equals the driver power of
    // 3150 KW among the block's data.
    if (c["component"] == k100) EXPECT_EQ(c["size"], "fluid power 3150 kW");
  }
  // An empty list is valid and leaves nothing out. It is written as json::array() because empty
  // braces would give null.
  Reply(map_leaving_out(json::array()), 200);
  const RunResult again = Run({"show", "ws", "--json"});
  ASSERT_EQ(again.status, 0) << again.err;
  const json shown_again = json::parse(again.out);
  for (const json& b : shown_again.at("blocks")) {
    for (const json& c : b.at("components")) {
      // Sized this time, although no option was changed between the two runs.
      if (c.at("name") == k100) EXPECT_EQ(c.at("size").at("status"), "sized");
    }
  }
}

}  // namespace
