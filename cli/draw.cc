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

#include <cerrno>
#include <cstdio>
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
  std::vector<StreamEnd> from;  // blocks the stream leaves
  std::vector<StreamEnd> to;    // blocks the stream enters
};

// Ports through which a stream enters a block: "INLET STREAM", "FEED", "IN 1".
bool IsInletPort(const std::string& port) {
  const std::string upper = blockmap::ToUpperAscii(port);
  return upper.find("INLET") != std::string::npos || upper.find("FEED") != std::string::npos ||
         upper.rfind("IN", 0) == 0;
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
        if (added) streams.push_back({name, DisplayOf(name), {}, {}});
        Stream& stream = streams[it->second];
        (IsInletPort(port->Name()) ? stream.to : stream.from).push_back({b, port->Name()});
      }
    }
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

class DotWriter {
 public:
  DotWriter(const CaseBlocks& blocks, const std::vector<BlockRow>& rows,
            const std::vector<Stream>& streams)
      : blocks_(blocks.all()), rows_(rows), streams_(streams) {
    PlaceInHierarchies(blocks);
  }

  std::string Write() {
    out_ += "digraph flowsheet {\n";
    out_ +=
        "  graph [rankdir=LR, newrank=true, compound=true, fontname=\"Helvetica\", nodesep=0.3];\n";
    out_ +=
        "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#e3efff\", "
        "color=\"#2f5d9e\", fontname=\"Helvetica\", fontsize=10];\n";
    out_ += "  edge [color=\"#555555\", fontname=\"Helvetica\", fontsize=8];\n";
    // Areas in the order the case first names them.
    std::vector<std::string> areas;
    std::map<std::string, std::vector<std::size_t>> top;  // area -> top-level items
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      if (parent_.count(b) > 0) continue;
      const std::string& area = blocks_[b].area;
      if (top.count(area) == 0) areas.push_back(area);
      top[area].push_back(b);
    }
    for (std::size_t a = 0; a < areas.size(); ++a) {
      out_ += "  subgraph cluster_area_" + std::to_string(a) + " {\n";
      out_ += "    label=<<B>" + Html(areas[a]) + "</B>>; style=\"rounded\"; color=\"#888888\";\n";
      for (const std::size_t b : top[areas[a]]) Item(b, 2);
      out_ += "  }\n";
    }
    Edges();
    out_ += "}\n";
    return out_;
  }

 private:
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

  void Item(std::size_t b, int depth) {
    const std::string indent(2 * depth, ' ');
    const CaseBlock& block = blocks_[b];
    if (!block.hierarchy) {
      out_ += indent + Node(b) + ";\n";
      return;
    }
    out_ += indent + "subgraph cluster_h" + std::to_string(b) + " {\n";
    out_ += indent + "  label=<<B>" + Html(block.display_name) + "</B><BR/><I>" + Html(block.name) +
            " (" + Html(block.model.empty() ? "hierarchy" : block.model) +
            ")</I>>; style=\"dashed,rounded\"; color=\"#2f5d9e\";\n";
    // An empty cluster is not drawn: a point keeps the hierarchy visible.
    if (children_[b].empty()) {
      out_ += indent + "  h" + std::to_string(b) + " [shape=point, style=invis];\n";
    }
    for (const std::size_t child : children_[b]) Item(child, depth + 1);
    out_ += indent + "}\n";
  }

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
           ">, tooltip=" + Quoted(block.name + " (" + block.model + ")") + attributes + "]";
  }

  void Edges() {
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      const Stream& stream = streams_[s];
      const std::string id = "s" + std::to_string(s);
      const std::string label = "label=<" + Html(stream.display) + ">";
      // A stream that enters or leaves the flowsheet starts or ends at its name.
      if (stream.from.empty() || stream.to.empty()) {
        out_ += "  " + id + " [shape=plaintext, style=\"\", fontsize=8, label=<" +
                Html(stream.display) + ">];\n";
      }
      const auto end = [&](const StreamEnd& e) { return "b" + std::to_string(e.block); };
      const auto tooltip = [&](const std::string& from, const std::string& to) {
        return "tooltip=" + Quoted(stream.name + ": " + from + " -> " + to);
      };
      const auto where = [&](const StreamEnd& e) {
        return blocks_[e.block].name + " (" + e.port + ")";
      };
      if (stream.from.empty()) {
        for (const StreamEnd& to : stream.to) {
          out_ += "  " + id + " -> " + end(to) + " [" + tooltip(stream.name, where(to)) + "];\n";
        }
      } else if (stream.to.empty()) {
        for (const StreamEnd& from : stream.from) {
          out_ +=
              "  " + end(from) + " -> " + id + " [" + tooltip(where(from), stream.name) + "];\n";
        }
      } else {
        for (const StreamEnd& from : stream.from) {
          for (const StreamEnd& to : stream.to) {
            out_ += "  " + end(from) + " -> " + end(to) + " [" + label + ", " +
                    tooltip(where(from), where(to)) + "];\n";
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
  std::string out_;
};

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
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

void RunDraw(const DrawOptions& options) {
  const std::string format = options.output.empty() ? "dot" : LowerExtension(options.output);
  if (format != "dot" && format != "gv" && format != "svg" && format != "png") {
    throw CommandError("cannot draw '" + options.output + "': name a .svg, .png or .dot file");
  }
  const WorkspaceMapping m = ReadWorkspaceMapping(options.dir);
  const std::vector<Stream> streams = ReadStreams(m.ws, m.blocks);
  const std::string dot_text = DotWriter(m.blocks, m.rows, streams).Write();
  if (format == "dot" || format == "gv") {
    WriteOutput(options.output, dot_text);
    return;
  }
  // Drawn into an output file, which a failed drawing leaves as it was.
  OutputFile file(options.output);
  RunDot(dot_text, format, file.fd(), options.output);
  file.Commit();
}

}  // namespace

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
