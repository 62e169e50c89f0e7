/*
 * Matches locales by ICU's canonical language code alone and loads the translation resource named
 * after the chosen language into the application.
 */
#include "app/ui/language.h"

#include <unicode/locid.h>

#include <QCoreApplication>
#include <QTranslator>

namespace qv {

QString normalizedLanguage(const QString& locale) {
    // ICU's canonical form knows the deprecated two- and three-letter codes.
    const icu::Locale canonical = icu::Locale::createCanonical(locale.toUtf8().constData());
    return QString::fromLatin1(canonical.getLanguage());
}

QString resolveLanguage(const QStringList& preferred) {
    // The user's order decides, not the order of the supported list: "nl", "fr-CA", "de" gives
    // "fr".
    for (const QString& locale : preferred) {
        const QString language = normalizedLanguage(locale);
        for (const QString& supported : kSupportedLanguages) {
            if (!language.isEmpty() && language == normalizedLanguage(supported))
                return supported;
        }
    }
    return QStringLiteral("en");
}

bool installMessages(QCoreApplication& application, QTranslator& translator,
                     const QString& language) {
    if (!translator.load(QStringLiteral(":/qv/translations/quorlaven_host_%1.qm").arg(language)))
        return false;
    // The application does not take ownership, so the caller's translator must live as long as its
    // messages are needed.
    return application.installTranslator(&translator);
}

}  // namespace qv
