#pragma once

#include <QObject>
#include <QTimer>
#include <QVariant>

namespace qv {

class MethodChannel;

// The application's calls to the program that hosts it. Every failure (an
// error, a method the runner does not implement, no runner yet) reads as
// null, so a bool reads as false and a text as "".
class RunnerCalls : public QObject {
    Q_OBJECT
public:
    static constexpr int kFitAttempts = 20;
    static constexpr std::chrono::milliseconds kFitRetryInterval{100};

    explicit RunnerCalls(MethodChannel& channel);

    QVariant call(const QString& method, const QVariant& argument = {});
    bool callBool(const QString& method, const QVariant& argument = {});
    QString callText(const QString& method, const QVariant& argument = {});

    // Asks for the window to fit `height` logical pixels of content. While the
    // runner has not registered yet, the latest height is tried again a few
    // times; a newer height replaces an older one still waiting.
    void fitContent(double height);
    // Shortens the wait between attempts, for tests.
    void setFitRetryInterval(std::chrono::milliseconds interval) {
        fitRetry_.setInterval(interval);
    }

private:
    void tryFit();

    MethodChannel& channel_;
    QTimer fitRetry_;
    double fitHeight_ = 0;
    int fitAttemptsLeft_ = 0;
};

}  // namespace qv
