// Console scripts: the tokenizer and parser of script lines over the table of
// steps (script_steps.cpp), and the text of a step written back as a line.
#include "console/console_script.h"

#include <cctype>
#include <cstdlib>

#include "console/console_controls.h"
#include "console/script_steps.h"

namespace Quillet::Console {

namespace {

// A word of a script line. The quotes are gone from text, so quoted is what keeps "none" in quotes
// from being taken for the keyword; keywords, numbers, controls and bytes must be unquoted, while
// text slots take either.
struct Token {
    std::string text;
    bool quoted = false;
};

// Reads a quoted text from line[*i] (just after its opening quote) on; false
// when it has no closing quote.
bool readQuoted(const std::string& line, size_t* i, std::string* text) {
    // *i has moved past each character as it is read, so on success it stands just after the
    // closing quote, where tokenize goes on.
    while (*i < line.size()) {
        const char d = line[(*i)++];
        if (d == '"')
            return true;
        // A backslash takes the next character as it is, so \" gives a quote and \n simply the
        // letter n. With nothing behind it, it is kept, but then the closing quote is missing too
        // and the line is refused.
        if (d == '\\' && *i < line.size()) {
            *text += line[(*i)++];
            continue;
        }
        *text += d;
    }
    return false;
}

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
        // A # also ends a word without a blank before it: "a b#c" gives the tokens a and b with
        // *contentEnd at 3. Inside quotes it is ordinary text, since readQuoted consumes it.
        if (c == '#') {
            *contentEnd = i;
            break;
        }
        Token token;
        // Only a quote at the start of a token opens a quoted text; within a word it is an
        // ordinary character.
        if (c == '"') {
            token.quoted = true;
            ++i;
            if (!readQuoted(line, &i, &token.text)) {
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

// Splits at each single blank, so patterns need exactly one between words: a doubled or trailing
// blank would give an empty word, which no token can match. For the same reason a slot's name must
// not contain a blank.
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
    // The digit limit keeps strtoull from overflowing and counts leading zeros: with a limit of 6,
    // "0000100" is refused although its value is small.
    if (token.quoted || token.text.empty() || token.text.size() > maxDigits)
        return false;
    for (char c : token.text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = std::strtoull(token.text.c_str(), nullptr, 10);
    return *value >= low && *value <= high;
}

// The range 0..16383 is repeated in the message of readNumber.
bool parseNumber(const Token& token, int32_t* value) {
    uint64_t n = 0;
    if (!parseWholeNumber(token, 6, 0, 0x3FFF, &n))
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

// Both bounds are shifted by kMarkerNumberBase, but the number is stored as typed: nothing is
// subtracted here, so users of the step get it counted from that base.
bool parseMarkerNumber(const Token& token, int32_t* value) {
    uint64_t n = 0;
    if (!parseWholeNumber(token, 6, kMarkerNumberBase, 0x3FFF + kMarkerNumberBase, &n))
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

// Nine digits at most, 999999999, fit 32 bits without loss.
bool parseMilliseconds(const Token& token, uint32_t* value) {
    uint64_t n = 0;
    if (!parseWholeNumber(token, 9, 0, 999999999, &n))
        return false;
    *value = static_cast<uint32_t>(n);
    return true;
}

// Takes one or two hex digits with an optional 0x: "7", "7F" and "0x7F" pass, "07F" does not.
bool parseByte(const std::string& text, uint8_t* value) {
    std::string hex = text;
    // The length test leaves a bare "0x" whole, and its x then fails the digit check.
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

// A form's words matched against a line's tokens, slot by slot.
struct Match {
    // Only a reference, so the token list must outlive the match.
    const std::vector<Token>& tokens;
    size_t next = 0; // the first token not yet taken
    // A working copy; matchForm hands it back only when the whole line fits.
    ScriptStep step;
    bool numberUsed = false; // the first number is in; the next goes to number2
};

// A slot takes its tokens from m.next on (advancing it), or refuses them
// with the reason in *why. There is at least one token left.
using SlotReader = bool (*)(const std::string& word, Match& m, std::string* why);
// The words a slot gives back for a step; numberUsed as for the reader.
using SlotWriter = std::string (*)(const ScriptStep& step, bool* numberUsed);

// Takes a control by number or name through parseControl, and lists the accepted names in the
// reason when that fails.
bool readControl(const std::string&, Match& m, std::string* why) {
    const Token& token = m.tokens[m.next];
    if (token.quoted || !parseControl(token.text, &m.step.control)) {
        *why = "\"" + token.text + "\" is not a control (0..12 or a name: " + controlNames() + ")";
        return false;
    }
    ++m.next;
    return true;
}

bool readNumber(const std::string& word, Match& m, std::string* why) {
    const Token& token = m.tokens[m.next];
    int32_t value = 0;
    // With an optional slot the word "within" or "for" is no error: the reader succeeds without
    // taking the token, which is left for readTail, and step.number keeps the default that
    // matchForm put there.
    if (!parseNumber(token, &value)) {
        // An optional number left out before the expectation's tail.
        if (word[0] == '[' && (token.text == "within" || token.text == "for"))
            return true;
        *why = "\"" + token.text + "\" is not a number 0..16383";
        return false;
    }
    (m.numberUsed ? m.step.number2 : m.step.number) = value;
    // Sends the next number of the same line to number2: values 3 and 200 end up as number 3 and
    // number2 200.
    m.numberUsed = true;
    ++m.next;
    return true;
}

bool readMarker(const std::string& word, Match& m, std::string* why) {
    const Token& token = m.tokens[m.next];
    // One reader serves both marker slots, and the pattern word decides whether none is accepted.
    // When it is taken, flag is set and number keeps the form's default.
    const bool noneAllowed = word == "<MARKER|none>";
    if (noneAllowed && !token.quoted && token.text == "none") {
        m.step.flag = true;
    } else if (!parseMarkerNumber(token, &m.step.number)) {
        *why = "\"" + token.text + "\" is not a marker number 1..16384" + (noneAllowed ? " nor none" : "") +
               " (markers count from 1, as kx-host numbers them)";
        return false;
    }
    ++m.next;
    return true;
}

bool readOnOff(const std::string&, Match& m, std::string* why) {
    const Token& token = m.tokens[m.next];
    if (token.quoted || (token.text != "on" && token.text != "off")) {
        *why = "\"" + token.text + "\" is neither on nor off";
        return false;
    }
    m.step.flag = token.text == "on";
    ++m.next;
    return true;
}

bool readText(const std::string&, Match& m, std::string*) {
    // Quoted or not makes no difference here, so a single word needs no quotes.
    m.step.text = m.tokens[m.next++].text;
    return true;
}

// The rest of the line.
bool readBytes(const std::string&, Match& m, std::string* why) {
    // Takes every token left, so this slot has to be the last word of its pattern, and a tail
    // could not follow it. matchForm calls a reader only when a token is left, so at least one
    // byte is required.
    for (; m.next < m.tokens.size(); ++m.next) {
        const Token& token = m.tokens[m.next];
        uint8_t byte = 0;
        if (token.quoted || !parseByte(token.text, &byte)) {
            *why = "\"" + token.text + "\" is not a hexadecimal byte";
            return false;
        }
        m.step.bytes.push_back(byte);
    }
    return true;
}

// The reader for pattern words that are not slots; it compares exactly, including case.
bool readLiteral(const std::string& word, Match& m, std::string* why) {
    const Token& token = m.tokens[m.next];
    if (token.quoted || token.text != word) {
        *why = "expected \"" + word + "\"";
        return false;
    }
    ++m.next;
    return true;
}

std::string writeControl(const ScriptStep& step, bool*) { return controlName(step.control); }

// The counterpart of readNumber: the first call for a line gives number, later ones number2, so
// numbers come out in the order they were read.
std::string writeNumber(const ScriptStep& step, bool* numberUsed) {
    const int32_t value = *numberUsed ? step.number2 : step.number;
    *numberUsed = true;
    return std::to_string(value);
}

std::string writeMarkerOrNone(const ScriptStep& step, bool* numberUsed) {
    return step.flag ? "none" : writeNumber(step, numberUsed);
}

std::string writeOnOff(const ScriptStep& step, bool*) { return step.flag ? "on" : "off"; }

// scriptText adds quotes where the tokenizer needs them to read the text back as one token.
std::string writeText(const ScriptStep& step, bool*) { return scriptText(step.text); }

std::string writeBytes(const ScriptStep& step, bool*) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string part;
    for (size_t i = 0; i < step.bytes.size(); ++i) {
        part += i == 0 ? "" : " ";
        // High half first: 0x4A gives index 4 and then 10, written as "4A".
        part += kDigits[step.bytes[i] >> 4];
        part += kDigits[step.bytes[i] & 0x0F];
    }
    return part;
}

// Every slot a pattern may hold; any other word is a literal.
struct Slot {
    // Joins a pattern word to its reader and writer, so that parsing a line and writing it back
    // follow the same pattern. A new kind of slot needs a row in kSlots with both.
    const char* word;
    SlotReader read;
    SlotWriter write;
};

constexpr Slot kSlots[] = {
    {"<control>", readControl, writeControl},
    {"<N>", readNumber, writeNumber},
    {"<MS>", readNumber, writeNumber},
    {"<COLOUR>", readNumber, writeNumber},
    {"[MS]", readNumber, writeNumber},
    {"<MARKER>", readMarker, writeNumber},
    {"<MARKER|none>", readMarker, writeMarkerOrNone},
    {"<on|off>", readOnOff, writeOnOff},
    {"<TEXT>", readText, writeText},
    {"<NAME>", readText, writeText},
    {"<TIME>", readText, writeText},
    {"<byte>...", readBytes, writeBytes},
};

// The slot of a pattern word; null for a literal.
const Slot* slotOf(const std::string& word) {
    // Whole words are compared, so <MARKER> and <MARKER|none> stay apart whatever their order. A
    // misspelt slot in a pattern is not noticed here; it would be treated as a literal.
    for (const Slot& slot : kSlots) {
        if (word == slot.word)
            return &slot;
    }
    return nullptr;
}

// How many leading literal words of the form the tokens match.
size_t literalPrefixMatched(const std::vector<std::string>& words, const std::vector<Token>& tokens) {
    // Stops at the first slot or mismatch. Pattern "a b <N>" against the tokens a b x gives 2.
    // parseScriptLine uses the count to choose which form's reason to report.
    size_t n = 0;
    while (n < words.size() && n < tokens.size() && words[n][0] != '<' && words[n][0] != '[' && !tokens[n].quoted &&
           tokens[n].text == words[n])
        ++n;
    return n;
}

// The step's tail: "within MS" when there is more, "for MS" always.
bool readTail(StepTail tail, Match& m, std::string* why) {
    const char* tailWord = tail == StepTail::Within ? "within" : "for";
    const std::vector<Token>& tokens = m.tokens;
    const size_t t = m.next;
    // A step without a tail passes here even with tokens left; matchForm then refuses them as
    // unexpected.
    if (tail != StepTail::None && t < tokens.size()) {
        // The length is tested before tokens[t + 1] is read, so a line ending in "within" gets the
        // message and no access past the end.
        if (tokens[t].quoted || tokens[t].text != tailWord || t + 1 >= tokens.size() ||
            !parseMilliseconds(tokens[t + 1], &m.step.timeoutMs)) {
            *why = std::string("expected \"") + tailWord + " MS\" after the step";
            return false;
        }
        m.next += 2;
    } else if (tail == StepTail::For) {
        *why = "needs \"for MS\"";
        return false;
    }
    return true;
}

// Tries one form; false with the reason when the tokens do not fit it.
bool matchForm(const StepRow& form, const std::vector<Token>& tokens, ScriptStep* step, std::string* why) {
    // Starts from the caller's step, which already holds the line number and source text.
    Match m{tokens, 0, *step, false};
    m.step.kind = form.kind;
    // Set before any slot is read, so that a number left out falls back on the form's default.
    m.step.number = form.defaultNumber;
    for (const std::string& word : patternWords(form.pattern)) {
        // Readers index tokens[m.next] without a check, so the end of the line is caught here. A
        // missing [..] word is skipped, any other is an error.
        if (m.next >= tokens.size()) {
            if (word[0] == '[')
                continue;
            *why = "missing " + word;
            return false;
        }
        const Slot* slot = slotOf(word);
        if (!(slot != nullptr ? slot->read : readLiteral)(word, m, why))
            return false;
    }
    if (!readTail(form.tail, m, why))
        return false;
    // Words beyond the pattern and its tail make the form fail; otherwise a short form would
    // accept the start of a longer line.
    if (m.next < tokens.size()) {
        *why = "unexpected \"" + tokens[m.next].text + "\"";
        return false;
    }
    *step = m.step;
    return true;
}

} // namespace

// Tries the forms in turn and reports success for blank and comment lines too, with *empty set and
// *step untouched, so callers must look at *empty before using the step.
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
    // The source keeps the line's own spacing and quotes, without the comment and the blanks
    // around it.
    s.source = line.substr(0, contentEnd);
    while (!s.source.empty() && std::isspace(static_cast<unsigned char>(s.source.back())))
        s.source.pop_back();
    size_t start = 0;
    while (start < s.source.size() && std::isspace(static_cast<unsigned char>(s.source[start])))
        ++start;
    s.source = s.source.substr(start);

    // The form that matches, or the reason of the form that got furthest.
    size_t bestPrefix = 0;
    const StepRow* best = nullptr;
    std::string bestWhy;
    // The first form that fits wins, so the order of stepRows() matters where two forms could
    // accept the same line.
    for (const StepRow& form : stepRows()) {
        // Each form gets a fresh copy, so values read by a form that failed halfway do not leak
        // into the next.
        ScriptStep candidate = s;
        std::string formWhy;
        if (matchForm(form, tokens, &candidate, &formWhy)) {
            *step = candidate;
            return true;
        }
        const size_t prefix = literalPrefixMatched(patternWords(form.pattern), tokens);
        // On a tie the earlier form keeps its place. A form whose first literal does not match
        // scores 0 and is not chosen, which leaves best null and gives the "unknown step" message.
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

// Stops at the first bad line; the steps read before it stay in *steps. New steps are appended, so
// the caller decides whether the list starts empty.
bool parseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error) {
    int lineNumber = 0;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        // Accepts Windows line ends: getting rid of the \r here also keeps it out of messages.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank and comment lines count too, so the numbers in messages match a text editor's.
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

// Returns text in a form that tokenize reads back as one token. An empty text must become "" or it
// would vanish from the line; a "b" becomes "a \"b\"".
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

// Walks the pattern as matchForm does, with writers in place of readers. Optional numbers and the
// tail are written out even when the original line left them to their defaults.
std::string formatStepLine(const ScriptStep& step) {
    const StepRow& row = stepRow(step.kind);
    std::string line;
    bool numberUsed = false;
    for (const std::string& word : patternWords(row.pattern)) {
        const Slot* slot = slotOf(word);
        const std::string part = slot != nullptr ? slot->write(step, &numberUsed) : word;
        line += (line.empty() ? "" : " ") + part;
    }
    if (row.tail != StepTail::None)
        line += (row.tail == StepTail::Within ? " within " : " for ") + std::to_string(step.timeoutMs);
    return line;
}

// Returns an empty text for an expectation, so a caller must be ready for no line.
std::string formatScriptStep(const ScriptStep& step) {
    return step.isExpectation() ? std::string() : formatStepLine(step);
}

std::string scriptHelp() {
    std::string help;
    for (const StepRow& form : stepRows()) {
        std::string line = "  ";
        line += form.pattern;
        if (form.tail == StepTail::Within)
            line += " [within MS]";
        else if (form.tail == StepTail::For)
            line += " for MS";
        // Pads to column 44 so that the descriptions line up: a form of 30 characters with its
        // indent gets 14 blanks. One of 44 or more gets two blanks and pushes its description to
        // the right.
        if (line.size() < 44)
            line.append(44 - line.size(), ' ');
        else
            line += "  ";
        help += line + form.help + "\n";
    }
    return help;
}

} // namespace Quillet::Console
