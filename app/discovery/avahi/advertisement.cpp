#include "app/discovery/avahi/advertisement.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <QMetaObject>
#include <stdexcept>
#include <string>

namespace qv {

namespace {

bool isRefusal(int error) {
    return error == AVAHI_ERR_ACCESS_DENIED || error == AVAHI_ERR_NOT_PERMITTED;
}

}  // namespace

// Everything below runs either on the Qt thread with the poll locked, or on
// Avahi's poll thread inside its callbacks (where the poll is locked already).
struct Advertisement::Avahi {
    Advertisement* owner = nullptr;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::string name;
    std::string type;
    quint16 port = 0;
    std::vector<std::string> txt;
    bool running = false;  // the poll thread runs: report errors as signals

    ~Avahi() {
        if (poll)
            avahi_threaded_poll_stop(poll);
        if (client)
            avahi_client_free(client);  // frees the group too
        if (poll)
            avahi_threaded_poll_free(poll);
    }

    // Reports an error: thrown before the poll thread runs, a signal after.
    void fail(int error) {
        // Avahi's own words ("Daemon not running") name neither the program
        // nor the remedy.
        const QString text = error == AVAHI_ERR_NO_DAEMON
                                 ? QStringLiteral(
                                       "avahi-daemon is not running (start it with: sudo systemctl "
                                       "start avahi-daemon)")
                                 : QString::fromUtf8(avahi_strerror(error));
        if (!running && isRefusal(error))
            throw AdvertisementRefused(text.toStdString());
        if (!running)
            throw std::runtime_error(text.toStdString());
        QMetaObject::invokeMethod(
            owner, [o = owner, text, refused = isRefusal(error)] { emit o->failed(text, refused); },
            Qt::QueuedConnection);
    }

    void addService() {
        if (!group) {
            group = avahi_entry_group_new(client, &Avahi::onGroup, this);
            if (!group)
                return fail(avahi_client_errno(client));
        }
        AvahiStringList* list = nullptr;
        // Prepending in reverse leaves the records in the order given.
        for (auto it = txt.rbegin(); it != txt.rend(); ++it) {
            list = avahi_string_list_add(list, it->c_str());
        }
        int error = avahi_entry_group_add_service_strlst(
            group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.c_str(),
            type.c_str(), nullptr, nullptr, port, list);
        avahi_string_list_free(list);
        if (error == AVAHI_ERR_COLLISION)
            return rename();
        if (error >= 0)
            error = avahi_entry_group_commit(group);
        if (error < 0)
            fail(error);
    }

    // Another service already has the name: take Avahi's alternative ("Name #2").
    void rename() {
        char* alternative = avahi_alternative_service_name(name.c_str());
        name = alternative;
        avahi_free(alternative);
        avahi_entry_group_reset(group);
        addService();
    }

    static void onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
        auto* a = static_cast<Avahi*>(self);
        a->group = group;
        switch (state) {
            case AVAHI_ENTRY_GROUP_ESTABLISHED:
                if (a->running) {
                    QMetaObject::invokeMethod(
                        a->owner, [o = a->owner] { emit o->started(); }, Qt::QueuedConnection);
                }
                break;
            case AVAHI_ENTRY_GROUP_COLLISION:
                a->rename();
                break;
            case AVAHI_ENTRY_GROUP_FAILURE:
                a->fail(avahi_client_errno(avahi_entry_group_get_client(group)));
                break;
            default:
                break;
        }
    }

    static void onClient(AvahiClient* client, AvahiClientState state, void* self) {
        auto* a = static_cast<Avahi*>(self);
        a->client = client;
        if (state == AVAHI_CLIENT_S_RUNNING && !a->group && a->running)
            a->addService();
        if (state == AVAHI_CLIENT_FAILURE && a->running)
            a->fail(avahi_client_errno(client));
    }
};

Advertisement::Advertisement() : avahi_(std::make_unique<Avahi>()) {}

Advertisement::~Advertisement() = default;

std::unique_ptr<Advertisement> Advertisement::start(const ServiceDescription& service) {
    std::unique_ptr<Advertisement> ad(new Advertisement());
    Avahi& a = *ad->avahi_;
    a.owner = ad.get();
    a.name = service.name.toStdString();
    a.type = ServiceDescription::kType.toStdString();
    a.port = service.port;
    for (const auto& [key, value] : service.txt)
        a.txt.push_back((key + "=" + value).toStdString());

    a.poll = avahi_threaded_poll_new();
    if (!a.poll)
        throw std::runtime_error("cannot create the Avahi event loop");
    int error = 0;
    a.client = avahi_client_new(avahi_threaded_poll_get(a.poll), AvahiClientFlags(0),
                                &Avahi::onClient, &a, &error);
    if (!a.client)
        a.fail(error);
    // Registered before the poll thread runs, so refusals are thrown to the caller.
    if (avahi_client_get_state(a.client) == AVAHI_CLIENT_S_RUNNING)
        a.addService();
    a.running = true;
    if (avahi_threaded_poll_start(a.poll) < 0) {
        throw std::runtime_error("cannot start the Avahi event loop");
    }
    return ad;
}

}  // namespace qv
