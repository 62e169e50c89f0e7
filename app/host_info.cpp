#include "app/host_info.h"

namespace qv {

Json buildHostInfo(const HostIdentity& identity, const std::vector<AddressEntry>& addresses,
                   const HostCoreFeatures* hostCore) {
    Json services = Json::array({"audio"});
    if (hostCore)
        services.push_back("screen");
    Json addressList = Json::array();
    for (const AddressEntry& entry : addresses) {
        addressList.push_back(Json{{"ip", entry.ip.toStdString()}, {"wired", entry.wired}});
    }
    Json info{{"name", identity.name.toStdString()},
              {"os", identity.os.toStdString()},
              {"services", std::move(services)},
              {"addresses", std::move(addressList)}};
    if (hostCore && hostCore->touch)
        info["touch"] = true;
    if (hostCore && hostCore->menus)
        info["menus"] = true;
    if (hostCore && !hostCore->accessibility)
        info["accessibility"] = false;
    return info;
}

}  // namespace qv
