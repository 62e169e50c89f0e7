#include "atspi/atspi_automation.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>

#include "atspi/focused_field.h"
#include "captured_window.h"
#include "x11/ewmh.h"

namespace qvhc::atspi {

namespace {

// A program that stops answering must not hold the worker for libatspi's
// default 25 seconds.
constexpr gint kCallTimeoutMs = 1500;
constexpr gint kStartupTimeoutMs = 5000;

// Toolkits such as Qt join the accessibility bus only once something says
// assistive technology is in use, as a screen reader does.
void announceAssistiveTechnology() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply) {
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
}

// The accessibility bus is named by AT_SPI_BUS_ADDRESS or found through the
// session bus. Without either, D-Bus would "autolaunch" a bus of its own for
// this process: the host never starts one.
bool busPresent() {
    for (const char* name : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
        const char* address = std::getenv(name);
        if (address && *address) {
            return true;
        }
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

// Without an accessibility bus nothing can be read, but a context-menu
// request still right-clicks: the person watching sees the menu open and can
// pick from it in the picture.
class RightClickOnly : public Automation {
public:
    explicit RightClickOnly(AutomationInput& input) : input_(input) {}
    void dispatchPending() override {}
    std::string readMenu(int32_t x, int32_t y, int32_t width, int32_t height,
                         bool menuBar) override {
        if (!menuBar) {
            input_.rightClick(x, y, width, height);
        }
        return "null";
    }
    void pickMenu(int32_t, const std::vector<int32_t>&) override {}
    std::string textState() override { return "null"; }
    void editText(const TextEditRequest&) override {}

private:
    AutomationInput& input_;
};

}  // namespace

std::unique_ptr<Automation> AtspiAutomation::create(AutomationInput& input) {
    if (!busPresent()) {
        return std::make_unique<RightClickOnly>(input);
    }
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    announceAssistiveTechnology();
    if (atspi_init() > 1) {
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return std::make_unique<RightClickOnly>(input);
    }
    atspi_set_main_context(context);
    atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
    return std::unique_ptr<Automation>(new AtspiAutomation(input, context));
}

AtspiAutomation::AtspiAutomation(AutomationInput& input, GMainContext* context)
    : input_(input), context_(context), menus_(input) {}

AtspiAutomation::~AtspiAutomation() {
    atspi_exit();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

void AtspiAutomation::dispatchPending() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
}

AtspiAutomation::Target AtspiAutomation::target(bool needWindow) {
    const int64_t captured = CapturedWindow::get();
    if (captured <= 0 || captured > 0x1FFFFFFF) {
        return {};
    }
    if (!x_ || x_->lost()) {
        x_ = x11::Connection::open();
        if (!x_) {
            return {};
        }
    }
    x11::Ewmh ewmh(x_->display());
    const int64_t pid = ewmh.pid(Window(captured));
    if (pid <= 0) {
        return {};
    }
    Target out;
    // The program is looked up once: the text state asks every 150 ms, and
    // every program on the bus would be asked for its process each time.
    if (pid != applicationPid_ || applicationOf_.role() != ATSPI_ROLE_APPLICATION) {
        applicationOf_ = Node();
        applicationPid_ = 0;
        for (Node& app : Node::desktop().children()) {
            if (app.processId() == pid) {
                applicationOf_ = std::move(app);
                applicationPid_ = pid;
                break;
            }
        }
    }
    out.application = applicationOf_.copy();
    if (!out.application || !needWindow) {
        return out;
    }
    // The frame named as the X window is; else the active one, else the
    // first on the screen.
    const std::string title = ewmh.title(Window(captured));
    Node active;
    Node showing;
    for (Node& top : out.application.children()) {
        if (top.name() == title) {
            out.window = std::move(top);
            return out;
        }
        const States states(top);
        if (!active && states.has(ATSPI_STATE_ACTIVE)) {
            active = top.copy();
        }
        if (!showing && states.has(ATSPI_STATE_SHOWING)) {
            showing = top.copy();
        }
    }
    out.window = active ? std::move(active) : std::move(showing);
    return out;
}

std::string AtspiAutomation::readMenu(int32_t x, int32_t y, int32_t width, int32_t height,
                                      bool menuBar) {
    if (!menuBar) {
        return menus_.readContextMenu(target(false).application, x, y, width, height);
    }
    const Target t = target(true);
    if (!t.window) {
        return "null";
    }
    return menus_.readMenuBar(t.application, t.window);
}

void AtspiAutomation::pickMenu(int32_t menuId, const std::vector<int32_t>& path) {
    menus_.pick(target(false).application, menuId, path);
}

std::string AtspiAutomation::textState() {
    const Target t = target(false);
    if (!t.application) {
        return "null";
    }
    const FocusedField field = FocusedField::find(t.application);
    return field ? field.state() : "null";
}

void AtspiAutomation::editText(const TextEditRequest& edit) {
    const Target t = target(false);
    if (!t.application) {
        return;
    }
    if (const FocusedField field = FocusedField::find(t.application)) {
        field.edit(edit, input_);
    }
}

}  // namespace qvhc::atspi
