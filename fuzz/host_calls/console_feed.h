// The console's side of the connection without sockets: pieces of the
// console's byte stream arrive, and each idle pass of the host (also one
// that the host runs from inside a call of the module) hands the oldest
// piece that has arrived to the connection service, which delivers it to
// every attached handler as its own idle call does with received bytes.
// A console links and goes through the service's event receiver the same
// way; while none is linked, no bytes arrive.
//
// The feed is an idle handler of the host, registered before the module's
// components so that it runs first in every pass; the harness owns it and
// must remove it from the host before the host shuts down.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "module/interfaces/host_interfaces.h"

namespace Quillet::FuzzChecks {

class ConsoleFeed final : public IIdleHandler {
public:
    // The bytes of a piece stay owned by the caller until the piece is
    // delivered or the feed is cleared. Nothing arrives while no console
    // is linked.
    void arrive(const uint8_t* data, size_t length);
    // Pieces that have arrived and are not delivered yet.
    size_t waiting() const { return pieces_.size() - next_; }
    // Forgets every piece; no console is linked.
    void clear();

    // A console links (a new connection, also while one is linked): the
    // service's event receiver hears of it and tells every attached
    // handler. Nothing without a service.
    void consoleLinks();
    // The console goes: what it sent arrives first, then the service hears
    // that the connection ended. Nothing while none is linked.
    void consoleGoes();
    bool linked() const { return linked_; }

    // IIdleHandler: delivers the oldest waiting piece, if any.
    void onIdle() override;
    // Not reference-counted: the harness owns the feed.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }

private:
    struct Piece {
        const uint8_t* data;
        size_t length;
    };
    void deliverNext();

    std::vector<Piece> pieces_;
    size_t next_ = 0;
    bool linked_ = false;
};

} // namespace Quillet::FuzzChecks
