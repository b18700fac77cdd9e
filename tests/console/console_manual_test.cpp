// kx-console's manual page and --help against the tables they are written
// from: every control, key, trace key and script step is in the page, and
// the key table lists every key that does something on the screen.
#include <gtest/gtest.h>

#include "console/console_controls.h"
#include "console/console_manual.h"
#include "console/console_options.h"
#include "console/console_script.h"
#include "console/console_ui.h"
#include "tests/console/link_fixture.h"

namespace Quillet::testing_support::console_tests {

using namespace Quillet::Console;

namespace {

// As the page writes text: hyphens escaped, a leading dot kept from being
// read as a request.
std::string roff(const std::string& text) {
    std::string out = !text.empty() && text[0] == '.' ? "\\&" : "";
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(ConsoleManual, ThePageIsAFullReference) {
    const std::string page = consoleManualPage();
    for (const char* section : {".SH OPTIONS", ".SH KEYS", ".SH PROMPTS", ".SH TRACE VIEW", ".SH SCRIPT LANGUAGE",
                                ".SH EXAMPLES", ".SH ENVIRONMENT", ".SH FILES", ".SH EXIT STATUS", ".SH SEE ALSO"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    for (const ControlKey& key : kControlKeys) {
        const std::string entry =
            ".B " + roff(std::string(1, key.tapKey) + "/" + key.holdKey) + "\n" + controlName(key.control) + "\n";
        EXPECT_NE(page.find(entry), std::string::npos) << entry;
    }
    for (const auto* keys : {&kScreenKeys, &kTraceKeys}) {
        for (const KeyHelp& k : *keys)
            EXPECT_NE(page.find(".B " + roff(k.keys) + "\n" + roff(k.what)), std::string::npos) << k.keys;
    }
    // The script language, step by step, as --script-help prints it.
    const std::string steps = scriptHelp();
    size_t begin = 0;
    while (begin < steps.size()) {
        const size_t end = steps.find('\n', begin);
        const std::string line = steps.substr(begin, end - begin);
        EXPECT_NE(page.find(roff(line) + "\n"), std::string::npos) << line;
        begin = end + 1;
    }
    for (const char* text : {"NO_COLOR", "KX_CONSOLE_PORT", "TERM", "130", "kx\\-host(1)"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

TEST(ConsoleManual, HelpAndPagePointToTheInstalledDissector) {
    EXPECT_NE(consoleManualPage().find(roff(kInstalledDissector)), std::string::npos);
    const std::string help = consoleUsage();
    EXPECT_NE(help.find(kInstalledDissector), std::string::npos) << help;
    EXPECT_NE(help.find("kx-console(1)"), std::string::npos) << help;
}

class KeyTable : public LinkFixture {};

// Every printable key that acts on the screen is in the key tables, and
// every key in them acts.
TEST_F(KeyTable, ListsEveryKeyThatActs) {
    makeLink();
    ASSERT_TRUE(connect());
    ConsoleUi ui(*link, 100);
    std::string listed;
    for (const ControlKey& k : kControlKeys)
        listed += std::string(1, k.tapKey) + k.holdKey;
    for (const KeyHelp& k : kScreenKeys) {
        if (std::string(k.keys).size() == 1)
            listed += k.keys;
    }
    for (int key = 0x21; key < 0x7F; ++key) {
        SCOPED_TRACE(std::string(1, static_cast<char>(key)));
        ui.state().message.clear();
        const bool goesOn = ui.handleKey(key);
        const bool acted = !goesOn || ui.state().message.find("does nothing") == std::string::npos;
        EXPECT_EQ(acted, listed.find(static_cast<char>(key)) != std::string::npos) << ui.state().message;
        if (ui.state().prompting)
            ui.handleKey(kKeyEscape);
        if (ui.state().showTrace)
            ui.handleKey('d');
        for (const ControlKey& k : kControlKeys) {
            if (link->isHeld(k.control))
                ui.handleKey(k.holdKey);
        }
    }
}

} // namespace
} // namespace Quillet::testing_support::console_tests
