#pragma once

#include <QString>
#include <QtGlobal>

namespace qv {

// A date with year, abbreviated month and day in the language's own order
// ("Mar 5, 2026", "5. März 2026"), in the local time zone.
QString mediumDate(qint64 millisecondsSinceEpoch, const QString& language);

}  // namespace qv
