// Reading and writing the settings file mirt.ini beside the program.
#pragma once

#include <string>

#include "app/app_state.h"

namespace mirt {

// The grid heights, in rows, that a GridRows value may give; any other
// value means the standard layout.
constexpr int kMinGridRows = 2;
constexpr int kMaxGridRows = 500;

// A number as the settings file holds it: blanks trimmed, a decimal number
// (sign, digits, fraction, exponent) up to the first other character,
// rounded to the nearest integer (halves to even); no number gives 0, and
// numbers beyond the int range stop at its ends.
int ParseSettingNumber(const std::string& text);

// Reads every key into s; creates an empty file when there is none and then
// starts from the first-run values.
void ReadSettings(const std::string& settingsPath, Settings& s);
// Writes the values back, replacing the file in one atomic step. A file that
// exists but cannot be read is left alone. Returns false when nothing could
// be written (the caller ignores it, as a write failure changes nothing).
bool WriteSettings(const std::string& settingsPath, const Settings& s);

}  // namespace mirt
