#include "wlroots/wayland_outputs.h"

#include <algorithm>

namespace qvhc {

namespace {

using Output = WaylandOutputs::Output;

const wl_output_listener kOutputListener = {
    .geometry =
        [](void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
           const char*, int32_t transform) {
            auto* o = static_cast<Output*>(data);
            o->transform = transform & 7;
            if (!o->logical) {
                o->area.x = x;
                o->area.y = y;
            }
        },
    .mode =
        [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
            if (flags & WL_OUTPUT_MODE_CURRENT) {
                auto* o = static_cast<Output*>(data);
                o->modeWidth = width;
                o->modeHeight = height;
            }
        },
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output*,
                int32_t factor) { static_cast<Output*>(data)->scale = std::max(factor, 1); },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kXdgListener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
            auto* o = static_cast<Output*>(data);
            o->logical = true;
            o->area.x = x;
            o->area.y = y;
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
            auto* o = static_cast<Output*>(data);
            o->logical = true;
            o->area.width = width;
            o->area.height = height;
        },
    .done = [](void*, zxdg_output_v1*) {},
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace

WaylandOutputs::WaylandOutputs(WaylandClient& client) {
    xdgManager_.reset(
        static_cast<zxdg_output_manager_v1*>(client.bind(zxdg_output_manager_v1_interface, 3)));
    for (const WaylandClient::Global& g : client.globals()) {
        if (g.interface != wl_output_interface.name) {
            continue;
        }
        auto o = std::make_unique<Output>();
        o->version = std::min<uint32_t>(g.version, 4);
        o->output = static_cast<wl_output*>(client.bindName(g, wl_output_interface, 4));
        wl_output_add_listener(o->output, &kOutputListener, o.get());
        if (xdgManager_) {
            o->xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager_.get(), o->output);
            zxdg_output_v1_add_listener(o->xdg, &kXdgListener, o.get());
        }
        outputs_.push_back(std::move(o));
    }
    client.roundtrip();
    for (size_t i = 0; i < outputs_.size(); ++i) {
        Output& o = *outputs_[i];
        o.area.id = int32_t(i);
        o.area.primary = i == 0;
        if (!o.logical) {
            // A quarter turn stands the mode on its side.
            const bool turned = (o.transform & 1) != 0;
            o.area.width = (turned ? o.modeHeight : o.modeWidth) / o.scale;
            o.area.height = (turned ? o.modeWidth : o.modeHeight) / o.scale;
        }
    }
}

WaylandOutputs::~WaylandOutputs() {
    for (const auto& o : outputs_) {
        if (o->xdg) {
            zxdg_output_v1_destroy(o->xdg);
        }
        if (o->version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(o->output);
        } else {
            wl_output_destroy(o->output);
        }
    }
}

std::vector<DisplayInfo> WaylandOutputs::displays() const {
    std::vector<DisplayInfo> list;
    for (const auto& o : outputs_) {
        if (o->area.width > 0 && o->area.height > 0) {
            list.push_back(o->area);
        }
    }
    return list;
}

wl_output* WaylandOutputs::output(int32_t id) const {
    return id >= 0 && size_t(id) < outputs_.size() ? outputs_[size_t(id)]->output : nullptr;
}

int32_t WaylandOutputs::transform(int32_t id) const {
    return id >= 0 && size_t(id) < outputs_.size() ? outputs_[size_t(id)]->transform : 0;
}

DisplayInfo WaylandOutputs::layout() const {
    const std::vector<DisplayInfo> list = displays();
    if (list.empty()) {
        return {};
    }
    int32_t left = list[0].x;
    int32_t top = list[0].y;
    int32_t right = list[0].x + list[0].width;
    int32_t bottom = list[0].y + list[0].height;
    for (const DisplayInfo& d : list) {
        left = std::min(left, d.x);
        top = std::min(top, d.y);
        right = std::max(right, d.x + d.width);
        bottom = std::max(bottom, d.y + d.height);
    }
    return {0, left, top, right - left, bottom - top, true};
}

}  // namespace qvhc
