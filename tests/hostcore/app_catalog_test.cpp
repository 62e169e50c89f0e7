// The catalog hands its last listing out again only while nothing it was
// built from has changed.
#include "xdg/app_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "xdg_fixture.h"

namespace {

using qvtest::XdgFixture;

// Drives one AppCatalog through a chain of edits to a fixture XDG tree. After each edit, listing()
// must return a new pointer whose JSON shows the change, while a call with no edit before it must
// return the same pointer. The changed lambda makes the newest listing the baseline for the next
// step, so the steps depend on their order.
bool lists(const qvhc::AppCatalog::Listing& l, const std::string& text) {
    return l.json.find(text) != std::string::npos;
}

// Each change follows the previous listing at once, within the same tick of
// the file clock: it is seen by what changed, not by file times.
TEST(AppCatalog, ReusedListingFollowsEveryChange) {
    XdgFixture fx;
    // The folder must be absent at the first listing, so that its creation further down is a
    // change of its own.
    std::filesystem::remove(fx.localApps());
    fx.program("p");
    XdgFixture::entry(fx.userApps(), "a.desktop",
                      "Type=Application\nExec=p\nName=Old\nName[de]=Alt\n");
    // Program q does not exist yet, so this entry is first listed under the path of its own
    // desktop file.
    XdgFixture::entry(fx.userApps(), "c.desktop", "Type=Application\nExec=q\nName=Cee\n");
    const std::string elsewhere = fx.root() + "/elsewhere/linked.desktop";
    // The link's target lies outside the application folders: editing it later leaves both the
    // link and its folder untouched.
    XdgFixture::write(elsewhere, "[Desktop Entry]\nType=Application\nExec=p\nName=Link1\n");
    ASSERT_EQ(symlink(elsewhere.c_str(), (fx.userApps() + "/linked.desktop").c_str()), 0);
    qvhc::AppCatalog catalog;

    auto listing = catalog.listing();
    EXPECT_TRUE(lists(*listing, "\"Old\""));
    EXPECT_EQ(catalog.listing(), listing) << "nothing changed";

    auto changed = [&](const char* what) {
        auto next = catalog.listing();
        EXPECT_NE(next, listing) << what;
        listing = next;
        return next;
    };
    XdgFixture::entry(fx.userApps(), "a.desktop",  // the same size, written in place
                      "Type=Application\nExec=p\nName=New\nName[de]=Alt\n");
    EXPECT_TRUE(lists(*changed("entry edited"), "\"New\""));

    XdgFixture::write(elsewhere, "[Desktop Entry]\nType=Application\nExec=p\nName=Link2\n");
    EXPECT_TRUE(lists(*changed("linked entry edited"), "\"Link2\""));

    XdgFixture::entry(fx.userApps() + "/sub", "b.desktop", "Type=Application\nExec=p\nName=Bee\n");
    EXPECT_TRUE(lists(*changed("entry added in a new folder"), "\"sub-b.desktop\""));

    XdgFixture::entry(fx.userApps() + "/sub", "b.desktop", "Type=Application\nExec=p\nName=Bea\n");
    EXPECT_TRUE(lists(*changed("entry in a sub-folder edited"), "\"Bea\""));

    XdgFixture::entry(fx.localApps(), "d.desktop", "Type=Application\nExec=p\nName=Dee\n");
    EXPECT_TRUE(lists(*changed("data folder created"), "\"Dee\""));

    const std::string entryBundle = XdgFixture::lower(fx.userApps()) + "/c.desktop";
    EXPECT_TRUE(lists(*listing, entryBundle));
    fx.program("q");
    auto withProgram = changed("program installed");
    // Once q is found, the bundle moves from the entry's path to the program's.
    EXPECT_FALSE(lists(*withProgram, entryBundle));
    EXPECT_TRUE(lists(*withProgram, XdgFixture::lower(fx.bin()) + "/q"));

    fx.setEnv("LANG", "de_DE.UTF-8");
    EXPECT_TRUE(lists(*changed("language changed"), "\"Alt\""));

    // Only this entry carries the name "Alt", so its absence proves the removal was seen.
    std::filesystem::remove(fx.userApps() + "/a.desktop");
    EXPECT_FALSE(lists(*changed("entry removed"), "\"Alt\""));
    EXPECT_EQ(catalog.listing(), listing) << "nothing changed";
}

}  // namespace
