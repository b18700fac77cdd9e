// kx-inspect: prints what a module file's class factory publishes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include "platform/library.h"
#include "tools/cli/command_line.h"
#include "tools/module-report/module_location.h"
#include "tools/module-report/module_report.h"

namespace {

Quillet::tools::ProgramDescription describeProgram() {
    const std::string suffix = Quillet::platform::libraryFileSuffix();
    return {"kx-inspect",
            "print what a module's class factory publishes",
            "Loads MODULE through its exports GetPluginFactory, InitDll and ExitDll and prints the factory "
            "record and every class record (plain, extended and wide).",
            {{"Module", "A MODULE without a folder is the file of that name in the current folder. Without MODULE, "
                        "the module named by KX_MODULE is loaded, otherwise kx_extension" +
                            suffix + " beside this program or in the module folder of its installed layout."},
             {"Environment", "KX_MODULE   the module to load when no MODULE is given"},
             {"Exit status", "0   the module loaded and was described\n"
                             "1   the module could not be loaded, lacks an export or gave no factory\n"
                             "2   a usage error"}}};
}

// Parses the command line, loads the module and prints its report; the
// program's exit status.
int inspect(int argc, char** argv) {
    const Quillet::tools::ProgramDescription program = describeProgram();
    CLI::App app;
    Quillet::tools::prepareCommandLine(app, program);
    std::string path;
    app.add_option("MODULE", path, "The module file to describe");
    const int parsed = Quillet::tools::parseCommandLine(app, program, argc, argv, std::cout, std::cerr);
    if (parsed >= 0)
        return parsed;

    std::string programPath = Quillet::platform::executablePath();
    if (programPath.empty())
        programPath = argv[0] != nullptr ? argv[0] : "";
    path = Quillet::tools::chooseModulePath(path, std::getenv(Quillet::tools::kModuleVariable), programPath);
    std::string report;
    const int status = Quillet::tools::describeModule(path, report);
    std::fputs(report.c_str(), status == 0 ? stdout : stderr);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // A run that ends in an exception (no memory left for the report) has
    // not described the module: it says so and ends with status 1.
    try {
        return inspect(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kx-inspect: %s\n", error.what());
    } catch (...) {
        std::fputs("kx-inspect: the module could not be described\n", stderr);
    }
    return 1;
}
