// A Qt 6 widgets window for the menu and text tests, a process of its own:
// the Qt counterpart of accessible_window.py, with the same menu bar (File:
// New, a separator, a checked item, a disabled item, a submenu, a title with
// quotes; Edit: Copy), a line edit, a password edit and a read-only edit,
// and the same commands on standard input:
//   {"focus": "entry"|"password"|"readonly"}
//   {"set": TEXT, "caret": N}     (N in UTF-16 units, as Qt counts)
//   {"read": true}                -> value {"text":T,"start":S,"end":E}
// Every other command is answered by "ok"; every triggered item prints
// "picked TITLE"; "window ID" once the window is on the screen.
// --late-escape: an Escape key reaches the window late, as on a busy
// machine: when the next drop-down shows, or after 200 ms if none does.
//
// Qt joins the accessibility bus only when it starts after something has
// switched org.a11y.Status.IsEnabled on (it does not follow later changes).
#include <unistd.h>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <cstring>

namespace {

void say(const QString& line) {
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QAction* addItem(QMenu* menu, const QString& title) {
    QAction* action = menu->addAction(title);
    QObject::connect(action, &QAction::triggered, [title] { say("picked " + title); });
    return action;
}

void fixedMenus(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    addItem(file, QStringLiteral("New"));
    file->addSeparator();
    QAction* wrap = addItem(file, QStringLiteral("Word wrap"));
    wrap->setCheckable(true);
    wrap->setChecked(true);
    addItem(file, QStringLiteral("Print"))->setEnabled(false);
    QMenu* recent = file->addMenu(QStringLiteral("Recent"));
    addItem(recent, QStringLiteral("notes.txt"));
    addItem(file, QStringLiteral("Say \"hi\"\\now"));
    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    addItem(edit, QStringLiteral("Copy"));
}

// Holds each Escape back and gives it to whichever widget would take keys
// once it is let go: the drop-down that has just shown, if one has.
class LateEscape : public QObject {
public:
    LateEscape() {
        release_.setSingleShot(true);
        release_.setInterval(200);
        connect(&release_, &QTimer::timeout, this, &LateEscape::deliver);
    }

    bool eventFilter(QObject* target, QEvent* event) override {
        if (delivering_ || !target->isWidgetType())
            return false;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
                return false;
            if (event->type() == QEvent::KeyPress && !release_.isActive())
                release_.start();
            return true;
        }
        if (event->type() == QEvent::Show && release_.isActive() && qobject_cast<QMenu*>(target)) {
            release_.stop();
            QTimer::singleShot(0, this, &LateEscape::deliver);
        }
        return false;
    }

private:
    void deliver() {
        QWidget* to = QApplication::activePopupWidget();
        if (!to)
            to = QApplication::focusWidget();
        if (!to)
            return;
        delivering_ = true;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(to, &up);
        delivering_ = false;
    }

    QTimer release_;
    bool delivering_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    LateEscape lateEscape;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--late-escape") == 0)
            app.installEventFilter(&lateEscape);
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Accessible test window"));
    window.resize(600, 400);
    fixedMenus(window.menuBar());

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    const QMap<QString, QWidget*> fields = {
        {QStringLiteral("entry"), new QLineEdit},
        {QStringLiteral("password"), new QLineEdit},
        {QStringLiteral("readonly"), new QLineEdit},
    };
    static_cast<QLineEdit*>(fields["password"])->setEchoMode(QLineEdit::Password);
    static_cast<QLineEdit*>(fields["readonly"])->setReadOnly(true);
    for (QWidget* field : fields) {
        layout->addWidget(field);
    }
    layout->addStretch();
    window.setCentralWidget(central);

    auto command = [&](const QJsonObject& request) {
        if (request.contains("focus")) {
            fields.value(request["focus"].toString(), fields["entry"])->setFocus();
        }
        QWidget* focused = QApplication::focusWidget();
        auto* edit = qobject_cast<QLineEdit*>(focused);
        if (request.contains("set")) {
            const QString text = request["set"].toString();
            const int caret = request["caret"].toInt(-1);
            if (edit) {
                edit->setText(text);
                edit->setCursorPosition(caret < 0 ? int(text.size()) : caret);
            }
        }
        if (request.contains("read")) {
            QJsonObject value;
            if (edit) {
                const bool selected = edit->hasSelectedText();
                value = {{"text", edit->text()},
                         {"start", selected ? edit->selectionStart() : edit->cursorPosition()},
                         {"end", selected ? edit->selectionEnd() : edit->cursorPosition()}};
            }
            say("value " + QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
            return;
        }
        say(QStringLiteral("ok"));
    };

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[65536];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(chunk, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            command(QJsonDocument::fromJson(line).object());
        }
    });

    window.show();
    fields["entry"]->setFocus();
    // The id is told once the server shows the window, as the GTK program does.
    QTimer exposed;
    QObject::connect(&exposed, &QTimer::timeout, [&] {
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            exposed.stop();
            say(QStringLiteral("window %1").arg(window.winId()));
        }
    });
    exposed.start(20);
    return app.exec();
}
