#pragma once

namespace qv {

class Advertiser;
class DeviceStore;
class HostCommands;
class HostServer;
class PairingStatus;
class Preferences;
class ScreenSharing;
class ViewerRegistry;

// The host objects the window reads and acts on. They outlive the window.
struct HostView {
    HostServer& server;
    PairingStatus& pairing;
    Advertiser& advertiser;
    DeviceStore& devices;
    const ViewerRegistry& viewers;
    HostCommands& commands;
    Preferences& preferences;
    ScreenSharing& sharing;
};

}  // namespace qv
