// The equipment catalogue: reading the built-in and the project's codes,
// finding a code in any letter case and the codes nearest to an unknown one.
#include "records/equipment.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "blockmap/text.h"
#include "host/record_store.h"
#include "host/records.h"
#include "records/vocabulary.h"

namespace blockmap {

namespace {

// Both the index and the lookups go through this, so two spellings match exactly when their keys
// are equal: "Dvt Cylinder  " gives "DVT CYLINDER". Leading and inner blanks are kept and count.
std::string Key(std::string_view code) {
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  return ToUpperAscii(code);
}

// The codes of one catalogue file, in its order; empty when the file or its
// index is absent.
std::vector<EquipmentCode> ReadCodes(const std::string& type, bool project) {
  std::vector<EquipmentCode> codes;
  if (type.empty()) return codes;
  const auto index = ReadOnceObject(type, kEquipmentCodesObject);
  if (!index) return codes;
  for (const SlotText& slot : *index) {
    // A slot named only with blanks would give an empty key, which no real code should answer to.
    if (Key(slot.name).empty()) continue;
    EquipmentCode code;
    code.code = slot.name;
    while (!code.code.empty() && code.code.back() == ' ') code.code.pop_back();
    code.project = project;
    // A listed code without an object of its own is still kept, with empty fields and description.
    if (auto fields = ReadOnceObject(type, code.code)) code.fields = std::move(*fields);
    // The three known fields are copied out for direct use and also stay in `fields`; if a slot
    // name repeats, the last value wins.
    for (const SlotText& field : code.fields) {
      if (EqualsNoCase(field.name, kEquipmentDescriptionSlot)) code.description = field.value;
      if (EqualsNoCase(field.name, kEquipmentCategorySlot)) code.category = field.value;
      if (EqualsNoCase(field.name, kEquipmentSizingUnitsSlot)) code.sizing_units = field.value;
    }
    codes.push_back(std::move(code));
  }
  return codes;
}

// Edits (insertions, deletions, substitutions) from `a` to `b`, both
// upper case; stops counting past `limit`.
std::size_t EditDistance(const std::string& a, const std::string& b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  // Each edit changes the length by at most one, so the length difference is a lower bound. A
  // result of limit + 1 means only "too far", not the true distance.
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  // One row of the edit table is enough: before row i is worked out, row[j] holds the distance
  // from the first i - 1 letters of `a` to the first j of `b`.
  std::vector<std::size_t> row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) row[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= m; ++j) {
      // Saved before it is overwritten, because it is the diagonal neighbour of the next column.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    // The smallest value in a row never falls in later rows, so the final distance would be past
    // the limit too.
    if (best > limit) return limit + 1;
  }
  return row[m];
}

}  // namespace

EquipmentCatalogue::EquipmentCatalogue(std::vector<EquipmentCode> builtin,
                                       std::vector<EquipmentCode> project)
    : codes_(std::move(builtin)) {
  for (std::size_t i = 0; i < codes_.size(); ++i) index_.try_emplace(Key(codes_[i].code), i);
  for (EquipmentCode& code : project) {
    // The place offered is the one push_back fills next. A code repeated within the project's own
    // list also lands in the else branch, so its last entry wins.
    const auto [at, added] = index_.try_emplace(Key(code.code), codes_.size());
    if (added) {
      codes_.push_back(std::move(code));
    } else {
      // The built-in spelling stays; the fields are the project's.
      code.code = codes_[at->second].code;
      // The whole entry is replaced, not merged: a field the project leaves out is gone, while the
      // place in the order stays.
      codes_[at->second] = std::move(code);
    }
  }
}

const EquipmentCode* EquipmentCatalogue::Find(std::string_view code) const {
  const auto at = index_.find(Key(code));
  return at == index_.end() ? nullptr : &codes_[at->second];
}

std::vector<std::string> EquipmentCatalogue::Nearest(std::string_view code,
                                                     std::size_t count) const {
  const std::string wanted = Key(code);
  // Without this, a blank code would be within two edits of every code of one or two letters.
  if (wanted.empty()) return {};
  // Up to a third of the code's letters may be wrong, at least two.
  const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
  std::vector<std::pair<std::size_t, std::size_t>> scored;  // distance, place
  for (std::size_t i = 0; i < codes_.size(); ++i) {
    const std::string known = Key(codes_[i].code);
    std::size_t distance = EditDistance(wanted, known, limit);
    // A code that holds what was typed ("DVT" in "DVT CYLINDER") is near
    // however short the typing.
    if (distance > limit && wanted.size() >= 2 && known.find(wanted) != std::string::npos) {
      // "DVT" against "DVT CYLINDER" differs by 9 in length, so EditDistance gives 3 with a limit
      // of 2; it is then set to 2 and ranks after closer spellings.
      distance = limit;
    }
    if (distance <= limit) scored.emplace_back(distance, i);
  }
  // A stable sort keeps catalogue order among codes at equal distance.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> nearest;
  for (const auto& [distance, i] : scored) {
    if (nearest.size() == count) break;
    nearest.push_back(codes_[i].code);
  }
  return nearest;
}

const EquipmentCatalogue& Equipment() {
  struct Cached {
    std::string builtin_type, project_path;
    std::uint64_t builtin_stamp = 0, project_stamp = 0;
    bool read = false;
    EquipmentCatalogue catalogue;
  };
  static Cached cached;
  const std::string builtin = EquipmentCatalogueType();
  const std::string project_path = host::RecordFilePath(kEquipmentCatalogueName);
  const std::uint64_t builtin_stamp = builtin.empty() ? 0 : RecordFileStamp(builtin.c_str());
  const std::uint64_t project_stamp = RecordFileStamp(kEquipmentCatalogueName);
  // The path is compared as well as the stamp, so switching to another project reloads even if the
  // stamps happen to agree.
  if (!cached.read || cached.builtin_type != builtin || cached.project_path != project_path ||
      cached.builtin_stamp != builtin_stamp || cached.project_stamp != project_stamp) {
    cached.catalogue =
        EquipmentCatalogue(ReadCodes(builtin, false), ReadCodes(kEquipmentCatalogueName, true));
    cached.builtin_type = builtin;
    cached.project_path = project_path;
    // These stamps were taken before the reading, so a file whose stamp changes in between differs
    // at the next call and is read again.
    cached.builtin_stamp = builtin_stamp;
    cached.project_stamp = project_stamp;
    cached.read = true;
  }
  return cached.catalogue;
}

std::string CodeOfEntry(std::string_view entry) {
  // An entry shorter than the model field is taken whole. Letter case is kept, since Find ignores
  // it.
  std::string_view code = entry.substr(0, std::min(kModelField, entry.size()));
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  return std::string(code);
}

}  // namespace blockmap
