// The shared command line: help and version output, usage errors, and the
// manual page written in roff from the option definitions.
#include "tools/cli/command_line.h"
#include <memory>
#include <ostream>
#include <sstream>
#include "kx_version.h"

namespace Quillet::tools {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// text pass through as they are.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Text for roff: backslashes and hyphens escaped, no line taken for a
// request.
std::string roffText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // The zero-width \& makes a leading . or ' ordinary text. It is inserted after the loop so
    // that its own backslash is not escaped, and only the start of the string is looked at, which
    // is why roffParagraphs passes one line at a time.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// A line "TERM  definition" (two blanks or more after the first word) is
// one entry of a list, such as an exit status and its meaning.
bool listEntry(const std::string& line, std::string* term, std::string* definition) {
    // The double blank must also be the first blank of the line. "KX_MODULE   the module" has its
    // gap at 9 and its text at 12; "Loads it.  Then" is refused, as its first blank is at 5 and
    // the double one at 9.
    const size_t gap = line.find("  ");
    if (line.empty() || line[0] == ' ' || gap == std::string::npos || line.find(' ') != gap)
        return false;
    const size_t text = line.find_first_not_of(' ', gap);
    // A word followed by nothing but blanks is no entry. The outputs are left untouched whenever
    // the result is false.
    if (text == std::string::npos)
        return false;
    *term = line.substr(0, gap);
    *definition = line.substr(text);
    return true;
}

// Paragraphs of a section: blank lines part them, list entries become
// tagged paragraphs, indented lines are kept as they are.
void roffParagraphs(std::ostream& out, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool literal = false;
    while (std::getline(lines, line)) {
        const bool indented = !line.empty() && line[0] == ' ';
        // Requests are written only when the state changes, so a run of indented lines shares one
        // no-fill block. A blank line counts as not indented and closes the block before its .PP.
        if (indented != literal) {
            out << (indented ? ".nf\n" : ".fi\n");
            literal = indented;
        }
        std::string term;
        std::string definition;
        if (line.empty())
            out << ".PP\n";
        else if (!indented && listEntry(line, &term, &definition))
            out << ".TP\n.B " << roffText(term) << "\n" << roffText(definition) << "\n";
        else
            out << roffText(line) << "\n";
    }
    // Text that ends on an indented line would otherwise leave filling off for the sections after
    // it.
    if (literal)
        out << ".fi\n";
}

// Text filled into lines of at most width columns after indent; list
// entries and indented lines are kept whole.
std::string wrapped(const std::string& text, size_t width, const std::string& indent) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    // Each input line is filled on its own and never joined with the next; prepareCommandLine
    // relies on this to keep the summary on a line apart from the description.
    while (std::getline(lines, line)) {
        std::string term;
        std::string definition;
        if (line.empty() || line[0] == ' ' || listEntry(line, &term, &definition)) {
            out += line.empty() ? "\n" : indent + line + "\n";
            continue;
        }
        std::istringstream words(line);
        std::string word;
        std::string current;
        while (words >> word) {
            // The 1 is the blank before the word. With width 79 and an indent of 2, a line of 70
            // takes a word of 6 (2 + 70 + 1 + 6 = 79) but not one of 7. A word longer than the
            // width gets a line to itself; the empty test avoids writing a blank line before it.
            if (!current.empty() && indent.size() + current.size() + 1 + word.size() > width) {
                out += indent + current + "\n";
                current.clear();
            }
            current += (current.empty() ? "" : " ") + word;
        }
        if (!current.empty())
            out += indent + current + "\n";
    }
    return out;
}

// Help text within 79 columns: descriptions are filled beside the options.
class WrappingFormatter : public CLI::Formatter {
public:
    // The option names take 26 columns, which leaves 79 - 26 = 53 for the description. wrapped
    // gets no indent because the CLI11 formatter moves continuation lines to the column itself.
    WrappingFormatter() { column_width(kColumn); }
    std::string make_option_desc(const CLI::Option* option) const override {
        std::string text = wrapped(option->get_description(), 79 - kColumn, "");
        // wrapped ends its last line with a newline, and the formatter adds one of its own;
        // keeping both would put a blank line after the option.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

private:
    static constexpr size_t kColumn = 26;
};

// Short names come before long ones, as in "-h, --help". CLI11 stores the names without dashes, so
// they are added here. A purely positional option gives an empty string, and manualPage handles
// that case separately.
std::string optionNames(const CLI::Option& option) {
    std::string names;
    for (const std::string& s : option.get_snames())
        names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : option.get_lnames())
        names += (names.empty() ? "--" : ", --") + l;
    return names;
}

// CLI11 leaves options with an empty group out of --help; the same test keeps them out of the
// manual page's OPTIONS.
bool shown(const CLI::Option* option) { return !option->get_group().empty(); }

std::string footer(const ProgramDescription& program) {
    std::string text;
    for (const ManualSection& section : program.sections) {
        if (!text.empty())
            text += "\n";
        text += section.title + ":\n" + wrapped(section.text, 79, "  ");
    }
    return text;
}

} // namespace

// The checks come before std::stoll, which would throw on empty or oversized text and accept a
// sign or leading blanks. Leading zeros count towards the eighteen digits. Both bounds are
// inclusive, and *value is written only on success.
bool parseDecimal(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    // Eighteen digits cannot overflow 64 bits.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int64_t number = std::stoll(text);
    if (number < low || number > high)
        return false;
    *value = number;
    return true;
}

CLI::Option* addNumberOption(CLI::App& app, const std::string& names, const std::function<void(int64_t)>& store,
                             int64_t low, int64_t high, const std::string& description, const std::string& typeName,
                             const std::string& range) {
    const size_t longStart = names.find("--");
    const std::string label =
        longStart == std::string::npos ? names : names.substr(longStart, names.find(',', longStart) - longStart);
    const std::string takes = range.empty() ? std::to_string(low) + ".." + std::to_string(high) : range;
    CLI::Option* option = app.add_option_function<std::string>(
        names,
        [label, takes, store, low, high](const std::string& text) {
            int64_t number = 0;
            if (!parseDecimal(text, low, high, &number))
                throw CLI::ValidationError(label + " takes " + takes + ", not " + text);
            store(number);
        },
        description);
    option->type_name(typeName);
    return option;
}

std::string usageMessage(const CLI::ParseError& error) {
    std::string what = error.what();
    // "The following argument(s) was/were not expected: A B"
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const size_t colon = what.find(": ");
        const std::string extras = colon == std::string::npos ? what : what.substr(colon + 2);
        // An unknown option leaves its value behind as an extra too: name the
        // option.
        std::istringstream words(extras);
        std::string word;
        std::string first;
        while (words >> word) {
            if (word.rfind('-', 0) == 0)
                return "unknown option " + word.substr(0, word.find('='));
            if (first.empty())
                first = word;
        }
        return "unexpected argument " + first;
    }
    // "NAME: 1 required TYPE missing"
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const size_t colon = what.find(": ");
        if (colon != std::string::npos && what.find(" required ") != std::string::npos && what.size() > 8 &&
            what.compare(what.size() - 8, 8, " missing") == 0)
            return what.substr(0, colon) + " needs a value";
    }
    return what;
}

std::string versionLine(const std::string& program) { return program + " " + KX_VERSION; }

std::string usageErrorLine(const std::string& program, const std::string& message) {
    return program + ": " + message + " (see --help)";
}

// CLI11 copies the option defaults into an option when it is added, so the take-last rule reaches
// only options added after this call. The footer is built here too, so the sections must be
// complete by now.
void prepareCommandLine(CLI::App& app, const ProgramDescription& program) {
    app.name(program.name);
    app.description(wrapped(program.name + ": " + program.summary + "\n" + program.description, 79, ""));
    app.formatter(std::make_shared<WrappingFormatter>());
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("-V,--version", versionLine(program.name), "Print the version and exit");
    // Counted only; parseCommandLine writes the page. No group: not in --help.
    app.add_flag("--manual-page")->description("Print the manual page (roff) and exit")->group("");
    // CLI11 turns this style on by default on Windows, where an argument such as /folder/file
    // would be taken for an option.
    app.allow_windows_style_options(false);
    app.allow_extras(false);
    // An option given twice takes its last value, as it always has.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.footer(footer(program));
}

int parseCommandLine(CLI::App& app, const ProgramDescription& program, const std::vector<std::string>& arguments,
                     std::ostream& out, std::ostream& errors) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must stand before the general one.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n" << std::flush;
        return 0;
    } catch (const CLI::ParseError& error) {
        // Any other CLI11 exit that counts as success ends the program quietly with status 0.
        if (error.get_exit_code() == 0)
            return 0;
        errors << usageErrorLine(program.name, usageMessage(error)) << "\n" << std::flush;
        return kUsageErrorStatus;
    }
    // Reached only after a successful parse. The call is outside the try block, and count throws
    // when app has no such option, so an app not set up by prepareCommandLine fails here.
    if (app.count("--manual-page") > 0) {
        out << manualPage(app, program) << std::flush;
        return 0;
    }
    return -1;
}

int parseCommandLine(CLI::App& app, const ProgramDescription& program, int argc, const char* const* argv,
                     std::ostream& out, std::ostream& errors) {
    std::vector<std::string> arguments;
    // Index 0 is the program's own name; an argc of 0 gives an empty list.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return parseCommandLine(app, program, arguments, out, errors);
}

// Reads the options as they are in app at the time of the call, so the program must have added its
// own before.
std::string manualPage(const CLI::App& app, const ProgramDescription& program) {
    std::ostringstream out;
    out << ".TH " << upper(program.name) << " 1 \"\" \"kx-extension " << KX_VERSION << "\" \"User Commands\"\n";
    out << ".SH NAME\n" << roffText(program.name) << " \\- " << roffText(program.summary) << "\n";
    out << ".SH SYNOPSIS\n.B " << roffText(program.name) << "\n[OPTIONS]";
    // A required positional is written as " MODULE", an optional one as " [MODULE]".
    for (const CLI::Option* option : app.get_options([](const CLI::Option* o) { return o->get_positional(); }))
        out << (option->get_required() ? " " : " [") << option->get_name(true) << (option->get_required() ? "" : "]");
    out << "\n";
    if (!program.description.empty()) {
        out << ".SH DESCRIPTION\n";
        roffParagraphs(out, program.description);
    }
    out << ".SH OPTIONS\n";
    for (const CLI::Option* option : app.get_options(shown)) {
        out << ".TP\n";
        if (option->get_positional()) {
            out << ".I " << option->get_name(true) << "\n";
        } else {
            out << ".B " << roffText(optionNames(*option));
            const std::string type = option->get_type_name();
            // Flags take no value, so their maximum is 0 and no type is printed for them.
            if (option->get_items_expected_max() > 0 && !type.empty())
                out << " \" " << roffText(type) << "\"";
            out << "\n";
        }
        out << roffText(option->get_description()) << "\n";
        if (!option->get_envname().empty())
            out << "(environment variable " << roffText(option->get_envname()) << ")\n";
    }
    for (const ManualSection& section : program.sections) {
        out << ".SH " << upper(section.title) << "\n";
        roffParagraphs(out, section.text);
    }
    return out.str();
}

} // namespace Quillet::tools
