// kx-host's options, defined once for the parser, --help and the manual page.
#include "host/host_options.h"
#include <ostream>
#include "host/host_console.h"
#include "host/host_program.h"
#include "host/inside_actions.h"
#include "host/mixer.h"
#include "tools/cli/command_line.h"
#include "tools/module-report/module_location.h"

namespace Quillet {
namespace {

// The standard-input commands, one indented line each, from the table the
// program itself answers "help" with.
std::string commandLines() {
    std::string text =
        "One command a line on standard input; each is answered by \"ok ...\" or \"error: ...\", a dump by its "
        "lines and then \"ok\". They are the host's own actions: they change the host and notify the module, but "
        "print no \"host: \" line.\n\n";
    for (const std::string& line : consoleHelp())
        text += "  " + line + "\n";
    return text;
}

tools::ProgramDescription describeProgram() {
    return {
        "kx-host",
        "the simulated \"Torvik Live\" host",
        "Loads the module file the way the real host does, opens a demo project, runs its idle loop and prints "
        "every effect the module has on it as a line beginning \"host: \" (host: command \"Transport\" \"Record\", "
        "host: rename track 3 \"Vox\", host: commit, ...; control characters in names are escaped, so each effect "
        "is one line). Commands come on standard input, one a line ('help' lists them); 'quit' or the end of the "
        "input shuts the host down, as SIGINT and SIGTERM do.",
        {{"Commands", commandLines()},
         {"Module", "Without --module, the module named by KX_MODULE is loaded, otherwise kx_extension beside kx-host "
                    "(a build tree, a Windows folder) or in the module folder of the installed layout, found from the "
                    "real location of the program. A module path without a folder is the file in the current folder."},
         {"Files", "  kx_extension.so    the module beside kx-host (kx_extension.dll on Windows)\n"
                   "  ../lib/kx-extension/kx_extension.so\n"
                   "                     the module of the installed layout, seen from kx-host's folder"},
         {"Environment", "KX_MODULE         the module to load when --module is not given\n"
                         "KX_CONSOLE_PORT   the console port of the connection service (0: any free port,\n"
                         "                  printed as \"host: console port N\" once the listener is open)"},
         {"Exit status", "0   clean shut-down\n"
                         "1   the module did not load, or a class refused the host (one line on standard error)\n"
                         "2   a usage error (one line \"kx-host: ...\" on standard error)\n"
                         "3   the module left something registered or unreleased"},
         {"Examples", "Run the module found beside kx-host on the default port, and type commands:\n"
                      "  kx-host\n\n"
                      "A port of the system's choosing, with the time before each effect line:\n"
                      "  KX_CONSOLE_PORT=0 kx-host --log-times\n\n"
                      "A short script, then shut down:\n"
                      "  printf '%s\\n' 'run \"Transport\" \"Start\"' 'dump transport' quit | kx-host --idle-ms 5\n\n"
                      "A strict host: two extensions, the idle loop run again inside commands, and the extensions "
                      "terminated inside the first rename:\n"
                      "  kx-host --instances 2 --nested-idle 3 --inside rename=terminate"},
         {"See also", "kx-console(1), kx-inspect(1)"}}};
}

// Every option of kx-host, for the parser, --help and the manual page.
void defineOptions(CLI::App& app, const tools::ProgramDescription& program, HostProgramOptions& o,
                   std::string& module) {
    tools::prepareCommandLine(app, program);
    app.add_option("-m,--module", module, "The module to load (default: see Module below)")->type_name("PATH");
    tools::addNumberOption(app, "--idle-ms", &o.host.idleMs, 1, 10000, "Milliseconds between idle calls (default 10)");
    app.add_option("--host-name", o.host.productName, "The host's name (default \"Torvik Live\")")->type_name("TEXT");
    app.add_option("--host-version", o.host.productVersion, "The host's version text (default \"Version 1.0.0\")")
        ->type_name("TEXT");
    app.add_flag("--log-times", o.logTimes,
                 "Start each \"host: \" line with the seconds since the host started, as the console's trace "
                 "writes its time (\"     1.250 host: ready\")");
    tools::addNumberOption(app, "--tracks", &o.host.project.audioTracks, 0, 1000,
                           "Audio tracks of the demo project (default 24)");
    tools::addNumberOption(app, "--markers", &o.host.project.markers, 0, 1000,
                           "Markers of the demo project (default 8)");
    tools::addNumberOption(app, "--channels", &o.host.channels, 0, Mixer::kMaxChannels,
                           "Audio channels of the mixer (default 64)");
    const std::string strict = "A strict host, as real hosts may behave (each off by default)";
    tools::addNumberOption(app, "--nested-idle", &o.host.nestedIdleDepth, 0, 16,
                           "A module's host command runs the idle loop again from inside it (as a modal dialog "
                           "does), up to N levels deep")
        ->group(strict);
    app.add_flag("--skip-terminate", o.host.skipTerminate, "Release the components at shut-down without terminate")
        ->group(strict);
    app.add_option_function<std::string>(
           "--release-order", [&o](const std::string& value) { o.host.releaseInLoadOrder = value == "first"; },
           "first: the first loaded component goes first at shut-down; last: the last loaded goes first "
           "(default)")
        ->check(CLI::IsMember({"first", "last"}))
        ->type_name("WHICH")
        ->group(strict);
    tools::addNumberOption(app, "--reopen-project", &o.host.reopenProjectMs, 0, 3600000,
                           "Every MS milliseconds close the project, whatever is in flight, and open a new one "
                           "MS/4 later",
                           "MS")
        ->group(strict);
    app.add_flag("--jumping-clock", o.host.jumpingClock,
                 "The time modules read jumps forwards by seconds and back by a little")
        ->group(strict);
    app.add_option_function<std::vector<std::string>>(
           "--inside",
           [&o](const std::vector<std::string>& texts) {
               for (const std::string& text : texts) {
                   InsideRule rule{};
                   std::string why;
                   if (!parseInsideRule(text, &rule, &why))
                       throw CLI::ValidationError("--inside: " + why);
                   o.host.inside.push_back(rule);
               }
           },
           "Inside the first call CALL the module makes, do ACTION, then let the call return, and print \"host: "
           "inside CALL: ACTION\" (repeatable). CALL: " +
               hostCallList() + ". ACTION: " + insideActionList() +
               " (idle: the idle loop once more; terminate, release: the extension, as at shut-down; "
               "reopen-project: close it and open a new one; reannounce-project: announce the open project again)")
        ->type_name("CALL=ACTION")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false)
        ->group(strict);
    tools::addNumberOption(app, "--instances", &o.host.extensionInstances, 1, 16,
                           "Instances of the extension's class (default 1), each bound to the one connection service")
        ->group(strict);
}

} // namespace

// Nothing is parsed here; o and module exist only because the options need variables to bind to.
std::string hostProgramUsage() {
    const tools::ProgramDescription program = describeProgram();
    CLI::App app;
    HostProgramOptions o;
    std::string module;
    defineOptions(app, program, o, module);
    return app.help();
}

int parseHostProgramOptions(const std::vector<std::string>& args, const char* moduleVariable,
                            HostProgramOptions* options, std::ostream& out, std::ostream& errors) {
    const tools::ProgramDescription program = describeProgram();
    CLI::App app;
    HostProgramOptions o;
    std::string module;
    defineOptions(app, program, o, module);
    std::vector<std::string> arguments;
    // args[0] is the program itself and not an option; an empty args also leaves arguments empty.
    if (args.size() > 1)
        arguments.assign(args.begin() + 1, args.end());
    const int parsed = tools::parseCommandLine(app, program, arguments, out, errors);
    // Zero or more means the program ends here. A usage error is translated to this program's own
    // status, and another status, such as 0 after --help, passes unchanged.
    if (parsed >= 0)
        return parsed == tools::kUsageErrorStatus ? kHostExitUsage : parsed;
    // --module "" stays empty, and the load says that no module was named.
    if (app.count("--module") > 0)
        o.modulePath = tools::modulePathAsGiven(module);
    else
        o.modulePath = tools::chooseModulePath(std::string(), moduleVariable, args.empty() ? std::string() : args[0]);
    *options = o;
    return -1;
}

} // namespace Quillet
