// The program's beep (MessageBeep), on its own so that the windows, which
// beep at a refused key, need nothing above them.
#pragma once

namespace platform {

// Beeps (MessageBeep). Tests count the beeps through BeepCount().
void MessageBeep(unsigned type = 0xFFFFFFFF);
int BeepCount();

}  // namespace platform
