#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace qv {

// The languages the user interface is translated into, in this order.
inline const QStringList kSupportedLanguages = {
    QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
    QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("ja"), QStringLiteral("ko"),
    QStringLiteral("pt"), QStringLiteral("tr"), QStringLiteral("zh")};

// The language part of a locale name ("de-CH", "zh_Hant_TW"), with deprecated
// codes replaced by their current ones ("iw" -> "he", "ger" -> "de").
QString normalizedLanguage(const QString& locale);

// The first of the user's preferred locales (most preferred first) whose
// language is supported; "en" when none is.
QString resolveLanguage(const QStringList& preferred);

// Loads the messages of a supported language from the application's
// resources and installs them; false when they are missing.
bool installMessages(QCoreApplication& application, QTranslator& translator,
                     const QString& language);

}  // namespace qv
