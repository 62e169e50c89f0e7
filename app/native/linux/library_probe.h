#pragma once

#include <QString>
#include <chrono>

namespace qv {

// A native library is loaded into the host's own process, where a crash or a
// hang in its initialisation would take pairing and everything else down
// with it. The probe loads it first in a short-lived child process.
struct LibraryProbe {
    enum class Outcome {
        Loads,    // the child loaded it and ended normally
        Fails,    // the loader refused it (missing, wrong format): safe to try here too
        Crashed,  // the child died from a signal while loading it
        Hung,     // the child did not finish within the limit
    };
    Outcome outcome = Outcome::Fails;
    QString detail;  // the signal's name, for Crashed

    static LibraryProbe run(const QString& path,
                            std::chrono::milliseconds limit = std::chrono::seconds(10));
};

}  // namespace qv
