// Key press → host command, key press → lamp, host change → lamp, each press
// at a random point of the host's idle cycle; the idle period P measured in
// the same run.
#include <stdexcept>
#include <string>

#include "bench/link/bench.h"
#include "bench/link/bench_clock.h"

namespace Quillet::Bench {

namespace {

// Each run gets a fresh host and console, measures P, then makes a series of key presses followed
// by a series of commands typed to the host. The trials append to one Samples, which addLatency
// turns into rows in milliseconds and in multiples of P. Frame times and host line times are both
// taken with nowUs() in this process, so they can be subtracted from each other. A trial notes the
// line and frame counts before it acts, so that earlier answers are not matched.
constexpr int kIdlePeriods[] = {10, 1};
constexpr uint32_t kAnswerMs = 5000;
const std::string kCycleLine = "host: command \"Transport\" \"Cycle\"";

// Milliseconds, one value per trial: keyTrial fills the first two lists and hostTrial the last
// two.
struct Samples {
    std::vector<double> keyHost, keyLamp, ranLamp, typedLamp;
};

size_t waitCycleLamp(BenchConsole& console, size_t from) {
    for (;;) {
        // Frames of other lamps are skipped, and the wait starts over with the full kAnswerMs
        // after each of them.
        const size_t at = console.waitFrame("Lamp", from, kAnswerMs);
        if (at == BenchConsole::kNone)
            return at;
        const std::string& text = console.frames()[at].text;
        if (text.rfind("LampOn 3", 0) == 0 || text.rfind("LampOff 3", 0) == 0)
            return at;
        from = at + 1;
    }
}

void randomPause(BenchConsole& console, std::mt19937& random, int idleMs) {
    // Up to two idle cycles, 0 to 20,000 us at 10 ms, so that a trial does not keep a fixed phase
    // to the answer of the one before.
    std::uniform_int_distribution<int64_t> pause(0, 2 * idleMs * 1000);
    console.pumpFor(pause(random));
}

void keyTrial(Session& s, Samples& out) {
    BenchConsole& console = *s.console;
    const size_t hostFrom = s.host.lineCount();
    const size_t frameFrom = console.frames().size();
    const int64_t t0 = nowUs();
    if (!console.link().pressKey(ControlIndex::Cycle))
        throw std::runtime_error("the console could not send the key press");
    // The lamp is awaited first because this wait pumps the link, which waitLine does not. The
    // host line loses no accuracy by coming second, since the reader thread stamps it on arrival.
    const size_t lamp = waitCycleLamp(console, frameFrom);
    const size_t line = s.host.waitLine(kCycleLine, hostFrom, kAnswerMs);
    if (lamp == BenchConsole::kNone || line == BenchHost::kNone)
        throw std::runtime_error("no lamp or host line after a key press:\n" + s.host.transcript());
    // From just before the press to the frame's arrival: 1,000,000 us to 1,012,500 us gives 12.5
    // ms.
    out.keyLamp.push_back(static_cast<double>(console.frames()[lamp].us - t0) / 1000.0);
    out.keyHost.push_back(static_cast<double>(s.host.lineTime(line) - t0) / 1000.0);
    // The release goes through on its own: bytes still waiting in the
    // service when the next press is read would carry that press with them
    // a pass early.
    console.link().releaseKey(ControlIndex::Cycle);
}

void hostTrial(Session& s, Samples& out) {
    BenchConsole& console = *s.console;
    const size_t hostFrom = s.host.lineCount();
    const size_t frameFrom = console.frames().size();
    const int64_t t0 = nowUs();
    s.host.send("run \"Transport\" \"Cycle\"");
    const size_t lamp = waitCycleLamp(console, frameFrom);
    const size_t ran = s.host.waitLine("ok", hostFrom, kAnswerMs);
    if (lamp == BenchConsole::kNone || ran == BenchHost::kNone)
        throw std::runtime_error("no lamp or answer after a host change:\n" + s.host.transcript());
    // Counted from the arrival of the host's "ok", whereas typedLamp counts from t0 and so
    // includes the time until the host took the command.
    out.ranLamp.push_back(static_cast<double>(console.frames()[lamp].us - s.host.lineTime(ran)) / 1000.0);
    out.typedLamp.push_back(static_cast<double>(console.frames()[lamp].us - t0) / 1000.0);
}

// limitPeriods, limitMs: the bound the schedule gives the p99 (0, 0: none).
void addLatency(Report& report, const std::string& key, const std::string& title, const std::string& label,
                const std::vector<double>& samples, double period, int limitPeriods = 0, int limitMs = 0) {
    const Summary s = summarize(samples);
    Row& row = report
                   .table(key, title,
                          "milliseconds and multiples of the measured idle period P; N per run " +
                              std::to_string(samples.size()))
                   .row(label);
    row.add("mean ms", s.mean);
    row.add("p50 ms", s.p50);
    row.add("p99 ms", s.p99);
    row.add("max ms", s.max);
    row.add("mean P", s.mean / period);
    row.add("p99 P", s.p99 / period);
    // The column shows the distance to the bound, negative when p99 is within it. With 2 periods,
    // 1 ms and P = 10 the bound is 21 ms, so a p99 of 19.5 gives -1.5.
    if (limitPeriods > 0)
        row.add("p99 − (" + std::to_string(limitPeriods) + "P+" + std::to_string(limitMs) + " ms)",
                s.p99 - (limitPeriods * period + limitMs));
}

} // namespace

void measureLatency(const Config& config, Report& report, std::mt19937& random) {
    for (Platform platform : platforms(config)) {
        for (int idleMs : kIdlePeriods) {
            const std::string label = std::string(platformName(platform)) + ", --idle-ms " + std::to_string(idleMs);
            for (int run = 0; run < config.runs; ++run) {
                Session s;
                s.port = freeConsolePort();
                HostLaunch launch = hostLaunch(config, platform, ModuleKind::Extension, s.port);
                launch.options.insert(launch.options.end(), {"--idle-ms", std::to_string(idleMs)});
                // Wine gets three minutes, as its start can take far longer than a native one.
                startSession(s, launch, true, platform == Platform::Wine ? 180000 : 15000);
                // Lets frames from linking arrive before the period is measured.
                s.console->pumpFor(300'000);
                // P is measured anew in each run, because the rows below divide that run's
                // latencies by it.
                const double period = measurePeriod(s, config.quick ? 30 : 100);
                Samples samples;
                for (int i = 0; i < config.trials; ++i) {
                    randomPause(*s.console, random, idleMs);
                    keyTrial(s, samples);
                    // period is in milliseconds, so this is three periods in microseconds: 30,000
                    // us at P = 10. It gives the key release time to get through before the next
                    // press.
                    s.console->pumpFor(static_cast<int64_t>(period * 3000));
                }
                for (int i = 0; i < config.trials; ++i) {
                    randomPause(*s.console, random, idleMs);
                    hostTrial(s, samples);
                }
                report.table("period", "Idle period P", "milliseconds between idle passes, measured in each run")
                    .row(label)
                    .add("P ms", period);
                // The bound here is two periods plus 1 ms; the lamp after a host change has one
                // period plus 1 ms, and the other two rows have none.
                addLatency(report, "key_host", "Key press → host command", label, samples.keyHost, period, 2, 1);
                addLatency(report, "key_lamp", "Key press → lamp", label, samples.keyLamp, period);
                addLatency(report, "change_lamp", "Host change → lamp (after the host ran it)", label, samples.ranLamp,
                           period, 1, 1);
                addLatency(report, "typed_lamp", "Host command typed → lamp", label, samples.typedLamp, period);
                s.console->link().stop();
                s.host.stop();
            }
        }
    }
}

} // namespace Quillet::Bench
