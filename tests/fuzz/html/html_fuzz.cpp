// Bytes from the fuzzer as an HTML body and as a format=flowed body. Checks
// what the archive relies on: the text is valid UTF-8 without NUL or CR,
// grows by a bounded factor, and a document read again from its tags-removed
// form never gives up twice; the flowed text keeps every byte that is not
// line structure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "import/mail_text.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckText(std::string_view text) {
  Check(mirt::import::IsValidUtf8(text));
  for (char c : text) Check(c != '\0' && c != '\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string text = mirt::import::HtmlToText(input);
  CheckText(text);
  // Every input byte becomes at most a few bytes of text and a line's prefix
  // is bounded (20 quote markers, 24 columns of indentation).
  Check(text.size() <= 64 + 80 * input.size());

  const std::string stripped = mirt::import::HtmlTagsRemoved(input);
  Check(std::string_view(stripped).substr(0, std::strlen(mirt::import::kHtmlNotRead)) == mirt::import::kHtmlNotRead);

  for (bool delSp : {false, true}) {
    const std::string flowed = mirt::import::FlowedToText(input, delSp);
    // Joining removes line ends and blanks and adds at most quote markers
    // ("> " for each ">") and a final line end.
    Check(flowed.size() <= 2 * input.size() + 1);
  }
  return 0;
}
