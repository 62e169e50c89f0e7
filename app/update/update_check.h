#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

#include "app/update/update_offer.h"
#include "app/update/update_source.h"

namespace qv {

inline constexpr std::chrono::seconds kManifestTimeout{10};

struct UpdateCheckResult {
    // Only a signed, well-formed manifest of a newer build.
    std::optional<UpdateOffer> offer;
    // Why the check could not tell (network, status other than 200, format,
    // signature, no server in this build); empty when it could.
    QString failure;
};

// Fetches the manifest and returns the offer it makes to a host running
// `versionText`, or why there could be none. The source is a copy: the check
// may outlive the updater that started it.
QCoro::Task<UpdateCheckResult> checkForUpdate(UpdateSource source, QString versionText);

}  // namespace qv
