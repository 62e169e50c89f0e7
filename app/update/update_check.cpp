#include "app/update/update_check.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

#include "app/update/update_signature.h"

namespace qv {

QCoro::Task<std::optional<UpdateOffer>> checkForUpdate(UpdateSource source,
                                                       QString versionText) {
    const qint64 running = runningBuild(versionText);
    if (!source.configured())
        co_return std::nullopt;
    // One client per check, gone with it, so no connection outlives the check.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(source.request(source.manifestUrl, kManifestTimeout)));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    std::optional<UpdateOffer> offer = readManifest(reply->readAll(), source.manifestUrl);
    if (!offer || !verifyOffer(*offer, source.verificationKey) || running >= offer->build)
        co_return std::nullopt;
    co_return offer;
}

}  // namespace qv
