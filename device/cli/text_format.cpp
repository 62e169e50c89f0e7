#include "device/cli/text_format.h"

#include <iomanip>
#include <sstream>

namespace qv::device::cli {

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

}  // namespace qv::device::cli
