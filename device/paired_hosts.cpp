/*
 * Keeps the paired hosts in memory and moves them to and from a JSON file. load checks entries
 * through parseHost before handing out a store; add, rename and remove change only the memory, so
 * a caller must call save to keep the change. find returns positions in the list, which hold only
 * until the next add or remove.
 */
#include "device/paired_hosts.h"

#include <algorithm>
#include <stdexcept>

#include "device/config_files.h"
#include "protocol/base64.h"
#include "protocol/json_util.h"

namespace qv::device {

namespace fs = std::filesystem;

namespace {

// Counts decoded bytes, not Base64 characters.
constexpr std::size_t kSecretSize = 32;

// The four-iterator std::equal also compares lengths, so a prefix does not match. Only A to Z are
// folded, whatever the locale; other bytes, such as those of UTF-8 letters, must be identical.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The pointer refers into `entry` and is valid only as long as that is. Null stands for a missing
// member and for one of another type.
const std::string* textMember(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    return it != entry.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Id, address, port and secret are required; name and pairing time keep their defaults when absent
// or of the wrong type. Errors name the host by id and leave the secret out.
PairedHost parseHost(const Json& entry) {
    if (!entry.is_object())
        throw std::invalid_argument("an entry is not an object");
    PairedHost host;
    const std::string* id = textMember(entry, "id");
    const std::string* address = textMember(entry, "address");
    const std::string* secret = textMember(entry, "secret");
    if (!id || id->empty())
        throw std::invalid_argument("an entry has no id");
    host.id = *id;
    if (!address || address->empty())
        throw std::invalid_argument("host " + host.id + " has no address");
    host.address = *address;
    const auto port = entry.find("port");
    // The range is checked at 64 bits before narrowing: 65537 would otherwise become port 1.
    // Negative and fractional numbers fail the unsigned test.
    if (port == entry.end() || !port->is_number_unsigned() || port->get<std::uint64_t>() < 1 ||
        port->get<std::uint64_t>() > 65535)
        throw std::invalid_argument("host " + host.id + " has a bad port");
    host.port = static_cast<std::uint16_t>(port->get<std::uint64_t>());
    std::optional<Bytes> decoded;
    if (secret)
        decoded = base64Decode(*secret);
    if (!decoded || decoded->size() != kSecretSize)
        throw std::invalid_argument("host " + host.id + " has a bad secret");
    host.secret = std::move(*decoded);
    if (const std::string* name = textMember(entry, "name"))
        host.name = *name;
    if (const auto at = entry.find("at"); at != entry.end() && at->is_number_integer())
        host.pairedAt = at->get<std::int64_t>();
    return host;
}

}  // namespace

PairedHosts PairedHosts::load(const fs::path& dir) {
    PairedHosts store(dir);
    const fs::path file = dir / kFileName;
    const std::optional<std::string> text = readFileIfExists(file);
    if (!text)
        return store;
    const std::optional<Json> json = parseJson(asBytes(*text));
    try {
        if (!json || !json->is_array())
            throw std::invalid_argument("not a JSON array");
        // One bad entry fails the whole load, so a later save cannot write back a list that lacks
        // it.
        for (const Json& entry : *json)
            store.hosts_.push_back(parseHost(entry));
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(file.string() + " is damaged (" + e.what() +
                                 "); fix or remove it before pairing again.");
    }
    return store;
}

void PairedHosts::save() const {
    Json list = Json::array();
    for (const PairedHost& host : hosts_) {
        list.push_back(Json{{"id", host.id},
                            {"name", host.name},
                            {"address", host.address},
                            {"port", host.port},
                            {"secret", base64Encode(host.secret)},
                            {"at", host.pairedAt}});
    }
    ensurePrivateDir(dir_);
    writePrivateFile(dir_ / kFileName, list.dump(1) + "\n");
}

void PairedHosts::add(PairedHost host) {
    // The old entry goes first, so a host paired again moves to the end of the list.
    remove(host.id);
    hosts_.push_back(std::move(host));
}

bool PairedHosts::rename(const std::string& id, const std::string& name) {
    bool renamed = false;
    // Goes on after a match, because load does not reject two entries with the same id.
    for (PairedHost& host : hosts_) {
        if (host.id == id) {
            host.name = name;
            renamed = true;
        }
    }
    return renamed;
}

bool PairedHosts::remove(const std::string& id) {
    return std::erase_if(hosts_, [&](const PairedHost& h) { return h.id == id; }) > 0;
}

// Tries id, name and address in turn and stops at the first kind that matches. If host 0 is named
// "cd" and host 1 has the id "cd", the key "cd" gives only index 1. Several hosts may share a name
// or address, so the result can hold more than one index.
std::vector<std::size_t> PairedHosts::find(std::string_view key) const {
    std::vector<std::size_t> found;
    auto collect = [&](auto matches) {
        for (std::size_t i = 0; i < hosts_.size(); ++i) {
            if (matches(hosts_[i]))
                found.push_back(i);
        }
        return !found.empty();
    };
    // A host may have an empty name, which an empty key would match.
    if (key.empty())
        return found;
    if (collect([&](const PairedHost& h) { return h.id == key; }))
        return found;
    if (collect([&](const PairedHost& h) { return equalIgnoringCase(h.name, key); }))
        return found;
    collect([&](const PairedHost& h) { return equalIgnoringCase(h.address, key); });
    return found;
}

}  // namespace qv::device
