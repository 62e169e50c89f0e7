#pragma once

namespace qvhc {

// Switches the X display's screen back on for someone about to look at it:
// ends a running screensaver and forces DPMS on where the server has it.
// Once, not continuously; does nothing without a display.
void wakeDisplay();

}  // namespace qvhc
