/*
 * Cleans device text in terms of code points, not UTF-16 units, so a character stored as a
 * surrogate pair counts once and is never cut in half. Removal comes first, then trimming, then
 * the length limit.
 */
#include "app/trust/device_name.h"

#include <QList>

#include "app/util/device_text.h"

namespace qv {

namespace {

// Tabs and line breaks are in the first range and vanish without leaving a space: "a", tab, "b"
// becomes "ab".
bool isRemoved(char32_t c) {
    return c <= 31 || (c >= 127 && c <= 159) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

constexpr qsizetype kMaxCodePoints = 64;

}  // namespace

QString sanitizeDeviceText(const QString& text, const QString& fallback) {
    QList<uint> kept;
    for (uint c : text.toUcs4()) {
        if (!isRemoved(c))
            kept.push_back(c);
    }
    QString cleaned =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size())
            .trimmed();
    // Text made up only of spaces or removed characters ends here.
    if (cleaned.isEmpty())
        return fallback;
    const QList<uint> points = cleaned.toUcs4();
    if (points.size() <= kMaxCodePoints)
        return cleaned;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kMaxCodePoints);
}

QString sanitizeDeviceText(const Json& value, const QString& fallback) {
    if (!value.is_string())
        return fallback;
    return sanitizeDeviceText(textFromDevice(value.get_ref<const std::string&>()), fallback);
}

}  // namespace qv
