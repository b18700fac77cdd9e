// kx-host's text commands: the table of verbs, their argument readers, the
// splitting of a line into quoted words and the "ok" or "error: " answer.
#include "host/host_console.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include "host/host_commands.h"
#include "host/host_text.h"
#include "host/simulated_host.h"
#include "host/time_formats.h"

namespace Quillet {
namespace {

using Words = std::vector<std::string>;

// The whole text must be one number: "12x" stops strtod at the x and is refused. Otherwise it
// takes what strtod takes, so "1e3" is 1000. On failure the caller's value is left as it was.
bool readNumber(const std::string& text, double* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad. With it cleared, "1e999" is refused for
    // overflow.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || !end || *end != '\0')
        return false;
    *value = v;
    return true;
}

// Reads a double and accepts it when cutting off the fraction changes nothing: "2.0" and "2e0"
// give 2, while "2.5" becomes 2, differs and is refused. The caller's value is written only on
// success.
bool readInteger(const std::string& text, int32_t* value) {
    double v = 0;
    if (!readNumber(text, &v) || v != static_cast<double>(static_cast<int32_t>(v)))
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// A meter level: a number of dB, or "-oo" / "oo" for silence.
bool readLevel(const std::string& text, double* db) {
    if (text == "-oo" || text == "oo") {
        *db = kSilenceDb;
        return true;
    }
    return readNumber(text, db);
}

// Both helpers build a reply of one line. The false beside it is the flag that quit sets to true,
// so an error leaves the console running.
ConsoleReply ok(const std::string& detail = std::string()) { return {{detail.empty() ? "ok" : "ok " + detail}, false}; }
ConsoleReply error(const std::string& message) { return {{"error: " + message}, false}; }

// Eight hexadecimal digits, padded with zeros: 0xFF8000 gives "#00FF8000". With the # and the
// terminator that is ten characters, within the buffer.
std::string colourText(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(colour));
    return text;
}

std::string parameterLine(const char* section, HostParameter* p) {
    return std::string(section) + " " + p->name() + " " + std::to_string(p->intValue()) + " " +
           quoted(utf16ToUtf8(p->text()));
}

// The verb itself is w[0], so three words mean two arguments; the other verbs count the same way.
// An unknown command is sorted out before running, so that it gets a different answer from a known
// one the host refuses. Refusal is judged by whether runCommand filled in the text.
ConsoleReply run(SimulatedHost& host, const Words& w) {
    if (w.size() != 3)
        return error("usage: run \"<category>\" \"<command>\"");
    if (!host.hasCommand(w[1], w[2]))
        return error("unknown command " + quoted(w[1]) + " " + quoted(w[2]));
    std::string refusal;
    host.runCommand(w[1], w[2], &refusal);
    if (!refusal.empty())
        return error("refused: " + refusal);
    return ok();
}

// The answer to set: the parameter as it is now, and for the two that move
// the display, what it shows.
std::string parameterNow(HostParameter* p) {
    return std::string(p->name()) + " " + std::to_string(p->intValue()) + " " + quoted(utf16ToUtf8(p->text()));
}

// The value is read before the name is looked at, so "set nosuch x" complains about the number.
// The names with an effect or an owner of their own are handled first; what remains is looked up
// among the transport's parameters.
ConsoleReply set(SimulatedHost& host, const Words& w) {
    if (w.size() != 3)
        return error("usage: set <parameter> <value>");
    double value = 0;
    if (!readNumber(w[2], &value))
        return error("not a number: " + w[2]);
    Transport& transport = host.transport();
    if (w[1] == "timeFormat") {
        // Read a second time as an integer, because "1.5" passes as a number but is no format.
        // setTimeFormat then decides which integers exist.
        int32_t format = 0;
        if (!readInteger(w[2], &format) || !transport.setTimeFormat(format))
            return error("no time format " + w[2] + " (0 seconds, 1 clock, 2 timecode, 3 bars and beats, 4 samples)");
        return ok(parameterNow(transport.parameter("timeFormat")) + ", the position reads " + transport.positionText());
    }
    if (w[1] == "displayTime") {
        if (value < 0 || value > 1)
            return error("displayTime takes a fraction from 0 to 1");
        // The fraction is scaled by the length: 0.25 of 200 seconds locates to 50. The answer
        // reads the position back from the transport instead of repeating the request.
        transport.locate(value * transport.length());
        return ok("displayTime: located to " + formatSeconds(transport.position()) + " s of " +
                  formatSeconds(transport.length()) + ", the position reads " + transport.positionText());
    }
    if (w[1] == "recordLocked") {
        // Anything but 0 switches on, so 0.5 and -1 count as on; the switches below follow the
        // same rule.
        host.recording().setLocked(value != 0);
        return ok(parameterNow(host.recording().locked()));
    }
    if (w[1] == "allRecordEnable") {
        // Calls setSwitch alone, where the command "Record Enable All Tracks" also hands the state
        // to the project.
        host.mixer().allRecordEnable()->setSwitch(value != 0);
        return ok(parameterNow(host.mixer().allRecordEnable()));
    }
    // The other transport switches: the parameter alone.
    HostParameter* p = transport.parameter(w[1]);
    if (!p)
        return error("no parameter " + w[1]);
    // This does not go through the command table, so the refusals given there, such as that for
    // Record under the lock, are not asked.
    p->setSwitch(value != 0);
    return ok(parameterNow(p));
}

// The word count is tested first, so w[1] is read only when it exists. The reply shows the
// position in the transport's current time format.
ConsoleReply locate(SimulatedHost& host, const Words& w) {
    double seconds = 0;
    if (w.size() != 2 || !readNumber(w[1], &seconds))
        return error("usage: locate <seconds>");
    host.transport().locate(seconds);
    return ok(host.transport().positionText());
}

// The project is checked before the arguments, so without one even a malformed line answers that
// no project is open.
ConsoleReply marker(SimulatedHost& host, const Words& w) {
    HostProject* project = host.project();
    if (!project)
        return error("no project is open");
    if (w.size() == 4 && w[1] == "add") {
        double seconds = 0;
        if (!readNumber(w[2], &seconds) || seconds < 0)
            return error("not a position: " + w[2]);
        // The number in the answer is the one "marker remove" takes. The name is a single word, so
        // a name with blanks needs quotes; without them the count is no longer four and the usage
        // is shown.
        return ok("marker " + std::to_string(project->addMarker(seconds, utf8ToUtf16(w[3]))));
    }
    int32_t number = 0;
    // Text that is no integer falls through to the usage, while a proper number with no marker
    // behind it gets its own answer.
    if (w.size() == 3 && w[1] == "remove" && readInteger(w[2], &number)) {
        if (!project->removeMarker(number))
            return error("no marker " + w[2]);
        return ok();
    }
    return error("usage: marker add <seconds> \"<name>\" | marker remove <number>");
}

// The mixer judges the range, so a count it turns away and a word that is no integer get the same
// usage line, which states the limit.
ConsoleReply channels(SimulatedHost& host, const Words& w) {
    int32_t count = 0;
    if (w.size() != 2 || !readInteger(w[1], &count) || !host.mixer().setChannelCount(count))
        return error("usage: channels <0.." + std::to_string(Mixer::kMaxChannels) + ">");
    return ok();
}

// Unreadable arguments give the usage; a readable channel number that the mixer does not have is
// named in the error.
ConsoleReply meter(SimulatedHost& host, const Words& w) {
    int32_t channel = 0;
    double db = 0;
    if (w.size() != 3 || !readInteger(w[1], &channel) || !readLevel(w[2], &db))
        return error("usage: meter <channel> <dB|-oo>");
    if (!host.mixer().pinChannel(channel, db))
        return error("no channel " + w[1]);
    return ok();
}

// Both levels are read before either is pinned, so a bad right level leaves the left meter alone
// too.
ConsoleReply stereo(SimulatedHost& host, const Words& w) {
    double left = 0;
    double right = 0;
    if (w.size() != 3 || !readLevel(w[1], &left) || !readLevel(w[2], &right))
        return error("usage: stereo <dB|-oo> <dB|-oo>");
    host.mixer().pinStereo(left, right);
    return ok();
}

// Neither key nor value is checked, and "" is a valid empty value. A later "dump settings" shows
// the result.
ConsoleReply setting(SimulatedHost& host, const Words& w) {
    if (w.size() != 3)
        return error("usage: setting \"<key>\" \"<value>\"");
    host.settings()[w[1]] = w[2];
    return ok();
}

// The host answers only yes or no, so the reasons are worded here. Closing can fail in two ways
// that this cannot tell apart, and the message names both.
ConsoleReply project(SimulatedHost& host, const Words& w) {
    if (w.size() == 2 && w[1] == "open")
        return host.openProject() ? ok() : error("a project is open already");
    if (w.size() == 2 && w[1] == "close")
        return host.closeProject() ? ok() : error("no project is open, or a component keeps it open");
    if (w.size() == 2 && w[1] == "save")
        return host.saveProject() ? ok() : error("no project is open");
    return error("usage: project open|close|save");
}

// The dumps, one per part of the host's state; each adds its lines and
// answers false when there is nothing to list from (no project is open).
using Lines = std::vector<std::string>;

bool dumpTransport(SimulatedHost& host, Lines& lines) {
    Transport& t = host.transport();
    // Each name in this list must be one the transport knows, because parameterLine uses the
    // pointer without testing it for null.
    for (const char* name : kTransportParameterNames)
        lines.push_back(parameterLine("transport", t.parameter(name)));
    lines.push_back("transport position " + formatSeconds(t.position()) + " length " + formatSeconds(t.length()));
    return true;
}

bool dumpRecording(SimulatedHost& host, Lines& lines) {
    Recording& r = host.recording();
    for (HostParameter* p : {r.remaining(), r.take(), r.total(), r.locked()})
        lines.push_back(parameterLine("recording", p));
    return true;
}

// A line reads like: track 1 "Bass" #00FF8000 audio armed. The last word is there only for a
// record-enabled track. An open project without tracks is still true, so the dump is then just
// "ok", unlike the error when no project is open.
bool dumpTracks(SimulatedHost& host, Lines& lines) {
    HostProject* p = host.project();
    if (!p)
        return false;
    for (HostTrack* t : p->tracks())
        lines.push_back("track " + std::to_string(t->number()) + " " + quoted(utf16ToUtf8(t->state().name())) + " " +
                        colourText(t->colour()) + (t->audio() ? " audio" : " midi") +
                        (t->recordEnabled() ? " armed" : ""));
    return true;
}

// Uses the same rule as dumpTracks for a missing project. The position is in seconds whatever time
// format is set, and the number is the one for "marker remove".
bool dumpMarkers(SimulatedHost& host, Lines& lines) {
    HostProject* p = host.project();
    if (!p)
        return false;
    for (HostMarker* m : p->markers())
        lines.push_back("marker " + std::to_string(m->number()) + " " + quoted(utf16ToUtf8(m->state().name())) + " " +
                        formatSeconds(m->state().position()));
    return true;
}

bool dumpMixer(SimulatedHost& host, Lines& lines) {
    // What each column is, as dumps are read by people as well.
    lines.push_back("mixer " + std::to_string(host.mixer().channelCount()) +
                    " audio channels; columns: channel <n> \"<name>\" <peak> <average>, then output "
                    "\"<name>\" <left peak> <left average> <right peak> <right average>, then "
                    "allRecordEnable <0|1>");
    for (const std::string& line : host.mixer().describe())
        lines.push_back(line);
    return true;
}

bool dumpSettings(SimulatedHost& host, Lines& lines) {
    for (const auto& entry : host.settings())
        lines.push_back("setting " + quoted(entry.first) + " " + quoted(entry.second));
    return true;
}

// The names here are also written out by hand in dump's usage text and in consoleHelp, so a new
// part has to be added in all three places.
const std::map<std::string, bool (*)(SimulatedHost&, Lines&)>& dumps() {
    static const std::map<std::string, bool (*)(SimulatedHost&, Lines&)> table{
        {"transport", dumpTransport}, {"recording", dumpRecording}, {"tracks", dumpTracks},
        {"markers", dumpMarkers},     {"mixer", dumpMixer},         {"settings", dumpSettings},
    };
    return table;
}

ConsoleReply dump(SimulatedHost& host, const Words& w) {
    const char* const usage = "usage: dump transport|recording|tracks|markers|mixer|settings";
    if (w.size() != 2)
        return error(usage);
    const auto it = dumps().find(w[1]);
    if (it == dumps().end())
        return error(usage);
    ConsoleReply reply;
    // The dumps that need a project test for it before adding a line, and an error reply replaces
    // this one, so a failed dump shows no partial list.
    if (!it->second(host, reply.lines))
        return error("no project is open");
    // "ok" comes after the listing, so a reader knows the list is complete when it arrives.
    reply.lines.push_back("ok");
    return reply;
}

// Extra words are ignored, here and in quit, so "help set" prints the whole list.
ConsoleReply help(SimulatedHost&, const Words&) {
    ConsoleReply reply{consoleHelp(), false};
    reply.lines.push_back("ok");
    return reply;
}

ConsoleReply quit(SimulatedHost&, const Words&) { return {{"ok"}, true}; }

// Each handler receives the full word list with the verb still at index 0. A verb added here needs
// its line in consoleHelp as well, as the two are not linked.
const std::map<std::string, std::function<ConsoleReply(SimulatedHost&, const Words&)>>& verbs() {
    static const std::map<std::string, std::function<ConsoleReply(SimulatedHost&, const Words&)>> table{
        {"run", run},           {"set", set},     {"locate", locate}, {"marker", marker},
        {"channels", channels}, {"meter", meter}, {"stereo", stereo}, {"setting", setting},
        {"project", project},   {"dump", dump},   {"help", help},     {"quit", quit},
    };
    return table;
}

// The carriage return counts as blank, so a line ending in "\r\n" does not leave a stray character
// on its last word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a quoted word from just after its opening quote up to and past its
// closing one; \" and \\ stand for a quote and a backslash. False when the
// line ends before the closing quote.
bool readQuotedWord(const std::string& line, size_t& i, std::string& word) {
    while (i < line.size()) {
        // The index moves on before the character is tested, so on return it already stands past
        // the closing quote.
        const char c = line[i++];
        if (c == '"')
            return true;
        // Other backslashes stay as typed: "C:\temp" keeps its backslash, while "a\"b" becomes
        // a"b. The bounds test covers a backslash that ends the line.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
            word.push_back(line[i++]);
        else
            word.push_back(c);
    }
    return false;
}

// Reads a plain word up to the next blank or the line's end.
void readPlainWord(const std::string& line, size_t& i, std::string& word) {
    // Quotes and backslashes have no meaning once a plain word has begun: ab"c is one word of four
    // characters.
    while (i < line.size() && !isBlank(line[i]))
        word.push_back(line[i++]);
}

} // namespace

// A closing quote ends its word even with no blank after it, so "a"b gives the two words a and b.
// When a quote stays open the result is false, and words holds only those read before it.
bool splitConsoleLine(const std::string& line, std::vector<std::string>* words) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            if (!readQuotedWord(line, i, word))
                return false;
        } else {
            readPlainWord(line, i, word);
        }
        // An empty word is kept, so that "" can stand for an empty argument and still counts
        // towards the number a verb expects.
        words->push_back(word);
    }
    return true;
}

ConsoleReply runConsoleLine(SimulatedHost& host, const std::string& line) {
    Words words;
    if (!splitConsoleLine(line, &words))
        return error("a quote is not closed");
    // Blank lines and comments get a reply with no lines at all, not even "ok". The first word can
    // be empty when the line begins with ""; its [0] is then the string's terminator, so the line
    // goes on to be answered as an unknown command. A # in a later word is ordinary text.
    if (words.empty() || words[0][0] == '#')
        return {};
    const auto it = verbs().find(words[0]);
    if (it == verbs().end())
        return error("unknown command " + words[0] + " (try help)");
    return it->second(host, words);
}

// The columns line up when printed, not in the source, where each \" takes two characters for one.
// The closing "ok" is not part of the list; help adds it.
std::vector<std::string> consoleHelp() {
    return {
        "run \"<category>\" \"<command>\"     run a host command, as the host's menus do;",
        "                                 a refused one answers why",
        "set <parameter> <value>          set a parameter and show it: timeFormat 0-4,",
        "                                 displayTime 0-1, recordLocked, allRecordEnable,",
        "                                 or a transport switch (record, cycle, ...)",
        "locate <seconds>                 move the song position",
        "marker add <seconds> \"<name>\"    add a marker",
        "marker remove <number>           remove a marker",
        "channels <n>                     rebuild the mixer with n audio channels",
        "meter <channel> <dB|-oo>         pin a channel's meter",
        "stereo <dB|-oo> <dB|-oo>         pin the stereo output's meter",
        "setting \"<key>\" \"<value>\"        change a host setting",
        "project open|close|save          open, close or save the project",
        "dump transport|recording|tracks|markers|mixer|settings",
        "                                 list a part of the host's state",
        "help                             list these commands",
        "quit                             shut down",
    };
}

} // namespace Quillet
