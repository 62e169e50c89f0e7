#include "app/settings/host_ports.h"

#include <QLoggingCategory>
#include <QString>

#include "app/settings/preference_keys.h"
#include "app/settings/preferences.h"

namespace qv {

Q_LOGGING_CATEGORY(lcPorts, "qv.host")

namespace {

quint16 portFromEnvironment(const char* name, quint16 fallback) {
    bool ok = false;
    const uint value = qEnvironmentVariable(name).toUInt(&ok);
    if (!ok)
        return fallback;
    if (value > 65535) {
        qCWarning(lcPorts) << name << "is not a port number; using" << fallback;
        return fallback;
    }
    return quint16(value);
}

}  // namespace

HostPorts HostPorts::configured(const Preferences& preferences) {
    auto setting = [&](const QString& key, quint16 fallback) -> quint16 {
        const std::optional<qint64> value = preferences.integer(key);
        if (!value)
            return fallback;
        if (*value < 1 || *value > 65535) {
            qCWarning(lcPorts) << key << "is not a port number; using" << fallback;
            return fallback;
        }
        return quint16(*value);
    };
    HostPorts ports;
    ports.tcp = portFromEnvironment("QUORLAVEN_TCP_PORT", setting(prefkeys::kTcpPort, kDefaultTcp));
    ports.udp = portFromEnvironment("QUORLAVEN_UDP_PORT", setting(prefkeys::kUdpPort, kDefaultUdp));
    return ports;
}

}  // namespace qv
