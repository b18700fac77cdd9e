// kx_bench_echo: the other end of the loopback round-trip baseline. Listens
// on a port of the system's choosing on 127.0.0.1, prints "listening PORT",
// and sends back every byte of the one connection it accepts until that
// closes. Built natively and for Windows, so the same round trip can be
// taken under Wine.
#include <cstdio>

#include "platform/sockets.h"

using namespace Quillet::platform;

int main() {
    if (socketsStartup() != 0)
        return 1;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    const SocketHandle listener = sockCreateStreamV4();
    if (listener == kInvalidSocket || sockBindV4(listener, loopback, 0) != 0 || sockListen(listener, 1) != 0) {
        std::printf("error: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("listening %d\n", static_cast<int>(sockLocalPort(listener)));
    std::fflush(stdout);
    const SocketHandle peer = sockAccept(listener, nullptr);
    if (peer == kInvalidSocket)
        return 1;
    sockSetNoDelay(peer, true);
    uint8_t buffer[4096];
    for (;;) {
        const int32_t n = sockRecv(peer, buffer);
        if (n <= 0)
            break;
        for (int32_t sent = 0; sent < n;) {
            const int32_t m =
                sockSend(peer, std::span(buffer, static_cast<size_t>(n)).subspan(static_cast<size_t>(sent)));
            if (m <= 0)
                return 0;
            sent += m;
        }
    }
    sockClose(peer);
    sockClose(listener);
    socketsCleanup();
    return 0;
}
