/*
 * Finds hosts by running an Avahi browser and its event loop on the calling thread until a
 * deadline passes. onBrowsed starts a resolver for a newly seen service, and onResolved turns a
 * successful answer into a DiscoveredHost. Both reach one Browse through their user-data pointer,
 * and the poll loop drives them on the caller's own thread, so the list needs no lock.
 */
#include "device/host_discovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>

#include <memory>
#include <stdexcept>

namespace qv::device {

namespace {

constexpr const char* kServiceType = "_quorlaven._tcp";

struct PollDeleter {
    void operator()(AvahiSimplePoll* p) const { avahi_simple_poll_free(p); }
};
struct ClientDeleter {
    void operator()(AvahiClient* c) const { avahi_client_free(c); }
};
struct BrowserDeleter {
    void operator()(AvahiServiceBrowser* b) const { avahi_service_browser_free(b); }
};

struct Browse {
    AvahiClient* client = nullptr;
    std::vector<DiscoveredHost> hosts;
};

// Copies the value out, because Avahi allocates the key and value strings for the caller to free.
// A missing key and a key without a value both give an empty string.
std::string txtValue(AvahiStringList* txt, const char* key) {
    AvahiStringList* entry = avahi_string_list_find(txt, key);
    if (!entry)
        return {};
    char* k = nullptr;
    char* v = nullptr;
    std::string value;
    if (avahi_string_list_get_pair(entry, &k, &v, nullptr) == 0 && v)
        value = v;
    avahi_free(k);
    avahi_free(v);
    return value;
}

void onResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                AvahiLookupResultFlags, void* data) {
    auto* browse = static_cast<Browse*>(data);
    // A failed lookup adds nothing, but its resolver is still freed below.
    if (event == AVAHI_RESOLVER_FOUND) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        browse->hosts.push_back({name, text, port, txtValue(txt, "id"), txtValue(txt, "os")});
    }
    avahi_service_resolver_free(resolver);
}

void onBrowsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
               AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
               AvahiLookupResultFlags, void* data) {
    auto* browse = static_cast<Browse*>(data);
    if (event != AVAHI_BROWSER_NEW)
        return;
    // The resolver outlives this call; onResolved frees it after its one answer, and
    // avahi_client_free releases those still waiting at the deadline. Results are not merged, so a
    // host seen on two interfaces can be listed twice.
    avahi_service_resolver_new(browse->client, interface, protocol, name, type, domain,
                               AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), onResolved, browse);
}

}  // namespace

std::vector<DiscoveredHost> discoverHosts(std::chrono::milliseconds duration) {
    std::unique_ptr<AvahiSimplePoll, PollDeleter> poll(avahi_simple_poll_new());
    if (!poll)
        throw std::runtime_error("cannot create the Avahi event loop");
    int error = 0;
    std::unique_ptr<AvahiClient, ClientDeleter> client(avahi_client_new(
        avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), nullptr, nullptr, &error));
    if (!client)
        throw std::runtime_error(avahi_strerror(error));
    Browse browse;
    browse.client = client.get();
    // Declared after poll, client and browse, so it is destroyed first, while the objects it uses
    // still exist.
    std::unique_ptr<AvahiServiceBrowser, BrowserDeleter> browser(
        avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType,
                                  nullptr, AvahiLookupFlags(0), onBrowsed, &browse));
    if (!browser)
        throw std::runtime_error(avahi_strerror(avahi_client_errno(client.get())));

    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits at most 50 ms, so a quiet network cannot hold the loop far past the deadline: with
        // 120 ms, rounds start near 0, 50 and 100. A nonzero result ends the browse early with the
        // hosts found so far.
        if (avahi_simple_poll_iterate(poll.get(), 50) != 0)
            break;
    }
    return browse.hosts;
}

}  // namespace qv::device
