#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrl>
#include <chrono>

#include "protocol/bytes.h"

namespace qv {

// Where updates come from and who must have signed them. The product's values
// are settings of the build; tests bring a server, CA and key of their own.
struct UpdateSource {
    QUrl manifestUrl;
    Bytes verificationKey;                     // 65-byte uncompressed P-256 point
    QList<QSslCertificate> extraCertificates;  // trusted besides the system's (tests)

    // The build's update server and key (QV_UPDATE_SERVER, QV_UPDATE_PUBLIC_KEY).
    static UpdateSource fromBuildSettings();
    // `server` is "https://host[:port]"; the manifest path is fixed.
    static UpdateSource at(const QString& server, const QString& keyBase64);

    // Both settings present and well formed; otherwise no check can succeed.
    bool configured() const;
    QString serverName() const { return manifestUrl.host(); }

    // A GET of `url` that gives up after `timeout` without progress and does
    // not follow redirects (a redirect is simply not the 200 asked for).
    QNetworkRequest request(const QUrl& url, std::chrono::milliseconds timeout) const;
};

}  // namespace qv
