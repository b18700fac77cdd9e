// Which accepted connections the console listener serves: those from an
// address that KX_CONSOLE_ALLOW allows. A refused connection is closed at
// once by the listener; the trace says so once per address and minute.
#pragma once
#include <cstddef>
#include <cstdint>

#include "service/console_allow_list.h"
#include "vcom/objects/vcom_tcp_server_socket.h"

namespace Quillet {

class ConsoleAdmission final : public VCOM::IVComAcceptFilter {
public:
    // Least time between two trace lines for refusals from one address.
    static constexpr uint64_t kRefusalTraceMs = 60000;
    // Addresses whose last refusal is remembered; beyond them the oldest
    // is forgotten.
    static constexpr size_t kRememberedRefusals = 32;

    ConsoleAdmission() = default;
    ConsoleAdmission(const ConsoleAdmission&) = delete;
    ConsoleAdmission& operator=(const ConsoleAdmission&) = delete;
    ~ConsoleAdmission() = default;

    // The list that decides from now on.
    void setAllowList(const ConsoleAllowList& list) { list_ = list; }

    // admitsAt with the monotonic clock.
    bool admits(const VCOM::VComSocketAddress& peer, uint16_t port) override;
    // True when the list allows peer (an IPv4 address; any other family
    // is refused while a list is in force). A refusal prints
    // "VComPlus_Server - console connection from A refused: not in
    // KX_CONSOLE_ALLOW", unless one from that address was printed less than
    // kRefusalTraceMs before nowMs.
    bool admitsAt(const VCOM::VComSocketAddress& peer, uint64_t nowMs);

private:
    struct Refusal {
        VCOM::VComSocketAddress address;
        uint64_t tracedAt = 0;
        bool used = false;
    };

    // Whether a refusal from address is to be traced at nowMs; notes it.
    bool traceDue(const VCOM::VComSocketAddress& address, uint64_t nowMs);

    ConsoleAllowList list_;
    Refusal refusals_[kRememberedRefusals];
};

} // namespace Quillet
