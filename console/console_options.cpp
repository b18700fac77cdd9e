// kx-console's command line: the options, their checks (numeric addresses and
// ports only) and the usage, manual page and version texts.
#include "console/console_options.h"

#include <cctype>
#include <cstdlib>

#include "console/console_manual.h"
#include "platform/host_names.h"
#include "tools/cli/command_line.h"

namespace Quillet::Console {

namespace {

// Accepts plain decimal digits up to limit. *value is written before the limit is checked, so it
// means something only when the result is true: "300" with limit 255 leaves 300 there and returns
// false.
bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t* value) {
    // Ten digits are at most 9999999999, far inside 64 bits, so strtoull cannot overflow. Leading
    // zeros count towards the ten.
    if (text.empty() || text.size() > 10)
        return false;
    // strtoull would skip leading blanks and take a sign, turning "-1" into a huge number;
    // checking each character first keeps both out.
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return *value <= limit;
}

// Digits and dots only: meant as an address, never looked up as a name.
bool looksNumeric(const std::string& text) {
    // "1.2.3" counts as numeric here and is then refused by parseAddressV4, instead of being
    // handed to the resolver.
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

// The program and, for --help, the short sections after the options; the
// manual page takes the full ones (manualSections).
tools::ProgramDescription describeProgram() {
    // Carries the short sections, which suit the parser and --help; consoleManualPage swaps them
    // for the full ones in its own copy.
    return {"kx-console", "the console emulator",
            "Connects to the KX extension's port and plays the console: interactive on a terminal, a script of "
            "actions and expectations for tests (--script), or a plain trace monitor (--monitor, the mode when "
            "standard output is not a terminal). It says hello once a second, confirms every marker-list page, "
            "renews its meter request while meters are shown and reconnects when the link drops.\n"
            "\n"
            "Tracks and markers count from 1 (track 1: the host's first audio track), as kx-host counts them; on "
            "the wire, and so in the trace, a marker's number is one less.",
            helpSections()};
}

// Where to connect and how to run: --host, --port, --script, --monitor.
void defineLinkOptions(CLI::App& app, ConsoleOptions& o) {
    // The callbacks in this and the next two functions hold o by reference and run during
    // app.parse, so the options object must outlive the parser. The callers declare it before the
    // CLI::App for that reason.
    app.add_option_function<std::string>(
           "-H,--host",
           [&o](const std::string& text) {
               std::string why;
               const bool numeric = looksNumeric(text);
               if (numeric ? !parseAddressV4(text, o.address) : !platform::resolveHostV4(text, o.address, &why))
                   throw CLI::ValidationError("--host takes an IPv4 address or a host name, not " + text +
                                              (why.empty() ? std::string() : " (" + why + ")"));
           },
           "The machine running the host: an IPv4 address or a name (default 127.0.0.1)")
        ->type_name("HOST");
    // Writes over the port that parseConsoleOptions may already have taken from the environment
    // variable; this is how --port wins.
    tools::addNumberOption(app, "-p,--port", &o.port, 1, 65535, "TCP port (KX_CONSOLE_PORT, otherwise 49344)");
    app.add_option_function<std::string>(
           "-s,--script",
           [&o](const std::string& path) {
               o.scriptPath = path;
               o.mode = ConsoleMode::Script;
               o.modeGiven = true;
           },
           "Run a script of actions and expectations (- reads standard input); exit status 0 passed, 1 failed, "
           "2 unreadable script")
        ->type_name("FILE");
    // Like --script, sets the mode together with modeGiven; with neither option they stay
    // Interactive and false, and the caller can still choose by the kind of output.
    app.add_flag_callback(
        "--monitor",
        [&o] {
            o.mode = ConsoleMode::Monitor;
            o.modeGiven = true;
        },
        "No screen: keep the link up and print the trace (the mode when standard output is not a terminal)");
}

// The trace and the files that keep the link's traffic: --trace to --record.
void defineTraceOptions(CLI::App& app, ConsoleOptions& o) {
    app.add_flag("-t,--trace", o.trace,
                 "Print every frame in either direction, decoded, one line each with a time stamp (on the screen: "
                 "start in the trace view)");
    app.add_option("--trace-file", o.traceFile, "Write the trace into FILE, in any mode")->type_name("FILE");
    // The words are compared exactly, so "Both" is refused. The ValidationError is a
    // CLI::ParseError and reaches the user through the last catch of parseConsoleOptions.
    app.add_option_function<std::string>(
           "--trace-show",
           [&o](const std::string& v) {
               if (v == "both")
                   o.traceShow = TraceShow::Both;
               else if (v == "decoded")
                   o.traceShow = TraceShow::Decoded;
               else if (v == "bytes")
                   o.traceShow = TraceShow::Bytes;
               else
                   throw CLI::ValidationError("--trace-show takes both, decoded or bytes, not " + v);
           },
           "both (the decoded frame, then its bytes), decoded or bytes")
        ->type_name("WHAT");
    app.add_option_function<std::string>(
           "--trace-filter",
           [&o](const std::string& v) {
               std::string why;
               if (!TraceFilter::parse(v, &o.traceFilter, &why))
                   throw CLI::ValidationError("--trace-filter: " + why);
               // Reached only after a successful parse, since the throw above leaves the callback
               // first.
               o.traceFilterGiven = true;
           },
           "Which frames the trace shows: message names, \"periodic\" (Hello, HelloReply, TimeDisplay, "
           "MeterLevels, MeterRequest, CurrentMarker, NoCurrentMarker), each with \"-\" to hide, separated by "
           "commas: -periodic, or KeyPress,LampOn,LampOff")
        ->type_name("F");
    app.add_option("--pcap", o.pcapPath,
                   std::string("Write the link's traffic as a pcap file (tcpdump, tshark, Wireshark; the dissector ") +
                       kInstalledDissector + " decodes the frames)")
        ->type_name("FILE");
    app.add_option("--syx", o.sysExPath, "Write the frames received as a SysEx dump (.syx)")->type_name("FILE");
    app.add_option("--record", o.recordPath,
                   "Write this session as a script: what was sent, with its timing, and what arrived as "
                   "expectations; replay it with --script FILE (the files appear when kx-console ends; until then "
                   "they are FILE.part)")
        ->type_name("FILE");
}

// How the session runs: --duration, --meters, the hellos and the
// acknowledgements, the screen's characters and the one-off answers.
void defineSessionOptions(CLI::App& app, ConsoleOptions& o) {
    // The range starts at 0, so the default of -1 cannot be typed and keeps its meaning of no
    // limit.
    tools::addNumberOption(app, "--duration", &o.durationMs, 0, 0xFFFFFFFFll,
                           "Monitor: stop after MS; status 1 when the link was never made", "MS", "milliseconds");
    // A callback instead of a bound field, because one option sets two: the interval is 100 even
    // without --meters, so metersAtStart has to record that it was given. The upper bound of 16383
    // makes the narrowing to 32 bits lossless.
    tools::addNumberOption(
        app, "--meters",
        [&o](int64_t ms) {
            o.meterIntervalMs = static_cast<int32_t>(ms);
            o.metersAtStart = true;
        },
        1, 0x3FFF,
        "Show the meters from the start, asking for a frame every MS (otherwise v / \"meters on\" ask "
        "every 100 ms)",
        "MS", "an interval of 1..16383 ms");
    // clang-format off
    app.add_flag_callback("--no-hello", [&o] { o.hellos = false; },
                          "Start without the hello every second (the module then drops the console after 10 s)");
    // Hellos and acknowledgements are on by default, so their options clear a field, which a flag
    // bound to the field would set.
    app.add_flag_callback("--no-ack", [&o] { o.acks = false; }, "Do not confirm marker-list pages");
    // clang-format on
    app.add_flag("--ascii", o.ascii, "Draw the screen without Unicode characters");
    app.add_flag("--script-help", o.scriptHelp, "The script language");
    // Like --script-help, only records the wish; the caller of parseConsoleOptions has to act on
    // it.
    app.add_flag("--free-port", o.freePort,
                 "Print a TCP port that nothing listens on, and exit (for scripts that start a host on a port of "
                 "their own)");
}

// Every option of kx-console, for the parser, --help and the manual page;
// the order here is the order that --help and the manual page list them in.
void defineOptions(CLI::App& app, ConsoleOptions& o) {
    // The three functions below do not define --manual-page, which parseConsoleOptions counts
    // later, and CLI11 throws when asked for an unknown option; the shared preparation therefore
    // has to supply it.
    tools::prepareCommandLine(app, describeProgram());
    defineLinkOptions(app, o);
    defineTraceOptions(app, o);
    defineSessionOptions(app, o);
}

} // namespace

// Collects the four parts aside and copies them out only once all are valid, so a refused text
// leaves address as it was.
bool parseAddressV4(const std::string& text, uint8_t address[4]) {
    uint8_t parts[4] = {};
    size_t begin = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = text.find('.', begin);
        const bool last = i == 3;
        // The first three parts need a dot after them and the fourth must have none. "1.2.3" fails
        // at i = 2, where no dot is left, and "1.2.3.4.5" at i = 3, where one still follows.
        if (last != (dot == std::string::npos))
            return false;
        const std::string part = text.substr(begin, last ? std::string::npos : dot - begin);
        uint64_t value = 0;
        // An empty part, as in "1..2.3", is refused by parseUnsigned. Leading zeros are read as
        // decimal, so "010" is 10, while "0010" is too long.
        if (part.size() > 3 || !parseUnsigned(part, 255, &value))
            return false;
        parts[i] = static_cast<uint8_t>(value);
        // After the fourth part dot is npos and this wraps to 0, which does no harm as the loop
        // ends there.
        begin = dot + 1;
    }
    for (int i = 0; i < 4; ++i)
        address[i] = parts[i];
    return true;
}

// Zero passes parseUnsigned, so it is refused separately; *port is written only on success.
bool parsePort(const std::string& text, uint16_t* port) {
    uint64_t value = 0;
    if (!parseUnsigned(text, 65535, &value) || value == 0)
        return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// Layers the sources by order: defaults from ConsoleOptions, then the environment variable, then
// the arguments. Everything goes into a local copy, so *options stays untouched when the result is
// false.
bool parseConsoleOptions(const std::vector<std::string>& arguments, const char* portVariable, ConsoleOptions* options,
                         std::string* error) {
    ConsoleOptions o;
    // An empty variable counts as unset. A bad value ends the call before any argument is read,
    // even if --port is among them.
    if (portVariable != nullptr && *portVariable != '\0' && !parsePort(portVariable, &o.port)) {
        *error = std::string("KX_CONSOLE_PORT is not a port: ") + portVariable;
        return false;
    }
    CLI::App app;
    defineOptions(app, o);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // CLI11 reports --help and --version by exceptions derived from ParseError, so their handlers
    // must stand before the general one; behind it, both requests would come out as usage errors.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        o.help = true;
    } catch (const CLI::CallForVersion&) {
        o.version = true;
    } catch (const CLI::ParseError& e) {
        *error = tools::usageMessage(e);
        return false;
    }
    o.manualPage = app.count("--manual-page") > 0;
    *options = o;
    return true;
}

// Nothing is parsed here: the options object only gives the definitions something to bind to.
std::string consoleUsage() {
    ConsoleOptions o;
    CLI::App app;
    defineOptions(app, o);
    return app.help();
}

// The description is built a second time because defineOptions keeps its own to itself; the copy
// here gets the full sections, while the option list comes from the same definitions that the
// parser uses.
std::string consoleManualPage() {
    ConsoleOptions o;
    CLI::App app;
    defineOptions(app, o);
    tools::ProgramDescription program = describeProgram();
    program.sections = manualSections();
    return tools::manualPage(app, program);
}

std::string consoleVersion() { return tools::versionLine("kx-console"); }

} // namespace Quillet::Console
