// The flowsheet drawing: the DOT text's nodes, edges and nested clusters on
// the gas plant, names that DOT would misread, and the pictures Graphviz
// renders from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;
namespace fs = std::filesystem;

// What the test reads back from the DOT text.
struct Drawing {
  std::map<std::string, std::string> node_of;  // block name -> node id
  std::map<std::string, std::string> label;    // node id -> label
  std::map<std::string, std::vector<std::string>>
      clusters_of;                                 // node id -> cluster labels, outer first
  std::set<std::string> unmapped;                  // node ids drawn as not mapped
  std::map<std::string, std::string> stream_edge;  // stream name -> "from -> to" (node ids)
};

// Reads the writer's line-per-statement DOT: clusters open with
// "subgraph cluster_... {" and set their label on the next line.
Drawing ReadDot(const std::string& dot) {
  Drawing d;
  std::vector<std::string> open;  // labels of the clusters around the current line
  std::istringstream in(dot);
  std::string line;
  const std::regex node(R"re(^\s*(b\d+) \[label=<(.*)>, tooltip="(.*) \([^()]*\)"(.*)\];$)re");
  const std::regex edge(R"re(^\s*(\w+) -> (\w+) \[.*tooltip="((?:\\.|[^"\\:])+): .*$)re");
  const std::regex cluster_label(R"re(^\s*label=<<B>([^<]*)</B>)re");
  std::smatch m;
  bool want_label = false;
  while (std::getline(in, line)) {
    if (line.find("subgraph cluster_") != std::string::npos) {
      open.push_back("");
      want_label = true;
    } else if (want_label && std::regex_search(line, m, cluster_label)) {
      open.back() = m[1];
      want_label = false;
    } else if (std::regex_match(line, m, node)) {
      d.node_of[m[3]] = m[1];
      d.label[m[1]] = m[2];
      d.clusters_of[m[1]] = open;
      if (m[4].str().find("dashed") != std::string::npos) d.unmapped.insert(m[1]);
    } else if (std::regex_match(line, m, edge)) {
      std::string& e = d.stream_edge[m[3]];
      e += (e.empty() ? "" : "; ") + m[1].str() + " -> " + m[2].str();
    } else if (line.find('}') != std::string::npos && !open.empty()) {
      open.pop_back();
    }
  }
  return d;
}

bool HaveDot() { return std::system("dot -V >/dev/null 2>&1") == 0; }

class DrawTest : public blockmap_cli_test::CommandTest {};

TEST_F(DrawTest, GasPlantNodesEdgesAndClusters) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  ASSERT_EQ(Run({"map", "ws"}).status, 0);
  const RunResult r = Run({"draw", "ws"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Drawing d = ReadDot(r.out);

  // Every block is a node in its area's cluster; REFRIG's members sit in
  // its cluster inside CRYO.
  const std::map<std::string, std::vector<std::string>> where = {
      {"V-100", {"INLET"}},
      {"K-100", {"INLET"}},
      {"E-100", {"INLET"}},
      {"E-101", {"CRYO"}},
      {"V-101", {"CRYO"}},
      {"KT-100", {"CRYO"}},
      {"FV-100", {"CRYO"}},
      {"T-100", {"CRYO"}},
      {"K-101", {"CRYO"}},
      {"P-100", {"CRYO"}},
      {"T-200", {"FRAC"}},
      {"E-201", {"FRAC"}},
      {"E-202", {"FRAC"}},
      {"P-200", {"FRAC"}},
      {"FV-200", {"FRAC"}},
      {"E-102", {"CRYO", "Propane Refrigeration Package"}},
      {"K-200", {"CRYO", "Propane Refrigeration Package"}},
  };
  EXPECT_EQ(d.node_of.size(), where.size());
  for (const auto& [block, clusters] : where) {
    ASSERT_EQ(d.node_of.count(block), 1u) << block;
    EXPECT_EQ(d.clusters_of.at(d.node_of.at(block)), clusters) << block;
  }

  // Labels: display name, simulator model, equipment codes.
  const std::string& expander = d.label.at(d.node_of.at("KT-100"));
  for (const char* text : {"Turboexpander", "GASPRES", "DTURTURBOEXP"}) {
    EXPECT_NE(expander.find(text), std::string::npos) << expander;
  }
  const std::string& column = d.label.at(d.node_of.at("T-200"));
  for (const char* text : {"COLUMN UNITS", "DDDTTRAYED", "DRB THERMOSIPH"}) {
    EXPECT_NE(column.find(text), std::string::npos) << column;
  }
  // The valves are pipework: drawn apart, as not mapped.
  EXPECT_EQ(d.unmapped, (std::set<std::string>{d.node_of.at("FV-100"), d.node_of.at("FV-200")}));
  EXPECT_NE(d.label.at(d.node_of.at("FV-100")).find("not mapped"), std::string::npos);

  // Streams run from the block they leave to the block they enter; feeds
  // and products end at a node of their own.
  const auto n = [&d](const char* block) { return d.node_of.at(block); };
  EXPECT_EQ(d.stream_edge.at("S-107"), n("V-101") + " -> " + n("KT-100"));
  EXPECT_EQ(d.stream_edge.at("S-110"), n("T-100") + " -> " + n("E-101"));
  EXPECT_EQ(d.stream_edge.at("R-202"), n("E-102") + " -> " + n("K-200"));
  EXPECT_EQ(d.stream_edge.at("FEED").substr(d.stream_edge.at("FEED").find(" -> ")),
            " -> " + n("V-100"));
  EXPECT_EQ(d.stream_edge.at("NGL").substr(0, n("P-200").size() + 4), n("P-200") + " -> ");
  EXPECT_EQ(d.stream_edge.size(), 27u);  // every stream of the case

  // -o FILE.dot writes the same text.
  ASSERT_EQ(Run({"draw", "ws", "-o", "plant.dot"}).status, 0);
  EXPECT_EQ(ReadFile(root_ / "plant.dot"), r.out);
}

TEST_F(DrawTest, RendersSvgAndPngWithEveryBlockAndStream) {
  if (!HaveDot()) GTEST_SKIP() << "Graphviz's dot is not installed";
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  ASSERT_EQ(Run({"map", "ws"}).status, 0);
  const RunResult svg = Run({"draw", "ws", "-o", "plant.svg"});
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(svg.err, "");
  const std::string text = ReadFile(root_ / "plant.svg");
  for (const char* shown :
       {"Inlet Separator", "Turboexpander", "Deethanizer", "DTURTURBOEXP",
        "Propane Refrigeration Package", "S&#45;107", "Raw Gas", "NGL Product"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown;
  }
  // One SVG group per block node and per stream edge.
  const auto count = [&text](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("class=\"node\""), 17u + 9u);  // blocks and the feed and product ends
  EXPECT_EQ(count("class=\"edge\""), 27u);

  ASSERT_EQ(Run({"draw", "ws", "-o", "plant.PNG"}).status, 0);
  EXPECT_EQ(ReadFile(root_ / "plant.PNG").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(DrawTest, NamesDotWouldMisreadAndNestedHierarchies) {
  // Quotes, angle brackets, ampersands and backslashes in names; a
  // hierarchy inside another; two hierarchies that list each other.
  std::ofstream(root_ / "odd.json") << R"json({
    "blocks": [
      {"name": "A\"1", "model": "CRUSHER", "display_name": "<b>&amp; \\N \\\" x", "flowsheet": "F \"1\"",
       "ports": {"EXIT STREAM": ["S\"1"]}},
      {"name": "B<2>", "model": "CRUSHER", "flowsheet": "F \"1\"", "ports": {"INLET STREAM": ["S\"1"]}},
      {"name": "C3", "model": "CRUSHER"}
    ],
    "hierarchies": [
      {"name": "OUTER", "members": ["INNER"], "flowsheet": "F \"1\""},
      {"name": "INNER", "members": ["B<2>"], "flowsheet": "F \"1\""},
      {"name": "H1", "members": ["H2", "C3"]},
      {"name": "H2", "members": ["H1"]}
    ],
    "streams": [{"name": "S\"1"}]
  })json";
  ASSERT_EQ(Run({"init", "ws", "--case", "odd.json"}).status, 0);
  const RunResult r = Run({"draw", "ws"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Drawing d = ReadDot(r.out);
  EXPECT_EQ(
      d.label.at(d.node_of.at("A\\\"1")).find("&lt;b&gt;&amp;amp; \\&#8203;N \\&#8203;&quot; x"),
      3u)
      << d.label.at(d.node_of.at("A\\\"1"));
  EXPECT_EQ(d.clusters_of.at(d.node_of.at("B<2>")),
            (std::vector<std::string>{"F &quot;1&quot;", "OUTER", "INNER"}));
  // H2 goes into H1, which lists it first; H1 cannot go into H2 as well.
  EXPECT_EQ(d.clusters_of.at(d.node_of.at("C3")),
            (std::vector<std::string>{"Miscellaneous Flowsheet Area", "H1"}));
  EXPECT_EQ(d.stream_edge.at("S\\\"1"), d.node_of.at("A\\\"1") + " -> " + d.node_of.at("B<2>"));
  if (HaveDot()) {
    const RunResult svg = Run({"draw", "ws", "-o", "odd.svg"});
    EXPECT_EQ(svg.status, 0) << svg.err;
    EXPECT_NE(ReadFile(root_ / "odd.svg").find("&lt;b&gt;&amp;amp; \\\xE2\x80\x8BN"),
              std::string::npos);
  }
}

// A name as Graphviz writes it into SVG attributes (a hyphen as an entity,
// which an XML reader turns back into the name).
std::string InSvg(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '-' ? std::string("&#45;") : std::string(1, c);
  return out;
}

// The width of an SVG picture in points, from its root element.
double SvgWidth(const std::string& svg) {
  const std::size_t at = svg.find("width=\"", svg.find("<svg"));
  return at == std::string::npos ? 0 : std::atof(svg.c_str() + at + 7);
}

// A plant of 50 units in two areas (a main line with side branches and a
// recycle) wraps into bands that fit a screen's width, and every block is
// in the picture under its name.
TEST_F(DrawTest, AFiftyUnitPlantFitsAScreenWidth) {
  if (!HaveDot()) GTEST_SKIP() << "Graphviz's dot is not installed";
  const char* models[] = {"PUMP", "HEATER", "FLASH2", "GASPRES", "COOLER", "VALVE", "RSTOIC"};
  std::string blocks, streams;
  auto stream = [&streams](const std::string& name) {
    streams += std::string(streams.empty() ? "" : ",\n") + "{\"name\": \"" + name + "\"}";
  };
  for (int u = 0; u < 50; ++u) {
    // Main-line units pass the line on to the next main-line unit; every
    // fifth unit is a branch fed by the unit before it.
    const bool branch = u % 5 == 4;
    const int next = (u + 1) % 5 == 4 ? u + 2 : u + 1;
    const std::string in = branch ? "B" + std::to_string(u) : "L" + std::to_string(u);
    const std::string out = branch ? "P" + std::to_string(u) : "L" + std::to_string(next);
    std::string ports = "\"INLET STREAM\": [\"" + in + "\"]";
    if (u == 10) ports = "\"INLET STREAM\": [\"" + in + "\", \"R1\"]";  // a recycle
    ports += ", \"EXIT STREAM\": [\"" + out + "\"" + (u == 30 ? ", \"R1\"" : "") +
             (u % 5 == 3 ? ", \"B" + std::to_string(u + 1) + "\"" : "") + "]";
    blocks += std::string(blocks.empty() ? "" : ",\n") + "{\"name\": \"UNIT-" + std::to_string(u) +
              "\", \"model\": \"" + models[u % 7] + "\", \"flowsheet\": \"" +
              (u < 25 ? "FRONT END" : "BACK END") + "\", \"ports\": {" + ports + "}}";
    stream(in);
    stream(out);
  }
  stream("R1");
  // Streams named twice (a branch's inlet) are listed once.
  std::set<std::string> seen;
  std::string unique;
  std::istringstream lines(streams);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == ',') line.pop_back();
    if (seen.insert(line).second) unique += (unique.empty() ? "" : ",\n") + line;
  }
  std::ofstream(root_ / "plant.json")
      << "{\"blocks\": [" << blocks << "],\n\"streams\": [" << unique << "]}";
  const RunResult init = Run({"init", "ws", "--case", "plant.json"});
  ASSERT_EQ(init.status, 0) << init.err;
  ASSERT_EQ(Run({"map", "ws"}).status, 0);
  const RunResult r = Run({"draw", "ws", "-o", "plant.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = ReadFile(root_ / "plant.svg");
  EXPECT_GT(SvgWidth(svg), 0);
  EXPECT_LE(SvgWidth(svg), 1440) << "wider than a screen";
  for (int u = 0; u < 50; ++u) {
    const std::string id = "<g id=\"" + InSvg("UNIT-" + std::to_string(u)) + "\" class=\"node\">";
    EXPECT_NE(svg.find(id), std::string::npos) << id;
  }
  EXPECT_NE(svg.find("FRONT END"), std::string::npos);
  EXPECT_NE(svg.find("BACK END"), std::string::npos);
}

// Energy streams are dashed and thinner than material ones and have no
// direction; a stream without a tag is labelled "(unnamed)" with its id in
// the tooltip; block nodes keep the block's name as their SVG id.
TEST_F(DrawTest, EnergyStreamsDashedAndUnnamedStreamsLabelled) {
  const std::string flowsheet = (fs::path(BLOCKMAP_TESTING_DWSIM_DIR) / "plant_3x.dwxml").string();
  ASSERT_EQ(Run({"init", "ws", "--case", flowsheet}).status, 0);
  const RunResult r = Run({"draw", "ws"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> edge_of;  // stream -> its edge's line
  std::istringstream in(r.out);
  const std::regex edge(R"re(^\s*\w+ -> \w+ \[.*tooltip="([^":]+): .*$)re");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, edge)) edge_of[m[1]] = line;
  }
  for (const char* energy : {"W-101", "Q-101"}) {
    ASSERT_EQ(edge_of.count(energy), 1u) << energy << "\n" << r.out;
    EXPECT_NE(edge_of[energy].find("style=dashed"), std::string::npos) << edge_of[energy];
    EXPECT_NE(edge_of[energy].find("penwidth=0.7"), std::string::npos) << edge_of[energy];
    EXPECT_NE(edge_of[energy].find("dir=none"), std::string::npos) << edge_of[energy];
  }
  for (const char* material : {"PUMPED", "MAT-3"}) {
    ASSERT_EQ(edge_of.count(material), 1u) << material;
    EXPECT_EQ(edge_of[material].find("dashed"), std::string::npos) << edge_of[material];
  }
  EXPECT_NE(edge_of["MAT-3"].find("xlabel=<(unnamed)>"), std::string::npos) << edge_of["MAT-3"];
  EXPECT_NE(edge_of["MAT-3"].find("tooltip=\"MAT-3: E-101 (EXIT STREAM) -> V-101"),
            std::string::npos)
      << edge_of["MAT-3"];
  if (HaveDot()) {
    ASSERT_EQ(Run({"draw", "ws", "-o", "plant.svg"}).status, 0);
    const std::string svg = ReadFile(root_ / "plant.svg");
    for (const char* block : {"P-101", "E-101", "V-101"}) {
      EXPECT_NE(svg.find("<g id=\"" + InSvg(block) + "\" class=\"node\">"), std::string::npos)
          << block;
    }
    EXPECT_NE(svg.find("(unnamed)"), std::string::npos);
    EXPECT_NE(svg.find("title=\"MAT&#45;3: E&#45;101"), std::string::npos);
  }
}

TEST_F(DrawTest, BadOutputsFailAndLeaveTheOldFile) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  std::ofstream(root_ / "old.svg") << "old";
  const RunResult pdf = Run({"draw", "ws", "-o", "plant.pdf"});
  EXPECT_EQ(pdf.status, 1);
  EXPECT_NE(pdf.err.find("name a .svg, .png or .dot file"), std::string::npos) << pdf.err;
  const RunResult missing = Run({"draw", "ws", "-o", "nowhere/plant.dot"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot write 'nowhere/plant.dot'"), std::string::npos);
  if (HaveDot()) {
    const RunResult svg = Run({"draw", "ws", "-o", "nowhere/plant.svg"});
    EXPECT_EQ(svg.status, 1);
    EXPECT_NE(svg.err.find("cannot write 'nowhere/plant.svg'"), std::string::npos) << svg.err;
  }
  EXPECT_EQ(ReadFile(root_ / "old.svg"), "old");
}

}  // namespace
