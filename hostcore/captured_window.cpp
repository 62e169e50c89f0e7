#include "captured_window.h"

#include <atomic>

namespace qvhc {

namespace {
std::atomic<int64_t> captured{0};
}  // namespace

int64_t CapturedWindow::get() {
    return captured.load();
}

void CapturedWindow::set(int64_t window) {
    captured.store(window);
}

}  // namespace qvhc
