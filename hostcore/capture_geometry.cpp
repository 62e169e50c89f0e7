#include "capture_geometry.h"

#include <mutex>

namespace qvhc {

namespace {
std::mutex geometryMutex;
DisplayInfo geometry;
}  // namespace

DisplayInfo CaptureGeometry::get() {
    std::lock_guard lock(geometryMutex);
    return geometry;
}

void CaptureGeometry::set(const DisplayInfo& info) {
    std::lock_guard lock(geometryMutex);
    geometry = info;
}

}  // namespace qvhc
