// Meter frames at 20 ms against the schedule's own grid, and marker lists of
// 300 and 1000 entries from the hello to the last page.
#include <cmath>
#include <stdexcept>

#include "bench/link/bench.h"
#include "bench/link/bench_clock.h"

namespace Quillet::Bench {

namespace {

constexpr int kMarkerCounts[] = {300, 1000};

// Wine is given twelve times as long as the native build to get ready.
uint32_t readyTimeout(Platform platform) { return platform == Platform::Wine ? 180000 : 15000; }

} // namespace

// Each run starts a fresh host on its own port and stops it at the end. The label is the same for
// all runs of a platform, so their values gather in one row.
void measureMeters(const Config& config, Report& report) {
    for (Platform platform : platforms(config)) {
        const std::string label = std::string(platformName(platform)) + ", --idle-ms 10, every 20 ms";
        for (int run = 0; run < config.runs; ++run) {
            Session s;
            s.port = freeConsolePort();
            startSession(s, hostLaunch(config, platform, ModuleKind::Extension, s.port), true, readyTimeout(platform));
            // Taken before the meters are switched on, so P describes the schedule without meter
            // frames.
            const double period = measurePeriod(s, config.quick ? 30 : 100);
            s.console->link().showMeters(kMeterIntervalMs);
            // Waiting for a first frame keeps the delay before the meters start out of the
            // measured window.
            if (s.console->waitFrame("MeterLevels", 0, 5000) == BenchConsole::kNone)
                throw std::runtime_error("no meter frame came:\n" + s.host.transcript());
            s.console->forget();
            const int64_t start = nowUs();
            // Widened before the multiplication: the largest count the options accept, 999999 s,
            // is about 10^12 µs and would overflow an int.
            s.console->pumpFor(static_cast<int64_t>(config.meterSeconds) * 1'000'000);
            // Read again rather than computed, so the rate divides by the time that really passed,
            // including any overrun of the pump.
            const int64_t end = nowUs();
            std::vector<int64_t> times;
            for (const TimedFrame& f : s.console->frames())
                if (f.text.rfind("MeterLevels", 0) == 0)
                    times.push_back(f.us);
            // One gap fewer than there are frames. With no frame or a single one the list is empty
            // and summarize() gives zeros.
            std::vector<double> gaps;
            for (size_t i = 1; i < times.size(); ++i)
                gaps.push_back(static_cast<double>(times[i] - times[i - 1]) / 1000.0);
            const Summary g = summarize(gaps);
            // A frame can leave only on a pass, so the interval is rounded up to whole passes.
            // With P = 3 ms, 20 / 3 = 6.67 becomes 7 passes, a frame every 21 ms, or 47.6 per
            // second where 50 were asked.
            const double grid = std::ceil(kMeterIntervalMs / period);
            Row& row = report
                           .table("meters", "Meter frames",
                                  "asked every 20 ms for " + std::to_string(config.meterSeconds) +
                                      " s; the schedule's grid is a frame every ⌈20 ms / P⌉ passes")
                           .row(label);
            row.add("P ms", period);
            row.add("frames/s", static_cast<double>(times.size()) * 1e6 / static_cast<double>(end - start));
            row.add("asked/s", 1000.0 / kMeterIntervalMs);
            row.add("grid passes", grid);
            row.add("grid/s", 1000.0 / (grid * period));
            row.add("gap p1 ms", g.p1);
            row.add("gap p50 ms", g.p50);
            row.add("gap p99 ms", g.p99);
            row.add("gap max ms", g.max);
            // Above zero when the p99 gap exceeds the grid by more than 1 ms. With a grid of 21
            // ms, a p99 of 22.5 ms gives 0.5.
            row.add("p99 − (grid·P+1 ms)", g.p99 - (grid * period + 1));
            s.console->link().stop();
            s.host.stop();
        }
    }
}

void measureMarkers(const Config& config, Report& report) {
    for (Platform platform : platforms(config)) {
        for (int count : kMarkerCounts) {
            const std::string label = std::string(platformName(platform)) + ", " + std::to_string(count) + " markers";
            for (int run = 0; run < config.runs; ++run) {
                Session s;
                s.port = freeConsolePort();
                HostLaunch launch = hostLaunch(config, platform, ModuleKind::Extension, s.port);
                launch.options.insert(launch.options.end(), {"--markers", std::to_string(count)});
                startSession(s, launch, true, readyTimeout(platform));
                const BenchConsole& console = *s.console;
                // The transfer has to be complete when startSession() returns, since nothing here
                // waits for more pages. A partial list would give a total that looks fast, so it
                // ends the measurement.
                if (console.frames().empty() || s.console->link().state().markers.size() != static_cast<size_t>(count))
                    throw std::runtime_error("the marker list did not arrive whole:\n" + s.host.transcript());
                int64_t lastPage = 0;
                double pages = 0;
                // Each page overwrites the time of the one before, which leaves the arrival of the
                // last.
                for (const TimedFrame& f : console.frames()) {
                    if (f.text.rfind("MarkerListWide", 0) == 0) {
                        lastPage = f.us;
                        ++pages;
                    }
                }
                const double totalMs = static_cast<double>(lastPage - console.firstHelloUs()) / 1000.0;
                // Measured after the page times have been taken, so the frames of this measurement
                // cannot get into them.
                const double period = measurePeriod(s, config.quick ? 30 : 100);
                Row& row = report
                               .table("markers", "Marker list",
                                      "from the console's first hello to the last page; the console acknowledges "
                                      "each page at once; --idle-ms 10")
                               .row(label);
                row.add("P ms", period);
                row.add("total ms", totalMs);
                row.add("pages", pages);
                // Ten pages in 60 ms make 6 ms per page; with P = 3 ms the next column shows 2
                // passes per page.
                row.add("ms/page", totalMs / pages);
                row.add("P/page", totalMs / pages / period);
                s.console->link().stop();
                s.host.stop();
            }
        }
    }
}

} // namespace Quillet::Bench
