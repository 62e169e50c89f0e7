/*
 * Lets ICU turn a list of wanted date fields into the locale's own pattern and formats the time
 * with it; an ICU failure gives an empty string.
 */
#include "app/ui/date_text.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace qv {

QString mediumDate(qint64 millisecondsSinceEpoch, const QString& language) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(language.toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return {};
    // ICU calls do nothing once `status` holds a failure, so one check after both steps is enough.
    const icu::UnicodeString pattern = generator->getBestPattern(u"yMMMd", status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    format.format(static_cast<UDate>(millisecondsSinceEpoch), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace qv
