// kx-bench: measures the console link at the limit of its schedule and the
// module's steady-state cost; tools/bench.sh builds and runs it.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/link/bench.h"
#include "bench/link/bench_clock.h"

using namespace Quillet::Bench;

namespace {

const char* kUsage = "usage: kx-bench --bin DIR [options]\n"
                     "  --bin DIR          the native build's programs (kx-host, kx_extension.so, kx_probe_module.so,\n"
                     "                     kx_heap_counter.so, kx_bench_echo, vcom_worker_bench)\n"
                     "  --windows-bin DIR  the Windows build's programs, run under Wine (default: none)\n"
                     "  --wine-prefix DIR  Wine prefix (default: $WINEPREFIX)\n"
                     "  --quick            one run of everything, short: under a minute\n"
                     "  --runs N           runs per measurement (default 3; the tables show their median and range)\n"
                     "  --trials N         presses per latency and run (default 500)\n"
                     "  --meter-seconds N  meter frames measured for N s (default 30)\n"
                     "  --only LIST        measurements, comma separated: rtt,latency,meters,markers,cpu,completion,\n"
                     "                     heap,instructions\n"
                     "  --no-callgrind     leave out the instruction counts\n"
                     "  --check-zero-heap  exit status 1 when the module makes a heap call in a steady state\n"
                     "  --json FILE        write the results as JSON\n"
                     "  --markdown FILE    write the tables as Markdown (they are printed anyway)\n"
                     "usage: kx-bench --check-json FILE\n"
                     "  checks that FILE is well-formed JSON with at least one table; exit status 0 when it is\n";

// Fills config, json and markdown in place and throws on a bad command line, which main() answers
// with the message, the usage and status 2. It does not return false.
bool parse(int argc, char** argv, Config& config, std::string& json, std::string& markdown) {
    const char* prefix = std::getenv("WINEPREFIX");
    // Falls back from $WINEPREFIX to .wine under $HOME, and to /tmp/.wine without a home. It is
    // set before the options are read so that --wine-prefix can replace it.
    config.winePrefix =
        prefix != nullptr ? prefix : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.wine";
    // Remember which counts were given explicitly, because --quick may stand before or after them.
    // "--quick --runs 5" and "--runs 5 --quick" both keep 5 runs and lower only the other counts.
    bool runsGiven = false, trialsGiven = false, metersGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Takes the following argument and moves i past it, so the loop does not read the value as
        // an option. It must be called exactly once per option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(option + " needs a value");
            return argv[++i];
        };
        // Accepts 1 to 999999. The digit and length tests stand before stoi, so signs and spaces
        // are refused and the conversion cannot overflow: "1000000" fails on its seven characters,
        // "0" on the last test.
        auto count = [&]() {
            const std::string text = value();
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6 ||
                std::stoi(text) < 1)
                throw std::runtime_error("bad value for " + option + ": " + text);
            return std::stoi(text);
        };
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (option == "--bin") {
            config.nativeBin = value();
        } else if (option == "--windows-bin") {
            config.windowsBin = value();
        } else if (option == "--wine-prefix") {
            config.winePrefix = value();
        } else if (option == "--quick") {
            config.quick = true;
        } else if (option == "--runs") {
            config.runs = count();
            runsGiven = true;
        } else if (option == "--trials") {
            config.trials = count();
            trialsGiven = true;
        } else if (option == "--meter-seconds") {
            config.meterSeconds = count();
            metersGiven = true;
        } else if (option == "--only") {
            std::string list = value();
            // For "rtt,cpu" the first pass takes 0 to 3, the second 4 to 7, and begin = 8 ends the
            // loop. A second --only adds to the list and does not replace it.
            for (size_t begin = 0; begin <= list.size();) {
                size_t end = list.find(',', begin);
                if (end == std::string::npos)
                    end = list.size();
                config.only.push_back(list.substr(begin, end - begin));
                begin = end + 1;
            }
        } else if (option == "--no-callgrind") {
            config.callgrind = false;
        } else if (option == "--check-zero-heap") {
            config.checkZeroHeap = true;
        } else if (option == "--json") {
            json = value();
        } else if (option == "--markdown") {
            markdown = value();
        } else {
            throw std::runtime_error("unknown option " + option);
        }
    }
    // Checked after all options, since --bin may stand anywhere; --help has already exited by
    // then.
    if (config.nativeBin.empty())
        throw std::runtime_error("--bin is needed");
    if (config.quick) {
        if (!runsGiven)
            config.runs = 1;
        if (!trialsGiven)
            config.trials = 40;
        if (!metersGiven)
            config.meterSeconds = 3;
        // These two have no option of their own, so quick mode sets them without asking.
        config.loadSeconds = 2;
        config.heapSeconds = 2;
    }
    return true;
}

// A file that cannot be opened leaves the stream in a failed state, which good() reports as false;
// main() then exits with status 1.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return file.good();
}

// The file is well-formed JSON and holds a non-empty list of tables, each
// with its key and rows.
int checkJson(const std::string& path) {
    // The return value is the program's exit status: 0 for a usable file, 1 for one that cannot be
    // read, parsed or has the wrong shape.
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        std::cerr << "kx-bench: cannot read " << path << "\n";
        return 1;
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(file);
    } catch (const nlohmann::json::parse_error& e) {
        std::cerr << "kx-bench: " << path << " is not valid JSON (at offset " << e.byte << ")\n";
        return 1;
    }
    // On a document that is not an object find() gives end(), so a top-level array or number ends
    // here as "holds no table" and does not throw.
    const auto tables = document.find("tables");
    if (tables == document.end() || !tables->is_array() || tables->empty()) {
        std::cerr << "kx-bench: " << path << " holds no table\n";
        return 1;
    }
    for (const nlohmann::json& table : *tables) {
        // contains() has to come before the subscript, because reading a missing key of a const
        // object is undefined. It is also false for an entry that is not an object.
        if (!table.contains("key") || !table["key"].is_string() || !table.contains("rows") ||
            !table["rows"].is_array()) {
            std::cerr << "kx-bench: " << path << " holds a table without its key or rows\n";
            return 1;
        }
    }
    std::cout << path << ": valid JSON with " << tables->size() << " tables\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Handled before parse(), which does not know this option and would insist on --bin.
    if (argc == 3 && std::string(argv[1]) == "--check-json")
        return checkJson(argv[2]);
    Config config;
    std::string json, markdown;
    try {
        parse(argc, argv, config, json, markdown);
    } catch (const std::exception& e) {
        std::cerr << "kx-bench: " << e.what() << "\n" << kUsage;
        return 2;
    }
    Report report;
    // Seeded from the configuration, so the same seed starts the same sequence of random numbers.
    std::mt19937 random(config.seed);
    int status = 0;
    const int64_t started = nowUs();
    // Runs one measurement if --only lets it through. An exception ends only that step: it is
    // printed, noted in the report and turned into status 1, and the steps after it still run.
    auto step = [&](const std::string& name, const std::function<void()>& measure) {
        if (!wanted(config, name))
            return;
        std::cerr << "kx-bench: " << name << " ..." << std::endl;
        const int64_t t0 = nowUs();
        try {
            measure();
        } catch (const std::exception& e) {
            std::cerr << "kx-bench: " << name << " failed: " << e.what() << std::endl;
            // The note becomes a key such as "heap failed" in the JSON, so a missing table can be
            // told from one that was not asked for.
            report.about.push_back({name + " failed", e.what()});
            status = 1;
        }
        std::cerr << "kx-bench: " << name << " took " << (nowUs() - t0) / 1000000 << " s" << std::endl;
    };
    step("rtt", [&] { measureRoundTrip(config, report); });
    step("latency", [&] { measureLatency(config, report, random); });
    step("meters", [&] { measureMeters(config, report); });
    step("markers", [&] { measureMarkers(config, report); });
    step("cpu", [&] { measureLoad(config, report); });
    step("completion", [&] { measureCompletion(config, report); });
    step("heap", [&] {
        // The measurement is the left operand, so the table is made with or without
        // --check-zero-heap; the flag decides only whether heap calls fail the program.
        if (!measureHeap(config, report) && config.checkZeroHeap) {
            std::cerr << "kx-bench: the module made heap calls in a steady state" << std::endl;
            status = 1;
        }
    });
    // Lacking valgrind is reported but leaves the status alone. When "instructions" was not asked
    // for, control reaches the branch below and step() skips it silently.
    if (config.callgrind && wanted(config, "instructions") && !callgrindAvailable())
        std::cerr << "kx-bench: valgrind (callgrind_control) not found: no instruction counts" << std::endl;
    else if (config.callgrind)
        step("instructions", [&] { measureInstructions(config, report); });

    char when[64];
    const std::time_t now = std::time(nullptr);
    // gmtime gives UTC, which the literal Z in the format promises.
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    // Inserted at the front, so the run's facts come before any failures that the steps have
    // already added.
    report.about.insert(report.about.begin(), {{"date", when},
                                               {"mode", config.quick ? "quick" : "full"},
                                               {"runs", std::to_string(config.runs)},
                                               {"trials", std::to_string(config.trials)},
                                               {"wine", config.windowsBin.empty() ? "no" : "yes"},
                                               {"seconds", std::to_string((nowUs() - started) / 1000000)}});
    const std::string tables = report.markdown();
    // The tables are printed before any file is written, so a bad output path costs the file and
    // the exit status but not the results.
    std::cout << tables << std::flush;
    if (!markdown.empty() && !writeFile(markdown, tables))
        status = 1;
    if (!json.empty() && !writeFile(json, report.json()))
        status = 1;
    return status;
}
