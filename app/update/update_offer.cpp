#include "app/update/update_offer.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "protocol/base64.h"
#include "protocol/update_statement.h"

namespace qv {
namespace {

std::optional<std::string> textMember(const nlohmann::json& doc, const char* name) {
    const auto it = doc.find(name);
    if (it == doc.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Only ASCII letters change, so no other script's letter can turn into a hex digit.
QString asciiLower(const std::string& text) {
    std::string lowered = text;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return QString::fromStdString(lowered);
}

}  // namespace

qint64 runningBuild(const QString& versionText) {
    static const QRegularExpression pattern(QStringLiteral("\\((\\d+)\\)"));
    const QRegularExpressionMatch match = pattern.match(versionText);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 build = match.captured(1).toLongLong(&ok);
    return ok ? build : 0;
}

std::optional<UpdateOffer> readManifest(QByteArrayView body, const QUrl& manifestUrl) {
    nlohmann::json doc;
    try {
        // The parser refuses malformed UTF-8, which is the strict decoding asked for.
        doc = nlohmann::json::parse(body.begin(), body.end());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!doc.is_object())
        return std::nullopt;

    UpdateOffer offer;
    if (doc.contains("version")) {
        const auto version = textMember(doc, "version");
        if (!version)
            return std::nullopt;
        offer.version = QString::fromStdString(*version);
    }
    const auto build = doc.find("build");
    if (build == doc.end() || !build->is_number_integer())
        return std::nullopt;
    if (build->is_number_unsigned() &&
        build->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    offer.build = build->get<std::int64_t>();

    const auto url = textMember(doc, "url");
    const auto sha256 = textMember(doc, "sha256");
    const auto signature = textMember(doc, "signature");
    if (!url || !sha256 || !signature)
        return std::nullopt;

    offer.url = QUrl(QString::fromStdString(*url), QUrl::StrictMode);
    if (!offer.url.isValid() || offer.url.scheme() != QLatin1String("https") ||
        offer.url.host().isEmpty() || offer.url.host() != manifestUrl.host())
        return std::nullopt;

    // Checked as bytes: a pattern's "$" would also accept a final line feed.
    offer.sha256 = asciiLower(*sha256);
    if (!isSha256Text(offer.sha256.toStdString()))
        return std::nullopt;

    auto signatureBytes = base64Decode(*signature);
    if (!signatureBytes)
        return std::nullopt;
    offer.signature = std::move(*signatureBytes);
    return offer;
}

}  // namespace qv
