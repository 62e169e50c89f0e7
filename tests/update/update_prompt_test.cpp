#include <gtest/gtest.h>

#include <QTranslator>

#include "app/ui/language.h"
#include "app/ui/runner_calls.h"
#include "app/ui/update_prompt.h"
#include "app/util/method_channel.h"
#include "support/await_task.h"

namespace qv {
namespace {

using Notice = UpdateFront::Notice;

class UpdatePromptTest : public testing::Test {
protected:
    UpdatePromptTest() {
        channel.setRunnerHandler([this](const QString& method, const QVariant&) {
            calls << method;
            return method == QLatin1String("version")
                       ? MethodResult::of(QStringLiteral("0.1.0 (52)"))
                       : MethodResult::of();
        });
        prompt.setContentReady(true);
        // The texts are read in English, by their message keys.
        EXPECT_TRUE(installMessages(*QCoreApplication::instance(), english, QStringLiteral("en")));
    }
    ~UpdatePromptTest() override { QCoreApplication::removeTranslator(&english); }

    QTranslator english;
    MethodChannel channel{QString::fromLatin1(kHostSystemChannel)};
    RunnerCalls runner{channel};
    UpdatePrompt prompt{runner, QStringLiteral("updates.example.net")};
    QStringList calls;
};

TEST_F(UpdatePromptTest, TheDialogNamesTheBuildAndServerAndReturnsTheAnswer) {
    EXPECT_EQ(prompt.versionText(), QStringLiteral("0.1.0 (52)"));
    prompt.showWindow();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("version"), QStringLiteral("showWindow")}));

    for (const bool install : {true, false}) {
        UpdateOffer offer;
        offer.version = QStringLiteral("0.2.0 (53)");
        bool done = false;
        bool answer = !install;
        // Named: the coroutine refers to the lambda that made it.
        auto ask = [&]() -> QCoro::Task<> {
            answer = co_await prompt.askToInstall(offer);
            done = true;
        };
        auto asking = ask();
        ASSERT_TRUE(prompt.isOpen());
        EXPECT_EQ(prompt.title(), QStringLiteral("Quorlaven Host 0.2.0 (53) is available"));
        EXPECT_TRUE(prompt.explanation().contains(QStringLiteral("updates.example.net")));
        // A second question while one is shown is answered "no" at once.
        EXPECT_FALSE(test::await(prompt.askToInstall(offer)));
        prompt.answer(install);
        ASSERT_TRUE(test::runUntil([&] { return done; }));
        EXPECT_EQ(answer, install);
        EXPECT_FALSE(prompt.isOpen());
    }
}

TEST_F(UpdatePromptTest, ANoticeShowsItsTextForAWhile) {
    prompt.setNoticeTime(std::chrono::milliseconds(50));
    const std::pair<Notice, QString> cases[] = {
        {Notice::Downloading, QStringLiteral("Downloading the update\u2026")},
        {Notice::UpToDate, QStringLiteral("Quorlaven Host is up to date.")},
        {Notice::NotVerified, QStringLiteral("The update couldn't be verified, so it wasn't "
                                             "installed. Try again later.")},
        {Notice::NoServer, QStringLiteral("This build has no update server.")},
    };
    for (const auto& [notice, text] : cases) {
        prompt.notify(notice);
        EXPECT_EQ(prompt.notice(), text);
        EXPECT_TRUE(test::runUntil([&] { return prompt.notice().isEmpty(); }));
    }
}

}  // namespace
}  // namespace qv
