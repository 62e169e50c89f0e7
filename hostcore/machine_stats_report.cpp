#include "machine_stats_report.h"

#include <cmath>
#include <cstdint>

#include "json_text.h"

namespace qvhc {

namespace {

void appendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

void appendInt(std::string& out, const char* key, int64_t v) {
    appendKey(out, key);
    out += std::to_string(v);
}

void appendText(std::string& out, const char* key, const std::string& v) {
    appendKey(out, key);
    appendJsonString(out, v);
}

void appendBool(std::string& out, const char* key, bool v) {
    appendKey(out, key);
    out += v ? "true" : "false";
}

}  // namespace

void appendOneDecimal(std::string& out, double v) {
    // Past this the tenths no longer fit an int64; no reading gets near it.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e17) {
        out += '0';
        return;
    }
    const int64_t tenths = std::llround(v * 10);
    const uint64_t magnitude = tenths < 0 ? uint64_t(-tenths) : uint64_t(tenths);
    if (tenths < 0) {
        out += '-';
    }
    out += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) {
        out += '.';
        out += char('0' + magnitude % 10);
    }
}

std::string machineStatsJson(const MachineStatsReport& r) {
    std::string doc;
    doc.reserve(2048);
    doc += "{\"system\":{";
    appendText(doc, "name", r.system.name);
    doc += ',';
    appendText(doc, "os", r.system.os);
    if (!r.system.model.empty()) {
        doc += ',';
        appendText(doc, "model", r.system.model);
    }
    if (!r.system.cpu.empty()) {
        doc += ',';
        appendText(doc, "cpu", r.system.cpu);
    }
    doc += ',';
    appendInt(doc, "cores", r.system.cores);
    doc += ',';
    appendInt(doc, "threads", r.system.threads);
    doc += ',';
    appendText(doc, "arch", r.system.arch);
    doc += ',';
    appendInt(doc, "uptime", r.system.uptime);

    doc += "},\"cpu\":{\"usage\":";
    appendOneDecimal(doc, r.cpu.usage);
    doc += ",\"cores\":[";
    for (size_t i = 0; i < r.cpu.cores.size(); ++i) {
        if (i) {
            doc += ',';
        }
        doc += std::to_string(r.cpu.cores[i]);
    }
    doc += "]},\"memory\":{";
    if (r.memory) {
        const MachineStatsReport::Memory& m = *r.memory;
        appendInt(doc, "total", m.total);
        doc += ',';
        appendInt(doc, "used", m.used);
        if (m.cached) {
            doc += ',';
            appendInt(doc, "cached", *m.cached);
        }
        if (m.swapTotal && m.swapUsed) {
            doc += ',';
            appendInt(doc, "swapTotal", *m.swapTotal);
            doc += ',';
            appendInt(doc, "swapUsed", *m.swapUsed);
        }
    }
    doc += '}';

    if (r.battery) {
        const MachineStatsReport::Battery& b = *r.battery;
        doc += ",\"battery\":{";
        appendInt(doc, "percent", b.percent);
        doc += ',';
        appendBool(doc, "charging", b.charging);
        doc += ',';
        appendBool(doc, "plugged", b.plugged);
        if (b.minutesLeft) {
            doc += ',';
            appendInt(doc, "minutesLeft", *b.minutesLeft);
        }
        doc += '}';
    }

    doc += ",\"disks\":[";
    for (size_t i = 0; i < r.disks.size(); ++i) {
        doc += i ? ",{" : "{";
        appendText(doc, "name", r.disks[i].name);
        doc += ',';
        appendText(doc, "mount", r.disks[i].mount);
        doc += ',';
        appendInt(doc, "total", r.disks[i].total);
        doc += ',';
        appendInt(doc, "free", r.disks[i].free);
        doc += '}';
    }
    doc += "],\"network\":[";
    for (size_t i = 0; i < r.network.size(); ++i) {
        doc += i ? ",{" : "{";
        appendText(doc, "name", r.network[i].name);
        doc += ',';
        appendInt(doc, "rx", r.network[i].rx);
        doc += ',';
        appendInt(doc, "tx", r.network[i].tx);
        doc += '}';
    }
    doc += "],\"processes\":[";
    for (size_t i = 0; i < r.processes.size(); ++i) {
        doc += i ? ",{" : "{";
        appendText(doc, "name", r.processes[i].name);
        doc += ",\"cpu\":";
        appendOneDecimal(doc, r.processes[i].cpu);
        doc += ',';
        appendInt(doc, "memory", r.processes[i].memory);
        doc += '}';
    }
    doc += "]}";
    return doc;
}

}  // namespace qvhc
