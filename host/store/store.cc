// The object-store handle classes over the record-file layer.
#include "host/store.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "record_file.h"
#include "slot_pairs.h"

namespace {

using host::rf::Safe;
using host::rf::Slot;
using host::rf::SlotKind;
using host::rf::SlotValue;
using blockmap::View;
using host::rf::Str;

int TextResult(const std::optional<SlotValue>& value, CtvString& out) {
  // The temporary string from AsText lives until the whole assignment ends, so the pointer stays
  // valid while the operator runs.
  out = value ? value->AsText().c_str() : "";
  return value ? 1 : 0;
}

// As TextResult, for a slot seen without a copy.
int TextResult(const std::optional<host::rf::SlotView>& value, CtvString& out) {
  if (!value) {
    out.Empty();
    return 0;
  }
  // Declared outside the call so that a view into it, as TextForm may return for a number, is
  // still valid while AssignText reads it.
  std::string number_text;
  out.AssignText(host::rf::TextForm(*value, &number_text));
  return 1;
}

// A number slot gives its number and units; a text that reads whole as a
// number gives that number with empty units.
int NumberResult(const std::optional<SlotValue>& value, double* number, CtvString* units) {
  // A null `number` gives 0 even when the slot exists, and neither output is touched.
  if (!value || number == nullptr) return 0;
  if (value->kind == SlotKind::kNumber) {
    *number = value->number;
    if (units != nullptr) *units = value->units.c_str();
    return 1;
  }
  double parsed = 0;
  // A text "12.5" gives 12.5 and clears the units; "12.5 mm" or a list falls through to 0 and
  // leaves both outputs as they were.
  if (value->kind == SlotKind::kText && host::rf::ParseNumber(value->text, &parsed)) {
    *number = parsed;
    if (units != nullptr) units->Empty();
    return 1;
  }
  return 0;
}

}  // namespace

// ---- Allocation --------------------------------------------------------------

void* CtvBaseMem::operator new(std::size_t size, int /*pool*/) { return ::operator new(size); }
void* CtvBaseMem::operator new(std::size_t size) { return ::operator new(size); }
// Both forms of new take their storage from the global operator new, whatever the pool argument,
// so this one delete fits either.
void CtvBaseMem::operator delete(void* p) { ::operator delete(p); }

// ---- Objects -------------------------------------------------------------------

int CtvBaseObject::BaseDisplayName(CtvString& out) const {
  return Safe(0, [&] {
    // Set before the existence check, so a missing object still yields its own name along with the
    // result 0.
    out = name_.c_str();
    if (!host::rf::ObjectExists(type_, name_)) return 0;
    const auto display = host::rf::ReadSlot(type_, name_, "Display Name");
    if (display) {
      const std::string text = display->AsText();
      // An empty display name counts as none: the object's name, already in `out`, stays.
      if (!text.empty()) out = text.c_str();
    }
    return 1;
  });
}

CtvSlot::CtvSlot(const char* /*reserved*/, int /*flag*/) {}

int CtvSlot::GetValue(CtvString& out) const {
  // The text is handed over for every kind; only the result tells an absent slot (0) from one
  // whose text is empty (1).
  out = text_.c_str();
  return kind_ == Kind::kNone ? 0 : 1;
}

// A list is split into its items, a text or number becomes a single item, and an absent slot gives
// an empty list. An empty text therefore still gives one item, the empty one.
CStrList CtvSlot::List() const {
  CStrList list;
  if (kind_ == Kind::kList) {
    for (const std::string& item : blockmap::SplitList(text_)) list.Append(item.c_str());
  } else if (kind_ != Kind::kNone) {
    list.Append(text_.c_str());
  }
  return list;
}

// Replaces all four members together, so nothing of an earlier value survives. For a list, `text`
// must be the joined form, since List() splits it again.
void CtvSlot::Set(Kind kind, std::string text, double number, std::string units) {
  kind_ = kind;
  text_ = std::move(text);
  number_ = number;
  units_ = std::move(units);
}

int CtvValueObject::GetValue(const char* slot, CtvString& out) const {
  return Safe(0, [&] { return TextResult(host::rf::ViewSlot(type_, name_, View(slot)), out); });
}

int CtvValueObject::GetValue(const char* slot, char* out, std::size_t out_cap) const {
  return Safe(0, [&] {
    return host::rf::CopySlotText(host::rf::ViewSlot(type_, name_, View(slot)), out, out_cap);
  });
}

// Follows the same rules as NumberResult, but on a view of the slot, so a number slot is read
// without first building a SlotValue.
int CtvValueObject::GetValue(const char* slot, double* number, CtvString* units) const {
  return Safe(0, [&] {
    const auto value = host::rf::ViewSlot(type_, name_, View(slot));
    if (!value || number == nullptr) return 0;
    if (value->kind == SlotKind::kNumber) {
      *number = value->number;
      if (units != nullptr) units->AssignText(value->units);
      return 1;
    }
    double parsed = 0;
    // ParseNumber wants a std::string, so the text is copied, only up to its first NUL. Without a
    // NUL, find gives npos and substr takes the whole text.
    if (value->kind == SlotKind::kText &&
        host::rf::ParseNumber(std::string(value->text.substr(0, value->text.find('\0'))),
                              &parsed)) {
      *number = parsed;
      if (units != nullptr) units->Empty();
      return 1;
    }
    return 0;
  });
}

int CtvValueObject::GetValue(const char* slot, CtvSlot& out) const {
  return Safe(0, [&] {
    const auto value = host::rf::ViewSlot(type_, name_, View(slot));
    if (!value) {
      // Resets a CtvSlot that is used again, which would otherwise still show the slot it read
      // before.
      out.Set(CtvSlot::Kind::kNone, "", 0, "");
      return 0;
    }
    std::string number_text;
    const std::string_view text = host::rf::TextForm(*value, &number_text);
    switch (value->kind) {
      case SlotKind::kNumber:
        // The view does not own its text and units, so they are copied into strings that `out` can
        // keep.
        out.Set(CtvSlot::Kind::kNumber, std::string(text), value->number,
                std::string(value->units));
        break;
      case SlotKind::kList:
        out.Set(CtvSlot::Kind::kList, std::string(text), 0, "");
        break;
      case SlotKind::kText:
        out.Set(CtvSlot::Kind::kText, std::string(text), 0, "");
        break;
    }
    return 1;
  });
}

int CtvValueObject::GetValueWithInheritance(const char* slot, CtvString& out,
                                            void* /*reserved*/) const {
  // ReadSlotInherited returns an owned SlotValue rather than a view, so this picks the first
  // TextResult overload; the number form below goes through NumberResult for the same reason.
  return Safe(
      0, [&] { return TextResult(host::rf::ReadSlotInherited(type_, name_, View(slot)), out); });
}

int CtvValueObject::GetValueWithInheritance(const char* slot, char* out, std::size_t out_cap,
                                            void* /*reserved*/) const {
  return Safe(0, [&] {
    return host::rf::CopySlotText(host::rf::ReadSlotInherited(type_, name_, View(slot)), out,
                                  out_cap);
  });
}

int CtvValueObject::GetValueWithInheritance(const char* slot, double* number, CtvString* units,
                                            void* /*reserved*/) const {
  return Safe(0, [&] {
    return NumberResult(host::rf::ReadSlotInherited(type_, name_, View(slot)), number, units);
  });
}

int CtvValueObject::SetValue(const char* slot, const char* text, int /*flag*/) {
  return Safe(0, [&] {
    const bool ok = host::rf::WriteSlotText(type_, name_, View(slot), View(text), true);
    // A successful write makes the handle valid even if its constructor left it invalid; a failed
    // one leaves valid_ as it was. The other writing methods of this class keep the same rule.
    if (ok) valid_ = true;
    return ok ? 1 : 0;
  });
}

int CtvValueObject::SetValue(const char* slot, double number, const char* units) {
  return Safe(0, [&] {
    const bool ok =
        host::rf::WriteSlot(type_, name_, View(slot), SlotValue::Number(number, Str(units)), true);
    if (ok) valid_ = true;
    return ok ? 1 : 0;
  });
}

int CtvValueObject::SetList(const char* slot, const CStrList& items) {
  return Safe(0, [&] {
    const bool ok =
        host::rf::WriteSlot(type_, name_, View(slot), SlotValue::List(items.Items()), true);
    if (ok) valid_ = true;
    return ok ? 1 : 0;
  });
}

int CtvValueObject::GetSlots(CStrList& out, int /*flag1*/, int /*flag2*/) const {
  return Safe(0, [&] {
    // Emptied first, so a missing object gives 0 and an empty list, while an object without slots
    // gives 1 and an empty list.
    out.RemoveAll();
    // Only the names are used here, hence false where ReadSlotPairs, which also needs the values,
    // passes true.
    const auto slots = host::rf::ReadSlots(type_, name_, false);
    if (!slots) return 0;
    for (const Slot& s : *slots) out.Append(s.name.c_str());
    return 1;
  });
}

int CtvValueObject::LoadAllSlots(CStrList& names, CStrList& values, int /*flag1*/,
                                 int /*flag2*/) const {
  return Safe(0, [&] { return host::rf::ReadSlotPairs(type_, name_, names, values) ? 1 : 0; });
}

int CtvValueObject::UnLoadAllSlots(const CStrList& names, const CStrList& values, int /*flag*/) {
  return Safe(0, [&] {
    // This replaces rather than merges: an object with slots A and B, given only A in `names`,
    // ends with A alone.
    const bool ok = host::rf::WriteSlotPairs(type_, name_, names, values);
    if (ok) valid_ = true;
    return ok ? 1 : 0;
  });
}

int CtvValueObject::DeleteSlots() {
  return Safe(0, [&] {
    // ReplaceSlots creates a missing object, so without this check deleting the slots of an
    // unknown name would add an empty object.
    if (!host::rf::ObjectExists(type_, name_)) return 0;
    return host::rf::ReplaceSlots(type_, name_, {}) ? 1 : 0;
  });
}

CtvGenericObject::CtvGenericObject(std::uint32_t user_instance, const char* type,
                                   const char* object, int flag, const char* /*reserved*/,
                                   int /*flag2*/)
    : CtvValueObject(user_instance, Str(type), Str(object)) {
  // An empty type or name is never valid. Otherwise a nonzero `flag` accepts the handle without
  // looking at the store, as needed for an object still to be created, and zero requires that the
  // object exists.
  valid_ = Safe(false, [&] {
    if (type_.empty() || name_.empty()) return false;
    return flag != 0 || host::rf::ObjectExists(type_, name_);
  });
}

int CtvGenericObject::Exists() const {
  return Safe(0, [&] { return host::rf::ObjectExists(type_, name_) ? 1 : 0; });
}

int CtvGenericObject::Create() {
  return Safe(0, [&] {
    const bool ok = host::rf::CreateObject(type_, name_, "");
    if (ok) valid_ = true;
    return ok ? 1 : 0;
  });
}

// ---- Slots -----------------------------------------------------------------------

CtvGenericSlot::CtvGenericSlot(std::uint32_t user_instance, const char* type, const char* object,
                               const char* slot, int /*flag1*/, int /*flag2*/)
    : CtvBase(user_instance), type_(Str(type)), object_(Str(object)), slot_(Str(slot)) {
  // A snapshot taken at construction: a slot added or deleted later changes what Exists() returns
  // but not valid_.
  valid_ = Exists() != 0;
}

int CtvGenericSlot::Exists() const {
  // Presence is tested, not content, so a slot holding an empty text exists.
  return Safe(0, [&] { return host::rf::ReadSlot(type_, object_, slot_) ? 1 : 0; });
}

// ---- Record files --------------------------------------------------------------------

CtvODB::CtvODB(std::uint32_t user_instance, const char* type, int /*flag*/)
    : CtvBase(user_instance), type_(Str(type)) {
  // Only the type name is checked; the file is not loaded before Open.
  valid_ = !type_.empty();
}

CtvODB::~CtvODB() {
  // Gives back the load that Open took; after Close or Delete open_ is false and there is nothing
  // left to release.
  if (open_) Safe(0, [&] { return host::rf::Release(type_) ? 1 : 0; });
}

int CtvODB::Open(int /*flag*/) {
  return Safe(0, [&] {
    // The new load is taken before the earlier one is given back. A second Open thus still leaves
    // one Release owed, and if Load fails, the handle keeps the state it had.
    if (!host::rf::Load(type_, true)) return 0;
    if (open_) {
      host::rf::Release(type_);  // one load per handle
    }
    open_ = true;
    return 1;
  });
}

int CtvODB::Close(int /*flag*/) {
  return Safe(0, [&] {
    if (!open_) return 0;
    // Cleared before the release, so the destructor does not release a second time even when
    // Release reports failure.
    open_ = false;
    return host::rf::Release(type_) ? 1 : 0;
  });
}

int CtvODB::ObjectExists(const char* object) const {
  return Safe(0, [&] { return host::rf::ObjectExists(type_, View(object)) ? 1 : 0; });
}

int CtvODB::CreateObject(const char* object, const char* attribute) {
  return Safe(0,
              [&] { return host::rf::CreateObject(type_, View(object), View(attribute)) ? 1 : 0; });
}

int CtvODB::GetSlots(const char* object, CStrList& out, int /*flag*/) const {
  return Safe(0, [&] {
    out.RemoveAll();
    const auto slots = host::rf::ReadSlots(type_, View(object), false);
    if (!slots) return 0;
    for (const Slot& s : *slots) out.Append(s.name.c_str());
    return 1;
  });
}

int CtvODB::GetValue(const char* object, const char* slot, CtvString& out, int /*flag*/) const {
  return Safe(0,
              [&] { return TextResult(host::rf::ViewSlot(type_, View(object), View(slot)), out); });
}

int CtvODB::GetValue(const char* object, const char* slot, char* out, std::size_t out_cap,
                     int /*flag*/) const {
  return Safe(0, [&] {
    return host::rf::CopySlotText(host::rf::ViewSlot(type_, View(object), View(slot)), out, out_cap);
  });
}

int CtvODB::SetValue(const char* object, const char* slot, const char* text, int /*flag1*/,
                     int /*flag2*/) {
  return Safe(0, [&] {
    return host::rf::WriteSlotText(type_, View(object), View(slot), View(text), true) ? 1
                                                                                                : 0;
  });
}

int CtvODB::AddSlots(const char* object, const char* slot) {
  return Safe(0, [&] {
    // An existing slot keeps its value and counts as success; only a missing one is written, as an
    // empty text.
    if (host::rf::ViewSlot(type_, View(object), View(slot))) return 1;
    return host::rf::WriteSlot(type_, View(object), View(slot), SlotValue::Text(""), true) ? 1 : 0;
  });
}

int CtvODB::Delete() {
  return Safe(0, [&] {
    // The handle's own load is given back before the file is removed, and open_ is cleared so that
    // the destructor does not release it again.
    if (open_) {
      open_ = false;
      host::rf::Release(type_);
    }
    // Noted before the removal is tried, so it happens whether or not RemoveFile succeeds.
    host::internal::NoteRecordFilesRewritten();
    return host::rf::RemoveFile(type_) ? 1 : 0;
  });
}
