// IVComPlusHandler: sending and disconnecting through the connection service,
// the default (empty) event operations, and attaching to the running service.
#include "service/ivcom_plus_handler.h"

#include <cstring>

#include "service/vcomplus_qel.h"

namespace Quillet {

// Passes a handler's requests on to the service it is attached to, and gives the optional events
// empty bodies so that a handler overrides only those it needs. The service pointer carries the
// attachment: while it is null, send and command answer false.
bool IVComPlusHandler::send(const uint8_t* data, uint32_t length, uint8_t connection) {
    if (data == nullptr || length == 0 || service == nullptr) {
        return false;
    }
    return service->send(data, length, connection);
}

void IVComPlusHandler::onConnectionFailed(int32_t, uint8_t, uint8_t) {}

void IVComPlusHandler::onDisconnected(int32_t, uint8_t) {}

void IVComPlusHandler::onAccepted(int32_t, uint8_t, uint8_t) {}

void IVComPlusHandler::onDataAvailable(int32_t, uint8_t) {}

void IVComPlusHandler::onSent(int32_t, uint8_t) {}

bool IVComPlusHandler::command(const char* name, uint8_t connection) {
    // The null test must precede strcmp, which cannot take a null name.
    if (name == nullptr || std::strcmp(name, "disconnect") != 0 || service == nullptr) {
        return false;
    }
    return service->disconnect(connection);
}

bool attachToConnectionService(IVComPlusHandler* handler) {
    VComPlus_Qel* current = VComPlus_Qel::instance;
    if (handler == nullptr || current == nullptr) {
        return false;
    }
    return current->attachHandler(handler);
}

void detachFromConnectionService(IVComPlusHandler* handler) {
    if (handler == nullptr) {
        return;
    }
    // Goes by the handler's own service rather than the current instance, which may be a different
    // one or null by now.
    if (handler->service != nullptr) {
        handler->service->detachHandler(handler);
        return;
    }
    handler->handlerIndex = -1;
}

} // namespace Quillet
