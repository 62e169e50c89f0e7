#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <optional>

#include "protocol/bytes.h"

namespace qv {

// A manifest that passed every check that needs no key: what the dialog
// names, which build it is, where the package is and what it must hash to.
struct UpdateOffer {
    QString version;
    qint64 build = 0;
    QUrl url;
    QString sha256;  // 64 lower-case hex digits
    Bytes signature;
};

// The build number in the first "(digits)" of a version text, else 0.
qint64 runningBuild(const QString& versionText);

// Reads a manifest body fetched from `manifestUrl`: strict UTF-8, a JSON
// object, the members with their types, an https package address on the
// manifest's own host, a 64-digit SHA-256 and a Base64 signature. The
// signature itself is checked by verifyOffer.
std::optional<UpdateOffer> readManifest(QByteArrayView body, const QUrl& manifestUrl);

}  // namespace qv
