#include "app/stream/screen_sharing.h"

#include <gtest/gtest.h>

#include "app/native/host_core.h"
#include "app/scripted_core.h"

namespace qv {
namespace {

using test::Script;

// The desktop's dialog and its refusal reach the program once each, as the
// library reports them, and a library that never asks leaves it free.
TEST(ScreenSharingTest, TheDialogAndARefusalAreToldOncePerChange) {
    Script::reset();
    HostCore core{test::kScripted};
    ScreenSharing sharing([&] { return core.capture().sharingState(); });
    int changes = 0;
    QObject::connect(&sharing, &ScreenSharing::changed, [&] { ++changes; });

    struct Step {
        int library;
        ScreenSharing::State want;
        int changes;
    } steps[] = {
        {QVHC_SHARING_FREE, ScreenSharing::State::Free, 0},
        {QVHC_SHARING_ASKING, ScreenSharing::State::Asking, 1},
        {QVHC_SHARING_ASKING, ScreenSharing::State::Asking, 1},
        {QVHC_SHARING_REFUSED, ScreenSharing::State::Refused, 2},
        {QVHC_SHARING_ASKING, ScreenSharing::State::Asking, 3},
        {QVHC_SHARING_FREE, ScreenSharing::State::Free, 4},
    };
    for (const Step& step : steps) {
        Script::stand("qvhc_sharing_state", step.library);
        sharing.poll();
        EXPECT_EQ(sharing.state(), step.want) << "library state " << step.library;
        EXPECT_EQ(changes, step.changes) << "library state " << step.library;
    }

    HostCore missing(QStringLiteral("/nonexistent/libqv_hostcore.so"));
    ScreenSharing without([&] { return missing.capture().sharingState(); });
    without.poll();
    EXPECT_EQ(without.state(), ScreenSharing::State::Free);
}

}  // namespace
}  // namespace qv
