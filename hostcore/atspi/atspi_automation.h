#pragma once

#include <memory>
#include <string>

#include "atspi/accessible_node.h"
#include "atspi/menu_session.h"
#include "automation.h"
#include "x11/x11_connection.h"

namespace qvhc::atspi {

// Menus and text fields through AT-SPI 2 on the session's accessibility bus,
// for the window being captured. Lives on the automation worker thread, with
// a main context of its own so that no other thread's loop dispatches the
// bus connection.
class AtspiAutomation : public Automation {
public:
    // Without an accessibility bus, one that only right-clicks for a context
    // menu and reads nothing.
    static std::unique_ptr<Automation> create(AutomationInput& input);
    ~AtspiAutomation() override;

    void dispatchPending() override;
    std::string readMenu(int32_t x, int32_t y, int32_t width, int32_t height,
                         bool menuBar) override;
    void pickMenu(int32_t menuId, const std::vector<int32_t>& path) override;
    std::string textState() override;
    void editText(const TextEditRequest& edit) override;

private:
    struct Target {
        Node application;
        Node window;
    };

    AtspiAutomation(AutomationInput& input, GMainContext* context);
    // The captured window's program and frame; empty without a captured
    // window or when the program is not on the bus.
    Target target(bool needWindow);

    AutomationInput& input_;
    GMainContext* context_;
    std::unique_ptr<x11::Connection> x_;
    MenuSession menus_;
    // The captured window's program, as last found.
    int64_t applicationPid_ = 0;
    Node applicationOf_;
};

}  // namespace qvhc::atspi
