// Console scripts: the table of step forms, the tokenizer and parser of script
// lines, and the text of a step written back as a line.
#include "console/console_script.h"

#include <cctype>
#include <cstdlib>

#include "console/console_controls.h"

namespace Quillet::Console {

namespace {

enum class Tail { None, Within, For };

// One form of step. Pattern words: literals, and the slots
//   <control>        a control (number or name)
//   <N> <MS> <COLOUR>  a whole number 0..16383 (first into number, then number2)
//   [MS]             the same, optional (default: the row's)
//   <MARKER>         a marker number as the host counts, 1..16384
//   <MARKER|none>    a marker number, or "none" (flag set)
//   <on|off>         flag
//   <TEXT> <NAME> <TIME>  one word or a quoted text
//   <byte>...        the rest of the line as hexadecimal bytes
struct Form {
    const char* pattern;
    StepKind kind;
    Tail tail;
    int32_t defaultNumber;
    const char* help;
};

constexpr Form kScriptGrammar[] = {
    {"press <control>", StepKind::Press, Tail::None, 0, "press and hold a control's key"},
    {"release <control>", StepKind::Release, Tail::None, 0, "release a control's key"},
    {"tap <control> [MS]", StepKind::Tap, Tail::None, kDefaultTapMs, "press, release after MS (100)"},
    {"locate-marker <MARKER>", StepKind::LocateMarker, Tail::None, 0, "locate to marker MARKER (1: the host's first)"},
    {"locate-time <TIME>", StepKind::LocateTime, Tail::None, 0, "locate to a time as the host writes it"},
    {"add-marker <NAME>", StepKind::AddMarker, Tail::None, 0, "add a marker of that name at the position"},
    {"track <N> <NAME> <COLOUR>", StepKind::Track, Tail::None, 0,
     "name track N (1: the first audio track), colour 0..7"},
    {"meters on [MS]", StepKind::MetersOn, Tail::None, kDefaultMeterIntervalMs,
     "ask for meter levels every MS (100), renewed while on"},
    {"meters off", StepKind::MetersOff, Tail::None, 0, "stop renewing the meter request"},
    {"meter-reset", StepKind::MeterReset, Tail::None, 0, "ask the host to reset its meters"},
    {"hellos <on|off>", StepKind::Hellos, Tail::None, 0, "send or stop the hello every second"},
    {"acks <on|off>", StepKind::Acks, Tail::None, 0, "confirm marker pages or not"},
    {"send <byte>...", StepKind::Send, Tail::None, 0, "send bytes as they are (hexadecimal)"},
    {"wait <MS>", StepKind::Wait, Tail::None, 0, "keep the link going for MS"},
    {"print <TEXT>", StepKind::Print, Tail::None, 0, "print the text"},
    {"drop", StepKind::Drop, Tail::None, 0, "close the connection (it is made again a second later)"},
    {"mark", StepKind::Mark, Tail::None, 0, "forget the frames received so far (as every action does)"},
    {"expect linked", StepKind::ExpectLinked, Tail::Within, 0, "the module answers hellos"},
    {"expect connected", StepKind::ExpectConnected, Tail::Within, 0, "the TCP connection is up"},
    {"expect disconnected", StepKind::ExpectDisconnected, Tail::Within, 0, "the connection is down"},
    {"expect lamp <control> <on|off>", StepKind::ExpectLamp, Tail::Within, 0, "a control's lamp is on or off"},
    {"expect frame <TEXT>", StepKind::ExpectFrame, Tail::Within, 0,
     "a frame whose trace line holds TEXT came in since the last action"},
    {"expect no frame <TEXT>", StepKind::ExpectNoFrame, Tail::For, 0,
     "no such frame since the last action, waiting MS"},
    {"expect time <TEXT>", StepKind::ExpectTime, Tail::Within, 0, "the time display contains TEXT"},
    {"expect recording-time <TEXT>", StepKind::ExpectRecordingTime, Tail::Within, 0, "recording time contains TEXT"},
    {"expect remaining-time <TEXT>", StepKind::ExpectRemainingTime, Tail::Within, 0, "remaining time contains TEXT"},
    {"expect total-time <TEXT>", StepKind::ExpectTotalTime, Tail::Within, 0, "total recording time contains TEXT"},
    {"expect markers <N>", StepKind::ExpectMarkers, Tail::Within, 0, "a complete marker list of N markers"},
    {"expect marker <MARKER> <NAME>", StepKind::ExpectMarker, Tail::Within, 0, "marker MARKER is named NAME"},
    {"expect current-marker <MARKER|none>", StepKind::ExpectCurrentMarker, Tail::Within, 0,
     "the current marker is MARKER, or none"},
    {"expect meters", StepKind::ExpectMeters, Tail::Within, 0, "a meter frame came in since the last action"},
    {"expect channels <N>", StepKind::ExpectChannels, Tail::Within, 0, "the module reported N channels"},
};

struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words and quoted texts; *contentEnd is where a comment
// begins (or the line's length).
bool tokenize(const std::string& line, std::vector<Token>* tokens, size_t* contentEnd, std::string* error) {
    size_t i = 0;
    *contentEnd = line.size();
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#') {
            *contentEnd = i;
            break;
        }
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size()) {
                    token.text += line[i++];
                    continue;
                }
                token.text += d;
            }
            if (!closed) {
                *error = "the quoted text has no closing \"";
                return false;
            }
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '#')
                token.text += line[i++];
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

std::vector<std::string> patternWords(const char* pattern) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    words.push_back(word);
    return words;
}

// A whole number of at most maxDigits digits within low..high.
bool parseWholeNumber(const Token& token, size_t maxDigits, uint64_t low, uint64_t high, uint64_t* value) {
    if (token.quoted || token.text.empty() || token.text.size() > maxDigits)
        return false;
    for (char c : token.text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = std::strtoull(token.text.c_str(), nullptr, 10);
    return *value >= low && *value <= high;
}

bool parseNumber(const Token& token, int32_t* value) {
    uint64_t n = 0;
    if (!parseWholeNumber(token, 6, 0, 0x3FFF, &n))
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

bool parseMarkerNumber(const Token& token, int32_t* value) {
    uint64_t n = 0;
    if (!parseWholeNumber(token, 6, kMarkerNumberBase, 0x3FFF + kMarkerNumberBase, &n))
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

bool parseMilliseconds(const Token& token, uint32_t* value) {
    uint64_t n = 0;
    if (!parseWholeNumber(token, 9, 0, 999999999, &n))
        return false;
    *value = static_cast<uint32_t>(n);
    return true;
}

bool parseByte(const std::string& text, uint8_t* value) {
    std::string hex = text;
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X'))
        hex = hex.substr(2);
    if (hex.empty() || hex.size() > 2)
        return false;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = static_cast<uint8_t>(std::strtoul(hex.c_str(), nullptr, 16));
    return true;
}

bool isNumberSlot(const std::string& word) {
    return word == "<N>" || word == "<MS>" || word == "<COLOUR>" || word == "[MS]";
}

bool isTextSlot(const std::string& word) { return word == "<TEXT>" || word == "<NAME>" || word == "<TIME>"; }

// How many leading literal words of the form the tokens match.
size_t literalPrefixMatched(const std::vector<std::string>& words, const std::vector<Token>& tokens) {
    size_t n = 0;
    while (n < words.size() && n < tokens.size() && words[n][0] != '<' && words[n][0] != '[' && !tokens[n].quoted &&
           tokens[n].text == words[n])
        ++n;
    return n;
}

// Tries one form; false with the reason when the tokens do not fit it.
bool matchForm(const Form& form, const std::vector<Token>& tokens, ScriptStep* step, std::string* why) {
    const std::vector<std::string> words = patternWords(form.pattern);
    ScriptStep s = *step;
    s.kind = form.kind;
    s.number = form.defaultNumber;
    bool numberUsed = false;
    size_t t = 0;
    for (const std::string& word : words) {
        const bool optional = word[0] == '[';
        if (t >= tokens.size()) {
            if (optional)
                continue;
            *why = "missing " + word;
            return false;
        }
        const Token& token = tokens[t];
        if (word == "<control>") {
            if (token.quoted || !parseControl(token.text, &s.control)) {
                *why = "\"" + token.text + "\" is not a control (0..12 or a name: " + controlNames() + ")";
                return false;
            }
        } else if (isNumberSlot(word)) {
            int32_t value = 0;
            if (!parseNumber(token, &value)) {
                if (optional && (token.text == "within" || token.text == "for"))
                    continue;
                *why = "\"" + token.text + "\" is not a number 0..16383";
                return false;
            }
            (numberUsed ? s.number2 : s.number) = value;
            numberUsed = true;
        } else if (word == "<MARKER>" || word == "<MARKER|none>") {
            const bool noneAllowed = word == "<MARKER|none>";
            if (noneAllowed && !token.quoted && token.text == "none") {
                s.flag = true;
            } else if (!parseMarkerNumber(token, &s.number)) {
                *why = "\"" + token.text + "\" is not a marker number 1..16384" + (noneAllowed ? " nor none" : "") +
                       " (markers count from 1, as kx-host numbers them)";
                return false;
            }
        } else if (word == "<on|off>") {
            if (token.quoted || (token.text != "on" && token.text != "off")) {
                *why = "\"" + token.text + "\" is neither on nor off";
                return false;
            }
            s.flag = token.text == "on";
        } else if (isTextSlot(word)) {
            s.text = token.text;
        } else if (word == "<byte>...") {
            for (; t < tokens.size(); ++t) {
                uint8_t byte = 0;
                if (tokens[t].quoted || !parseByte(tokens[t].text, &byte)) {
                    *why = "\"" + tokens[t].text + "\" is not a hexadecimal byte";
                    return false;
                }
                s.bytes.push_back(byte);
            }
            break;
        } else if (token.quoted || token.text != word) {
            *why = "expected \"" + word + "\"";
            return false;
        }
        ++t;
    }
    const char* tailWord = form.tail == Tail::Within ? "within" : "for";
    if (form.tail != Tail::None && t < tokens.size()) {
        if (tokens[t].quoted || tokens[t].text != tailWord || t + 1 >= tokens.size() ||
            !parseMilliseconds(tokens[t + 1], &s.timeoutMs)) {
            *why = std::string("expected \"") + tailWord + " MS\" after the step";
            return false;
        }
        t += 2;
    } else if (form.tail == Tail::For) {
        *why = "needs \"for MS\"";
        return false;
    }
    if (t < tokens.size()) {
        *why = "unexpected \"" + tokens[t].text + "\"";
        return false;
    }
    *step = s;
    return true;
}

} // namespace

bool parseScriptLine(const std::string& line, int lineNumber, ScriptStep* step, bool* empty, std::string* error) {
    std::vector<Token> tokens;
    std::string why;
    size_t contentEnd = 0;
    *empty = false;
    if (!tokenize(line, &tokens, &contentEnd, &why)) {
        *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    }
    if (tokens.empty()) {
        *empty = true;
        return true;
    }
    ScriptStep s;
    s.line = lineNumber;
    s.source = line.substr(0, contentEnd);
    while (!s.source.empty() && std::isspace(static_cast<unsigned char>(s.source.back())))
        s.source.pop_back();
    size_t start = 0;
    while (start < s.source.size() && std::isspace(static_cast<unsigned char>(s.source[start])))
        ++start;
    s.source = s.source.substr(start);

    // The form that matches, or the reason of the form that got furthest.
    size_t bestPrefix = 0;
    const Form* best = nullptr;
    std::string bestWhy;
    for (const Form& form : kScriptGrammar) {
        ScriptStep candidate = s;
        std::string formWhy;
        if (matchForm(form, tokens, &candidate, &formWhy)) {
            *step = candidate;
            return true;
        }
        const size_t prefix = literalPrefixMatched(patternWords(form.pattern), tokens);
        if (prefix > bestPrefix) {
            bestPrefix = prefix;
            best = &form;
            bestWhy = formWhy;
        }
    }
    if (best == nullptr)
        *error = "line " + std::to_string(lineNumber) + ": unknown step \"" + tokens[0].text + "\"";
    else
        *error = "line " + std::to_string(lineNumber) + ": " + bestWhy + " (form: " + best->pattern + ")";
    return false;
}

bool parseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error) {
    int lineNumber = 0;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ++lineNumber;
        ScriptStep step;
        bool empty = false;
        if (!parseScriptLine(line, lineNumber, &step, &empty, error))
            return false;
        if (!empty)
            steps->push_back(std::move(step));
        if (end == text.size())
            break;
        begin = end + 1;
    }
    return true;
}

std::string scriptText(const std::string& text) {
    bool plain = !text.empty();
    for (char c : text)
        plain = plain && !std::isspace(static_cast<unsigned char>(c)) && c != '"' && c != '\\' && c != '#';
    if (plain)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string formatScriptStep(const ScriptStep& step) {
    if (step.isExpectation())
        return {};
    const Form* form = nullptr;
    for (const Form& f : kScriptGrammar) {
        if (f.kind == step.kind) {
            form = &f;
            break;
        }
    }
    if (form == nullptr)
        return {};
    std::string line;
    bool numberUsed = false;
    for (const std::string& word : patternWords(form->pattern)) {
        std::string part;
        if (word == "<control>") {
            part = controlName(step.control);
        } else if (isNumberSlot(word) || word == "<MARKER>") {
            part = std::to_string(numberUsed ? step.number2 : step.number);
            numberUsed = true;
        } else if (word == "<on|off>") {
            part = step.flag ? "on" : "off";
        } else if (isTextSlot(word)) {
            part = scriptText(step.text);
        } else if (word == "<byte>...") {
            static const char kDigits[] = "0123456789ABCDEF";
            for (size_t i = 0; i < step.bytes.size(); ++i) {
                part += i == 0 ? "" : " ";
                part += kDigits[step.bytes[i] >> 4];
                part += kDigits[step.bytes[i] & 0x0F];
            }
        } else {
            part = word;
        }
        line += (line.empty() ? "" : " ") + part;
    }
    return line;
}

std::string scriptHelp() {
    std::string help;
    for (const Form& form : kScriptGrammar) {
        std::string line = "  ";
        line += form.pattern;
        if (form.tail == Tail::Within)
            line += " [within MS]";
        else if (form.tail == Tail::For)
            line += " for MS";
        if (line.size() < 44)
            line.append(44 - line.size(), ' ');
        else
            line += "  ";
        help += line + form.help + "\n";
    }
    return help;
}

} // namespace Quillet::Console
