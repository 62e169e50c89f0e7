// The apps list from a fixture XDG tree, read through the library's export
// exactly as the application reads it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_core_library.h"
#include "xdg_fixture.h"

namespace {

using qvtest::HostCoreLibrary;
using qvtest::XdgFixture;

// Writes desktop entries into a fixture XDG tree and compares the JSON that the library exports
// with the exact text expected. appsJson() makes the two calls a caller needs: a null buffer asks
// for the size including the terminating zero, then the filled buffer returns the length without
// it. The tests change the tree or the environment and call it again, so each listing must reflect
// the current state. They cover which entries appear, in what order, under which names, and how
// buffers are treated.
std::string appsJson() {
    auto& lib = HostCoreLibrary::get();
    const int32_t needed = lib.apps(nullptr, 0);
    EXPECT_GT(needed, 0);
    std::vector<char> buf(size_t(needed) + 16, 'x');
    const int32_t n = lib.apps(buf.data(), int32_t(buf.size()));
    EXPECT_EQ(n, needed - 1);
    return n > 0 ? std::string(buf.data(), size_t(n)) : "";
}

// Builds one object with its keys in the order the library writes them. Nothing is escaped here,
// so it suits values without quotes, backslashes or control bytes.
std::string app(const std::string& bundle, const std::string& name, const std::string& launch) {
    return "{\"bundle\":\"" + bundle + "\",\"name\":\"" + name + "\",\"launch\":\"" + launch +
           "\"}";
}

TEST(AppsList, FollowsTheDesktopEntryRules) {
    XdgFixture fx;
    // Bundles are lower-cased paths, so the expected root is lowered as well; names and launch ids
    // keep their case.
    const std::string r = XdgFixture::lower(fx.root());
    fx.program("fixture-editor");
    fx.program("fixture-viewer");
    // A mixed-case program behind a symbolic link: the entry "beta" runs the link, yet its bundle
    // must be the target's path in lower case.
    XdgFixture::write(fx.root() + "/opt/Real-Program", "#!/bin/sh\n", 0755);
    ASSERT_EQ(
        symlink((fx.root() + "/opt/Real-Program").c_str(), (fx.bin() + "/fixture-link").c_str()),
        0);

    // The user's folder comes first: its ids win, also to hide the system's.
    XdgFixture::entry(fx.userApps(), "org.fixture.Editor.desktop",
                      "Type=Application\nName=Text Editor\nExec=fixture-editor %F\n"
                      "Icon=accessories-text-editor\n");
    // Folders below the application folder become part of the id, joined with "-":
    // sub/viewer.desktop is sub-viewer.desktop, and sub/deeper/x.desktop is sub-deeper-x.desktop.
    XdgFixture::entry(fx.userApps() + "/sub", "viewer.desktop",
                      "Type=Application\nName=Viewer\nExec=\"fixture-viewer\" %u\n");
    XdgFixture::entry(fx.userApps() + "/sub/deeper", "x.desktop",
                      "Type=Application\nName=Deep\nExec=fixture-viewer\n");
    XdgFixture::entry(fx.userApps(), "dup.desktop",
                      "Type=Application\nName=Duplicate\nExec=fixture-editor --dup\n");
    // Hidden=true removes the id altogether: the system's gone.desktop is complete and runnable
    // but must stay out of the list.
    XdgFixture::entry(fx.userApps(), "gone.desktop", "Type=Application\nName=Gone\nHidden=true\n");

    // Same id as the user's sub/viewer.desktop.
    XdgFixture::entry(fx.localApps(), "sub-viewer.desktop",
                      "Type=Application\nName=Viewer Local Copy\nExec=fixture-viewer\n");
    XdgFixture::entry(fx.localApps(), "beta.desktop",
                      "Type=Application\nName=beta\nExec=fixture-link\n");

    const std::string sys = fx.systemApps();
    XdgFixture::entry(sys, "dup.desktop",
                      "Type=Application\nName=Duplicate System\nExec=fixture-editor\n");
    XdgFixture::entry(sys, "gone.desktop",
                      "Type=Application\nName=Gone System\nExec=fixture-editor\n");
    // This entry and the next two have a working Exec and no key that hides them, yet are expected
    // to be missing: uninstallers, helpers and readme files are not treated as apps.
    XdgFixture::entry(sys, "uninstall.desktop",
                      "Type=Application\nName=Uninstall Fixture\nExec=fixture-editor\n");
    XdgFixture::entry(sys, "fixture-helper.desktop",
                      "Type=Application\nName=Fixture Helper\nExec=fixture-editor\n");
    XdgFixture::entry(sys, "readme.desktop",
                      "Type=Application\nName=Fixture ReadMe\nExec=fixture-editor\n");
    XdgFixture::entry(sys, "nodisplay.desktop",
                      "Type=Application\nName=Invisible\nNoDisplay=true\nExec=fixture-editor\n");
    // One matching desktop in OnlyShowIn is enough; GNOME comes second in this list.
    XdgFixture::entry(sys, "gnome.desktop",
                      "Type=Application\nName=Gnome Only\nOnlyShowIn=XFCE;GNOME;\n"
                      "Exec=fixture-editor --gnome\n");
    XdgFixture::entry(sys, "kde.desktop",
                      "Type=Application\nName=Kde Only\nOnlyShowIn=KDE;\nExec=fixture-editor\n");
    XdgFixture::entry(sys, "notgnome.desktop",
                      "Type=Application\nName=Not Gnome\nNotShowIn=GNOME;\nExec=fixture-editor\n");
    XdgFixture::entry(sys, "link.desktop", "Type=Link\nName=A Link\nURL=http://localhost/\n");
    // An Exec that cannot be found does not drop the entry: it is listed with its desktop file as
    // the bundle. The failing TryExec below, in contrast, does drop its entry.
    XdgFixture::entry(sys, "missing.desktop",
                      "Type=Application\nName=Zeta Missing\nExec=not-installed-anywhere\n");
    // Differs from the user's "Text Editor" in case alone, so it counts as the same name and the
    // entry from the earlier folder stays.
    XdgFixture::entry(sys, "copy.desktop",
                      "Type=Application\nName=TEXT EDITOR\nExec=fixture-viewer\n");
    XdgFixture::entry(sys, "tryexec.desktop",
                      "Type=Application\nName=Needs Missing\nTryExec=not-installed-anywhere\n"
                      "Exec=fixture-editor\n");
    XdgFixture::entry(sys, "noicon.desktop",
                      "Type=Application\nName=Alpha\nIcon=no-such-icon\nExec=fixture-viewer %U\n");
    // The bytes c3 89 are É in UTF-8. The first is greater than "z" (7a), which puts this name
    // last in a comparison by bytes.
    XdgFixture::entry(
        sys, "svg.desktop",
        "Type=Application\nName=\xc3\x89mile\nIcon=fixture-svg\nExec=fixture-editor\n");
    // From here on the files are unusable as entries: an unclosed quote, no Name, the wrong file
    // ending, and no [Desktop Entry] group.
    XdgFixture::entry(sys, "broken.desktop",
                      "Type=Application\nName=Broken Quote\nExec=fixture-editor \"unterminated\n");
    XdgFixture::entry(sys, "noname.desktop", "Type=Application\nExec=fixture-editor\n");
    XdgFixture::write(sys + "/notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\n");
    XdgFixture::write(sys + "/nogroup.desktop", "[Something Else]\nType=Application\nName=No\n");

    // Ordered by lower-cased name, É after z; "TEXT EDITOR" repeats a name.
    const std::string want =
        "[" + app(r + "/bin/fixture-viewer", "Alpha", "noicon.desktop") + "," +
        app(r + "/opt/real-program", "beta", "beta.desktop") + "," +
        app(r + "/bin/fixture-viewer", "Deep", "sub-deeper-x.desktop") + "," +
        app(r + "/bin/fixture-editor", "Duplicate", "dup.desktop") + "," +
        app(r + "/bin/fixture-editor", "Gnome Only", "gnome.desktop") + "," +
        app(r + "/bin/fixture-editor", "Text Editor", "org.fixture.Editor.desktop") + "," +
        app(r + "/bin/fixture-viewer", "Viewer", "sub-viewer.desktop") + "," +
        app(r + "/usr/share/applications/missing.desktop", "Zeta Missing", "missing.desktop") +
        "," + app(r + "/bin/fixture-editor", "\xc3\x89mile", "svg.desktop") + "]";
    EXPECT_EQ(appsJson(), want);

    // Another desktop sees another list.
    fx.setEnv("XDG_CURRENT_DESKTOP", "KDE");
    const std::string kde = appsJson();
    EXPECT_NE(kde.find("\"Kde Only\""), std::string::npos);
    // NotShowIn names GNOME alone, so this entry appears on any other desktop.
    EXPECT_NE(kde.find("\"Not Gnome\""), std::string::npos);
    EXPECT_EQ(kde.find("\"Gnome Only\""), std::string::npos);
}

TEST(AppsList, EscapesQuotesBackslashesAndControlBytes) {
    XdgFixture fx;
    fx.program("p");
    // \\ and \t are the file's own escapes: the name holds one backslash and a tab.
    XdgFixture::entry(fx.userApps(), "we\"ird\\.desktop",
                      "Type=Application\nName=Say \"Hi\" \\\\ back\\ttab\x01\x7f end\nExec=p\n");
    // Not valid UTF-8: would make the whole document unreadable, so it is left out.
    XdgFixture::entry(fx.userApps(), "latin1.desktop", "Type=Application\nName=Caf\xe9\nExec=p\n");
    const std::string r = XdgFixture::lower(fx.root());
    EXPECT_EQ(appsJson(), "[{\"bundle\":\"" + r +
                              "/bin/p\",\"name\":\"Say \\\"Hi\\\" \\\\ back\\u0009tab\\u0001\x7f "
                              "end\",\"launch\":\"we\\\"ird\\\\.desktop\"}]");
}

TEST(AppsList, NamesFollowTheSessionLanguage) {
    XdgFixture fx;
    fx.program("p");
    XdgFixture::entry(fx.userApps(), "a.desktop",
                      "Type=Application\nExec=p\nName=Plain\nName[de]=DE\nName[de_DE]=DE-DE\n"
                      "Name[sr@latin]=SR-LATIN\nName[sr]=SR\nName[pt_BR]=PT-BR\n");
    // A null field means that the variable is unset for that case, which is different from setting
    // it to an empty text.
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
        const char* name;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG; a LANGUAGE list is tried before the locale they
    // give. de_AT has no name of its own and falls back to de, while pt_PT must not borrow pt_BR.
    // In sr_RS.UTF-8@latin the encoding is ignored and the modifier picks sr@latin.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", nullptr, "DE-DE"},
        {nullptr, nullptr, "de_AT.UTF-8", nullptr, "DE"},
        {nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", nullptr, "DE-DE"},
        {"fr_FR.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", nullptr, "Plain"},
        {nullptr, nullptr, "C", "de", "Plain"},  // LANGUAGE counts for nothing in C
        {nullptr, nullptr, "fr_FR.UTF-8", "sr@latin:de", "SR-LATIN"},
        {nullptr, nullptr, "fr_FR.UTF-8", "fr:pt_BR", "PT-BR"},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", nullptr, "SR-LATIN"},
        {nullptr, nullptr, "sr_RS.UTF-8", nullptr, "SR"},
        {nullptr, nullptr, "pt_PT.UTF-8", nullptr, "Plain"},
    };
    for (const Case& c : cases) {
        auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        // All four variables are set or unset in every round, so no value remains from the
        // previous case or from the environment the tests run in.
        fx.setEnv("LC_ALL", opt(c.lcAll));
        fx.setEnv("LC_MESSAGES", opt(c.lcMessages));
        fx.setEnv("LANG", opt(c.lang));
        fx.setEnv("LANGUAGE", opt(c.language));
        // The closing quote belongs to the search text; without it "DE" would also be found in
        // "DE-DE".
        EXPECT_NE(appsJson().find(std::string("\"name\":\"") + c.name + "\""), std::string::npos)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "")
            << " LANG=" << (c.lang ? c.lang : "") << " LANGUAGE=" << (c.language ? c.language : "")
            << " wants " << c.name;
    }
}

TEST(AppsList, BufferRule) {
    XdgFixture fx;
    fx.program("p");
    XdgFixture::entry(fx.userApps(), "a.desktop", "Type=Application\nName=A\nExec=p\n");
    const std::string doc = appsJson();
    // The length leaves out the terminating zero. A successful call returns this number, a call
    // without enough room returns one more.
    const auto length = int32_t(doc.size());
    auto& lib = HostCoreLibrary::get();

    // A null buffer is a question about size, whatever capacity is passed with it.
    EXPECT_EQ(lib.apps(nullptr, 1000), length + 1);
    // Exactly the length leaves no room for the terminating zero: nothing is written.
    std::vector<char> small(size_t(length), 'x');
    EXPECT_EQ(lib.apps(small.data(), length), length + 1);
    // The untouched fill shows that a document which does not fit is not cut short either.
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(size_t(length), 'x'));

    // One byte more than the length is the smallest buffer that works.
    std::vector<char> fits(size_t(length) + 1, 'x');
    EXPECT_EQ(lib.apps(fits.data(), length + 1), length);
    EXPECT_EQ(std::string(fits.data()), doc);

    // No entries at all is an empty list, not "no document".
    unlink((fx.userApps() + "/a.desktop").c_str());
    char empty[8];
    // Two characters and the zero need three of the eight bytes; the result counts the two.
    EXPECT_EQ(lib.apps(empty, sizeof empty), 2);
    EXPECT_STREQ(empty, "[]");
}

}  // namespace
