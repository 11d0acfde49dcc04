// Which characters make up a word for word moves and double-click selection:
// letters, marks and decimal digits of any script (general categories L*, M*
// and Nd), so that a Russian, Greek, Hindi or Chinese word is one word.
#pragma once

#include <cstdint>

namespace mirt {

bool IsWordCodePoint(uint32_t cp);

}  // namespace mirt
