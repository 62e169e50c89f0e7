#pragma once

#include <QtGlobal>

namespace qv {

class Preferences;

struct HostPorts {
    static constexpr quint16 kDefaultTcp = 47800;
    static constexpr quint16 kDefaultUdp = 47801;

    quint16 tcp = kDefaultTcp;
    quint16 udp = kDefaultUdp;

    // The defaults, overridden by the settings "host.port.tcp" / "host.port.udp"
    // and those by QUORLAVEN_TCP_PORT / QUORLAVEN_UDP_PORT, so that a second
    // host (or a test) can run beside the first.
    static HostPorts configured(const Preferences& preferences);
};

}  // namespace qv
