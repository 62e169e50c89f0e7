#pragma once

#include <QString>

namespace qv {

// Whether the kernel knows the network interface as a wireless one. Linux
// names wireless adapters wlp…/wlan… or anything at all; sysfs tells.
bool kernelSaysWireless(const QString& interfaceName);

}  // namespace qv
