#include "capture_geometry.h"

#include <mutex>

namespace qvhc {

namespace {
std::mutex geometryMutex;
DisplayInfo geometry;
CaptureGeometry::Generation generation = 0;
thread_local CaptureGeometry::Generation setOnThisThread = 0;
}  // namespace

DisplayInfo CaptureGeometry::get() {
    std::lock_guard lock(geometryMutex);
    return geometry;
}

void CaptureGeometry::set(const DisplayInfo& info) {
    std::lock_guard lock(geometryMutex);
    geometry = info;
    setOnThisThread = ++generation;
}

CaptureGeometry::Generation CaptureGeometry::lastSetOnThisThread() {
    return setOnThisThread;
}

void CaptureGeometry::clearIfStill(Generation owned) {
    std::lock_guard lock(geometryMutex);
    if (owned != 0 && owned == generation) {
        geometry = DisplayInfo{};
        ++generation;
    }
}

}  // namespace qvhc
