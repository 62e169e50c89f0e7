#include "app/status/host_commands.h"

#include <QUrl>

#include "app/connection/host_server.h"
#include "app/trust/device_store.h"
#include "app/trust/pairing_status.h"

namespace qv {

QString HostCommands::run(const QString& line) {
    const QString command = line.section(' ', 0, 0);
    const QString deviceId = QUrl::fromPercentEncoding(line.section(' ', 1).toLatin1());
    if (command == QLatin1String("approve") || command == QLatin1String("deny")) {
        return pairing_.approvals().decide(command == QLatin1String("approve"))
                   ? QStringLiteral("ok")
                   : QStringLiteral("no pairing request is waiting");
    }
    if (command == QLatin1String("show"))
        return QStringLiteral("ok");
    if (command == QLatin1String("disconnect") || command == QLatin1String("unpair")) {
        if (!devices_.isPaired(deviceId))
            return QStringLiteral("no paired device has this id");
        if (command == QLatin1String("disconnect")) {
            server_.disconnectDevice(deviceId);
        } else {
            unpair(deviceId);
        }
        return QStringLiteral("ok");
    }
    return QStringLiteral("unknown command");
}

QCoro::Task<> HostCommands::unpair(QString deviceId) {
    co_await devices_.remove(deviceId);
    server_.closeDevice(deviceId);
}

}  // namespace qv
