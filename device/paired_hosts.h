#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/bytes.h"

namespace qv::device {

struct PairedHost {
    std::string id;
    std::string name;
    std::string address;  // as the user gave it: a host name or an IP address
    std::uint16_t port = 0;
    Bytes secret;               // the 32-byte paired secret
    std::int64_t pairedAt = 0;  // milliseconds since the Unix epoch
};

// The hosts this device paired with, kept in hosts.json of its config folder
// as a JSON array of {id, name, address, port, secret, at}.
class PairedHosts {
public:
    static constexpr const char* kFileName = "hosts.json";

    // A missing file is an empty list. A damaged one throws std::runtime_error
    // and is never overwritten, so no paired secret is lost by accident.
    static PairedHosts load(const std::filesystem::path& dir);
    // Writes the list atomically (folder 0700, file 0600).
    void save() const;

    const std::vector<PairedHost>& hosts() const { return hosts_; }

    // Adds the host, replacing an entry with the same id (pairing again).
    void add(PairedHost host);
    // Gives the host with this id a new name, keeping its place in the list.
    bool rename(const std::string& id, const std::string& name);
    // Removes the host with this id; false when there is none.
    bool remove(const std::string& id);
    // Indexes of the hosts `key` names: the host whose id it is; otherwise
    // those whose name or else address equals it, ignoring ASCII case.
    std::vector<std::size_t> find(std::string_view key) const;

private:
    explicit PairedHosts(std::filesystem::path dir) : dir_(std::move(dir)) {}

    std::filesystem::path dir_;
    std::vector<PairedHost> hosts_;
};

}  // namespace qv::device
