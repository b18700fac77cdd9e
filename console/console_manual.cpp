// The texts of kx-console's --help and manual page after the options, with
// the key tables of the screen.
#include "console/console_manual.h"

#include "console/console_controls.h"
#include "console/console_script.h"
#include "console/console_ui.h"
#include "tools/cli/command_line.h"

namespace Quillet::Console {

// The extern declaration in the header gives this const vector external linkage; without it, a
// const at namespace scope would be private to this file. It is filled by a function call during
// start-up, so an initialiser in another source file must not read it: the order between files is
// not fixed.
const std::vector<KeyHelp> kScreenKeys = ConsoleUi::screenKeyHelp();

// Filled after kScreenKeys, since initialisation within one file follows the order of definition.
const std::vector<KeyHelp> kTraceKeys = ConsoleUi::traceKeyHelp();

namespace {

// Gives one line per row: the keys, two blanks, the description. The last line ends in a newline
// too, so text appended after the list starts on a fresh line; an empty table gives an empty text.
std::string keyList(const std::vector<KeyHelp>& keys) {
    std::string text;
    for (const KeyHelp& k : keys)
        text += std::string(k.keys) + "  " + k.what + "\n";
    return text;
}

// Joins tap key, slash, hold key and control name, in the order of kControlKeys. The newline after
// the last row and the one that begins "\nThe other keys" together make the blank line between the
// two lists in manualSections.
std::string controlKeyList() {
    std::string text;
    // The one-character string has to come first in the sum: a character added straight to the "/"
    // literal would move a pointer instead of joining text.
    for (const ControlKey& k : kControlKeys)
        text += std::string(1, k.tapKey) + "/" + k.holdKey + "  " + controlName(k.control) + "\n";
    return text;
}

// The long wording for the manual page; helpSections has its own short one. The port 49344 is
// typed out in both, in the Examples section and in the help of --port, while the value in force
// is the initialiser of ConsoleOptions::port, so they change together.
const char* const kEnvironment = "KX_CONSOLE_PORT  the port when --port is not given (otherwise 49344)\n"
                                 "NO_COLOR  when set and not empty, the screen is drawn without colours\n"
                                 "TERM  the terminal; one that cannot move the cursor (dumb) or that the terminal "
                                 "database does not know ends kx-console with status 1";

// Adjacent literals join into one text, so only a \n starts a new status; a literal without one
// runs on into the next line of source.
const char* const kExitStatus = "0  done; a script passed; q on the screen\n"
                                "1  a script step failed; a monitor run of --duration in which the link was never "
                                "made; no free port; a terminal that cannot show the screen\n"
                                "2  a usage error, an unreadable script, or a file that cannot be written\n"
                                "130  ended by Ctrl-C";

// Both paths are plain character pointers, which + cannot join, so the sum starts from a
// std::string.
std::string files() {
    return std::string(kInstalledDissector) +
           "  the Wireshark dissector of the console link, installed by the packages where Wireshark finds it; "
           "it decodes --pcap captures (in the source tree: " +
           kSourceDissector + ")";
}

} // namespace

// Runs whenever the options are defined, through describeProgram, and so for an ordinary start as
// well as for --help. Environment, Files and Exit status also exist in long form in
// manualSections; a changed fact belongs in both.
std::vector<tools::ManualSection> helpSections() {
    // Short lines: --help keeps each entry on one line.
    return {
        {"Environment", "KX_CONSOLE_PORT  the port when --port is not given (otherwise 49344)\n"
                        "NO_COLOR  set and not empty: the screen has no colours\n"
                        "TERM  the screen needs a terminal that can move the cursor"},
        {"Files", std::string("The packages install the Wireshark dissector of the link, which decodes --pcap "
                              "captures, as ") +
                      kInstalledDissector + " (" + kSourceDissector + " in the source tree)."},
        {"Exit status", "0  done; a script passed\n"
                        "1  a step failed, no link in a --duration run, or no usable terminal\n"
                        "2  a usage error, an unreadable script, or a file not written\n"
                        "130  ended by Ctrl-C"},
        {"More", "The keys of the screen and its trace view, the prompts and the script language: kx-console(1); "
                 "the script language also with --script-help."},
    };
}

// These sections replace the short ones in consoleManualPage rather than follow them. The key
// lists, the trace length and the steps come from the tables and constants in use and follow them
// by themselves; the figures inside the prose, such as 13 controls, 100 ms or 2000 ms, are typed
// by hand and have to be kept in step.
std::vector<tools::ManualSection> manualSections() {
    return {
        {"Keys", "On the screen (80x24 or larger; a smaller terminal only says so, and only q acts), each of the 13 "
                 "controls has a key that taps it, sending KeyPress and KeyRelease 100 ms later, and one that holds "
                 "it, sending KeyPress until the same key again sends KeyRelease (a held locate key repeats in the "
                 "host). The screen shows each control by its name with its lamp just before it: on, off, or ? "
                 "while the module has not reported it; ^ marks a key being held.\n\n" +
                     controlKeyList() + "\nThe other keys:\n\n" + keyList(kScreenKeys)},
        {"Prompts", "A prompt (g, t, n, k) offers its value selected: typing replaces it and Enter takes it. Esc "
                    "cancels, and so does an empty answer. Blanks around a number are ignored. A refused answer (a "
                    "number out of its range, a marker not in the list, a time before the start or not in the "
                    "host's format) stays on the prompt with the reason on the status line; the answers of the "
                    "steps before it are kept. Left/Right/Home/End move the cursor, Backspace and Delete delete, "
                    "Ctrl-U deletes up to the cursor, Ctrl-W the word before it."},
        {"Trace view", "d shows the trace instead of the marker list: the last " + std::to_string(kTraceLinesKept) +
                           " lines, newest last. Its keys come before the screen's:\n\n" + keyList(kTraceKeys)},
        {"Script language", "--script FILE runs one step per line; # starts a comment, a text with blanks goes in "
                            "double quotes (\\\" and \\\\ inside). Controls are written as their number 0..12 or "
                            "their name, in any case. An expectation waits at most within MS (2000 ms when not "
                            "given). The steps (also --script-help):\n\n" +
                                scriptHelp()},
        {"Examples", "The console on the module of a host on this machine, at the port of KX_CONSOLE_PORT or "
                     "49344:\n\n"
                     "  kx-console\n\n"
                     "A scripted check with a capture for Wireshark:\n\n"
                     "  kx-console --port 50000 --script check.kxs --pcap check.pcap\n"
                     "  tshark -r check.pcap\n\n"
                     "The link's frames without those that come all the time, for a minute:\n\n"
                     "  kx-console --monitor --trace-filter -periodic --duration 60000\n\n"
                     "A session recorded as a script, then replayed as a test:\n\n"
                     "  kx-console --record session.kxs\n"
                     "  kx-console --script session.kxs"},
        {"Environment", kEnvironment},
        {"Files", files()},
        {"Exit status", kExitStatus},
        {"See also", "kx-host(1), kx-inspect(1), tshark(1), wireshark(1)"},
    };
}

} // namespace Quillet::Console
