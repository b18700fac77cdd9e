// kx-inspect: prints what a module file's class factory publishes.
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/library.h"
#include "tools/module-report/module_report.h"

namespace {

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: kx-inspect [MODULE]\n"
                 "Loads MODULE (default: kx_extension%s beside this program) through its\n"
                 "exports GetPluginFactory, InitDll and ExitDll and prints the factory record\n"
                 "and every class record (plain, extended and wide).\n",
                 Quillet::platform::libraryFileSuffix());
}

std::string besideProgram(const char* argv0, const std::string& file) {
    std::string dir(argv0 ? argv0 : "");
    const size_t slash = dir.find_last_of("/\\");
    return slash == std::string::npos ? file : dir.substr(0, slash + 1) + file;
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (argv[i][0] == '-' || !path.empty()) {
            std::fprintf(stderr, "kx-inspect: unexpected argument %s\n", argv[i]);
            usage(stderr);
            return 2;
        }
        path = argv[i];
    }
    if (path.empty())
        path = besideProgram(argv[0], std::string("kx_extension") + Quillet::platform::libraryFileSuffix());
    std::string report;
    const int status = Quillet::tools::describeModule(path, report);
    std::fputs(report.c_str(), status == 0 ? stdout : stderr);
    return status;
}
