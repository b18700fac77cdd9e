// The baseline: a 9-byte message (the size of a key press) to an echo
// program over loopback TCP and back, natively and with the Windows echo
// program under Wine.
#include <stdexcept>

#include "bench/link/bench.h"
#include "bench/link/bench_clock.h"
#include "platform/sockets.h"

namespace Quillet::Bench {

// Times single messages through an echo process, one platform after another, and adds the figures
// to the report. For each platform it starts the program, learns the port from its output,
// connects, and then sends one message at a time, waiting for the whole echo before the next. A
// run is summarised on its own and adds one value per column to the platform's row. A program that
// does not start or a connection that fails ends the whole measurement with an exception.
void measureRoundTrip(const Config& config, Report& report) {
    using namespace platform;
    socketsStartup();
    const int messages = config.quick ? 300 : 2000;
    for (Platform platform : platforms(config)) {
        BenchHost echo; // any program with timed output lines will do
        HostLaunch launch;
        launch.command = programCommand(config, platform, "kx_bench_echo");
        launch.environment = platformEnvironment(config, platform);
        std::string error;
        if (!echo.start(launch, &error))
            throw std::runtime_error(error);
        const size_t at = echo.waitLine("listening ", 0, platform == Platform::Wine ? 180000 : 10000);
        if (at == BenchHost::kNone)
            throw std::runtime_error("the echo program did not start:\n" + echo.transcript());
        // The port follows the ten characters of "listening ", so "listening 5000" gives 5000.
        const uint16_t port = static_cast<uint16_t>(std::stoi(echo.line(at).substr(10)));
        const uint8_t loopback[4] = {127, 0, 0, 1};
        const SocketHandle s = sockCreateStreamV4();
        if (s == kInvalidSocket || sockConnectV4(s, loopback, port) != 0)
            throw std::runtime_error("cannot connect to the echo program");
        // Turns off the joining of small writes, so that no time a message is held back counts as
        // latency.
        sockSetNoDelay(s, true);
        const uint8_t message[9] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x40, 0x11, 0xF7};
        for (int run = 0; run < config.runs; ++run) {
            std::vector<double> times;
            for (int i = 0; i < messages + 20; ++i) {
                uint8_t back[9];
                const int64_t t0 = nowUs();
                if (sockSend(s, message) != sizeof message)
                    throw std::runtime_error("the echo connection failed");
                // TCP keeps no message boundaries, so the echo may come in pieces: after 4 bytes
                // the next read goes to back[4] and takes at most 5.
                for (int32_t got = 0; got < 9;) {
                    const int32_t n = sockRecv(s, std::span(back).subspan(static_cast<size_t>(got)));
                    if (n <= 0)
                        throw std::runtime_error("the echo connection closed");
                    got += n;
                }
                // The extra 20 rounds leave exactly `messages` samples, converted from
                // microseconds: 150 becomes 0.15 ms.
                if (i >= 20) // the first ones warm the path up
                    times.push_back(static_cast<double>(nowUs() - t0) / 1000.0);
            }
            const Summary sum = summarize(times);
            Row& row = report
                           .table("rtt", "Loopback round trip (baseline)",
                                  "a 9-byte message to an echo program and back, " + std::to_string(messages) +
                                      " per run, milliseconds")
                           .row(std::string(platformName(platform)) + " echo");
            row.add("mean ms", sum.mean);
            row.add("p50 ms", sum.p50);
            row.add("p99 ms", sum.p99);
            row.add("max ms", sum.max);
        }
        sockClose(s);
        echo.stop(10000);
    }
}

} // namespace Quillet::Bench
