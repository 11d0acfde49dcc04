// Topic records as they come from index files, through the grid's cell
// texts: no crash, and the date cell never grows past what its rule takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "controls/cell_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  for (int n = 0; n <= 8; ++n) {
    const std::string_view field = mirt::RecordField(record, n);
    if (field.size() > record.size()) __builtin_trap();
  }
  const std::string date = mirt::DateCellText(mirt::RecordField(record, 3));
  if (date.size() > 17) __builtin_trap();
  const std::string forum = mirt::ForumCellText(mirt::RecordField(record, 7));
  if (!forum.empty() && forum.size() < 9) __builtin_trap();
  if (mirt::LeadingNumber(record) < 0) __builtin_trap();
  return 0;
}
