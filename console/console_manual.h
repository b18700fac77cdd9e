// What kx-console's --help and manual page say beyond the options: the keys
// of the screen and of its trace view, the prompts, the script language,
// examples, files, environment and exit statuses. The key tables are data
// that the tests hold against what the keys do.
#pragma once
#include <string>
#include <vector>
#include "console/console_ui.h"
#include "kx_install_paths.h"

namespace Quillet::tools {
struct ManualSection;
}

namespace Quillet::Console {

// Where the packages install the Wireshark dissector of the console link:
// Wireshark's global Lua plugin folder on Debian, which Wireshark reads at
// start-up; beside the programs in the Windows package. The build writes it
// from the same install layout that places the file.
inline constexpr const char* kInstalledDissector = KX_DISSECTOR_PACKAGE_PATH;
// The same dissector in the source tree.
inline constexpr const char* kSourceDissector = "tools/wireshark/kx.lua";

// The screen's keys besides the controls' (whose keys are kControlKeys), as
// ConsoleUi's key rows give them.
extern const std::vector<KeyHelp> kScreenKeys;
// The keys of the trace view (d), which come before the screen's.
extern const std::vector<KeyHelp> kTraceKeys;

// The sections after the options: in --help the short form, in the manual
// page the full reference.
std::vector<tools::ManualSection> helpSections();
std::vector<tools::ManualSection> manualSections();

} // namespace Quillet::Console
