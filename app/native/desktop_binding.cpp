#include "app/native/desktop_binding.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <limits>

#include "app/native/json_buffer.h"

namespace qv {

std::vector<Json> DesktopBinding::readJsonList(std::int32_t (*fn)(char*, std::int32_t)) {
    if (!fn)
        return {};
    std::int32_t capacity = kListCapacity;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Bytes buffer = allocateZeroed(std::size_t(capacity));
        const std::int32_t n = fn(reinterpret_cast<char*>(buffer.data()), capacity);
        if (n < capacity) {
            if (n <= 0)
                return {};
            return parseObjectArray(written(buffer, n)).value_or(std::vector<Json>{});
        }
        if (n == std::numeric_limits<std::int32_t>::max())
            return {};  // no buffer can be one byte larger
        capacity = n + 1;
    }
    return {};
}

std::vector<Json> DesktopBinding::windows() {
    return readJsonList(QVHC_EXPORT_OF(library_, qvhc_windows));
}

std::vector<Json> DesktopBinding::apps() {
    return readJsonList(QVHC_EXPORT_OF(library_, qvhc_apps));
}

std::optional<Bytes> DesktopBinding::icon(const QString& bundle) {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_icon);
    if (!fn)
        return std::nullopt;
    const QByteArray name = bundle.toUtf8();
    Bytes buffer = allocateZeroed(kIconCapacity);
    const std::int32_t n = fn(name.constData(), buffer.data(), kIconCapacity);
    if (n < 1 || n > kIconCapacity)
        return std::nullopt;
    buffer.resize(std::size_t(n));
    return buffer;
}

void DesktopBinding::launch(const QString& launch) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_launch))
        fn(launch.toUtf8().constData());
}

void DesktopBinding::restoreWindow(std::int64_t window) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_windows_restore))
        fn(window);
}

void DesktopBinding::fitWindow(std::int64_t window, int width, int height) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_window_fit))
        fn(window, width, height);
}

QCoro::Task<std::optional<QString>> DesktopBinding::menu(int x, int y, int width, int height,
                                                         int bar) {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_menu);
    if (!fn)
        co_return std::nullopt;
    // The reply buffer exists only while the read runs, not while it waits
    // for its turn.
    QFuture<std::optional<QString>> call =
        QtConcurrent::run(&automation_, [fn, x, y, width, height, bar]() -> std::optional<QString> {
            Bytes buffer = allocateZeroed(kMenuCapacity);
            const std::int32_t n =
                fn(x, y, width, height, bar, reinterpret_cast<char*>(buffer.data()), kMenuCapacity);
            if (n <= 0 || n > kMenuCapacity || !isValidUtf8(written(buffer, n)))
                return std::nullopt;
            return QString::fromUtf8(reinterpret_cast<const char*>(buffer.data()), n);
        });
    std::optional<QString> text = co_await call;
    co_return text;
}

void DesktopBinding::menuPick(int id, std::span<const std::int32_t> path) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_menu_pick))
        fn(id, path.data(), std::int32_t(path.size()));
}

std::optional<Json> DesktopBinding::textState() {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_text_state);
    if (!fn)
        return std::nullopt;
    Bytes buffer = allocateZeroed(kTextStateCapacity);
    const std::int32_t n = fn(reinterpret_cast<char*>(buffer.data()), kTextStateCapacity);
    if (n <= 0 || n > kTextStateCapacity)
        return std::nullopt;
    return parseJsonObject(written(buffer, n));
}

void DesktopBinding::textEdit(int a, int b, std::u16string_view text, int c, int d) {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_text_edit);
    if (!fn)
        return;
    std::u16string terminated(text);  // the library reads up to a zero unit
    fn(a, b, reinterpret_cast<const std::uint16_t*>(terminated.c_str()), std::int32_t(text.size()),
       c, d);
}

}  // namespace qv
