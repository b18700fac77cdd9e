// Stream sockets on WinSock 2; errors are WinSock's own numbers.
#include "platform/sockets.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/win/windows_headers.h"
#include "platform/socket_address_structs.h"

namespace Quillet::platform {

// sockCreateStreamV4 and sockAccept cast the system's result without testing it, so a failure
// reaches the caller as kInvalidSocket only while the two values agree.
static_assert(static_cast<SocketHandle>(INVALID_SOCKET) == kInvalidSocket, "the invalid socket values agree");
// sockSend, sockRecv and sockSendUrgent hand back WinSock's result unchanged and rely on this.
static_assert(SOCKET_ERROR == kSocketError, "the failure results agree");

namespace {

SOCKET systemOf(SocketHandle s) { return static_cast<SOCKET>(s); }

// Stores the number as WinSock's last error, so that a call refused here is reported through
// sockLastError just like one that the system refused.
int32_t failWith(int32_t wsaError) {
    WSASetLastError(wsaError);
    return kSocketError;
}

// The error number stays with WinSock for sockLastError; the next WinSock call on the thread may
// replace it.
int32_t checked(int result) { return result == SOCKET_ERROR ? kSocketError : 0; }

int32_t setIntOption(SocketHandle s, int level, int name, int value) {
    return checked(setsockopt(systemOf(s), level, name, reinterpret_cast<const char*>(&value), sizeof value));
}

using detail::addressV4;
using detail::fillPeer;

// fd_set with FD_SETSIZE (1024) entries; the FD_SET macro would silently
// drop sockets beyond that, so the add reports it.
bool addToSet(fd_set& set, SOCKET s) {
    // A socket that is already in the set takes no second place, so entries naming the same socket
    // count once towards the limit.
    for (u_int i = 0; i < set.fd_count; ++i) {
        if (set.fd_array[i] == s) {
            return true;
        }
    }
    if (set.fd_count >= FD_SETSIZE) {
        return false;
    }
    set.fd_array[set.fd_count++] = s;
    return true;
}

// For use after select, which leaves in each set just the sockets that are ready.
bool inSet(const fd_set& set, SOCKET s) {
    for (u_int i = 0; i < set.fd_count; ++i) {
        if (set.fd_array[i] == s) {
            return true;
        }
    }
    return false;
}

} // namespace

// WSAStartup returns its error directly instead of leaving it for WSAGetLastError, so the result
// here is the error number itself, 0 on success.
int32_t socketsStartup() {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
}

// WinSock counts the startups; each successful socketsStartup needs one matching call of this.
int32_t socketsCleanup() { return WSACleanup() == 0 ? 0 : WSAGetLastError(); }

int32_t sockLastError() { return WSAGetLastError(); }

SocketHandle sockCreateStreamV4() { return static_cast<SocketHandle>(socket(AF_INET, SOCK_STREAM, 0)); }

int32_t sockSetNonBlocking(SocketHandle s, bool on) {
    u_long value = on ? 1 : 0;
    return checked(ioctlsocket(systemOf(s), FIONBIO, &value));
}

// Keeps other sockets from binding the same address and port while this one holds them. It has to
// be set before sockBindV4 to have an effect.
int32_t sockSetListenerAddressOption(SocketHandle s) { return setIntOption(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1); }

int32_t sockSetNoDelay(SocketHandle s, bool on) { return setIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int32_t sockBindV4(SocketHandle s, const uint8_t address[4], uint16_t port) {
    if (address == nullptr) {
        return failWith(kWSAEFAULT);
    }
    const sockaddr_in local = addressV4(address, port);
    return checked(bind(systemOf(s), reinterpret_cast<const sockaddr*>(&local), sizeof local));
}

int32_t sockListen(SocketHandle s, int32_t backlog) { return checked(listen(systemOf(s), backlog)); }

SocketHandle sockAccept(SocketHandle listener, SocketPeer* peer) {
    // Has room for an address of any family, so accept cannot fail for a short buffer whatever the
    // listener's family is.
    sockaddr_storage address{};
    int size = sizeof address;
    const SOCKET accepted = accept(systemOf(listener), reinterpret_cast<sockaddr*>(&address), &size);
    // On failure peer keeps its old contents, so callers must look at the returned handle first.
    if (accepted != INVALID_SOCKET && peer != nullptr) {
        fillPeer(address, peer);
    }
    return static_cast<SocketHandle>(accepted);
}

int32_t sockConnectV4(SocketHandle s, const uint8_t address[4], uint16_t port) {
    if (address == nullptr) {
        return failWith(kWSAEFAULT);
    }
    const sockaddr_in remote = addressV4(address, port);
    return checked(connect(systemOf(s), reinterpret_cast<const sockaddr*>(&remote), sizeof remote));
}

int32_t sockSend(SocketHandle s, std::span<const uint8_t> data) {
    // send takes an int, so a longer span is cut: of 3 GiB at most 2147483647 bytes go out in one
    // call. The result may be smaller than the span in any case, and the caller sends the rest.
    const auto length = static_cast<int>(std::min<size_t>(data.size(), INT32_MAX));
    return send(systemOf(s), reinterpret_cast<const char*>(data.data()), length, 0);
}

// Returns the bytes received, 0 when the peer has closed its sending side, or kSocketError. An
// empty buffer can also give 0, so callers should not pass one if they read 0 as the end.
int32_t sockRecv(SocketHandle s, std::span<uint8_t> buffer) {
    const auto length = static_cast<int>(std::min<size_t>(buffer.size(), INT32_MAX));
    return recv(systemOf(s), reinterpret_cast<char*>(buffer.data()), length, 0);
}

int32_t sockSendUrgent(SocketHandle s, uint8_t byte) {
    return send(systemOf(s), reinterpret_cast<const char*>(&byte), 1, MSG_OOB);
}

int32_t sockShutdownSend(SocketHandle s) { return checked(shutdown(systemOf(s), SD_SEND)); }

int32_t sockClose(SocketHandle s) { return checked(closesocket(systemOf(s))); }

// Lingering switched on with a time of zero makes the later sockClose reset the connection and
// drop unsent data, instead of closing it in the ordinary way.
int32_t sockSetLingerReset(SocketHandle s) {
    linger value{};
    value.l_onoff = 1;
    value.l_linger = 0;
    return checked(setsockopt(systemOf(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value), sizeof value));
}

int32_t sockSetSendBufferSize(SocketHandle s, int32_t bytes) { return setIntOption(s, SOL_SOCKET, SO_SNDBUF, bytes); }

int32_t sockSetReceiveBufferSize(SocketHandle s, int32_t bytes) {
    return setIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

int32_t sockLocalAddress(SocketHandle s, SocketPeer* local) {
    if (local == nullptr) {
        failWith(kWSAEFAULT);
        return kSocketError;
    }
    sockaddr_storage address{};
    int size = sizeof address;
    if (getsockname(systemOf(s), reinterpret_cast<sockaddr*>(&address), &size) == SOCKET_ERROR) {
        return kSocketError;
    }
    fillPeer(address, local);
    // Family 0 after fillPeer is treated as an address that cannot be reported. The structure has
    // been written by then, so its contents count only when the result is 0.
    if (local->family == 0) {
        failWith(kWSAEINVAL);
        return kSocketError;
    }
    return 0;
}

// Ports run from 0 to 65535, so -1 cannot be mistaken for one. The reason for a failure is left in
// sockLastError.
int32_t sockLocalPort(SocketHandle s) {
    SocketPeer local;
    return sockLocalAddress(s, &local) == 0 ? local.port : -1;
}

namespace {

// Three sets of 1024 sockets are 24 KiB; they live outside the stack of a
// worker that may have asked for a small one. The network worker polls
// every millisecond, so the sets are one block of the module that a poll
// borrows, not a heap block per poll; a poll on another thread while the
// block is lent takes a heap block of its own. Not thread_local: the static
// runtime emulates thread_local with handles that it never gives back when
// the module is unloaded.
struct PollSets {
    fd_set read;
    fd_set write;
    fd_set except;
};

PollSets sharedPollSets;
// Set while a lease holds sharedPollSets; the contents of the block belong to that holder alone.
std::atomic_flag sharedPollSetsLent = ATOMIC_FLAG_INIT;

// Borrows the shared block or owns a heap block, and gives either back on destruction. Copying is
// barred because two leases on the shared block would clear the flag twice, the first time while
// the other still used the sets.
class PollSetsLease {
public:
    PollSetsLease() {
        // Acquire pairs with the release in the destructor, so the previous holder's writes to the
        // sets are complete before this one starts.
        if (!sharedPollSetsLent.test_and_set(std::memory_order_acquire)) {
            sets_ = &sharedPollSets;
        } else {
            // When memory runs out the lease is empty instead of throwing, and sockPoll turns that
            // into kWSAENOBUFS. The new sets are not cleared; sockPoll sets their counts.
            own_.reset(new (std::nothrow) PollSets);
            sets_ = own_.get();
        }
    }
    ~PollSetsLease() {
        if (sets_ == &sharedPollSets) {
            sharedPollSetsLent.clear(std::memory_order_release);
        }
    }
    PollSetsLease(const PollSetsLease&) = delete;
    PollSetsLease& operator=(const PollSetsLease&) = delete;

    explicit operator bool() const { return sets_ != nullptr; }
    PollSets* operator->() const { return sets_; }

private:
    PollSets* sets_ = nullptr;
    std::unique_ptr<PollSets> own_;
};

} // namespace

// Fills one set per kind of interest, waits in select and copies the outcome back into the
// entries. Returns the number of entries with something to report, 0 on timeout, or kSocketError.
int32_t sockPoll(std::span<SocketPollEntry> entries, uint32_t timeoutMicroseconds) {
    PollSetsLease sets;
    if (!sets) {
        return failWith(kWSAENOBUFS);
    }
    fd_set& readSet = sets->read;
    fd_set& writeSet = sets->write;
    fd_set& exceptSet = sets->except;
    // The block still holds the sockets of an earlier poll. Resetting the counts is enough, as
    // slots at or above fd_count are not read, and it avoids clearing 24 KiB on each poll.
    readSet.fd_count = writeSet.fd_count = exceptSet.fd_count = 0;
    bool any = false;
    for (SocketPollEntry& entry : entries) {
        // Cleared before the invalid socket is skipped, so an unused entry does not show the
        // results of an earlier poll.
        entry.readable = entry.writable = entry.exceptional = entry.failed = false;
        if (entry.socket == kInvalidSocket) {
            continue;
        }
        const SOCKET s = systemOf(entry.socket);
        // A set that is full fails the whole poll; going on would leave a socket unwatched without
        // the caller knowing.
        if ((entry.wantRead && !addToSet(readSet, s)) || (entry.wantWrite && !addToSet(writeSet, s)) ||
            (entry.wantExcept && !addToSet(exceptSet, s))) {
            return failWith(kWSAEINVAL);
        }
        any = any || entry.wantRead || entry.wantWrite || entry.wantExcept;
    }
    // select refuses three empty sets; there is nothing to wait for but time.
    if (!any) {
        // With nothing to watch and no time limit the call returns 0 at once, since no event could
        // ever end the wait.
        if (timeoutMicroseconds != kPollNoTimeLimit) {
            // Rounded up, so that a short wait does not become Sleep(0) and a busy loop: 1
            // microsecond sleeps 1 ms, 1000 also 1 ms, 1001 sleeps 2 ms.
            Sleep((timeoutMicroseconds + 999) / 1000);
        }
        return 0;
    }
    timeval timeout{};
    // Split because tv_usec holds less than a second: 2500000 microseconds become 2 s and 500000.
    timeout.tv_sec = static_cast<long>(timeoutMicroseconds / 1000000u);
    timeout.tv_usec = static_cast<long>(timeoutMicroseconds % 1000000u);
    // WinSock ignores the first argument. A null timeout waits without limit.
    const int ready = select(0, readSet.fd_count > 0 ? &readSet : nullptr, writeSet.fd_count > 0 ? &writeSet : nullptr,
                             exceptSet.fd_count > 0 ? &exceptSet : nullptr,
                             timeoutMicroseconds == kPollNoTimeLimit ? nullptr : &timeout);
    if (ready == SOCKET_ERROR) {
        return kSocketError;
    }
    int32_t readyEntries = 0;
    // After a timeout ready is 0 and the loop is skipped; the flags are false already. The entries
    // are counted anew because select counts per set: a socket both readable and writable is 2 to
    // select but one entry here.
    for (size_t i = 0; ready > 0 && i < entries.size(); ++i) {
        SocketPollEntry& entry = entries[i];
        if (entry.socket == kInvalidSocket) {
            continue;
        }
        const SOCKET s = systemOf(entry.socket);
        // The interest is tested again because another entry may have put the same socket in the
        // set; each entry reports just what it asked for.
        entry.readable = entry.wantRead && inSet(readSet, s);
        entry.writable = entry.wantWrite && inSet(writeSet, s);
        entry.exceptional = entry.wantExcept && inSet(exceptSet, s);
        if (entry.readable || entry.writable || entry.exceptional) {
            ++readyEntries;
        }
    }
    return readyEntries;
}

// ---- Wake channel ---------------------------------------------------------

namespace {

void closeIfValid(SOCKET s) {
    if (s != INVALID_SOCKET) {
        closesocket(s);
    }
}

// Returns the error number itself, as the wake channel functions do, and not kSocketError.
int32_t setNonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == SOCKET_ERROR ? WSAGetLastError() : 0;
}

} // namespace

// Builds a connected pair of loopback sockets, so that a thread waiting in sockPoll on the reading
// end can be woken by a byte sent to the other. Returns 0 or a WinSock error number; the channel
// receives the sockets only on success.
int32_t wakeChannelOpen(WakeChannel* channel) {
    if (channel == nullptr) {
        return kWSAEFAULT;
    }
    *channel = WakeChannel{};
    // A listener on a free loopback port, connected to and closed again.
    const uint8_t loopback[4] = {127, 0, 0, 1};
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    SOCKET writer = INVALID_SOCKET;
    SOCKET reader = INVALID_SOCKET;
    int32_t error = 0;
    // Port 0 lets the system choose a free port. getsockname then writes the chosen one back into
    // bound, which is where the writer connects.
    sockaddr_in bound = addressV4(loopback, 0);
    int size = sizeof bound;
    // The chain stops at the first call that fails, so the last error read below belongs to that
    // call.
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == SOCKET_ERROR ||
        listen(listener, 1) == SOCKET_ERROR ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size) == SOCKET_ERROR) {
        error = WSAGetLastError();
    }
    if (error == 0) {
        writer = socket(AF_INET, SOCK_STREAM, 0);
        // One thread can do both halves in turn: the listener's backlog completes the connection
        // before accept is called.
        if (writer == INVALID_SOCKET ||
            connect(writer, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == SOCKET_ERROR) {
            error = WSAGetLastError();
        }
    }
    if (error == 0) {
        sockaddr_in peer{};
        int peerSize = sizeof peer;
        sockaddr_in own{};
        int ownSize = sizeof own;
        // The address accept reports for the peer must equal the writer's own; the port comparison
        // tells our connection from another local one.
        reader = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        if (reader == INVALID_SOCKET ||
            getsockname(writer, reinterpret_cast<sockaddr*>(&own), &ownSize) == SOCKET_ERROR) {
            error = WSAGetLastError();
        } else if (peer.sin_port != own.sin_port || peer.sin_addr.s_addr != own.sin_addr.s_addr) {
            // Someone else reached the port first: not our pair.
            error = kWSAECONNREFUSED;
        }
    }
    // Done on success and failure alike. The error was saved before, so closing cannot disturb it.
    closeIfValid(listener);
    if (error == 0) {
        const BOOL noDelay = TRUE;
        // Lets a signal byte leave without waiting for an earlier one to be acknowledged. The
        // result is not checked, because the channel works without it, only later.
        setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        // Both ends must not block: wakeChannelDrain reads until nothing is left, and
        // wakeChannelSignal may meet a full buffer.
        error = setNonBlocking(reader);
        if (error == 0) {
            error = setNonBlocking(writer);
        }
    }
    if (error != 0) {
        closeIfValid(reader);
        closeIfValid(writer);
        return error;
    }
    channel->readEnd = static_cast<SocketHandle>(reader);
    channel->writeEnd = static_cast<SocketHandle>(writer);
    return 0;
}

int32_t wakeChannelSignal(const WakeChannel& channel) {
    const char byte = 1;
    if (send(systemOf(channel.writeEnd), &byte, 1, 0) == 1) {
        return 0;
    }
    // A full send buffer means bytes are waiting: readable already.
    const int32_t error = WSAGetLastError();
    return error == WSAEWOULDBLOCK ? 0 : error;
}

// Any number of signals sent before the drain collapse into one wake-up. A byte that arrives after
// the last read stays in the socket and makes the next poll return.
int32_t wakeChannelDrain(const WakeChannel& channel) {
    char bytes[64];
    for (;;) {
        const int got = recv(systemOf(channel.readEnd), bytes, sizeof bytes, 0);
        // A full buffer may mean more is waiting. With 130 bytes the reads give 64, 64 and 2, and
        // the short one ends the loop; with exactly 64 the second read ends it with
        // WSAEWOULDBLOCK.
        if (got == static_cast<int>(sizeof bytes)) {
            continue;
        }
        if (got > 0) {
            return 0;
        }
        if (got == 0) {
            return kWSAECONNRESET; // the writing end has gone
        }
        const int32_t error = WSAGetLastError();
        return error == WSAEWOULDBLOCK ? 0 : error;
    }
}

// No other thread may still be signalling or polling the channel: the system can give a closed
// socket's number to a new one.
void wakeChannelClose(WakeChannel* channel) {
    if (channel == nullptr) {
        return;
    }
    closeIfValid(systemOf(channel->readEnd));
    closeIfValid(systemOf(channel->writeEnd));
    *channel = WakeChannel{};
}

} // namespace Quillet::platform
