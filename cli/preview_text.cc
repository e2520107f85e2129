/*
 * Turns preview blocks into an editable text and an edited text back into blocks, and converts
 * blocks to and from their two slot texts. RenderPreview and ParsePreview share the escaping
 * helpers and keyword constants, so a change in how one writes has to be matched in how the other
 * reads. ParsePreview works on a copy of the expected blocks: a heading selects and clears its
 * block, the lines below refill it, and the next heading or the end of the text closes it with
 * checks on the whole section. Faults are gathered along the way, and the edited blocks are
 * returned when there are none.
 */
#include "cli/preview_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "blockmap/text.h"

namespace blockmap_cli {

namespace {

// The marker stored in a slot text; the constant below is the wording a person reads and types.
// Neither is accepted in place of the other.
constexpr char kDoNotMapValue[] = "_DO_NOT_MAP";
constexpr char kDoNotMapLine[] = "do not map";
constexpr char kConfigurationKey[] = "configuration:";
// Width of the code at the front of an entry; the name starts at index 14. The number is also
// written out in the header text and in the message for an overlong code.
constexpr std::size_t kModelField = 14;

// Each line must start with "#": the parser would take any other line here as content standing
// before the first heading, and an otherwise emptied file would no longer count as cancelled.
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
    "# Codes must be known to the equipment catalogue (`blockmap codes` lists them).\n"
    "# Column-like blocks have a line \"configuration: NAME\"; change only that line to\n"
    "# see the new configuration's equipment before it is mapped.\n"
    "# Write \"do not map\" under a heading to keep that block from being mapped.\n"
    "# A heading with no lines under it maps nothing for the block.\n"
    "# Under a heading, \"# data:\" is what the rules read, \"# why:\" how they\n"
    "# decided and \"# also:\" what could be chosen instead; after a line, what\n"
    "# its code is. Keep every heading. A \\ before | ] # or \\ makes it part of\n"
    "# a name. Lines starting with #, and a # after a blank, start comments.\n";

// Puts a backslash before every backslash and every character of
// `specials`, so that names holding them survive the parse.
std::string Escape(const std::string& s, const char* specials) {
  std::string out;
  for (char c : s) {
    // strchr also matches the terminator of `specials`, so a NUL character is excluded first. With
    // "|#", the name odd|name becomes odd\|name.
    if (c == '\\' || (c != '\0' && std::strchr(specials, c) != nullptr)) out += '\\';
    out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as an ordinary character.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// Splits at the '|' that no backslash escapes; the fields stay escaped.
std::vector<std::string> SplitFields(const std::string& line) {
  // Starting with one empty field makes the result one longer than the number of separators: "a|b"
  // gives two fields, and "a|" gives "a" and an empty one.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      fields.back() += line[i];
      // The backslash and its character are copied as a pair, so an escaped '|' does not split and
      // Unescape can still resolve it later.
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
  // For the entry "DHE TEMA EXCH E-100" the first 14 characters are the 13-character code and one
  // padding blank; the loop drops the padding and leaves the blanks inside the code.
  std::string code = entry.substr(0, std::min(kModelField, entry.size()));
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

std::string NamePart(const std::string& entry) {
  return entry.size() > kModelField ? entry.substr(kModelField) : "";
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The characters a field's text escapes: the separator, and "#", which
// after a blank starts a comment.
constexpr char kFieldSpecials[] = "|#";

// The line without its comment: from an unescaped '#' at its start or
// after a blank to its end.
std::string StripComment(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Stepping over the escaped character keeps "\#" from starting a comment. A '#' directly after
    // other text, as in "P#1", stays too, since no blank comes before it.
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return TrimBlanks(line.substr(0, i));
    }
  }
  return line;
}

std::string LineError(std::size_t line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

std::string TrimBlanks(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  // Text made of blanks alone has to leave here, because substr with npos as its start would
  // throw.
  if (b == std::string::npos) return "";
  const std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

void DecodePreviewSlots(const std::string& models, const std::string& displays,
                        PreviewBlock& block) {
  block.configuration.clear();
  block.entries.clear();
  // The bare marker wins before any item is read as a configuration, so it works for every kind of
  // block and leaves the configuration empty.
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
    // Empty items are dropped without using up a display name: `i` counts the entries kept, not
    // the items seen. Entries beyond the end of the display list get an empty name.
    if (item.empty()) continue;
    block.entries.push_back({item, i < shown.size() ? shown[i] : ""});
    ++i;
  }
}

std::string EncodeModels(const PreviewBlock& block) {
  // The configuration is not written for such a block, so "TOWER-REB" followed by the marker is
  // encoded as the marker alone.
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
    // Empty names are pushed as well, to keep positions aligned with the entries: "Feed Heater"
    // and a nameless second component give "Feed Heater" and an empty item.
    items.push_back(e.display);
    any = any || !e.display.empty();
  }
  // No display names at all: the read-back takes the entries instead.
  return any ? blockmap::JoinList(items) : "";
}

std::string RenderPreview(const std::vector<PreviewBlock>& blocks, const RenderOptions& options) {
  std::string out = kHeader;
  out.reserve(out.size() + blocks.size() * 160);
  const bool notes = !options.brief;
  // A brief rendering ignores the rules even when the caller supplied them.
  const PreviewRules* rules = options.brief ? nullptr : options.rules;
  for (const PreviewBlock& b : blocks) {
    out += "\n[";
    // Inside the brackets only ']' and the backslash mean something to the parser, so '|' and '#'
    // are left as they are.
    out += Escape(b.name, "]");
    out += ']';
    // The parser stops at the closing bracket, so whatever follows it is for the reader and edits
    // to it have no effect.
    if (!b.display_name.empty() && b.display_name != b.name) out += "  " + b.display_name;
    if (!b.model.empty()) out += "  (" + b.model + ")";
    out += '\n';
    if (notes && b.notes != nullptr) {
      for (const std::string* line : *b.notes) {
        out += "  # ";
        out += *line;
        out += '\n';
      }
    }
    if (b.do_not_map) {
      out += "  ";
      out += kDoNotMapLine;
      out += '\n';
      // Nothing may follow the marker line: ParsePreview refuses a configuration or component in a
      // block marked this way.
      continue;
    }
    // A configuration given to a block that takes none is shown, for the
    // parser to refuse.
    if (b.config_model || !b.configuration.empty()) {
      out += "  ";
      out += kConfigurationKey;
      out += ' ';
      out += b.configuration;
      out += '\n';
    }
    for (const PreviewEntry& e : b.entries) {
      const std::string code = ModelCode(e.entry);
      std::string model = Escape(code, kFieldSpecials);
      // Pads for alignment but never cuts. Escaping can make a 14-character code longer than the
      // field, and a plain resize to 14 would then lose its end.
      model.resize(std::max(model.size(), kModelField), ' ');
      // The separator is written even when the name is empty, because the parser requires at least
      // two fields.
      out += "  " + model + " | " + Escape(NamePart(e.entry), kFieldSpecials);
      if (!e.display.empty()) out += " | " + Escape(e.display, kFieldSpecials);
      if (rules != nullptr) {
        const std::string description = rules->Description(code);
        // The blanks before '#' are what let StripComment recognise the description and remove it
        // on the way back.
        if (!description.empty()) out += "   # " + description;
      }
      out += '\n';
    }
  }
  return out;
}

std::size_t HeadingLine(const std::string& text, const std::string& block) {
  // The closing bracket is part of what is compared, so looking for E-1 does not stop at "[E-10]",
  // while the display name and model after it do not matter.
  const std::string heading = "[" + Escape(block, "]") + "]";
  std::size_t line = 1;
  for (std::size_t start = 0; start < text.size();) {
    // A last line without a newline makes find return npos; the minimum turns that into the end of
    // the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string l = TrimBlanks(text.substr(start, end - start));
    if (l.size() >= heading.size() &&
        blockmap::EqualsNoCase(l.substr(0, heading.size()), heading)) {
      return line;
    }
    start = end + 1;
    ++line;
  }
  return 0;
}

std::string PreviewError::Text() const { return line == 0 ? what : LineError(line, what); }

namespace {

// `codes` as "'A', 'B' or 'C'".
std::string QuotedList(const std::vector<std::string>& items, const char* last_word) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // With "or" as the last word, three items read 'A', 'B' or 'C' and two read 'A' or 'B'; a
    // single item gets no joining word.
    if (i > 0) out += i + 1 == items.size() ? std::string(" ") + last_word + " " : ", ";
    out += Quote(items[i]);
  }
  return out;
}

// Order counts: the same components in another sequence are treated as edited.
bool SameEntries(const std::vector<PreviewEntry>& a, const std::vector<PreviewEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].entry != b[i].entry || a[i].display != b[i].display) return false;
  }
  return true;
}

// Codes come back as written. The empty configuration list would make every changed configuration
// look unoffered, so ParsePreview skips its configuration checks for this object.
class Unchecked : public PreviewRules {
 public:
  std::optional<std::string> KnownCode(const std::string& code) const override { return code; }
  std::vector<std::string> NearestCodes(const std::string&) const override { return {}; }
  std::string Description(const std::string&) const override { return ""; }
  std::vector<std::string> Configurations(const PreviewBlock&) const override { return {}; }
  std::vector<PreviewEntry> ConfigurationEntries(const PreviewBlock&,
                                                 const std::string&) const override {
    return {};
  }
};

}  // namespace

// There is one instance for the whole program, and ParsePreview recognises it by address. Another
// rules object that behaves the same would still have its configurations checked.
const PreviewRules& UncheckedPreview() {
  static const Unchecked rules;
  return rules;
}

PreviewParse ParsePreview(const std::string& text, const std::vector<PreviewBlock>& expected,
                          std::size_t models_cap, std::size_t displays_cap,
                          const PreviewRules& rules) {
  PreviewParse result;
  const bool checked = &rules != &UncheckedPreview();
  std::unordered_map<std::string, std::size_t> by_name;  // upper-case name -> index
  by_name.reserve(expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Names must differ in more than letter case: emplace keeps the first index for a key, so a
    // second block with that key could not be reached by its heading.
    by_name.emplace(blockmap::ToUpperAscii(expected[i].name), i);
  }
  // The copy carries what the text does not give back, such as the model and config_model, and
  // keeps the indices equal to those of `expected`.
  std::vector<PreviewBlock> edited = expected;
  // Lines count from 1, so 0 means that the heading, or below the configuration line, has not been
  // seen.
  std::vector<std::size_t> heading_line(expected.size(), 0);
  std::vector<std::size_t> configuration_line(expected.size(), 0);
  PreviewBlock* current = nullptr;
  std::size_t current_index = 0;
  bool skipping = false;  // under a heading that is in error: its lines are not read
  bool config_seen = false;
  bool anything = false;

  auto fail = [&](std::size_t line, const std::string& what) {
    result.errors.push_back({line, what});
  };
  // A finished section: its configuration checked (and re-proposed), its
  // slot texts within the preview's buffers.
  auto finish = [&]() {
    // No section is open before the first heading or after a faulty one.
    if (current == nullptr) return;
    const PreviewBlock& before = expected[current_index];
    // Zero when the section has no configuration line; both checks below are then skipped and the
    // configuration stays empty.
    const std::size_t line = configuration_line[current_index];
    if (checked && line != 0 && !current->configuration.empty() &&
        !blockmap::EqualsNoCase(current->configuration, before.configuration)) {
      const std::vector<std::string> offered = rules.Configurations(*current);
      const auto match = std::find_if(offered.begin(), offered.end(), [&](const std::string& o) {
        return blockmap::EqualsNoCase(o, current->configuration);
      });
      if (match == offered.end()) {
        fail(line,
             "block " + Quote(current->name) + " (" + current->model +
                 ") offers no configuration " + Quote(current->configuration) +
                 (offered.empty() ? std::string() : "; it offers " + QuotedList(offered, "and")));
      } else {
        current->configuration = *match;
        // Any change to a code, name or display name means the person's own lines are kept under
        // the new configuration; only untouched lines are replaced.
        if (!current->do_not_map && SameEntries(current->entries, before.entries)) {
          current->entries = rules.ConfigurationEntries(*current, *match);
          result.reproposed.push_back(current_index);
        }
      }
    } else if (checked && line != 0) {
      // The same configuration in another letter case: the catalogue's spelling.
      for (const std::string& o : rules.Configurations(*current)) {
        if (blockmap::EqualsNoCase(o, current->configuration)) current->configuration = o;
      }
    }
    // The caps include the terminator, so a cap of 4096 admits 4095 characters. This comes after
    // the re-proposal so that the new entries are measured too.
    if (EncodeModels(*current).size() >= models_cap ||
        EncodeDisplays(*current).size() >= displays_cap) {
      fail(heading_line[current_index],
           "block " + Quote(current->name) + " lists more components than a preview can hold");
    }
  };

  std::size_t n = 0;
  // The `<=` gives an empty text, or the piece after a final newline, one pass as a blank line;
  // `start` then moves past the size and ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(start, end - start);
    start = end + 1;
    ++n;
    std::string line = TrimBlanks(raw);
    if (line.empty() || line[0] == '#') continue;
    anything = true;
    if (line[0] == '[') {
      finish();
      // Until the new heading proves good no block is open, so lines under a bad heading neither
      // land in the previous block nor raise faults of their own.
      current = nullptr;
      skipping = true;
      std::string escaped;
      std::size_t i = 1;
      for (; i < line.size() && line[i] != ']'; ++i) {
        // Keeps an escaped pair together so that its ']' does not end the name: [odd|name\]\\x]
        // yields odd|name]\x.
        if (line[i] == '\\' && i + 1 < line.size()) escaped += line[i++];
        escaped += line[i];
      }
      if (i >= line.size()) {
        fail(n, "the heading has no closing ']'");
        continue;
      }
      const std::string name = Unescape(escaped);
      const auto found = by_name.find(blockmap::ToUpperAscii(name));
      if (found == by_name.end()) {
        fail(n, "no block " + Quote(name) + " in this preview");
        continue;
      }
      if (heading_line[found->second] != 0) {
        fail(n, "block " + Quote(name) + " appears twice (first on line " +
                    std::to_string(heading_line[found->second]) + ")");
        continue;
      }
      heading_line[found->second] = n;
      current_index = found->second;
      current = &edited[current_index];
      skipping = false;
      // The block now holds only what the text lists, which is why a heading with nothing under it
      // maps nothing.
      current->entries.clear();
      current->configuration.clear();
      current->do_not_map = false;
      config_seen = false;
      continue;
    }
    if (skipping) continue;
    line = StripComment(line);
    if (line.empty()) continue;
    if (current == nullptr) {
      fail(n, Quote(line) + " comes before the first block heading \"[BLOCK]\"");
      continue;
    }
    if (blockmap::EqualsNoCase(line, kDoNotMapLine)) {
      if (!current->entries.empty() || config_seen || current->do_not_map) {
        fail(n, "\"do not map\" must be the only line of block " + Quote(current->name));
        continue;
      }
      current->do_not_map = true;
      continue;
    }
    if (current->do_not_map) {
      fail(n,
           "block " + Quote(current->name) + " is marked \"do not map\" and can list nothing else");
      continue;
    }
    const std::string key = kConfigurationKey;
    if (line.size() >= key.size() && blockmap::EqualsNoCase(line.substr(0, key.size()), key)) {
      if (!current->config_model) {
        fail(n,
             "block " + Quote(current->name) + " (" + current->model + ") takes no configuration");
        continue;
      }
      if (config_seen) {
        fail(n, "a second configuration for block " + Quote(current->name));
        continue;
      }
      current->configuration = TrimBlanks(line.substr(key.size()));
      // Remembered because the check waits for finish(), when all the component lines are known;
      // the configuration line may therefore stand below them.
      configuration_line[current_index] = n;
      config_seen = true;
      continue;
    }
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 2 || fields.size() > 3) {
      fail(n, "expected \"MODEL | NAME | DISPLAY NAME\", got " + Quote(line));
      continue;
    }
    std::string model = Unescape(TrimBlanks(fields[0]));
    const std::string name = Unescape(TrimBlanks(fields[1]));
    const std::string display = fields.size() == 3 ? Unescape(TrimBlanks(fields[2])) : "";
    if (model.empty()) {
      fail(n, "the equipment-model code is missing");
      continue;
    }
    // Measured after unescaping, so backslashes do not count. A longer code would run into the
    // name part of the entry.
    if (model.size() > kModelField) {
      fail(n, "the equipment-model code " + Quote(model) + " is longer than 14 characters");
      continue;
    }
    if (const std::optional<std::string> known = rules.KnownCode(model)) {
      model = *known;
    } else {
      const std::vector<std::string> near = rules.NearestCodes(model);
      fail(n, "unknown equipment code " + Quote(model) +
                  (near.empty() ? std::string("; `blockmap codes` lists the known ones")
                                : "; did you mean " + QuotedList(near, "or") + "?"));
      continue;
    }
    std::string entry = model;
    if (!name.empty()) {
      // "DGC CENTRIF" has 11 characters, so three blanks come before the name K-1. Without a name
      // the code stays unpadded.
      entry.resize(kModelField, ' ');
      entry += name;
    }
    current->entries.push_back({entry, display});
  }
  // Has to come before the search for missing headings, which would otherwise report every block
  // of a cancelled preview.
  if (!anything) {
    result.empty = true;
    return result;
  }
  // The last section has no following heading to close it.
  finish();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (heading_line[i] == 0) {
      fail(0, "the heading of block " + Quote(expected[i].name) +
                  " is missing; to map nothing for it, keep \"[" + Escape(expected[i].name, "]") +
                  "]\" with no lines under it");
    }
  }
  if (!result.errors.empty()) {
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const PreviewError& a, const PreviewError& b) {
                       return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
                     });
    result.error = result.errors.front().Text();
    // These are indices into `blocks`, which stays empty when there are errors.
    result.reproposed.clear();
    return result;
  }
  result.blocks = std::move(edited);
  return result;
}

}  // namespace blockmap_cli
