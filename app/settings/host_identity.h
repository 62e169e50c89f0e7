#pragma once

#include <QString>

namespace qv {

class Preferences;

// The operating-system word devices see; a Windows build says "windows".
inline constexpr const char* kHostOs = "linux";

// What devices see of this host: a stable id, a readable name and the OS word.
// Rebuilt at every use so a renamed machine shows its new name at once.
struct HostIdentity {
    QString id;
    QString name;
    QString os;

    static HostIdentity current(Preferences& preferences);
};

// The host id, created and stored on first use: 32 lowercase hexadecimal digits.
QString hostId(Preferences& preferences);

// The host name: QUORLAVEN_HOST_NAME when set and not empty, else the machine
// name tidied for display.
QString hostName();
QString hostNameFrom(const QString& environmentValue, const QString& machineName);

}  // namespace qv
