#include "console/console_options.h"

#include <cctype>
#include <cstdlib>

namespace Quillet::Console {

namespace {

bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t* value)
{
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return *value <= limit;
}

} // namespace

bool parseAddressV4(const std::string& text, uint8_t address[4])
{
    uint8_t parts[4] = {};
    size_t begin = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = text.find('.', begin);
        const bool last = i == 3;
        if (last != (dot == std::string::npos))
            return false;
        const std::string part = text.substr(begin, last ? std::string::npos : dot - begin);
        uint64_t value = 0;
        if (part.size() > 3 || !parseUnsigned(part, 255, &value))
            return false;
        parts[i] = static_cast<uint8_t>(value);
        begin = dot + 1;
    }
    for (int i = 0; i < 4; ++i)
        address[i] = parts[i];
    return true;
}

bool parsePort(const std::string& text, uint16_t* port)
{
    uint64_t value = 0;
    if (!parseUnsigned(text, 65535, &value) || value == 0)
        return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

bool parseConsoleOptions(const std::vector<std::string>& arguments, const char* portVariable,
                         ConsoleOptions* options, std::string* error)
{
    ConsoleOptions o;
    if (portVariable != nullptr && *portVariable != '\0' && !parsePort(portVariable, &o.port)) {
        *error = std::string("KX_CONSOLE_PORT is not a port: ") + portVariable;
        return false;
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= arguments.size()) {
                *error = a + " needs a value";
                return false;
            }
            *out = arguments[++i];
            return true;
        };
        std::string v;
        uint64_t n = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--script-help") {
            o.scriptHelp = true;
        } else if (a == "--free-port") {
            o.freePort = true;
        } else if (a == "--host") {
            if (!value(&v))
                return false;
            if (!parseAddressV4(v, o.address)) {
                *error = "--host takes an IPv4 address such as 127.0.0.1, not " + v;
                return false;
            }
        } else if (a == "--port") {
            if (!value(&v))
                return false;
            if (!parsePort(v, &o.port)) {
                *error = "--port takes 1..65535, not " + v;
                return false;
            }
        } else if (a == "--script") {
            if (!value(&o.scriptPath))
                return false;
            o.mode = ConsoleMode::Script;
            o.modeGiven = true;
        } else if (a == "--monitor") {
            o.mode = ConsoleMode::Monitor;
            o.modeGiven = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--trace-file") {
            if (!value(&o.traceFile))
                return false;
        } else if (a == "--trace-show") {
            if (!value(&v))
                return false;
            if (v == "both") {
                o.traceShow = TraceShow::Both;
            } else if (v == "decoded") {
                o.traceShow = TraceShow::Decoded;
            } else if (v == "bytes") {
                o.traceShow = TraceShow::Bytes;
            } else {
                *error = "--trace-show takes both, decoded or bytes, not " + v;
                return false;
            }
        } else if (a == "--trace-filter") {
            if (!value(&v))
                return false;
            std::string why;
            if (!TraceFilter::parse(v, &o.traceFilter, &why)) {
                *error = "--trace-filter: " + why;
                return false;
            }
            o.traceFilterGiven = true;
        } else if (a == "--pcap") {
            if (!value(&o.pcapPath))
                return false;
        } else if (a == "--syx") {
            if (!value(&o.sysExPath))
                return false;
        } else if (a == "--record") {
            if (!value(&o.recordPath))
                return false;
        } else if (a == "--duration") {
            if (!value(&v))
                return false;
            if (!parseUnsigned(v, 0xFFFFFFFFu, &n)) {
                *error = "--duration takes milliseconds, not " + v;
                return false;
            }
            o.durationMs = static_cast<int64_t>(n);
        } else if (a == "--meters") {
            if (!value(&v))
                return false;
            if (!parseUnsigned(v, 0x3FFF, &n) || n == 0) {
                *error = "--meters takes an interval of 1..16383 ms, not " + v;
                return false;
            }
            o.meterIntervalMs = static_cast<int32_t>(n);
            o.metersAtStart = true;
        } else if (a == "--no-hello") {
            o.hellos = false;
        } else if (a == "--no-ack") {
            o.acks = false;
        } else if (a == "--ascii") {
            o.ascii = true;
        } else {
            *error = "unknown option " + a + " (see --help)";
            return false;
        }
    }
    *options = o;
    return true;
}

std::string consoleUsage()
{
    return "usage: kx-console [options]\n"
           "The console emulator: connects to the KX extension's port and plays the console.\n"
           "\n"
           "  --host ADDR        IPv4 address of the machine running the host (127.0.0.1)\n"
           "  --port N           TCP port (KX_CONSOLE_PORT, otherwise 49344)\n"
           "  --script FILE      run a script of actions and expectations (- reads standard\n"
           "                     input); exit status 0 passed, 1 failed, 2 unreadable script\n"
           "  --monitor          no screen: keep the link up and print the trace (the mode\n"
           "                     when standard output is not a terminal)\n"
           "  --trace            print every frame in either direction, decoded, one line\n"
           "                     each with a time stamp (on the screen: start in the trace\n"
           "                     view)\n"
           "  --trace-file FILE  write the trace into FILE, in any mode\n"
           "  --trace-show WHAT  both (the decoded frame, then its bytes), decoded or bytes\n"
           "  --trace-filter F   which frames the trace shows: message names, \"periodic\"\n"
           "                     (Hello, HelloReply, TimeDisplay, MeterLevels, MeterRequest,\n"
           "                     CurrentMarker, NoCurrentMarker), each with \"-\" to hide,\n"
           "                     separated by commas: -periodic, or KeyPress,LampOn,LampOff\n"
           "  --pcap FILE        write the link's traffic as a pcap file (tcpdump, tshark,\n"
           "                     Wireshark; tools/wireshark/kx.lua decodes the frames)\n"
           "  --syx FILE         write the frames received as a SysEx dump (.syx)\n"
           "  --record FILE      write this session as a script: what was sent, with its\n"
           "                     timing, and what arrived as expectations; replay it with\n"
           "                     --script FILE\n"
           "                     (the files appear when kx-console ends; until then they\n"
           "                     are FILE.part)\n"
           "  --duration MS      monitor: stop after MS\n"
           "  --meters MS        show the meters from the start, asking for a frame every MS\n"
           "                     (otherwise v / \"meters on\" ask every 100 ms)\n"
           "  --no-hello         start without the hello every second (the module then drops\n"
           "                     the console after 10 s)\n"
           "  --no-ack           do not confirm marker-list pages\n"
           "  --ascii            draw the screen without Unicode characters\n"
           "  --script-help      the script language\n"
           "  --free-port        print a TCP port that nothing listens on, and exit (for\n"
           "                     scripts that start a host on a port of their own)\n"
           "Tracks and markers count from 1 (track 1: the host's first audio track), as\n"
           "kx-host counts them; on the wire, and so in the trace, a marker's number is\n"
           "one less.\n";
}

} // namespace Quillet::Console
