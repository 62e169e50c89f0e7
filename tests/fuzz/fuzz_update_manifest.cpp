// A downloaded update manifest: an accepted offer holds exactly what the
// body's members say, its package comes over https from the manifest's own
// host, and its digest and signature have the forms the verifier expects.
#include <QRegularExpression>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "app/update/update_offer.h"
#include "fuzz_check.h"
#include "protocol/base64.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QUrl manifestUrl(
        QStringLiteral("https://updates.example.org/apps/quorlaven/host/windows.json"));
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    const QByteArrayView body(data, qsizetype(size));
    const std::optional<UpdateOffer> offer = readManifest(body, manifestUrl);

    // A version text of any form reads as a build number that never wraps below zero.
    QV_FUZZ_CHECK(runningBuild(QString::fromUtf8(body)) >= 0);
    if (!offer)
        return 0;

    // Accepted: the body is one JSON object whose members the offer repeats.
    const nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end());
    QV_FUZZ_CHECK(doc.is_object());
    QV_FUZZ_CHECK(doc.at("build").is_number_integer() &&
                  offer->build == doc.at("build").get<std::int64_t>());
    QV_FUZZ_CHECK(!doc.at("build").is_number_unsigned() || offer->build >= 0);
    if (doc.contains("version"))
        QV_FUZZ_CHECK(offer->version.toStdString() == doc.at("version").get<std::string>());
    else
        QV_FUZZ_CHECK(offer->version.isEmpty());

    QV_FUZZ_CHECK(offer->url.isValid());
    // What the download asks for is this address, so its encoded form must name the same host.
    QV_FUZZ_CHECK(QUrl::fromEncoded(offer->url.toEncoded(), QUrl::StrictMode).host() ==
                  manifestUrl.host());
    QV_FUZZ_CHECK(offer->url.scheme() == QLatin1String("https"));
    QV_FUZZ_CHECK(!offer->url.host().isEmpty() && offer->url.host() == manifestUrl.host());
    QV_FUZZ_CHECK(hex64.match(offer->sha256).hasMatch());
    QV_FUZZ_CHECK(offer->sha256 ==
                  QString::fromStdString(doc.at("sha256").get<std::string>()).toLower());
    const std::optional<Bytes> signature = base64Decode(doc.at("signature").get<std::string>());
    QV_FUZZ_CHECK(signature && *signature == offer->signature);
    return 0;
}
