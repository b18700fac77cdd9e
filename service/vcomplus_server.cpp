// VComPlus_Server: starts the listener on the console port, reports why it could
// not, and closes a connection on request.
#include "service/vcomplus_server.h"

#include <cstdio>
#include <new>

#include "vcom/network_layer.h"

namespace Quillet {

bool VComPlus_Server::startServer(uint16_t port, uint32_t maxConnections) {
    if (server_ == nullptr) {
        server_ = new (std::nothrow) VCOM::VComTcpServerSocket(maxConnections);
        if (server_ != nullptr && !server_->hasChildren()) {
            destroyServer();
        }
    } else {
        server_->cleanup();
    }
    if (server_ == nullptr) {
        reportOpenFailure(port, VCOM::VCOM_RTN_NO_RESOURCE);
        return false;
    }
    server_->setAcceptFilter(&admission_);
    if (server_->setup(socketId_, this) != VCOM::VCOM_RTN_SUCCESS) {
        return false;
    }
    VCOM::VComSocketAddress any;
    any.setIPv4Text("0.0.0.0");
    if (server_->state() == VCOM::kSocketClosed) {
        const VCOM::VComResult opened = server_->open(any, port);
        if (VCOM::isFailure(opened)) {
            // The listener may be open without accepting: close it again so
            // that the next try starts from a closed socket.
            server_->cleanup();
            reportOpenFailure(port, opened);
            return false;
        }
    }
    if (lastOpenFailure_ != VCOM::VCOM_RTN_SUCCESS) {
        char line[96];
        std::snprintf(line, sizeof line, "VComPlus_Server::startServer - listening on port %d\n", listeningPort());
        serviceTrace(line);
    }
    lastOpenFailure_ = VCOM::VCOM_RTN_SUCCESS;
    return true;
}

void VComPlus_Server::reportOpenFailure(uint16_t port, VCOM::VComResult code) {
    if (code == lastOpenFailure_) {
        return;
    }
    lastOpenFailure_ = code;
    char line[160];
    std::snprintf(line, sizeof line, "VComPlus_Server::startServer - cannot listen on port %u: %s\n",
                  static_cast<unsigned>(port), VCOM::resultName(code));
    serviceTrace(line);
}

bool VComPlus_Server::disconnect(uint8_t connection) {
    VCOM::IVCom* socket = server_ != nullptr ? server_->getConnection(connection) : nullptr;
    return socket != nullptr && socket->close() == VCOM::VCOM_RTN_SUCCESS;
}

int32_t VComPlus_Server::listeningPort() const {
    if (server_ == nullptr || server_->driverHandle() < 0) {
        return -1;
    }
    const VCOM::DriverResult port = VCOM::vswsLocalPort(server_->driverHandle());
    return port.failed() ? -1 : port.value();
}

} // namespace Quillet
