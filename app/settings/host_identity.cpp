#include "app/settings/host_identity.h"

#include <QHostInfo>

#include "app/settings/preference_keys.h"
#include "app/settings/preferences.h"
#include "protocol/hashes.h"

namespace qv {

namespace {
const QString& kHostIdKey = prefkeys::kHostId;
}

QString hostId(Preferences& preferences) {
    if (std::optional<QString> stored = preferences.text(kHostIdKey))
        return *stored;
    const Bytes random = randomBytes(16);
    const QString id = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random.data()), qsizetype(random.size())).toHex());
    preferences.setText(kHostIdKey, id);
    return id;
}

QString hostNameFrom(const QString& environmentValue, const QString& machineName) {
    if (!environmentValue.isEmpty())
        return environmentValue;
    QString name = machineName;
    if (name.endsWith(QLatin1String(".local")))
        name.chop(6);
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String("localhost"))
        return QStringLiteral("Computer");
    return name;
}

QString hostName() {
    return hostNameFrom(qEnvironmentVariable("QUORLAVEN_HOST_NAME"), QHostInfo::localHostName());
}

HostIdentity HostIdentity::current(Preferences& preferences) {
    return HostIdentity{hostId(preferences), hostName(), QString::fromLatin1(kHostOs)};
}

}  // namespace qv
