#include "x11/display_wake.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include "x11/x11_connection.h"

namespace qvhc {

void wakeDisplay() {
    const auto connection = x11::Connection::open();
    if (!connection)
        return;
    Display* d = connection->display();
    XResetScreenSaver(d);
    int event = 0;
    int error = 0;
    if (DPMSQueryExtension(d, &event, &error) && DPMSCapable(d))
        DPMSForceLevel(d, DPMSModeOn);
    XSync(d, False);
}

}  // namespace qvhc
