// VComPlus_Server: the connection service's server operations - starting the
// TCP listener and closing a connection.
#pragma once
#include <cstdint>

#include "service/console_admission.h"
#include "service/console_allow_list.h"
#include "service/vcomplus.h"

namespace Quillet {

class VComPlus_Server : public VComPlus {
public:
    VComPlus_Server() = default;
    ~VComPlus_Server() override = default;

    // Creates the server socket on first use (for maxConnections
    // connections), names this object its wake-up target and opens it as a
    // listener on port of every local IPv4 address. True once the listener
    // is open; false when the socket cannot be made or set up, or the open
    // fails (the port is taken, say) - a trace line then gives the reason,
    // and the socket is left closed for a later try.
    virtual bool startServer(uint16_t port, uint32_t maxConnections);
    // Starts closing connection (0: the listener itself); the close is
    // reported as onDisconnected by a later processing step. False without a
    // server or such a connection, or when the socket refuses.
    virtual bool disconnect(uint8_t connection);

    // The listener's local port, or -1 while it is not open.
    int32_t listeningPort() const;
    // The consoles that may link from now on; every other connection the
    // listener accepts is closed at once, before any byte of it is read.
    void setConsoleAllowList(const ConsoleAllowList& list) { admission_.setAllowList(list); }

private:
    // Reports a failed open once per run of equal failures.
    void reportOpenFailure(uint16_t port, VCOM::VComResult code);

    VCOM::VComResult lastOpenFailure_ = VCOM::VCOM_RTN_SUCCESS; // while the last open succeeded
    ConsoleAdmission admission_;
};

} // namespace Quillet
