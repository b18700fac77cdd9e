// The feed's pieces and how they reach the connection service.
#include "fuzz/host_calls/console_feed.h"

#include "module/interfaces/funknown.h"
#include "service/vcomplus_qel.h"

namespace Quillet::FuzzChecks {
namespace {

constexpr int32_t kServerSocketId = 0;
constexpr uint8_t kConsoleConnection = 1;

// Calls operation on the service while holding a reference to it, as the
// service holds one for the length of its own idle call: a host that drops
// its last reference inside a handler's call does not free it under the
// call.
template <class Operation>
void withService(Operation operation) {
    VComPlus_Qel* service = VComPlus_Qel::instance;
    if (service == nullptr)
        return;
    service->addRef();
    operation(*service);
    service->release();
}

} // namespace

void ConsoleFeed::arrive(const uint8_t* data, size_t length) {
    if (linked_ && length > 0)
        pieces_.push_back({data, length});
}

void ConsoleFeed::clear() {
    pieces_.clear();
    next_ = 0;
    linked_ = false;
}

void ConsoleFeed::consoleLinks() {
    linked_ = true;
    withService([](VComPlus_Qel& service) { service.onConnected(kServerSocketId, kConsoleConnection); });
}

void ConsoleFeed::consoleGoes() {
    if (!linked_)
        return;
    while (waiting() > 0)
        deliverNext();
    linked_ = false;
    withService([](VComPlus_Qel& service) { service.onDisconnected(kServerSocketId, kConsoleConnection); });
}

void ConsoleFeed::onIdle() {
    if (waiting() > 0)
        deliverNext();
}

void ConsoleFeed::deliverNext() {
    // The index moves on first: a pass nested in the delivery hands on the
    // next piece.
    const Piece piece = pieces_[next_++];
    withService([&](VComPlus_Qel& service) {
        service.deliver(piece.data, static_cast<uint32_t>(piece.length), kServerSocketId, kConsoleConnection);
    });
}

tresult ConsoleFeed::queryInterface(const uint8_t* interfaceId, void** object) {
    if (object == nullptr)
        return kInvalidArgument;
    if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IIdleHandler::iid.data())) {
        *object = static_cast<IIdleHandler*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

} // namespace Quillet::FuzzChecks
