#include "app/discovery/linux/wireless_interface.h"

#include <QFileInfo>

namespace qv {

bool kernelSaysWireless(const QString& interfaceName) {
    const QString device = QStringLiteral("/sys/class/net/") + interfaceName;
    return QFileInfo::exists(device + QStringLiteral("/wireless")) ||
           QFileInfo::exists(device + QStringLiteral("/phy80211"));
}

}  // namespace qv
