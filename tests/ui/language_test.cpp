// The languages of the window: which one a person gets, and that every
// translation has every message with exactly its parameters.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTranslator>

#include "app/ui/date_text.h"
#include "app/ui/language.h"

namespace qv {
namespace {

// Checks the choice of language, the compiled translation files and the written form of dates. The
// first test gives resolveLanguage() lists of preferred languages and expects the first one on
// offer, or English if there is none. The second loads each supported language from the program's
// resources and holds it against kMessages, the table that says which messages exist and which
// parameters they take. The last compares mediumDate() for one day in three languages.
TEST(Language, ResolvesThePersonsFirstSupportedLanguage) {
    const struct {
        QStringList preferred;
        const char* expected;
    } cases[] = {
        {{"de-CH", "en"}, "de"},     // Swiss German
        {{"nl-NL", "fr-FR"}, "fr"},  // Dutch is not offered: the next one
        {{"iw"}, "en"},              // Hebrew under its old code: not offered
        {{"zh-TW"}, "zh"},           // one Chinese translation for all regions
        {{"zh-Hant-TW"}, "zh"},
        {{"pt-BR"}, "pt"},
        {{"ger"}, "de"},  // a deprecated three-letter code
        {{"ar-EG"}, "ar"},
        {{}, "en"},
        {{"xx", ""}, "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveLanguage(c.preferred), c.expected) << c.preferred.join(',').toStdString();
}

// Every message of the window, with its number of parameters and its English text.
struct Message {
    // Looked up as the source text with no context, so it must match the key in the translation
    // files exactly.
    const char* key;
    // A message with n parameters must hold %1 to %n, each exactly once; one that used %1 twice
    // would fail.
    int parameters;
    // Compared with the English translation character by character, so a change of wording there
    // has to be made here too.
    const char* english;
};
// A message that is not listed here is not checked in any language.
const Message kMessages[] = {
    {"ready", 0, "Ready"},
    {"almostReady", 0, "Almost ready"},
    {"visibleOnNetworkAs", 1, "Visible on your network as %1"},
    {"finishSetupBelow", 0, "Finish setup below to appear on your network"},
    {"devicesCantFind", 1,
     "Devices can't find this computer on the network (%1); they can still connect by its "
     "address."},
    {"couldntStartHosting", 1, "Couldn't start hosting: %1"},
    {"pairingPaused", 0, "Pairing is paused for 10 minutes after repeated failed attempts."},
    {"setup", 0, "Setup"},
    {"lockScreenSetUp", 0, "Lock screen: see and unlock it from your device"},
    {"lockScreenUpdate", 0, "Lock screen: update"},
    {"localNetwork", 0, "Local network"},
    {"allow", 0, "Allow"},
    {"deny", 0, "Deny"},
    {"pairedDevices", 0, "Paired devices"},
    {"noDevicesYet", 0,
     "No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose "
     "\u201cQVP \u2014 Quorlaven Host\u201d."},
    {"viewingYourScreen", 0, "Viewing your screen"},
    {"pairedOn", 1, "Paired %1"},
    {"disconnect", 0, "Disconnect"},
    {"unpair", 0, "Unpair"},
    {"unpairDeviceQuestion", 1, "Unpair %1?"},
    {"unpairDeviceExplanation", 1, "%1 won't be able to connect until it pairs again."},
    {"cancel", 0, "Cancel"},
    {"startAtLogin", 0, "Start at login"},
    {"adminAppsAndPrompts", 0, "Admin apps and prompts"},
    {"adminAppsExplanation", 0,
     "Use admin windows and approve admin prompts from your device. Other apps on this PC could "
     "use it too."},
    {"versionLabel", 1, "Version %1"},
    {"allowDeviceToConnect", 1, "Allow %1 to connect?"},
    {"onlyAllowIfShowsCode", 1, "Only allow it if %1 shows this code:"},
    {"updateAvailable", 1, "Quorlaven Host %1 is available"},
    {"updateSourceExplanation", 1,
     "The update is downloaded from %1 and installed only if its signature and checksum are "
     "correct."},
    {"later", 0, "Later"},
    {"install", 0, "Install"},
    {"downloadingUpdate", 0, "Downloading the update\u2026"},
    {"upToDate", 0, "Quorlaven Host is up to date."},
    {"updateNotVerified", 0,
     "The update couldn't be verified, so it wasn't installed. Try again later."},
    {"openApp", 0, "Open Quorlaven Host"},
    {"checkForUpdatesLabel", 0, "Check for Updates\u2026"},
    {"quitApp", 0, "Quit Quorlaven Host"},
    {"couldntPair", 2, "Couldn't pair %1: %2"},
    {"pairingsKeptInFile", 1,
     "Pairings are kept in a file only you can read, because the keyring couldn't take them "
     "(%1)."},
    {"sharingDialogWaiting", 0,
     "A device is waiting to see the screen: answer the screen-sharing dialog on this PC."},
    {"sharingRefused", 0, "Screen sharing was refused on this PC."},
    {"noUpdateServer", 0, "This build has no update server."},
    {"couldntCheckForUpdates", 1, "Couldn't check for updates: %1"},
};

// Sorted, so a translation may put %2 before %1 where its grammar asks for it. Repeats stay in the
// list and are noticed. The pattern takes a single digit, so it tells apart parameters up to %9.
QStringList placeholders(const QString& text) {
    QStringList found;
    auto matches = QRegularExpression(QStringLiteral("%\\d")).globalMatch(text);
    while (matches.hasNext())
        found << matches.next().captured();
    found.sort();
    return found;
}

TEST(Language, EveryLanguageHasEveryMessageWithItsParameters) {
    for (const QString& language : kSupportedLanguages) {
        // A new translator for each language, so that no text of the previous one can stand in for
        // a missing one.
        QTranslator translator;
        ASSERT_TRUE(
            translator.load(QStringLiteral(":/qv/translations/quorlaven_host_%1.qm").arg(language)))
            << language.toStdString();
        // The text is taken straight from this translator, not through the application, where
        // other installed translators could answer.
        for (const Message& m : kMessages) {
            const QString text = translator.translate(nullptr, m.key);
            SCOPED_TRACE(language.toStdString() + " " + m.key);
            // A missing message comes back empty and would pass the parameter check below if it
            // takes none, so it has to be caught first. As an ASSERT, it ends the whole test at
            // the first gap, and later languages are not looked at in that run.
            ASSERT_FALSE(text.isEmpty());
            QStringList expected;
            // arg() replaces the "%1" inside "%%1" and leaves the first percent sign standing: 2
            // gives "%2". For a message without parameters the list stays empty, so a stray
            // placeholder in a translation fails.
            for (int i = 1; i <= m.parameters; ++i)
                expected << QStringLiteral("%%1").arg(i);
            EXPECT_EQ(placeholders(text), expected) << text.toStdString();
            if (language == QLatin1String("en")) {
                EXPECT_EQ(text, QString::fromUtf8(m.english));
            }
        }
    }
}

TEST(Language, PairingDatesFollowTheLanguage) {
    // Noon in local time, far from midnight on both sides, so the moment falls on 5 March in the
    // time zone of the machine that runs the test.
    const qint64 march5 = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch();
    // The language is passed in, so the result does not hang on the system's own locale. Order,
    // month name and punctuation all change with it, not just the words.
    EXPECT_EQ(mediumDate(march5, "en"), "Mar 5, 2026");
    EXPECT_EQ(mediumDate(march5, "de"), "5. M\u00e4rz 2026");
    EXPECT_EQ(mediumDate(march5, "ja"), "2026\u5e743\u67085\u65e5");
}

}  // namespace
}  // namespace qv
