#pragma once

#include <QDBusVariant>
#include <QObject>

namespace qv {

// Whether the desktop prefers dark colours, from the XDG settings portal's
// "color-scheme" (and its changes). Light when nobody answers.
class ColorScheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
public:
    ColorScheme();

    bool dark() const { return dark_; }
    // Also for screenshots in both schemes.
    void setDark(bool dark);

signals:
    void darkChanged();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(const QVariant& value);

    bool dark_ = false;
};

}  // namespace qv
