// A host core library that crashes while it is being loaded, as a broken
// build or a bad driver underneath it would: the host must survive it.
#include <csignal>

namespace {

[[gnu::constructor]] void crashOnLoad() {
    std::raise(SIGSEGV);
}

}  // namespace
