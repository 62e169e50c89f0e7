#include "wlroots/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "linux/unique_fd.h"

namespace qvhc {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t kHeader = sizeof kMagic + 8;

using Deadline = std::chrono::steady_clock::time_point;

int msLeft(Deadline until) {
    return int(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        until - std::chrono::steady_clock::now())
                                        .count()));
}

bool sendAll(int fd, const std::string& bytes, Deadline until) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, msLeft(until)) <= 0) {
            return false;
        }
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

bool receiveAll(int fd, char* into, size_t size, Deadline until) {
    size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, msLeft(until)) <= 0) {
            return false;
        }
        const ssize_t n = recv(fd, into + got, size - got, 0);
        if (n <= 0) {
            return false;
        }
        got += size_t(n);
    }
    return true;
}

void collectWindows(const nlohmann::json& node, std::vector<SwayIpc::Window>* out) {
    if (!node.is_object()) {
        return;
    }
    const auto name = node.find("name");
    const auto app = node.find("app_id");
    const auto rect = node.find("rect");
    const auto content = node.find("window_rect");
    if (name != node.end() && name->is_string() && app != node.end() && app->is_string() &&
        rect != node.end() && rect->is_object() && content != node.end() && content->is_object()) {
        SwayIpc::Window w;
        w.title = name->get<std::string>();
        w.appId = app->get<std::string>();
        const auto pid = node.find("pid");
        w.pid = pid != node.end() && pid->is_number_integer() ? pid->get<int64_t>() : 0;
        w.area.x = rect->value("x", 0) + content->value("x", 0);
        w.area.y = rect->value("y", 0) + content->value("y", 0);
        w.area.width = content->value("width", 0);
        w.area.height = content->value("height", 0);
        w.focused = node.value("focused", false);
        out->push_back(std::move(w));
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const auto list = node.find(children);
        if (list != node.end() && list->is_array()) {
            for (const nlohmann::json& child : *list) {
                collectWindows(child, out);
            }
        }
    }
}

}  // namespace

std::string SwayIpc::request(uint32_t type, const std::string& payload) {
    const char* path = std::getenv("SWAYSOCK");
    sockaddr_un address{};
    if (!path || !*path || std::strlen(path) >= sizeof address.sun_path) {
        return {};
    }
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() ||
        connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    const Deadline until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    std::string message(kMagic, sizeof kMagic);
    const uint32_t header[2] = {uint32_t(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message += payload;
    char reply[kHeader];
    if (!sendAll(fd.get(), message, until) || !receiveAll(fd.get(), reply, kHeader, until) ||
        std::memcmp(reply, kMagic, sizeof kMagic) != 0) {
        return {};
    }
    uint32_t length = 0;
    std::memcpy(&length, reply + sizeof kMagic, sizeof length);
    if (length > kMaxReply) {
        return {};
    }
    std::string body(length, '\0');
    if (!receiveAll(fd.get(), body.data(), length, until)) {
        return {};
    }
    return body;
}

std::vector<SwayIpc::Window> SwayIpc::windows() {
    std::vector<Window> list;
    try {
        collectWindows(nlohmann::json::parse(request(kGetTree), nullptr, false), &list);
    } catch (const nlohmann::json::exception&) {
        list.clear();  // a tree of another shape than sway's
    }
    return list;
}

std::optional<DisplayInfo> SwayIpc::windowArea(const std::string& title, const std::string& appId) {
    std::optional<DisplayInfo> found;
    bool focused = false;
    for (const Window& w : windows()) {
        if (w.title == title && w.appId == appId && w.area.width > 0 && w.area.height > 0 &&
            (!found || (w.focused && !focused))) {
            found = w.area;
            focused = w.focused;
        }
    }
    return found;
}

}  // namespace qvhc
