#include "app_list.h"

#include "json_text.h"

namespace qvhc {

std::string appListJson(const std::vector<AppListItem>& apps) {
    std::string doc = "[";
    for (size_t i = 0; i < apps.size(); ++i) {
        if (i) {
            doc += ',';
        }
        doc += "{\"bundle\":";
        appendJsonString(doc, apps[i].bundle);
        doc += ",\"name\":";
        appendJsonString(doc, apps[i].name);
        doc += ",\"launch\":";
        appendJsonString(doc, apps[i].launch);
        doc += '}';
    }
    doc += ']';
    return doc;
}

}  // namespace qvhc
