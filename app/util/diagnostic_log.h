#pragma once

#include <QString>
#include <chrono>

namespace qv {

// A plain text log for support: one timestamped line per call, kept small by
// starting over once the file passes its size limit. Writing never fails
// loudly; a log that cannot be written is simply not written.
class DiagnosticLog {
public:
    using WallClock = std::chrono::system_clock;
    static constexpr qint64 kSizeLimit = 262144;

    // `fileName` inside the user's state folder for the host.
    explicit DiagnosticLog(QString fileName, QString folder = defaultFolder());

    void write(const QString& text) { write(text, WallClock::now()); }
    void write(const QString& text, WallClock::time_point at);

    QString filePath() const { return folder_ + '/' + fileName_; }

    // "$XDG_STATE_HOME/quorlaven-host", by default ~/.local/state/quorlaven-host.
    static QString defaultFolder();
    // Local time as "YYYY-MM-DD HH:MM:SS.mmm", plus three microsecond digits
    // when they are not zero.
    static QString timestamp(WallClock::time_point at);

private:
    QString fileName_;
    QString folder_;
};

}  // namespace qv
