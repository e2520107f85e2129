// blockmap draw DIR [-o FILE.svg|FILE.png|FILE.dot]: the flowsheet as a
// picture. Blocks are nodes (display name, simulator model, the equipment
// mapped from them), streams are edges from the block they leave to the
// block they enter, each flowsheet area is a cluster and hierarchy blocks
// are clusters nested in it. Graphviz's `dot` lays it out; without -o, or
// with a .dot file, the DOT text is written and nothing else is needed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "cli/case_blocks.h"
#include "cli/commands.h"
#include "cli/draw.h"
#include "cli/mapping_table.h"
#include "cli/output_file.h"
#include "host/project.h"
#include "host/services.h"
#include "host/simcase.h"
#include "records/load_guard.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

constexpr int kSimulatorType = 4;

// One end of a stream: the block (by position in the case) and its port.
struct StreamEnd {
  std::size_t block = 0;
  std::string port;
};

struct Stream {
  std::string name;
  std::string display;
  bool energy = false;          // heat or work on an energy port: no direction is known
  std::vector<StreamEnd> from;  // blocks the stream leaves (every block, for energy)
  std::vector<StreamEnd> to;    // blocks the stream enters
};

// Ports through which a stream enters a block: "INLET STREAM", "FEED", "IN 1".
bool IsInletPort(const std::string& port) {
  const std::string upper = blockmap::ToUpperAscii(port);
  return upper.find("INLET") != std::string::npos || upper.find("FEED") != std::string::npos ||
         upper.rfind("IN", 0) == 0;
}

// Ports that carry heat or work: "ENERGY STREAM", "HEAT STREAM", "WORK".
bool IsEnergyPort(const std::string& port) {
  const std::string upper = blockmap::ToUpperAscii(port);
  for (const char* word : {"ENERGY", "HEAT", "WORK", "POWER", "DUTY"}) {
    if (upper.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string DisplayOf(const std::string& key) {
  char display[blockmap::kTextCap] = "";
  return DisplayMapper::GetNodeData(key.c_str(), display) && display[0] != '\0' ? display : key;
}

// The streams of the case, in the order blocks and ports name them first,
// with the blocks at their ends.
std::vector<Stream> ReadStreams(const Workspace& ws, const CaseBlocks& blocks) {
  blockmap::ScopedLoad proc(blockmap::kProcFile, blockmap::LoadMode::kRead);
  blockmap::ScopedLoad dispmap("dispmap", blockmap::LoadMode::kRead);
  CtvSimCase sim_case(0, blockmap::kProcFile, ws.project.c_str(), ws.scenario.c_str(), 0,
                      kSimulatorType);
  std::vector<Stream> streams;
  std::map<std::string, std::size_t> index;  // upper-case name -> position
  for (std::size_t b = 0; b < blocks.all().size(); ++b) {
    const CaseBlock& block = blocks.all()[b];
    if (block.hierarchy) continue;
    CtvSimCaseObject object(block.name.c_str(), kTvClassBlock, &sim_case);
    const std::unique_ptr<CtvConnectorList> ports = object.GetConnectors(0, 1, nullptr);
    for (int p = 0; ports != nullptr && p < ports->GetLength(); ++p) {
      const CtvConnectorInfoNode* port = ports->GetAt(p);
      for (const std::string& name : port->Streams()) {
        if (name.empty()) continue;
        const auto [it, added] = index.emplace(blockmap::ToUpperAscii(name), streams.size());
        if (added) streams.push_back({name, DisplayOf(name), false, {}, {}});
        Stream& stream = streams[it->second];
        if (IsEnergyPort(port->Name())) stream.energy = true;
        const bool inlet = !IsEnergyPort(port->Name()) && IsInletPort(port->Name());
        (inlet ? stream.to : stream.from).push_back({b, port->Name()});
      }
    }
  }
  // An energy stream has ends, not a direction.
  for (Stream& stream : streams) {
    if (!stream.energy) continue;
    stream.from.insert(stream.from.end(), stream.to.begin(), stream.to.end());
    stream.to.clear();
  }
  return streams;
}

// Graphviz reads a backslash followed by a letter as an escape even in
// HTML-like labels and quoted strings ("\\N" becomes the node's name): each
// backslash of a name is followed by a zero-width space, which keeps the
// text as it looks and stops the escape.
constexpr char kZeroWidthSpace[] = "\xE2\x80\x8B";

// Text for an HTML-like Graphviz label: valid UTF-8, markup characters as
// entities, control characters as blanks, backslashes disarmed.
std::string Html(const std::string& raw) {
  std::string out;
  for (const char c : ValidUtf8(raw)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\\':
        out += "\\&#8203;";
        break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

// A quoted DOT string (used for tooltips): quotes and backslashes escaped,
// backslashes disarmed.
std::string Quoted(const std::string& raw) {
  std::string out = "\"";
  for (const char c : ValidUtf8(raw)) {
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    if (c == '\\') out += kZeroWidthSpace;
  }
  return out + '"';
}

// The page width the drawing is laid out for, in points: a screen of 1920
// pixels at 96 pixels per inch holds 1440 points; a margin is kept.
constexpr double kPageWidth = 1360;
// How long dot may take for one picture.
constexpr int kDotTimeoutSeconds = 120;
// The widest picture drawn as SVG or PNG, in points: a screen's width.
constexpr double kScreenWidth = 1440;
// Horizontal room between columns (Graphviz's ranksep, in points).
constexpr double kColumnGap = 54;

// Rough text widths of the fonts the drawing uses, in points per character
// (Helvetica 10 for blocks, 8 for stream labels), with the node margins.
double BlockWidth(const std::vector<std::string>& lines) {
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, ValidUtf8(line).size());
  return 7.0 * static_cast<double>(longest) + 18;
}
double StreamLabelWidth(const std::string& text) {
  return 5.6 * static_cast<double>(ValidUtf8(text).size()) + 8;
}

// Lays the flowsheet out left to right in columns and wraps the columns
// into bands so that the page stays within a screen's width. A block's
// column is its step along the material flow (longest path from the feeds,
// recycles ignored); each area is a frame of its own bands, the areas one
// under the other; feed and product ends sit a column before or after their
// block, energy ends in their block's column. Graphviz's `dot` keeps each
// column as one rank (rank=same) and the rows within it in order (invisible
// edges); the streams themselves do not move anything.
class DotWriter {
 public:
  DotWriter(const CaseBlocks& blocks, const std::vector<BlockRow>& rows,
            const std::vector<Stream>& streams, std::size_t max_columns)
      : blocks_(blocks.all()), rows_(rows), streams_(streams), max_columns_(max_columns) {
    PlaceInHierarchies(blocks);
  }

  // The columns of the layout Write() made.
  std::size_t columns() const { return columns_; }

  std::string Write() {
    out_ += "digraph flowsheet {\n";
    out_ +=
        "  graph [rankdir=LR, newrank=true, compound=true, fontname=\"Helvetica\", "
        "nodesep=0.25, ranksep=" +
        std::to_string(kColumnGap / 72) + "];\n";
    out_ +=
        "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#e3efff\", "
        "color=\"#2f5d9e\", fontname=\"Helvetica\", fontsize=10];\n";
    out_ += "  edge [color=\"#555555\", fontname=\"Helvetica\", fontsize=8];\n";
    // Areas in the order the case first names them.
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      if (parent_.count(b) > 0) continue;
      const std::string& area = blocks_[b].area;
      if (top_.count(area) == 0) areas_.push_back(area);
      top_[area].push_back(b);
    }
    Layout();
    for (std::size_t a = 0; a < areas_.size(); ++a) {
      out_ += "  subgraph cluster_area_" + std::to_string(a) + " {\n";
      out_ += "    label=<<B>" + Html(areas_[a]) + "</B>>; style=\"rounded\"; color=\"#888888\"; " +
              "id=" + Quoted("area:" + areas_[a]) + ";\n";
      for (const std::size_t b : top_[areas_[a]]) Item(b, 2);
      for (const Vertex& v : vertices_) {
        if (v.spacer && v.area == a) {
          out_ += "    " + v.id + " [style=invis, label=\"\", width=0.4, height=0.5];\n";
        }
      }
      out_ += "  }\n";
    }
    Columns();
    Edges();
    out_ += "}\n";
    return out_;
  }

 private:
  // A node of the layout: a block, or the end of a stream that enters or
  // leaves the flowsheet (a feed, a product, an energy stream of one block).
  struct Vertex {
    std::string id;         // DOT node id
    std::size_t block = 0;  // the block it is, or the block it is drawn by
    bool is_block = false;
    bool energy_end = false;
    double width = 0;       // estimated, points
    std::size_t layer = 0;  // step along the flow
    std::size_t area = 0;
    std::size_t column = 0, band = 0;
    std::vector<std::size_t> clusters;  // its frames: the area, then hierarchies, outer first
    bool spacer = false;                // an invisible filler that keeps a band's rows level
  };

  // Each block goes into the first hierarchy that lists it, unless that
  // would put a hierarchy inside itself.
  void PlaceInHierarchies(const CaseBlocks& blocks) {
    for (std::size_t h = 0; h < blocks_.size(); ++h) {
      if (!blocks_[h].hierarchy) continue;
      for (const std::string& member : blocks_[h].members) {
        const CaseBlock* found = blocks.Find(member);
        if (found == nullptr) continue;
        const std::size_t m = static_cast<std::size_t>(found - blocks_.data());
        if (parent_.count(m) > 0 || IsWithin(h, m)) continue;
        parent_[m] = h;
        children_[h].push_back(m);
      }
    }
  }

  // Whether `item` is `outer` or placed (at any depth) inside it.
  bool IsWithin(std::size_t item, std::size_t outer) const {
    for (std::size_t at = item;;) {
      if (at == outer) return true;
      const auto up = parent_.find(at);
      if (up == parent_.end()) return false;
      at = up->second;
    }
  }

  // The top-level item that holds `b`, and the position of its area.
  std::size_t AreaOf(std::size_t b) const {
    std::size_t at = b;
    for (auto up = parent_.find(at); up != parent_.end(); up = parent_.find(at)) at = up->second;
    for (std::size_t a = 0; a < areas_.size(); ++a) {
      if (areas_[a] == blocks_[at].area) return a;
    }
    return 0;
  }

  std::vector<std::string> LabelLines(std::size_t b) const {
    const CaseBlock& block = blocks_[b];
    const BlockRow& row = rows_[b];
    std::vector<std::string> lines = {block.display_name, block.model};
    if (block.display_name != block.name) lines.push_back(block.name);
    if (!row.configuration.empty()) lines.push_back(row.configuration);
    if (row.components.empty()) lines.push_back("not mapped");
    for (const ComponentRow& c : row.components) lines.push_back(c.model);
    return lines;
  }

  void Layout() {
    // The vertices: blocks, then stream ends.
    std::map<std::size_t, std::size_t> of_block;  // block -> vertex
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      if (blocks_[b].hierarchy) continue;
      of_block[b] = vertices_.size();
      vertices_.push_back({"b" + std::to_string(b), b, true, false, BlockWidth(LabelLines(b))});
    }
    std::vector<std::vector<std::size_t>> next(vertices_.size());
    auto link = [&next](std::size_t from, std::size_t to) {
      if (next.size() <= std::max(from, to)) next.resize(std::max(from, to) + 1);
      next[from].push_back(to);
    };
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      const Stream& stream = streams_[s];
      const bool end =
          stream.energy ? stream.from.size() == 1 : stream.from.empty() || stream.to.empty();
      if (end) {
        const StreamEnd& at = stream.from.empty() ? stream.to.front() : stream.from.front();
        end_of_stream_[s] = vertices_.size();
        ends_of_block_[at.block].push_back(s);
        vertices_.push_back({"s" + std::to_string(s), at.block, false, stream.energy,
                             StreamLabelWidth(stream.display)});
      }
      if (stream.energy) continue;  // heat and work do not order the flow
      if (end && stream.from.empty()) {
        for (const StreamEnd& to : stream.to) link(end_of_stream_[s], of_block[to.block]);
      } else if (end) {
        for (const StreamEnd& from : stream.from) link(of_block[from.block], end_of_stream_[s]);
      } else {
        for (const StreamEnd& from : stream.from) {
          for (const StreamEnd& to : stream.to) link(of_block[from.block], of_block[to.block]);
        }
      }
    }
    next.resize(vertices_.size());

    // Recycles: edges back to a vertex on the search path are left out.
    const std::size_t n = vertices_.size();
    std::vector<int> state(n, 0);  // 0 new, 1 on the path, 2 done
    std::vector<std::vector<std::size_t>> forward(n);
    for (std::size_t root = 0; root < n; ++root) {
      if (state[root] != 0) continue;
      std::vector<std::pair<std::size_t, std::size_t>> path = {{root, 0}};
      state[root] = 1;
      while (!path.empty()) {
        auto& [v, i] = path.back();
        if (i == next[v].size()) {
          state[v] = 2;
          path.pop_back();
          continue;
        }
        const std::size_t w = next[v][i++];
        if (state[w] == 1) continue;
        forward[v].push_back(w);
        if (state[w] == 0) {
          state[w] = 1;
          path.push_back({w, 0});
        }
      }
    }
    // Longest path from the sources, in topological order.
    std::vector<std::size_t> incoming(n, 0), order;
    for (std::size_t v = 0; v < n; ++v) {
      for (std::size_t w : forward[v]) ++incoming[w];
    }
    for (std::size_t v = 0; v < n; ++v) {
      if (incoming[v] == 0) order.push_back(v);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::size_t v = order[i];
      for (std::size_t w : forward[v]) {
        vertices_[w].layer = std::max(vertices_[w].layer, vertices_[v].layer + 1);
        if (--incoming[w] == 0) order.push_back(w);
      }
    }
    // A feed sits just before the first block it enters.
    for (const auto& [s, v] : end_of_stream_) {
      if (!streams_[s].from.empty() || forward[v].empty()) continue;
      std::size_t first = vertices_[forward[v].front()].layer;
      for (std::size_t w : forward[v]) first = std::min(first, vertices_[w].layer);
      vertices_[v].layer = first == 0 ? 0 : first - 1;
    }
    // Energy ends share their block's column.
    for (Vertex& v : vertices_) {
      if (v.energy_end) v.layer = vertices_[of_block[v.block]].layer;
    }

    // Columns count from each area's first; the widest count of columns
    // whose widths fit the page wraps the rest into bands.
    std::vector<std::size_t> first(areas_.size(), SIZE_MAX);
    for (Vertex& v : vertices_) {
      v.area = AreaOf(v.block);
      v.clusters = {v.area};
      std::vector<std::size_t> hierarchies;
      for (auto up = parent_.find(v.block); up != parent_.end(); up = parent_.find(up->second)) {
        hierarchies.insert(hierarchies.begin(), up->second);
      }
      v.clusters.insert(v.clusters.end(), hierarchies.begin(), hierarchies.end());
      first[v.area] = std::min(first[v.area], v.layer);
    }
    std::size_t steps = 1;
    for (Vertex& v : vertices_) {
      v.layer -= first[v.area];
      steps = std::max(steps, v.layer + 1);
    }
    std::size_t columns = 1;
    for (std::size_t k = std::min(steps, std::max<std::size_t>(max_columns_, 1)); k >= 1; --k) {
      std::vector<double> widths(k, 0);
      for (const Vertex& v : vertices_) {
        widths[v.layer % k] = std::max(widths[v.layer % k], v.width);
      }
      double total = kColumnGap * static_cast<double>(k - 1);
      for (double w : widths) total += w;
      if (total <= kPageWidth || k == 1) {
        columns = k;
        break;
      }
    }
    columns_ = columns;
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> rows;  // per column
    for (Vertex& v : vertices_) {
      v.column = v.layer % columns;
      v.band = v.layer / columns;
      auto& count = rows[{v.area, v.band}];
      count.resize(columns, 0);
      ++count[v.column];
    }
    // Every column of a band gets as many rows as its fullest one, so that
    // the next band starts below the whole of this one.
    for (const auto& [area_band, count] : rows) {
      const std::size_t most = *std::max_element(count.begin(), count.end());
      for (std::size_t j = 0; j < columns; ++j) {
        for (std::size_t r = count[j]; r < most; ++r) {
          Vertex filler;
          filler.id = "p" + std::to_string(vertices_.size());
          filler.block = SIZE_MAX;
          filler.spacer = true;
          filler.area = area_band.first;
          filler.band = area_band.second;
          filler.column = j;
          filler.clusters = {filler.area};
          vertices_.push_back(std::move(filler));
        }
      }
    }
  }

  // Each column is one rank; its nodes run top to bottom by area, band and
  // the case's order, so that bands and area frames stack and never cross.
  void Columns() {
    std::vector<std::vector<std::size_t>> in_column(columns_);
    for (std::size_t v = 0; v < vertices_.size(); ++v) in_column[vertices_[v].column].push_back(v);
    for (std::vector<std::size_t>& column : in_column) {
      std::stable_sort(column.begin(), column.end(), [&](std::size_t x, std::size_t y) {
        const Vertex& a = vertices_[x];
        const Vertex& b = vertices_[y];
        if (a.area != b.area) return a.area < b.area;
        if (a.band != b.band) return a.band < b.band;
        if (a.clusters != b.clusters) return a.clusters < b.clusters;
        if (a.block != b.block) return a.block < b.block;
        return a.is_block && !b.is_block;  // a block before its own ends
      });
    }
    std::string previous;  // a node of the previous column
    for (const std::vector<std::size_t>& column : in_column) {
      if (column.empty()) continue;
      out_ += "  { rank=same;";
      for (std::size_t v : column) out_ += " " + vertices_[v].id + ";";
      out_ += " }\n";
      // Each node follows the one before it in the same frame. Within a
      // rank of a left-to-right drawing an edge's head sits above its tail,
      // so the chain runs from the bottom up. (Such edges between nodes of
      // different frames can keep dot from ever finishing: there are none;
      // the frames stay apart as clusters do.)
      std::map<std::vector<std::size_t>, std::size_t> last;  // frame -> its last node so far
      for (std::size_t v : column) {
        const auto [it, first] = last.try_emplace(vertices_[v].clusters, v);
        if (!first) {
          out_ += "  " + vertices_[v].id + " -> " + vertices_[it->second].id + " [style=invis];\n";
          it->second = v;
        }
      }
      if (!previous.empty()) {
        out_ += "  " + previous + " -> " + vertices_[column.front()].id + " [style=invis];\n";
      }
      previous = vertices_[column.front()].id;
    }
  }

  void Item(std::size_t b, int depth) {
    const std::string indent(2 * depth, ' ');
    const CaseBlock& block = blocks_[b];
    if (!block.hierarchy) {
      out_ += indent + Node(b) + ";\n";
      // The block's feeds, products and energy ends sit in its frame.
      for (const std::size_t s : ends_of_block_[b]) out_ += indent + EndNode(s) + ";\n";
      return;
    }
    out_ += indent + "subgraph cluster_h" + std::to_string(b) + " {\n";
    out_ += indent + "  label=<<B>" + Html(block.display_name) + "</B><BR/><I>" + Html(block.name) +
            " (" + Html(block.model.empty() ? "hierarchy" : block.model) +
            ")</I>>; style=\"dashed,rounded\"; color=\"#2f5d9e\"; id=" +
            Quoted("hierarchy:" + block.name) + ";\n";
    // An empty cluster is not drawn: a point keeps the hierarchy visible.
    if (children_[b].empty()) {
      out_ += indent + "  h" + std::to_string(b) + " [shape=point, style=invis];\n";
    }
    for (const std::size_t child : children_[b]) Item(child, depth + 1);
    out_ += indent + "}\n";
  }

  // A block's node; its SVG id is the block's name, so that a page can
  // find the block in the picture.
  std::string Node(std::size_t b) const {
    const CaseBlock& block = blocks_[b];
    const BlockRow& row = rows_[b];
    std::string label = "<B>" + Html(block.display_name) + "</B>";
    if (block.display_name != block.name) label += "<BR/>" + Html(block.name);
    label += "<BR/><I>" + Html(block.model) + "</I>";
    if (!row.configuration.empty()) label += "<BR/>" + Html(row.configuration);
    std::string attributes;
    if (row.components.empty()) {
      label += "<BR/><I>not mapped</I>";
      attributes =
          ", style=\"rounded,dashed,filled\", fillcolor=\"#f2f2f2\", color=\"#999999\", "
          "fontcolor=\"#666666\"";
    } else {
      for (const ComponentRow& c : row.components) label += "<BR/>" + Html(c.model);
    }
    return "b" + std::to_string(b) + " [label=<" + label +
           ">, tooltip=" + Quoted(block.name + " (" + block.model + ")") +
           ", id=" + Quoted(block.name) + attributes + "]";
  }

  // The end of a stream that enters or leaves the flowsheet (or the one
  // block of an energy stream): its label, with the stream's name as its
  // tooltip.
  std::string EndNode(std::size_t s) const {
    const Stream& stream = streams_[s];
    return "s" + std::to_string(s) + " [shape=plaintext, style=\"\", fontsize=8, label=<" +
           Html(stream.display) + ">, tooltip=" + Quoted(stream.name) +
           (stream.energy ? ", fontcolor=\"#b35900\"" : "") + "]";
  }

  void Edges() {
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      const Stream& stream = streams_[s];
      const std::string id = "s" + std::to_string(s);
      // Stream names as external labels: they take no place in the layout.
      const std::string label = "xlabel=<" + Html(stream.display) + ">";
      // Heat and work: dashed, thinner, without a direction.
      const std::string style =
          stream.energy
              ? ", style=dashed, penwidth=0.7, color=\"#b35900\", fontcolor=\"#b35900\", dir=none"
              : "";
      std::size_t n = 0;
      const auto attributes = [&](const std::string& from, const std::string& to, bool labelled) {
        return " [" + (labelled ? label + ", " : std::string()) +
               "tooltip=" + Quoted(stream.name + ": " + from + " -> " + to) +
               ", id=" + Quoted("stream:" + stream.name + ":" + std::to_string(++n)) +
               ", constraint=false" + style + "];\n";
      };
      const auto end = [&](const StreamEnd& e) { return "b" + std::to_string(e.block); };
      const auto where = [&](const StreamEnd& e) {
        return blocks_[e.block].name + " (" + e.port + ")";
      };
      if (stream.energy) {
        if (stream.from.size() == 1) {
          out_ += "  " + end(stream.from.front()) + " -> " + id +
                  attributes(where(stream.from.front()), stream.name, false);
        }
        for (std::size_t i = 1; stream.from.size() > 1 && i < stream.from.size(); ++i) {
          out_ += "  " + end(stream.from.front()) + " -> " + end(stream.from[i]) +
                  attributes(where(stream.from.front()), where(stream.from[i]), true);
        }
      } else if (stream.from.empty()) {
        for (const StreamEnd& to : stream.to) {
          out_ += "  " + id + " -> " + end(to) + attributes(stream.name, where(to), false);
        }
      } else if (stream.to.empty()) {
        for (const StreamEnd& from : stream.from) {
          out_ += "  " + end(from) + " -> " + id + attributes(where(from), stream.name, false);
        }
      } else {
        for (const StreamEnd& from : stream.from) {
          for (const StreamEnd& to : stream.to) {
            out_ += "  " + end(from) + " -> " + end(to) + attributes(where(from), where(to), true);
          }
        }
      }
    }
  }

  const std::vector<CaseBlock>& blocks_;
  const std::vector<BlockRow>& rows_;
  const std::vector<Stream>& streams_;
  std::map<std::size_t, std::size_t> parent_;                 // item -> hierarchy
  std::map<std::size_t, std::vector<std::size_t>> children_;  // hierarchy -> items
  std::vector<std::string> areas_;                            // in the case's order
  std::map<std::string, std::vector<std::size_t>> top_;       // area -> top-level items
  std::vector<Vertex> vertices_;
  std::map<std::size_t, std::size_t> end_of_stream_;               // stream -> its end vertex
  std::map<std::size_t, std::vector<std::size_t>> ends_of_block_;  // block -> stream ends
  std::size_t max_columns_;
  std::size_t columns_ = 1;
  std::string out_;
};

// The width of an SVG drawing in points, from its root element; 0 when it
// cannot be read.
double SvgWidth(std::FILE* svg) {
  std::rewind(svg);
  std::string head(4096, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), svg));
  const std::size_t root = head.find("<svg");
  if (root == std::string::npos) return 0;
  const std::size_t width = head.find("width=\"", root);
  if (width == std::string::npos) return 0;
  return std::atof(head.c_str() + width + 7);
}

// Runs `dot -T<format>` on `dot_text`, without a shell, with its output
// going into `output`; its messages are kept in an anonymous temporary file
// and handed on. Throws CommandError naming `shown` (the file the user asked
// for) when dot cannot be run or fails.
void RunDot(const std::string& dot_text, const std::string& format, int output,
            const std::string& shown) {
  const auto fail = [&shown](const std::string& why) {
    return CommandError("cannot draw '" + shown + "': " + why);
  };
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> messages(std::tmpfile(), &std::fclose);
  if (!messages) throw fail(std::strerror(errno));
  const int err = fileno(messages.get());
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw fail(std::strerror(errno));
  const std::string type = "-T" + format;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[0], 0);
    dup2(output, 1);
    dup2(err, 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const char* argv[] = {"dot", type.c_str(), nullptr};
    execvp("dot", const_cast<char* const*>(argv));
    _exit(127);
  }
  close(pipe_fds[0]);
  if (pid < 0) {
    close(pipe_fds[1]);
    throw fail(std::strerror(errno));
  }
  // A dot that stops reading must not end this process.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::size_t written = 0;
  while (written < dot_text.size()) {
    const ssize_t n = write(pipe_fds[1], dot_text.data() + written, dot_text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(pipe_fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  // A layout that never ends must not hang the command.
  int status = 0;
  bool finished = false;
  for (int waited_ms = 0; waited_ms < kDotTimeoutSeconds * 1000; waited_ms += 10) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      finished = true;
      break;
    }
    usleep(10 * 1000);
  }
  if (!finished) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw fail("Graphviz's dot did not finish within " + std::to_string(kDotTimeoutSeconds) +
               " seconds");
  }

  std::vector<std::string> lines;
  std::rewind(messages.get());
  std::string current;
  for (int c; (c = std::fgetc(messages.get())) != EOF;) {
    if (c != '\n') {
      current += static_cast<char>(c);
    } else {
      lines.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw fail(
        "Graphviz's dot cannot be run (install the Debian package graphviz, or write a "
        ".dot file)");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || written < dot_text.size()) {
    throw fail("Graphviz's dot failed" + (lines.empty() ? "" : ": " + lines.front()));
  }
  for (const std::string& line : lines) std::cerr << "blockmap: dot: " << line << '\n';
}

struct DrawOptions {
  std::string dir;
  std::string output;
};

// The DOT text laid out for a screen: the columns were chosen by estimated
// text widths, so the picture is measured and laid out again with fewer
// columns while it is wider than a screen.
std::string ScreenDot(const CaseBlocks& blocks, const std::vector<BlockRow>& rows,
                      const std::vector<Stream>& streams, const std::string& shown) {
  DotWriter first(blocks, rows, streams, SIZE_MAX);
  std::string dot_text = first.Write();
  std::size_t columns = first.columns();
  for (int attempt = 0; attempt < 8 && columns > 1; ++attempt) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> measured(std::tmpfile(), &std::fclose);
    if (!measured) throw CommandError("cannot draw '" + shown + "': " + std::strerror(errno));
    RunDot(dot_text, "svg", fileno(measured.get()), shown);
    if (SvgWidth(measured.get()) <= kScreenWidth) break;
    DotWriter narrower(blocks, rows, streams, columns - 1);
    dot_text = narrower.Write();
    columns = narrower.columns();
  }
  return dot_text;
}

void RunDraw(const DrawOptions& options) {
  const std::string format = options.output.empty() ? "dot" : LowerExtension(options.output);
  if (format != "dot" && format != "gv" && format != "svg" && format != "png") {
    throw CommandError("cannot draw '" + options.output + "': name a .svg, .png or .dot file");
  }
  const WorkspaceMapping m = ReadWorkspaceMapping(options.dir);
  const std::vector<Stream> streams = ReadStreams(m.ws, m.blocks);
  if (format == "dot" || format == "gv") {
    WriteOutput(options.output, DotWriter(m.blocks, m.rows, streams, SIZE_MAX).Write());
    return;
  }
  const std::string dot_text = ScreenDot(m.blocks, m.rows, streams, options.output);
  // Drawn into an output file, which a failed drawing leaves as it was.
  OutputFile file(options.output);
  RunDot(dot_text, format, file.fd(), options.output);
  file.Commit();
}

}  // namespace

std::string FlowsheetDot(const Workspace& ws, const CaseBlocks& blocks,
                         const std::vector<BlockRow>& rows) {
  return ScreenDot(blocks, rows, ReadStreams(ws, blocks), "the flowsheet");
}

std::vector<std::pair<std::size_t, std::size_t>> StreamLinks(const Workspace& ws,
                                                             const CaseBlocks& blocks) {
  std::vector<std::pair<std::size_t, std::size_t>> links;
  for (const Stream& s : ReadStreams(ws, blocks)) {
    for (const StreamEnd& from : s.from) {
      for (const StreamEnd& to : s.to) links.emplace_back(from.block, to.block);
    }
  }
  return links;
}

std::string RenderDot(const std::string& dot_text, const std::string& format) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose);
  if (!out) throw CommandError(std::string("cannot draw the flowsheet: ") + std::strerror(errno));
  RunDot(dot_text, format, fileno(out.get()), "the flowsheet");
  std::rewind(out.get());
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out.get())) > 0;) text.append(buf, n);
  return text;
}

void AddDrawCommand(CLI::App& app) {
  auto options = std::make_shared<DrawOptions>();
  CLI::App* cmd = app.add_subcommand(
      "draw", "Draw the flowsheet with its mapping: DOT text, or SVG or PNG through Graphviz");
  cmd->add_option("DIR", options->dir, "Workspace directory made by init")->required();
  cmd->add_option("-o,--output", options->output,
                  "FILE.svg, FILE.png or FILE.dot (default: DOT text on standard output)");
  cmd->callback([options] { RunCommand([&] { RunDraw(*options); }); });
}

}  // namespace blockmap_cli
