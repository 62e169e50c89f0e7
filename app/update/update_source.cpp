#include "app/update/update_source.h"

#include <QSslConfiguration>

#include "protocol/base64.h"
#include "protocol/p256.h"

namespace qv {
namespace {

constexpr char kManifestPath[] = "/apps/quorlaven/host/linux.json";

}  // namespace

UpdateSource UpdateSource::fromBuildSettings() {
    return at(QStringLiteral(QV_UPDATE_SERVER), QStringLiteral(QV_UPDATE_PUBLIC_KEY));
}

UpdateSource UpdateSource::at(const QString& server, const QString& keyBase64) {
    UpdateSource source;
    if (!server.isEmpty()) {
        source.manifestUrl = QUrl(server, QUrl::StrictMode);
        source.manifestUrl.setPath(QString::fromLatin1(kManifestPath));
    }
    if (auto key = base64Decode(keyBase64.toStdString()))
        source.verificationKey = std::move(*key);
    return source;
}

bool UpdateSource::configured() const {
    return manifestUrl.isValid() && manifestUrl.scheme() == QLatin1String("https") &&
           !manifestUrl.host().isEmpty() && isValidP256PublicKey(verificationKey);
}

QNetworkRequest UpdateSource::request(const QUrl& url, std::chrono::milliseconds timeout) const {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!extraCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

}  // namespace qv
