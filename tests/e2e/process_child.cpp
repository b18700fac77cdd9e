// The child that the process tests start: repeats its input lines, shows
// one environment variable and ends with the status it is told.
//   kx_process_child echo STATUS   prints "env: $KX_CHILD_VALUE", then
//                                  "echo: LINE" per input line; exits with
//                                  STATUS at the end of its input
//   kx_process_child hang          reads nothing and never ends
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/threads.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "hang") == 0) {
        for (;;)
            Quillet::platform::sleepMs(1000);
    }
    const int status = argc >= 3 ? std::atoi(argv[2]) : 0;
    const char* value = std::getenv("KX_CHILD_VALUE");
    std::printf("env: %s\n", value != nullptr ? value : "(unset)");
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        std::printf("echo: %s\n", line);
        std::fflush(stdout);
    }
    std::fprintf(stderr, "done\n");
    return status;
}
