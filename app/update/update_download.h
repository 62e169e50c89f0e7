#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

#include "app/update/update_offer.h"
#include "app/update/update_source.h"
#include "protocol/update_statement.h"

namespace qv {

inline constexpr std::chrono::seconds kDownloadTimeout{15};
inline constexpr char kUpdateFolderPrefix[] = "quorlaven-update-";

// Verifies the offer again, downloads its package into a new folder
// "quorlaven-update-*" under `tempRoot`, hashing while it writes, and returns
// the package's path when the digest matches the signed one. A body longer
// than `maxSize` is refused as it arrives. On any failure the folder is gone
// again and the result is empty.
QCoro::Task<std::optional<QString>> downloadUpdate(UpdateSource source, UpdateOffer offer,
                                                   QString tempRoot,
                                                   qint64 maxSize = kMaxUpdatePackageSize);

}  // namespace qv
