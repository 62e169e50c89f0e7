#include "app/update/update_download.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <memory>

#include "app/update/update_signature.h"
#include "protocol/hashes.h"
#include "protocol/hex.h"

namespace qv {
namespace {

// Writes the body as it arrives and hashes exactly what was written.
class PackageWriter {
public:
    PackageWriter(const QString& path, qint64 maxSize) : file_(path), maxSize_(maxSize) {
        ok_ = file_.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }

    void take(QNetworkReply& reply) {
        while (ok_ && reply.bytesAvailable() > 0) {
            const QByteArray chunk = reply.read(64 * 1024);
            // A body past the cap is refused before it fills the disk.
            written_ += chunk.size();
            if (chunk.isEmpty() || written_ > maxSize_ || file_.write(chunk) != chunk.size()) {
                ok_ = false;
                reply.abort();
                return;
            }
            digest_.update(asBytes(std::string_view(chunk.constData(), chunk.size())));
        }
    }

    // Closes the file; the digest's text, or empty when anything failed.
    std::string finish() {
        ok_ = ok_ && file_.flush();
        file_.close();
        return ok_ ? toHex(digest_.finish()) : std::string();
    }

private:
    QFile file_;
    Sha256 digest_;
    qint64 maxSize_;
    qint64 written_ = 0;
    bool ok_ = false;
};

}  // namespace

QCoro::Task<std::optional<QString>> downloadUpdate(UpdateSource source, UpdateOffer offer,
                                                   QString tempRoot, qint64 maxSize) {
    if (!verifyOffer(offer, source.verificationKey))
        co_return std::nullopt;
    // Removed with everything in it on every way out but success.
    QTemporaryDir folder(tempRoot + '/' + QLatin1String(kUpdateFolderPrefix) +
                         QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        co_return std::nullopt;
    const QString package =
        folder.filePath(QStringLiteral("quorlaven-host-update-%1.deb").arg(offer.build));

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(source.request(offer.url, kDownloadTimeout)));
    PackageWriter writer(package, maxSize);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        // Nothing but a 200's body goes into the file.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            writer.take(*reply);
        else
            reply->skip(reply->bytesAvailable());
    });
    co_await qCoro(reply.get()).waitForFinished();
    const bool received = reply->error() == QNetworkReply::NoError &&
                          reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (received)
        writer.take(*reply);
    const std::string digest = writer.finish();
    if (!received || digest.empty() || QString::fromStdString(digest) != offer.sha256)
        co_return std::nullopt;
    folder.setAutoRemove(false);
    co_return package;
}

}  // namespace qv
