#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace qv {

// The channels between the application and the program that hosts it.
inline constexpr char kHostSystemChannel[] = "quorlaven/host_system";
inline constexpr char kAudioCaptureChannel[] = "quorlaven/audio_capture";

// What one call on a method channel gives back.
struct MethodResult {
    enum class Kind {
        Value,           // the answer, possibly null
        Error,           // the other side failed; `error` says why
        NotImplemented,  // the other side does not know the method
        NotRegistered,   // nobody answers on the other side yet
    };

    Kind kind = Kind::Value;
    QVariant value;
    QString error;

    static MethodResult of(QVariant value = {}) { return {Kind::Value, std::move(value), {}}; }
    static MethodResult failure(QString error) { return {Kind::Error, {}, std::move(error)}; }
    static MethodResult notImplemented() { return {Kind::NotImplemented, {}, {}}; }
    bool ok() const { return kind == Kind::Value; }
};

// A named channel between the application and the runner in one process: a
// method name and one argument (null, bool, integer, double, text, bytes, list
// or map of these), answered at once on the main thread. Each side installs
// the handler for the calls it answers and calls the other side.
class MethodChannel {
public:
    using Handler = std::function<MethodResult(const QString& method, const QVariant& argument)>;

    explicit MethodChannel(QString name) : name_(std::move(name)) {}
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const { return name_; }

    void setRunnerHandler(Handler handler) { runner_ = std::move(handler); }
    void setApplicationHandler(Handler handler) { application_ = std::move(handler); }

    MethodResult callRunner(const QString& method, const QVariant& argument = {}) const {
        return call(runner_, method, argument);
    }
    MethodResult callApplication(const QString& method, const QVariant& argument = {}) const {
        return call(application_, method, argument);
    }

private:
    static MethodResult call(const Handler& handler, const QString& method,
                             const QVariant& argument) {
        if (!handler)
            return {MethodResult::Kind::NotRegistered, {}, {}};
        return handler(method, argument);
    }

    QString name_;
    Handler runner_;
    Handler application_;
};

}  // namespace qv
