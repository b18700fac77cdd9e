// ConsoleCommandHooks: the hooks of the console's keys and requests that act
// on the host (console_commands.cpp). Each follows its row of the command
// table and acts through ConsoleCommandTarget, which a derived class
// implements.
#pragma once
#include <cstdint>

#include "protocol/console_command_target.h"
#include "protocol/kx_message_handler.h"

namespace Quillet {

class ConsoleCommandHooks : public KXMessageHandler, protected ConsoleCommandTarget {
public:
    bool onKeyPress(ControlIndex control) override;
    bool onKeyRelease(ControlIndex control) override;
    bool onMeterReset() override;
    bool onMeterRequest(const uint8_t* payload, uint32_t length) override;
    bool onMarkerAck() override;
    bool onLocateMarker(const uint8_t* payload, uint32_t length) override;
    bool onAddMarker(const uint8_t* payload, uint32_t length) override;
    bool onLocateTime(const uint8_t* payload, uint32_t length) override;
    bool onTimeDisplayInterval(const uint8_t* payload, uint32_t length) override;
};

} // namespace Quillet
