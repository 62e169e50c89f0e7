#pragma once

#include <QCoroTask>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/native/host_core_library.h"
#include "protocol/json_util.h"

namespace qv {

// Apps, windows, menus and text editing. Every call returns its "no result"
// value without a library; a missing export fails that one call.
class DesktopBinding {
public:
    static constexpr int kListCapacity = 65536;
    static constexpr int kIconCapacity = 262144;
    static constexpr int kMenuCapacity = 1048576;
    static constexpr int kTextStateCapacity = 524288;

    explicit DesktopBinding(HostCoreLibrary& library) : library_(library) {
        automation_.setMaxThreadCount(1);
    }

    std::vector<Json> windows();
    std::vector<Json> apps();
    std::optional<Bytes> icon(const QString& bundle);
    void launch(const QString& launch);
    void restoreWindow(std::int64_t window);
    void fitWindow(std::int64_t window, int width, int height);
    QCoro::Task<std::optional<QString>> menu(int x, int y, int width, int height, int bar);
    void menuPick(int id, std::span<const std::int32_t> path);

    std::optional<Json> textState();
    // -1 stands for an absent value in the four integers.
    void textEdit(int a, int b, std::u16string_view text, int c, int d);

private:
    std::vector<Json> readJsonList(std::int32_t (*fn)(char*, std::int32_t));

    HostCoreLibrary& library_;
    // Menu reads wait on the desktop's accessibility interface: they get a
    // thread of their own, so that they never hold Qt's shared pool (the
    // statistics and everything else queue there).
    QThreadPool automation_;
};

}  // namespace qv
