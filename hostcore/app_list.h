#pragma once

#include <string>
#include <vector>

namespace qvhc {

// One launchable app as the device sees it.
struct AppListItem {
    std::string bundle;  // lower case; shared with the windows of the same program
    std::string name;    // display text
    std::string launch;  // handed back to qvhc_launch
};

// [{"bundle":B,"name":N,"launch":L},...] with no spaces.
std::string appListJson(const std::vector<AppListItem>& apps);

}  // namespace qvhc
