#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qv {

// A DNS-SD service as devices see it in their host list.
struct ServiceDescription {
    static inline const QString kType = QStringLiteral("_quorlaven._tcp");

    QString name;
    quint16 port = 0;
    std::vector<std::pair<QString, QString>> txt;  // in this order on the wire
};

// The DNS-SD service refused the registration (publishing is not permitted):
// nothing is wrong with the host, and trying again later may succeed.
class AdvertisementRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One running advertisement through the system's DNS-SD service (Avahi).
// Avahi works on its own thread; its events reach this object's thread as
// signals. Destroying the object withdraws the service.
class Advertisement : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error with Avahi's own text when the service cannot
    // even be registered (for example when the daemon is not running), and
    // AdvertisementRefused when the daemon refuses it.
    static std::unique_ptr<Advertisement> start(const ServiceDescription& service);
    ~Advertisement() override;

signals:
    void started();
    // An error after the start; `refused` when the daemon denied the registration.
    void failed(QString text, bool refused);

private:
    struct Avahi;
    Advertisement();
    std::unique_ptr<Avahi> avahi_;
};

}  // namespace qv
