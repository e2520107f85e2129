// Slot values: their constructors and text form, numbers in their shortest
// round-trip text, and the bounded copy of a value into a caller buffer.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "record_file.h"

namespace host::rf {

SlotValue SlotValue::Text(std::string text) {
  SlotValue v;
  v.kind = SlotKind::kText;
  v.text = std::move(text);
  return v;
}

SlotValue SlotValue::Number(double number, std::string units) {
  SlotValue v;
  v.kind = SlotKind::kNumber;
  v.number = number;
  v.units = std::move(units);
  return v;
}

SlotValue SlotValue::List(std::vector<std::string> items) {
  SlotValue v;
  v.kind = SlotKind::kList;
  v.items = std::move(items);
  return v;
}

// Units are left out of the text: a number slot of 2.5 with units "mm" reads as "2.5".
std::string SlotValue::AsText() const {
  switch (kind) {
    case SlotKind::kNumber:
      return FormatNumber(number);
    case SlotKind::kList:
      return blockmap::JoinList(items);
    default:
      return text;
  }
}

std::string FormatNumber(double number) {
  // A NaN never equals itself, so the round-trip test below could not succeed for it.
  if (!std::isfinite(number)) return std::isnan(number) ? "nan" : (number > 0 ? "inf" : "-inf");
  char buf[40];
  // The first precision that reads back equal wins: 0.1 stops at 6 digits, while 1234567 gives
  // "1.23457e+06" at 6 and needs 7. Seventeen digits are enough for every finite double.
  for (int precision = 6; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, number);
    if (std::strtod(buf, nullptr) == number) break;
  }
  return buf;
}

void CopyTextBounded(const SlotValue& value, char* out, std::size_t cap) {
  const std::string text = value.AsText();
  // The line break decides, not the kind: a list of one item is copied as plain text.
  if (text.find('\n') == std::string::npos) {
    blockmap::CopyBounded(out, cap, text);
  } else {
    blockmap::CopyListBounded(out, cap, text);
  }
}

int CopySlotText(const std::optional<SlotValue>& value, char* out, std::size_t out_cap) {
  if (!value) {
    // An absent slot empties the buffer, so the caller does not read an earlier value.
    blockmap::CopyBounded(out, out_cap, "");
    return 0;
  }
  host::rf::CopyTextBounded(*value, out, out_cap);
  return 1;
}

bool ParseNumber(const std::string& text, double* number) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  if (*begin == '\0') return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not reset it on success.
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // "12 " is accepted and "12 mm" is not; on failure *number keeps its value.
  if (*end != '\0') return false;
  *number = v;
  return true;
}

}  // namespace host::rf
