// The machine statistics document: from fixture /proc, /sys, /etc and /dev
// trees on a clock the test moves, and once from this machine through the
// library's export.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "clock.h"
#include "host_core_library.h"
#include "linux/machine_root.h"
#include "linux/machine_stats.h"
#include "machine_stats_report.h"
#include "xdg_fixture.h"

namespace {

using qvhc::MachineRoot;
using qvhc::MachineStats;

// A temporary folder that stands for the machine's root.
class Tree {
public:
    // mkdtemp fills in the Xs in place, so the template has to be a writable array. realpath then
    // resolves links in the folder's own path, which keeps comparisons of resolved paths on one
    // spelling; if it fails, the name from mkdtemp serves.
    Tree() {
        char tmpl[] = "/tmp/qvhcStatsXXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) {
            // A constructor cannot return a failure, and every fixture path is root_ plus an
            // absolute path, so going on without a folder is not an option.
            ADD_FAILURE() << "mkdtemp failed";
            std::abort();
        }
        char resolved[PATH_MAX];
        root_ = realpath(made, resolved) ? resolved : made;
    }
    ~Tree() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // The destructor deletes the folder, so a copy would remove it while the other object still
    // uses it.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    const std::string& root() const { return root_; }
    void write(const std::string& path, const std::string& text) const {
        qvtest::XdgFixture::write(root_ + path, text);
    }
    // The target is stored as given, without root_ in front. A relative target is resolved from
    // the link's own folder and so stays in the tree: "../dm-0" in /dev/mapper means the tree's
    // /dev/dm-0. ASSERT_EQ leaves only this function, not the calling test.
    void link(const std::string& path, const std::string& target) const {
        std::filesystem::create_directories(std::filesystem::path(root_ + path).parent_path());
        ASSERT_EQ(symlink(target.c_str(), (root_ + path).c_str()), 0) << path;
    }
    void remove(const std::string& path) const { std::filesystem::remove_all(root_ + path); }
    // /proc/PID/stat as the kernel writes it (utime, stime and start in
    // clock ticks, rss in pages).
    void process(int pid, const std::string& comm, int utime, int stime, int start, int rss) const {
        // The fields are positional: utime and stime are the 14th and 15th, start the 22nd and rss
        // the 24th, so the filler between them must keep its count. The name goes in unescaped, as
        // in the real file, even when it holds spaces or parentheses.
        const std::string p = std::to_string(pid);
        write("/proc/" + p + "/stat",
              p + " (" + comm + ") S 1 " + p + " " + p + " 0 -1 4194304 0 0 0 0 " +
                  std::to_string(utime) + " " + std::to_string(stime) + " 0 0 20 0 1 0 " +
                  std::to_string(start) + " 1000000 " + std::to_string(rss) +
                  " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
    }

private:
    std::string root_;
};

// The tree as the readers see it, with fixed file-system sizes, 4 KiB pages
// and 100 clock ticks per second.
class FixtureMachine : public MachineRoot {
public:
    FixtureMachine(const std::string& root, std::map<std::string, Capacity> sizes)
        : MachineRoot(root), sizes_(std::move(sizes)) {}
    // A mount without an entry gives nullopt, which stands for a file system that cannot be
    // queried; /mnt/broken relies on this.
    std::optional<Capacity> capacity(const std::string& mount) const override {
        const auto it = sizes_.find(mount);
        return it == sizes_.end() ? std::nullopt : std::optional<Capacity>(it->second);
    }
    // Fixing the page size and the tick rate makes the expected numbers the same on every machine:
    // 3000 pages are 12288000 bytes, and 200 ticks are two seconds of one processor.
    int64_t pageSize() const override { return 4096; }
    int64_t clockTicksPerSecond() const override { return 100; }

private:
    std::map<std::string, Capacity> sizes_;
};

// Time stands still until sleepUs moves it, and that returns at once, so the interval between two
// samples is exact and costs no waiting.
class ManualClock : public qvhc::Clock {
public:
    int64_t nowUs() override { return now_; }
    void sleepUs(int64_t us) override { now_ += us; }

private:
    int64_t now_ = 5'000'000;
};

// The result owns its FixtureMachine but works with the caller's clock, which the tests move
// between calls. The tree's files are read again on later calls too, so both clock and tree must
// outlive the result.
std::unique_ptr<MachineStats> statsOf(const Tree& tree, qvhc::Clock& clock,
                                      std::map<std::string, MachineRoot::Capacity> sizes = {}) {
    return std::make_unique<MachineStats>(
        std::make_unique<FixtureMachine>(tree.root(), std::move(sizes)), clock);
}

// Each pair becomes one file. Keys that are not passed keep their earlier files, so a second call
// can change a few values and leave type and present as they were.
void writeSupply(const Tree& t, const std::string& name,
                 const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) {
        t.write("/sys/class/power_supply/" + name + "/" + key, value + "\n");
    }
}

// A laptop with two SMT cores, swap, a battery and a mouse battery, disks
// that must be told apart from pseudo, image, bind and broken mounts, five
// network interfaces of which two count, and five processes.
void writeLaptop(const Tree& t) {
    t.write("/proc/sys/kernel/hostname", "fixture-pc\n");
    // Reported as "arm64": the document uses its own names for architectures.
    t.write("/proc/sys/kernel/arch", "aarch64\n");
    t.write("/etc/os-release", "NAME=Fixture\nPRETTY_NAME=\"Fixture OS 12 \\\"Test\\\"\"\n");
    t.write("/usr/lib/os-release", "PRETTY_NAME=\"Vendor copy, not read\"\n");
    // The surrounding blanks must go before maker and model are joined to "Fixture Inc. Model 7".
    t.write("/sys/class/dmi/id/sys_vendor", "  Fixture Inc.  \n");
    t.write("/sys/class/dmi/id/product_name", "Model 7\n");
    std::string cpuinfo;
    // The core ids run 0, 1, 0, 1 within one physical package, so four processors share two
    // distinct cores: 4 threads, 2 cores.
    for (int i = 0; i < 4; ++i) {
        cpuinfo += "processor\t: " + std::to_string(i) +
                   "\nmodel name\t: Fixture CPU @ 3.00GHz\nphysical id\t: 0\ncore id\t\t: " +
                   std::to_string(i % 2) + "\n\n";
    }
    t.write("/proc/cpuinfo", cpuinfo);
    t.write("/proc/uptime", "12345.67 999.00\n");
    t.write("/proc/stat",
            "cpu  1000 0 150 10000 10 0 0 0 0 0\n"
            "cpu0 100 0 50 1000 10 0 0 0 0 0\n"
            "cpu1 200 0 100 2000 0 0 0 0 0 0\n"
            "cpu2 300 0 0 3000 0 0 0 0 0 0\n"
            "cpu3 400 0 0 4000 0 0 0 0 0 0\n"
            "intr 1 2 3\nctxt 99\n");
    t.write("/proc/meminfo",
            "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
            "MemAvailable:    6000000 kB\nBuffers:          100000 kB\n"
            "Cached:          3000000 kB\nSwapCached:            0 kB\n"
            "SwapTotal:       2000000 kB\nSwapFree:         500000 kB\n");

    // The mains supply makes "plugged" true. BAT0 has both energy and power, yet no minutesLeft is
    // expected while it charges.
    writeSupply(t, "AC", {{"type", "Mains"}, {"online", "1"}});
    writeSupply(t, "BAT0",
                {{"type", "Battery"},
                 {"present", "1"},
                 {"capacity", "76"},
                 {"status", "Charging"},
                 {"energy_now", "40000000"},
                 {"power_now", "10000000"}});
    // Sorts first, but a wireless mouse's battery is not the system's.
    writeSupply(
        t, "aaa-mouse",
        {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}, {"status", "Discharging"}});

    // /dev/sda2 appears twice, the bind mount first, and only "/" may be listed, so taking the
    // first line of a device would be wrong. \040 is the kernel's octal escape for a space.
    // /mnt/broken has no entry in kLaptopSizes and /mnt/empty has a total of zero; both must be
    // dropped.
    t.write("/proc/self/mounts",
            "proc /proc proc rw,nosuid 0 0\n"
            "tmpfs /run tmpfs rw 0 0\n"
            "/dev/sda2 /home/bind ext4 rw 0 0\n"
            "/dev/sda2 / ext4 rw,relatime 0 0\n"
            "/dev/mapper/vg-home /home ext4 rw 0 0\n"
            "/dev/sdb1 /mnt/data\\040disk ext4 rw 0 0\n"
            "/dev/loop0 /snap/core/1 squashfs ro 0 0\n"
            "overlay /var/lib/docker/overlay2/x overlay rw 0 0\n"
            "/dev/sr0 /media/cd iso9660 ro 0 0\n"
            "server:/export /net/share nfs4 rw 0 0\n"
            "/dev/sdc1 /mnt/broken ext4 rw 0 0\n"
            "/dev/sdd1 /mnt/empty ext4 rw 0 0\n");
    // The mapper name and the label Home are two links to this one node, so the label is found
    // only if both are resolved. sda2 and sdb1 have no node in the tree, which means their labels
    // must be matched through dangling links.
    t.write("/dev/dm-0", "");
    t.link("/dev/mapper/vg-home", "../dm-0");
    t.link("/dev/disk/by-label/Home", "../../dm-0");
    t.link("/dev/disk/by-label/Data", "../../sdb1");
    // \x20 is how udev writes a space in a label; the expected name is "My Disk (/)".
    t.link("/dev/disk/by-label/My\\x20Disk", "../../sda2");
    // No mount uses sde1, so this label must not show up anywhere.
    t.link("/dev/disk/by-label/Stick", "../../sde1");

    const std::string head =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets "
        "errs drop fifo colls carrier compressed\n";
    // The columns are running totals: the first number is bytes received, the ninth bytes sent.
    // usb0 has no line yet although its /sys entry exists, so the first document leaves it out.
    t.write("/proc/net/dev", head +
                                 "    lo:     999 9 0 0 0 0 0 0      999 9 0 0 0 0 0 0\n"
                                 "  eth0: 5000000 9 0 0 0 0 0 0   100000 9 0 0 0 0 0 0\n"
                                 "docker0:     50 9 0 0 0 0 0 0       50 9 0 0 0 0 0 0\n"
                                 " wlan0:     700 9 0 0 0 0 0 0      300 9 0 0 0 0 0 0\n"
                                 "  tun0:       0 0 0 0 0 0 0 0        0 0 0 0 0 0 0 0\n");
    // wlan0 counts although its state is "unknown", since it has a carrier. tun0 is up with a
    // carrier and still stays out; of these three values only the type sets it apart from eth0.
    for (const auto& [name, state, carrier, type] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"lo", "unknown", "1", "772"},
             {"eth0", "up", "1", "1"},
             {"docker0", "down", "0", "1"},
             {"wlan0", "unknown", "1", "1"},
             {"tun0", "up", "1", "65534"},
             {"usb0", "up", "1", "1"}}) {
        t.write("/sys/class/net/" + name + "/operstate", state + "\n");
        t.write("/sys/class/net/" + name + "/carrier", carrier + "\n");
        t.write("/sys/class/net/" + name + "/type", type + "\n");
    }

    t.process(100, "fixture-editor", 10, 5, 1000, 1000);
    // Listed as "setup": the .exe ending is dropped.
    t.process(200, "setup.exe", 7, 0, 1000, 3000);
    // The name itself contains a closing parenthesis and spaces, so the fields can only be counted
    // from the last parenthesis of the line.
    t.process(300, "a (weird) name", 1, 1, 1000, 2000);
    // This name has 15 characters, the most the kernel keeps, so it may be cut short; the full
    // name has to come from the command line.
    t.process(400, "gnome-shell-cal", 3, 3, 1000, 500);
    // The explicit length of 45 takes in both NUL bytes: 40 for the path, one NUL, three for the
    // argument and the last NUL. Without it the string would end after the path.
    t.write("/proc/400/cmdline",
            std::string("/usr/libexec/gnome-shell-calendar-server\0--x\0", 45));
    t.process(500, "reused", 100, 0, 1000, 100);
}

// The mounts that must be filtered out have sizes too, apart from /mnt/broken, so their absence
// from the document cannot be put down to a failed size query. The keys are decoded paths, with a
// real space in "/mnt/data disk".
const std::map<std::string, MachineRoot::Capacity> kLaptopSizes = {
    {"/", {1000, 400}},
    {"/home", {2000, 1500}},
    {"/mnt/data disk", {3000, 100}},
    {"/net/share", {4000, 4000}},
    {"/home/bind", {9, 9}},
    {"/proc", {5, 5}},
    {"/run", {6, 6}},
    {"/snap/core/1", {7, 7}},
    {"/media/cd", {8, 8}},
    {"/var/lib/docker/overlay2/x", {10, 10}},
    {"/mnt/empty", {0, 0}}};

// The expected document is compared as text, so member order and spacing count. These pieces are
// joined in document order; this one opens the outer object and each ends with the comma before
// the next member.
const std::string kLaptopSystem =
    R"j({"system":{"name":"fixture-pc","os":"Fixture OS 12 \"Test\"","model":"Fixture Inc. Model 7",)j"
    R"j("cpu":"Fixture CPU @ 3.00GHz","cores":2,"threads":4,"arch":"arm64","uptime":12345},)j";
// Used memory is MemTotal minus MemAvailable: 10000000 kB times 1024 is 10240000000 bytes. MemFree
// would give a much higher figure. Used swap is 2000000 less 500000 kB, or 1536000000 bytes.
const std::string kLaptopMemory =
    R"j("memory":{"total":16384000000,"used":10240000000,"cached":3072000000,)j"
    R"j("swapTotal":2048000000,"swapUsed":1536000000},)j";
// A labelled disk is named by label and mount point, one without a label by its mount point alone.
const std::string kLaptopDisks =
    R"j("disks":[{"name":"My Disk (/)","mount":"/","total":1000,"free":400},)j"
    R"j({"name":"Home (/home)","mount":"/home","total":2000,"free":1500},)j"
    R"j({"name":"Data (/mnt/data disk)","mount":"/mnt/data disk","total":3000,"free":100},)j"
    R"j({"name":"/net/share","mount":"/net/share","total":4000,"free":4000}],)j";

TEST(MachineStats, FirstCallReportsZeroRatesAndSecondCallTheDeltas) {
    Tree t;
    writeLaptop(t);
    ManualClock clock;
    auto stats = statsOf(t, clock, kLaptopSizes);

    // Rates need an earlier sample, so all are zero here, though the counters are not. With equal
    // CPU shares the processes are ordered by memory, largest first.
    EXPECT_EQ(stats->json(),
              kLaptopSystem + R"j("cpu":{"usage":0,"cores":[0,0,0,0]},)j" + kLaptopMemory +
                  R"j("battery":{"percent":76,"charging":true,"plugged":true},)j" + kLaptopDisks +
                  R"j("network":[{"name":"eth0","rx":0,"tx":0},{"name":"wlan0","rx":0,"tx":0}],)j"
                  R"j("processes":[{"name":"setup","cpu":0,"memory":12288000},)j"
                  R"j({"name":"a (weird) name","cpu":0,"memory":8192000},)j"
                  R"j({"name":"fixture-editor","cpu":0,"memory":4096000},)j"
                  R"j({"name":"gnome-shell-calendar-server","cpu":0,"memory":2048000},)j"
                  R"j({"name":"reused","cpu":0,"memory":409600}]})j");

    // Two seconds on. cpu1's guest time is already inside its user time;
    // cpu3 is a third busy; cpu4 has just come online.
    t.write("/proc/stat",
            "cpu  9 9 9 9 9 9 9 9 9 9\n"
            "cpu0 200 0 50 1100 10 0 0 0 0 0\n"
            "cpu1 350 0 150 2000 0 0 0 0 40 0\n"
            "cpu2 300 0 0 3200 0 0 0 0 0 0\n"
            "cpu3 401 0 0 4002 0 0 0 0 0 0\n"
            "cpu4 5 0 0 5 0 0 0 0 0 0\n");
    // eth0: 2 MB and 1001 bytes; wlan0's receive counter was reset; usb0 is new.
    std::string dev = *MachineRoot(t.root()).read("/proc/net/dev");
    // Keeps just the two heading lines, so the new counters can be put below them.
    dev = dev.substr(0, dev.find("    lo:"));
    // Over two seconds eth0 receives 2000000 bytes, or 1000000 per second, and sends 1001, which
    // is 500.5 and rounds to 501. wlan0 falls from 700 to 600 received, which must give 0 and not
    // a negative rate; its 3 bytes sent are 1.5 per second, rounded to 2.
    t.write("/proc/net/dev", dev +
                                 "    lo:    9999 9 0 0 0 0 0 0     9999 9 0 0 0 0 0 0\n"
                                 "  eth0: 7000000 9 0 0 0 0 0 0   101001 9 0 0 0 0 0 0\n"
                                 " wlan0:     600 9 0 0 0 0 0 0      303 9 0 0 0 0 0 0\n"
                                 "  usb0:      10 9 0 0 0 0 0 0       10 9 0 0 0 0 0 0\n");
    // From 10 + 5 to 40 + 25 ticks, out of the 200 that one processor has in two seconds: 25
    // percent. The share is of one processor, not of the whole machine.
    t.process(100, "fixture-editor", 40, 25, 1000, 1000);  // 50 ticks: a quarter
    t.process(200, "setup.exe", 8, 0, 1000, 3000);         // 1 tick
    t.process(400, "gnome-shell-cal", 5, 4, 1000, 500);    // 3 ticks
    // The later start time marks it as another process. Matched by pid alone, the 800 ticks
    // between the samples would read as 400 percent.
    t.process(500, "reused", 900, 0, 2000, 100);           // a new process on an old pid
    // It has used 50 ticks, but with no earlier sample there is nothing to measure them against,
    // so it reports 0.
    t.process(600, "newcomer", 50, 0, 3000, 1);
    writeSupply(t, "AC", {{"online", "0"}});
    // 30000000 over 15000000 is two hours, hence minutesLeft 120.
    writeSupply(t, "BAT0",
                {{"capacity", "75"},
                 {"status", "Discharging"},
                 {"energy_now", "30000000"},
                 {"power_now", "15000000"}});
    clock.sleepUs(2'000'000);

    // The usage is summed over the cores: cpu0 is busy 100 of 200 ticks, cpu1 200 of 200, cpu2 0
    // of 200 and cpu3 1 of 3, so 301 of 603, or 49.9 percent. The "cpu" line now holds smaller
    // numbers than before, so using it would show. cpu4 has no earlier sample and adds nothing.
    EXPECT_EQ(
        stats->json(),
        kLaptopSystem + R"j("cpu":{"usage":49.9,"cores":[50,100,0,33,0]},)j" + kLaptopMemory +
            R"j("battery":{"percent":75,"charging":false,"plugged":false,"minutesLeft":120},)j" +
            kLaptopDisks +
            R"j("network":[{"name":"eth0","rx":1000000,"tx":501},)j"
            R"j({"name":"wlan0","rx":0,"tx":2},{"name":"usb0","rx":0,"tx":0}],)j"
            R"j("processes":[{"name":"fixture-editor","cpu":25,"memory":4096000},)j"
            R"j({"name":"gnome-shell-calendar-server","cpu":1.5,"memory":2048000},)j"
            R"j({"name":"setup","cpu":0.5,"memory":12288000},)j"
            R"j({"name":"a (weird) name","cpu":0,"memory":8192000},)j"
            R"j({"name":"reused","cpu":0,"memory":409600},)j"
            R"j({"name":"newcomer","cpu":0,"memory":4096}]})j");
}

TEST(MachineStats, UnreadableSectionsAreOmittedOrEmpty) {
    Tree t;
    t.write("/proc/sys/kernel/hostname", "bare\n");
    t.write("/proc/sys/kernel/arch", "i686\n");
    // Without core ids or a model name the one processor still counts as one core, and the "cpu"
    // member of "system" is left out.
    t.write("/proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu\n\n");
    t.write("/proc/uptime", "5.99 1.00\n");
    // Only four columns, without iowait and the later ones, must still be accepted as a processor.
    t.write("/proc/stat", "cpu  1 2 3 4\ncpu0 1 2 3 4\n");
    t.write("/proc/net/dev", "Inter-|\n face |\n");
    t.write("/proc/self/mounts", "proc /proc proc rw 0 0\n");
    // An empty DMI maker, no model, no os-release, no power supplies, no meminfo.
    t.write("/sys/class/dmi/id/sys_vendor", " \n");
    ManualClock clock;
    // Missing values differ by kind: model, processor name and battery vanish, memory becomes an
    // empty object, and the lists stay as empty arrays. The system name falls back to "Linux", and
    // 5.99 seconds of uptime are cut to 5, not rounded.
    EXPECT_EQ(statsOf(t, clock)->json(),
              R"j({"system":{"name":"bare","os":"Linux","cores":1,"threads":1,"arch":"x86",)j"
              R"j("uptime":5},"cpu":{"usage":0,"cores":[0]},"memory":{},"disks":[],)j"
              R"j("network":[],"processes":[]})j");
}

TEST(MachineStats, BatteryPresenceAndPower) {
    struct Case {
        const char* what;
        // Supply folder name to its files, each file name to its content.
        std::map<std::string, std::map<std::string, std::string>> supplies;
        std::string expected;  // the battery member, or "" for none
    };
    // A capacity of 101 rejects the whole battery rather than being clamped. Any supply that is
    // online means plugged, so USB counts although AC is offline. The kernel's 5430 seconds become
    // 90 whole minutes. The current's sign is ignored: 2000000 over 1000000 is 120 minutes. A draw
    // of zero cannot be divided by, so minutesLeft is left out.
    const std::vector<Case> cases = {
        {"no power supplies at all", {}, ""},
        {"only a peripheral's battery",
         {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "40"}}}},
         ""},
        {"an empty battery bay",
         {{"BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "40"}}}},
         ""},
        {"a capacity above 100",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "101"}, {"status", "Full"}}}},
         ""},
        {"full on mains, no supply listed",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "100"}, {"status", "Full"}}}},
         R"j({"percent":100,"charging":false,"plugged":true})j"},
        {"charging from USB-C",
         {{"BAT1", {{"type", "Battery"}, {"capacity", "20"}, {"status", "Charging"}}},
          {"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
          {"AC", {{"type", "Mains"}, {"online", "0"}}}},
         R"j({"percent":20,"charging":true,"plugged":true})j"},
        {"discharging with the kernel's estimate",
         {{"BAT0",
           {{"type", "Battery"},
            {"capacity", "50"},
            {"status", "Discharging"},
            {"time_to_empty_now", "5430"}}},
          {"AC", {{"type", "Mains"}, {"online", "0"}}}},
         R"j({"percent":50,"charging":false,"plugged":false,"minutesLeft":90})j"},
        {"discharging, charge over a signed current",
         {{"BAT0",
           {{"type", "Battery"},
            {"capacity", "50"},
            {"status", "Discharging"},
            {"charge_now", "2000000"},
            {"current_now", "-1000000"}}}},
         R"j({"percent":50,"charging":false,"plugged":false,"minutesLeft":120})j"},
        {"discharging with no draw known",
         {{"BAT0",
           {{"type", "Battery"},
            {"capacity", "50"},
            {"status", "Discharging"},
            {"energy_now", "2000000"},
            {"power_now", "0"}}}},
         R"j({"percent":50,"charging":false,"plugged":false})j"},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that no supply is left over from the one before.
        Tree t;
        t.write("/proc/sys/kernel/hostname", "pc\n");
        for (const auto& [name, values] : c.supplies) {
            writeSupply(t, name, values);
        }
        ManualClock clock;
        const std::string doc = statsOf(t, clock)->json();
        const size_t at = doc.find(",\"battery\":");
        if (c.expected.empty()) {
            EXPECT_EQ(at, std::string::npos) << c.what << ": " << doc;
        } else {
            const size_t end = doc.find(",\"disks\":");
            ASSERT_NE(at, std::string::npos) << c.what << ": " << doc;
            // 11 is the length of the searched text with its comma and colon, so the comparison
            // covers just the battery's value, up to the comma before "disks".
            EXPECT_EQ(doc.substr(at + 11, end - at - 11), c.expected) << c.what;
        }
    }
}

TEST(MachineStats, TopProcessesAreTheEightBusiestThenTheLargest) {
    Tree t;
    // 30 processes; pid p has used p ticks more by the second call and holds
    // (p % 4) pages, except pids 1-10, which stay idle with 100 + p pages.
    for (int pid = 1; pid <= 30; ++pid) {
        t.process(pid, "p" + std::to_string(pid), 0, 0, 1, pid <= 10 ? 100 + pid : pid % 4);
    }
    ManualClock clock;
    auto stats = statsOf(t, clock);
    // Joins name and CPU share, so one comparison checks the choice, the order and the rates. dump
    // gives the number as the document has it, "30" and not "30.0".
    const auto names = [](const std::string& doc) {
        std::vector<std::string> out;
        const auto j = nlohmann::json::parse(doc);
        for (const auto& p : j["processes"]) {
            out.push_back(p["name"].get<std::string>() + "/" + p["cpu"].dump());
        }
        return out;
    };
    // First call: no rates yet, so the largest lead.
    EXPECT_EQ(names(stats->json()), (std::vector<std::string>{"p10/0", "p9/0", "p8/0", "p7/0",
                                                              "p6/0", "p5/0", "p4/0", "p3/0"}));

    for (int pid = 11; pid <= 30; ++pid) {
        // 23 and 24 use the same time: 23, with 3 pages against none, goes first.
        const int used = pid == 24 ? 23 : pid;
        // One second has 100 ticks, so p ticks are p percent. Pids 1 to 10 are not rewritten and
        // stay at zero.
        t.process(pid, "p" + std::to_string(pid), used, 0, 1, pid % 4);
    }
    clock.sleepUs(1'000'000);
    // The large idle processes that led the first list are pushed out entirely: memory only
    // decides between equal CPU shares. p22 would be ninth and is cut.
    EXPECT_EQ(names(stats->json()),
              (std::vector<std::string>{"p30/30", "p29/29", "p28/28", "p27/27", "p26/26", "p25/25",
                                        "p23/23", "p24/23"}));
}

// Counts how many callers are inside the clock at once; each stays a while,
// so two unserialised callers would meet there.
class MeetingClock : public qvhc::Clock {
public:
    int64_t nowUs() override {
        const int inside = ++inside_;
        // Raises most_ to the count just seen. A failed exchange reloads seen, so the loop ends
        // once this thread has stored its value or another has stored one at least as high.
        int seen = most_.load();
        while (inside > seen && !most_.compare_exchange_weak(seen, inside)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        --inside_;
        // Each call moves time on by a second, so two samples are not taken at the same instant
        // and the rates have a real interval to divide by.
        return now_ += 1'000'000;
    }
    void sleepUs(int64_t) override {}
    int most() const { return most_; }

private:
    std::atomic<int> inside_{0};
    std::atomic<int> most_{0};
    std::atomic<int64_t> now_{0};
};

TEST(MachineStats, CallsFromTwoThreadsTakeTurns) {
    Tree t;
    writeLaptop(t);
    MeetingClock clock;
    auto stats = statsOf(t, clock, kLaptopSizes);
    std::vector<std::string> docs[2];
    // Each thread fills a list of its own, and the lists are read only after both joins, so the
    // test itself needs no lock.
    std::thread a([&] {
        for (int i = 0; i < 4; ++i) {
            docs[0].push_back(stats->json());
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 4; ++i) {
            docs[1].push_back(stats->json());
        }
    });
    a.join();
    b.join();
    // Exactly one: two would mean overlapping calls, and zero that the clock was not asked at all.
    EXPECT_EQ(clock.most(), 1);
    // The files never change, so after the very first call every rate is a
    // measured zero; no call saw another's half-written sample.
    for (const auto& list : docs) {
        for (const std::string& doc : list) {
            const auto j = nlohmann::json::parse(doc);
            EXPECT_EQ(j["cpu"]["usage"], 0);
            EXPECT_EQ(j["network"][0]["rx"], 0);
            EXPECT_EQ(j["processes"][0]["cpu"], 0);
        }
    }
}

TEST(MachineStats, OneDecimalFormatting) {
    // A fraction of zero is dropped, also after rounding: 7.96 gives "8". -0.04 must not become
    // "-0". JSON has no form for NaN or infinity, so they become "0", as does the huge 1e300.
    const std::vector<std::pair<double, std::string>> cases = {
        {12.34, "12.3"}, {12.04, "12"},    {7.96, "8"},     {0, "0"},     {0.05, "0.1"},
        {100, "100"},    {49.917, "49.9"}, {-2.5, "-2.5"},  {-0.04, "0"}, {1e300, "0"},
        {NAN, "0"},      {INFINITY, "0"},  {-INFINITY, "0"}};
    for (const auto& [value, text] : cases) {
        // The function appends, so each case starts with an empty string.
        std::string out;
        qvhc::appendOneDecimal(out, value);
        EXPECT_EQ(out, text) << value;
    }
}

// Asks the loaded library for the document. A result of zero or less fails the test and gives an
// empty string, which the callers' parsers then reject.
std::string exportedStats() {
    auto& lib = qvtest::HostCoreLibrary::get();
    std::vector<char> buf(65536);
    const int32_t n = lib.machineStats(buf.data(), int32_t(buf.size()));
    EXPECT_GT(n, 0);
    EXPECT_LT(n, int32_t(buf.size()));
    return n > 0 ? std::string(buf.data(), size_t(n)) : "";
}

// Takes ordered_json because it keeps the document's order; the plain json type sorts its keys and
// would hide a wrong order.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(MachineStatsExport, ThisMachineGivesAPlausibleDocument) {
    // The result is dropped: the call only leaves a first sample for the next one to measure from.
    exportedStats();
    // A short real interval: the second call measures rates.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto j = nlohmann::ordered_json::parse(exportedStats());

    std::vector<std::string> top = {"system", "cpu", "memory", "disks", "network", "processes"};
    if (j.contains("battery")) {
        // Index 3 is the place after "memory". A machine without a battery has no such member, so
        // it joins the expected list only when present.
        top.insert(top.begin() + 3, "battery");
        EXPECT_EQ(keysOf(j["battery"]).front(), "percent");
    }
    EXPECT_EQ(keysOf(j), top);

    const auto& s = j["system"];
    std::vector<std::string> system = {"name",  "os",      "model", "cpu",
                                       "cores", "threads", "arch",  "uptime"};
    // Members the machine could not supply are taken out of the expectation. What remains still
    // checks the order and that no unknown member appears.
    std::erase_if(system, [&](const std::string& k) { return !s.contains(k); });
    EXPECT_EQ(keysOf(s), system);
    EXPECT_EQ(s["name"].get<std::string>().empty(), false);
    EXPECT_EQ(s["os"].get<std::string>().empty(), false);
    EXPECT_GE(s["threads"].get<int64_t>(), s["cores"].get<int64_t>());
    EXPECT_GE(s["cores"].get<int64_t>(), 1);
    EXPECT_EQ(s["threads"].get<int64_t>(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GT(s["uptime"].get<int64_t>(), 0);

    const auto& cpu = j["cpu"];
    EXPECT_EQ(keysOf(cpu), (std::vector<std::string>{"usage", "cores"}));
    EXPECT_GE(cpu["usage"].get<double>(), 0);
    EXPECT_LE(cpu["usage"].get<double>(), 100);
    EXPECT_EQ(int64_t(cpu["cores"].size()), sysconf(_SC_NPROCESSORS_ONLN));
    for (const auto& core : cpu["cores"]) {
        // Cores are whole percentages, whereas the overall usage may carry one decimal.
        EXPECT_TRUE(core.is_number_integer());
        EXPECT_LE(core.get<int64_t>(), 100);
    }

    const auto& mem = j["memory"];
    EXPECT_EQ(keysOf(mem)[0], "total");
    EXPECT_EQ(mem["total"].get<int64_t>(),
              int64_t(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE));
    EXPECT_LE(mem["used"].get<int64_t>(), mem["total"].get<int64_t>());
    EXPECT_GT(mem["used"].get<int64_t>(), 0);

    // What is mounted differs from machine to machine (a container's root
    // is an overlay, which does not count): only the form is checked.
    for (const auto& d : j["disks"]) {
        EXPECT_EQ(keysOf(d), (std::vector<std::string>{"name", "mount", "total", "free"}));
        EXPECT_LE(d["free"].get<int64_t>(), d["total"].get<int64_t>());
        EXPECT_GT(d["total"].get<int64_t>(), 0);
    }
    for (const auto& n : j["network"]) {
        EXPECT_EQ(keysOf(n), (std::vector<std::string>{"name", "rx", "tx"}));
        EXPECT_NE(n["name"], "lo");
        EXPECT_GE(n["rx"].get<int64_t>(), 0);
    }
    ASSERT_GE(j["processes"].size(), 1u);
    EXPECT_LE(j["processes"].size(), 8u);
    // Starts above any plausible share, so the first process passes. 100 would be too low, as a
    // process with several threads can use more than one processor.
    double previous = 1e9;
    for (const auto& p : j["processes"]) {
        EXPECT_EQ(keysOf(p), (std::vector<std::string>{"name", "cpu", "memory"}));
        EXPECT_LE(p["cpu"].get<double>(), previous);
        previous = p["cpu"].get<double>();
    }
}

// A child that spins under a name of its own until it is killed.
class BusyProcess {
public:
    explicit BusyProcess(const std::string& name) {
        // The child stays in the loop below and does not return from the constructor, so it runs
        // none of the test's code.
        pid_ = fork();
        if (pid_ == 0) {
            // The kernel keeps the first 15 bytes, cutting where it must.
            prctl(PR_SET_NAME, name.c_str());
            // The volatile counter keeps the compiler from removing a loop that has no other
            // effect.
            for (volatile unsigned long i = 0;; i = i + 1) {
            }
        }
    }
    ~BusyProcess() {
        // After a failed fork pid_ is -1, and kill with -1 would signal every process it may
        // reach. waitpid collects the killed child so that no zombie is left.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

TEST(MachineStatsExport, NamesThatAreNotUtf8StillGiveAValidDocument) {
    // 0xFF cannot occur in UTF-8. Both children spin so that their CPU use brings them into the
    // list of at most eight processes.
    BusyProcess notUtf8("\xff");
    // 14 bytes and a two-byte letter: the name ends in half a character.
    BusyProcess cut("qvcutmidletter\xC3\xA9");
    ASSERT_TRUE(notUtf8.ok() && cut.ok());
    // Gives the children time to set their names and start spinning before the first sample.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    exportedStats();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The parser refuses malformed UTF-8, as the application's does.
    nlohmann::json doc;
    ASSERT_NO_THROW(doc = nlohmann::json::parse(exportedStats()));
    std::vector<std::string> names;
    for (const auto& p : doc["processes"]) {
        names.push_back(p["name"].get<std::string>());
    }
    // EF BF BD is U+FFFD, the replacement character: the single bad byte becomes one of them, and
    // the half letter below likewise.
    EXPECT_NE(std::find(names.begin(), names.end(), "\xEF\xBF\xBD"), names.end())
        << testing::PrintToString(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "qvcutmidletter\xEF\xBF\xBD"), names.end())
        << testing::PrintToString(names);
}

TEST(MachineStatsExport, TooSmallABufferGetsTheSizeAndNothingWritten) {
    auto& lib = qvtest::HostCoreLibrary::get();
    // A null buffer of size zero is the way to ask for the space needed.
    const int32_t needed = lib.machineStats(nullptr, 0);
    EXPECT_GT(needed, 100);
    std::vector<char> small(64, 'x');
    // The size is only compared with 64, not with the earlier answer, because the live document
    // can change length between calls. The x filling shows any byte written.
    EXPECT_GT(lib.machineStats(small.data(), int32_t(small.size())), 64);
    EXPECT_EQ(std::string(small.data(), small.size()), std::string(64, 'x'));

    std::vector<char> big(65536, 'x');
    const int32_t n = lib.machineStats(big.data(), int32_t(big.size()));
    ASSERT_GT(n, 0);
    // The returned length leaves out the terminator. The buffer was filled with x, so the NUL here
    // must have been written by the call.
    EXPECT_EQ(big[size_t(n)], '\0');
    EXPECT_TRUE(nlohmann::json::accept(std::string(big.data(), size_t(n))));
}

}  // namespace
