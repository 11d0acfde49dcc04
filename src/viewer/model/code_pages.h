// Conversion between the DOS code page 437 ("OEM") and Windows-1252 ("ANSI")
// for the viewer's Oem-to-Ansi and Ansi-to-Oem commands. Bytes 0-127 stay;
// a character missing from the other code page becomes a look-alike.
#pragma once

#include <string>

namespace mirt {

void OemToAnsiInPlace(std::string& text);
void AnsiToOemInPlace(std::string& text);

unsigned char OemToAnsiByte(unsigned char c);
unsigned char AnsiToOemByte(unsigned char c);

}  // namespace mirt
