#include <algorithm>
#include <array>

#include "device/cli/commands.h"

namespace qv::device::cli {

namespace {

const std::array kCommands{
    Command{"pair", 1, 1, pairCommand,
            "  pair HOST[:PORT]     pair with a host; confirm the code it shows\n"},
    Command{"connect", 1, 1, connectCommand,
            "  connect HOST[:PORT]  reconnect to a paired host, show what it offers, ping it\n"},
    Command{"clock", 1, 1, clockCommand,
            "  clock HOST[:PORT]    round trip and clock offset from clock probes (also: ping)\n"},
    Command{"ping", 1, 1, clockCommand, ""},
    Command{"view", 1, kAnyCount, viewCommand,
            "  view HOST[:PORT] [OPTIONS]\n"
            "                       watch the host's screen; options:\n"
            "      --snapshot FILE.png   write the first picture as PNG and stop\n"
            "      --record FILE         record the stream (.h264, .hevc or .mp4)\n"
            "      --seconds N           stop after N seconds (default: at Ctrl-C)\n"
            "      --stats               show frame rate, bit rate, losses and latency each "
            "second\n"
            "      --hevc                accept HEVC as well as H.264\n"
            "      --window              show it in a window; its mouse and keys control the host\n"
            "      --audio               play the host's sound too\n"
            "      --window-id ID        one window of the host (ids: `windows HOST`)\n"
            "      --max-width N, --fps N, --bitrate N (bit/s), --display ID\n"},
    Command{"input", 2, kAnyCount, inputCommand,
            "  input HOST[:PORT] ACTION...\n"
            "                       control the host's screen while watching it; actions,\n"
            "                       done in order:\n"
            "      --move X,Y            the pointer to X,Y of the picture\n"
            "      --click [BUTTON]      click left (default), right or middle\n"
            "      --key KEY             a key: keysym number (0x41) or name (Return, Tab ...)\n"
            "      --type TEXT           type the text\n"
            "      --scroll DX,DY        scroll (40 units a notch; positive DY scrolls down)\n"},
    Command{"listen", 1, kAnyCount, listenCommand,
            "  listen HOST[:PORT] [OPTIONS]\n"
            "                       hear the host's sound: the level and packet rate each second\n"
            "      --seconds N           stop after N seconds (default: at Ctrl-C)\n"
            "      --wav FILE.wav        write what was heard\n"
            "      --pcm                 ask for raw PCM instead of Opus\n"},
    Command{"apps", 1, 3, appsCommand,
            "  apps HOST[:PORT] [--launch BUNDLE]\n"
            "                       list the host's apps, or start one by its bundle\n"},
    Command{"windows", 1, 2, windowsCommand,
            "  windows HOST[:PORT] [--watch]\n"
            "                       list the host's open windows (--watch: each change)\n"},
    Command{"stats", 1, 3, statsCommand,
            "  stats HOST[:PORT] [--watch] [--json]\n"
            "                       the host's statistics (--watch: every two seconds)\n"},
    Command{"menu", 1, 7, menuCommand,
            "  menu HOST[:PORT] [--bar | --at X,Y] [--pick ID:PATH] [--window ID]\n"
            "                       the watched window's menu bar (default) or its context\n"
            "                       menu at X,Y of the picture; --pick runs an item (3:0.2 is\n"
            "                       menu 3, entry 0, item 2)\n"},
    Command{"text", 1, 5, textCommand,
            "  text HOST[:PORT] [--watch | --replace A,B,TEXT] [--window ID]\n"
            "                       the focused text field of the watched window (--watch:\n"
            "                       each change); --replace puts TEXT over units A to B\n"},
    Command{"discover", 0, 0, discoverCommand,
            "  discover             list the hosts found on the local network\n"},
    Command{"hosts", 0, 0, hostsCommand, "  hosts                list the paired hosts\n"},
    Command{"forget", 1, 1, forgetCommand,
            "  forget HOST          forget a paired host (by id, name or address)\n"},
    Command{"help", 0, kAnyCount, helpCommand, ""},
    Command{"--help", 0, kAnyCount, helpCommand, ""},
    Command{"-h", 0, kAnyCount, helpCommand, ""},
    Command{"--version", 0, 0, versionCommand, ""},
};

}  // namespace

std::span<const Command> commandTable() {
    return kCommands;
}

const Command* commandNamed(std::string_view name) {
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const Command& command) { return command.name == name; });
    return found == kCommands.end() ? nullptr : &*found;
}

const Command* findCommand(std::string_view name, std::size_t arguments) {
    const Command* found = commandNamed(name);
    if (!found || arguments < found->minArguments || arguments > found->maxArguments)
        return nullptr;
    return found;
}

}  // namespace qv::device::cli
