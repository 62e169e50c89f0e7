#include "app/update/update_check.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

#include "app/update/update_signature.h"

namespace qv {

QCoro::Task<UpdateCheckResult> checkForUpdate(UpdateSource source, QString versionText) {
    const qint64 running = runningBuild(versionText);
    if (!source.configured())
        co_return UpdateCheckResult{std::nullopt,
                                    QStringLiteral("this build has no update server")};
    // One client per check, gone with it, so no connection outlives the check.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(source.request(source.manifestUrl, kManifestTimeout)));
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        co_return UpdateCheckResult{std::nullopt, reply->errorString()};
    if (status != 200) {
        co_return UpdateCheckResult{
            std::nullopt,
            QStringLiteral("%1 answered HTTP %2").arg(source.serverName()).arg(status)};
    }
    std::optional<UpdateOffer> offer = readManifest(reply->readAll(), source.manifestUrl);
    if (!offer)
        co_return UpdateCheckResult{std::nullopt, QStringLiteral("the update list is not valid")};
    if (!verifyOffer(*offer, source.verificationKey)) {
        co_return UpdateCheckResult{std::nullopt,
                                    QStringLiteral("the update list's signature is wrong")};
    }
    if (running >= offer->build)
        co_return UpdateCheckResult{};
    co_return UpdateCheckResult{std::move(offer), {}};
}

}  // namespace qv
