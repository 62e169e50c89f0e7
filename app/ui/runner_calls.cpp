#include "app/ui/runner_calls.h"

#include "app/util/method_channel.h"

namespace qv {

RunnerCalls::RunnerCalls(MethodChannel& channel) : channel_(channel) {
    fitRetry_.setInterval(kFitRetryInterval);
    connect(&fitRetry_, &QTimer::timeout, this, &RunnerCalls::tryFit);
}

QVariant RunnerCalls::call(const QString& method, const QVariant& argument) {
    const MethodResult result = channel_.callRunner(method, argument);
    return result.ok() ? result.value : QVariant();
}

bool RunnerCalls::callBool(const QString& method, const QVariant& argument) {
    const QVariant value = call(method, argument);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString RunnerCalls::callText(const QString& method, const QVariant& argument) {
    const QVariant value = call(method, argument);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void RunnerCalls::fitContent(double height) {
    fitHeight_ = height;
    fitAttemptsLeft_ = kFitAttempts;
    fitRetry_.stop();
    tryFit();
}

void RunnerCalls::tryFit() {
    const MethodResult result =
        channel_.callRunner(QStringLiteral("fitContent"), QVariant(fitHeight_));
    if (result.kind != MethodResult::Kind::NotRegistered || --fitAttemptsLeft_ <= 0) {
        fitRetry_.stop();
        return;
    }
    if (!fitRetry_.isActive())
        fitRetry_.start();
}

}  // namespace qv
