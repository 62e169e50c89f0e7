#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

#include "app/update/update_offer.h"
#include "app/update/update_source.h"

namespace qv {

inline constexpr std::chrono::seconds kManifestTimeout{10};

// Fetches the manifest and returns the offer it makes to a host running
// `versionText`: only a signed, well-formed manifest of a newer build. Any
// failure (network, status other than 200, format, signature) is no offer.
// The source is a copy: the check may outlive the updater that started it.
QCoro::Task<std::optional<UpdateOffer>> checkForUpdate(UpdateSource source,
                                                       QString versionText);

}  // namespace qv
