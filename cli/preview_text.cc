#include "cli/preview_text.h"

#include <map>
#include <sstream>

#include "blockmap/text.h"

namespace blockmap_cli {

namespace {

constexpr char kDoNotMapValue[] = "_DO_NOT_MAP";
constexpr char kDoNotMapLine[] = "do not map";
constexpr char kConfigurationKey[] = "configuration:";
constexpr std::size_t kModelField = 14;

constexpr char kHeader[] =
    "# Mapping preview. Edit, save and quit to map; save an empty file to cancel.\n"
    "#\n"
    "# Each block starts with its heading \"[BLOCK]\" (its display name and simulator\n"
    "# model follow for reference). Under it, one line per component to create:\n"
    "#\n"
    "#     MODEL | NAME | DISPLAY NAME\n"
    "#\n"
    "# MODEL is the equipment-model code (at most 14 characters), NAME the rest of\n"
    "# the component's name, DISPLAY NAME what the estimate shows (may be left out).\n"
    "# Column-like blocks have a line \"configuration: NAME\".\n"
    "# Write \"do not map\" under a heading to keep that block from being mapped.\n"
    "# A heading with no lines under it maps nothing for the block.\n"
    "# Keep every heading. A \\ before | ] or \\ makes it part of a name.\n"
    "# Lines starting with # are ignored.\n";

// Puts a backslash before every backslash and every character of
// `specials`, so that names holding them survive the parse.
std::string Escape(const std::string& s, const char* specials) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || std::string(specials).find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// Splits at the '|' that no backslash escapes; the fields stay escaped.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      fields.back() += line[i];
      fields.back() += line[++i];
    } else if (line[i] == '|') {
      fields.emplace_back();
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
}

std::string ModelCode(const std::string& entry) {
  std::string code = entry.substr(0, std::min(kModelField, entry.size()));
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

std::string NamePart(const std::string& entry) {
  return entry.size() > kModelField ? entry.substr(kModelField) : "";
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string LineError(std::size_t line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

std::string TrimBlanks(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

void DecodePreviewSlots(const std::string& models, const std::string& displays,
                        PreviewBlock& block) {
  block.configuration.clear();
  block.entries.clear();
  block.do_not_map = models == kDoNotMapValue;
  if (block.do_not_map) return;
  std::vector<std::string> items = blockmap::SplitList(models);
  if (block.config_model && !items.empty()) {
    block.configuration = items.front();
    items.erase(items.begin());
  }
  // A configuration followed by "_DO_NOT_MAP" reads back as not to be
  // mapped; the block keeps its configuration either way.
  if (items.size() == 1 && items.front() == kDoNotMapValue) {
    block.do_not_map = true;
    return;
  }
  const std::vector<std::string> shown = blockmap::SplitList(displays);
  std::size_t i = 0;
  for (const std::string& item : items) {
    if (item.empty()) continue;
    block.entries.push_back({item, i < shown.size() ? shown[i] : ""});
    ++i;
  }
}

std::string EncodeModels(const PreviewBlock& block) {
  if (block.do_not_map) return kDoNotMapValue;
  std::vector<std::string> items;
  // A configuration model's first item is its configuration, also when
  // that is empty, so that no target entry is read back as one.
  if (block.config_model && (!block.configuration.empty() || !block.entries.empty())) {
    items.push_back(block.configuration);
  }
  for (const PreviewEntry& e : block.entries) items.push_back(e.entry);
  return blockmap::JoinList(items);
}

std::string EncodeDisplays(const PreviewBlock& block) {
  std::vector<std::string> items;
  bool any = false;
  for (const PreviewEntry& e : block.entries) {
    items.push_back(e.display);
    any = any || !e.display.empty();
  }
  // No display names at all: the read-back takes the entries instead.
  return any ? blockmap::JoinList(items) : "";
}

std::string RenderPreview(const std::vector<PreviewBlock>& blocks) {
  std::ostringstream out;
  out << kHeader;
  for (const PreviewBlock& b : blocks) {
    out << "\n[" << Escape(b.name, "]") << "]";
    if (!b.display_name.empty() && b.display_name != b.name) out << "  " << b.display_name;
    if (!b.model.empty()) out << "  (" << b.model << ")";
    out << '\n';
    if (b.do_not_map) {
      out << "  " << kDoNotMapLine << '\n';
      continue;
    }
    // A configuration given to a block that takes none is shown, for the
    // parser to refuse.
    if (b.config_model || !b.configuration.empty()) {
      out << "  " << kConfigurationKey << ' ' << b.configuration << '\n';
    }
    for (const PreviewEntry& e : b.entries) {
      std::string model = Escape(ModelCode(e.entry), "|");
      model.resize(std::max(model.size(), kModelField), ' ');
      out << "  " << model << " | " << Escape(NamePart(e.entry), "|");
      if (!e.display.empty()) out << " | " << Escape(e.display, "|");
      out << '\n';
    }
  }
  return out.str();
}

PreviewParse ParsePreview(const std::string& text, const std::vector<PreviewBlock>& expected,
                          std::size_t models_cap, std::size_t displays_cap) {
  PreviewParse result;
  std::map<std::string, std::size_t> by_name;  // upper-case name -> index in expected
  for (std::size_t i = 0; i < expected.size(); ++i) {
    by_name.emplace(blockmap::ToUpperAscii(expected[i].name), i);
  }
  std::vector<PreviewBlock> edited = expected;
  std::vector<std::size_t> heading_line(expected.size(), 0);
  PreviewBlock* current = nullptr;
  std::size_t current_heading = 0;
  bool config_seen = false;
  bool anything = false;

  auto fail = [&](std::size_t line, const std::string& what) {
    result.error = LineError(line, what);
    return result;
  };
  // The slot texts of a finished section must fit the preview's buffers.
  auto check_size = [&]() -> std::string {
    if (current == nullptr) return "";
    if (EncodeModels(*current).size() >= models_cap ||
        EncodeDisplays(*current).size() >= displays_cap) {
      return LineError(current_heading, "block " + Quote(current->name) +
                                            " lists more components than a preview can hold");
    }
    return "";
  };

  std::istringstream in(text);
  std::string raw;
  for (std::size_t n = 1; std::getline(in, raw); ++n) {
    const std::string line = TrimBlanks(raw);
    if (line.empty() || line[0] == '#') continue;
    anything = true;
    if (line[0] == '[') {
      std::string escaped;
      std::size_t i = 1;
      for (; i < line.size() && line[i] != ']'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) escaped += line[i++];
        escaped += line[i];
      }
      if (i >= line.size()) return fail(n, "the heading has no closing ']'");
      const std::string name = Unescape(escaped);
      const auto found = by_name.find(blockmap::ToUpperAscii(name));
      if (found == by_name.end()) return fail(n, "no block " + Quote(name) + " in this preview");
      if (heading_line[found->second] != 0) {
        return fail(n, "block " + Quote(name) + " appears twice (first on line " +
                           std::to_string(heading_line[found->second]) + ")");
      }
      if (const std::string e = check_size(); !e.empty()) {
        result.error = e;
        return result;
      }
      heading_line[found->second] = n;
      current = &edited[found->second];
      current_heading = n;
      current->entries.clear();
      current->configuration.clear();
      current->do_not_map = false;
      config_seen = false;
      continue;
    }
    if (current == nullptr) {
      return fail(n, Quote(line) + " comes before the first block heading \"[BLOCK]\"");
    }
    if (blockmap::EqualsNoCase(line, kDoNotMapLine)) {
      if (!current->entries.empty() || config_seen || current->do_not_map) {
        return fail(n, "\"do not map\" must be the only line of block " + Quote(current->name));
      }
      current->do_not_map = true;
      continue;
    }
    if (current->do_not_map) {
      return fail(n, "block " + Quote(current->name) +
                         " is marked \"do not map\" and can list nothing else");
    }
    const std::string key = kConfigurationKey;
    if (line.size() >= key.size() && blockmap::EqualsNoCase(line.substr(0, key.size()), key)) {
      if (!current->config_model) {
        return fail(n, "block " + Quote(current->name) + " (" + current->model +
                           ") takes no configuration");
      }
      if (config_seen) return fail(n, "a second configuration for block " + Quote(current->name));
      current->configuration = TrimBlanks(line.substr(key.size()));
      config_seen = true;
      continue;
    }
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 2 || fields.size() > 3) {
      return fail(n, "expected \"MODEL | NAME | DISPLAY NAME\", got " + Quote(line));
    }
    const std::string model = Unescape(TrimBlanks(fields[0]));
    const std::string name = Unescape(TrimBlanks(fields[1]));
    const std::string display = fields.size() == 3 ? Unescape(TrimBlanks(fields[2])) : "";
    if (model.empty()) return fail(n, "the equipment-model code is missing");
    if (model.size() > kModelField) {
      return fail(n, "the equipment-model code " + Quote(model) + " is longer than 14 characters");
    }
    std::string entry = model;
    if (!name.empty()) {
      entry.resize(kModelField, ' ');
      entry += name;
    }
    current->entries.push_back({entry, display});
  }
  if (!anything) {
    result.empty = true;
    return result;
  }
  if (const std::string e = check_size(); !e.empty()) {
    result.error = e;
    return result;
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (heading_line[i] == 0) {
      result.error = "the heading of block " + Quote(expected[i].name) +
                     " is missing; to map nothing for it, keep \"[" +
                     Escape(expected[i].name, "]") + "]\" with no lines under it";
      return result;
    }
  }
  result.blocks = std::move(edited);
  return result;
}

}  // namespace blockmap_cli
