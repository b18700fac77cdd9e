// Stream sockets on the BSD socket calls, reporting failures as WinSock
// error numbers so that callers see the same results on both platforms.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "platform/socket_address_structs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace Quillet::platform {

namespace {

// Gives the BSD socket calls the conventions of WinSock. A socket call first turns its handle into
// a descriptor through descriptorOf, makes the system call, and on failure stores a translated
// number in tLastError, which sockLastError reads on the same thread. Failures from errno pass
// through wsaErrorOf; sends go through sendError first, because one errno value there has two
// meanings. Startup and cleanup only keep a shared count, which the other calls do not consult.
thread_local int32_t tLastError = 0;
std::atomic<int32_t> gStartups{0};

// The one translation from errno to the WinSock number of the same failure.
int32_t wsaErrorOf(int error) {
    // clang-format off
    switch (error) {
    case EINTR: return kWSAEINTR;
    case EACCES:
    case EPERM: return kWSAEACCES;
    case EFAULT: return kWSAEFAULT;
    case EINVAL: return kWSAEINVAL;
    case EMFILE:
    case ENFILE: return kWSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Where both names have the same number, a second case label would not compile.
    case EAGAIN:
#endif
    case EWOULDBLOCK:
    // A non-blocking connect that has started: WinSock says "would block".
    case EINPROGRESS: return kWSAEWOULDBLOCK;
    case EALREADY: return kWSAEALREADY;
    case EBADF:
    case ENOTSOCK: return kWSAENOTSOCK;
    case EDESTADDRREQ: return kWSAEDESTADDRREQ;
    case EMSGSIZE: return kWSAEMSGSIZE;
    case EPROTOTYPE: return kWSAEPROTOTYPE;
    case ENOPROTOOPT: return kWSAENOPROTOOPT;
    case EPROTONOSUPPORT: return kWSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return kWSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return kWSAEOPNOTSUPP;
    case EAFNOSUPPORT: return kWSAEAFNOSUPPORT;
    case EADDRINUSE: return kWSAEADDRINUSE;
    case EADDRNOTAVAIL: return kWSAEADDRNOTAVAIL;
    case ENETDOWN: return kWSAENETDOWN;
    case ENETUNREACH: return kWSAENETUNREACH;
    case ENETRESET: return kWSAENETRESET;
    case ECONNABORTED: return kWSAECONNABORTED;
    // Sending on a connection the peer has reset (see sendError for the
    // case of the caller's own shutdown).
    case EPIPE:
    case ECONNRESET: return kWSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return kWSAENOBUFS;
    case EISCONN: return kWSAEISCONN;
    case ENOTCONN: return kWSAENOTCONN;
    case ESHUTDOWN: return kWSAESHUTDOWN;
    case ETIMEDOUT: return kWSAETIMEDOUT;
    case ECONNREFUSED: return kWSAECONNREFUSED;
    case EHOSTDOWN: return kWSAEHOSTDOWN;
    case EHOSTUNREACH: return kWSAEHOSTUNREACH;
    default: return kWSASYSCALLFAILURE;
    }
    // clang-format on
}

// Stores the reason and returns the failure value in one step. Success does not clear tLastError,
// so it is meaningful only right after a failed call on the same thread.
int32_t failWith(int32_t wsaError) {
    tLastError = wsaError;
    return kSocketError;
}

int32_t failFromErrno() { return failWith(wsaErrorOf(errno)); }

// The descriptor of a handle, or -1 for a value no descriptor can have.
int descriptorOf(SocketHandle s) { return s < 0 || s > INT_MAX ? -1 : static_cast<int>(s); }

// Linux reports EPIPE both when the peer has reset the connection and when
// the caller shut its own sending side; WinSock tells them apart. The
// connection's TCP state does too: after the caller's shutdown it is in one
// of the states that follow a local FIN.
int32_t sendError(int fd, int error) {
    if (error == EPIPE) {
        tcp_info info{};
        socklen_t size = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0) {
            switch (info.tcpi_state) {
            case TCP_FIN_WAIT1:
            case TCP_FIN_WAIT2:
            case TCP_CLOSING:
            case TCP_LAST_ACK:
            case TCP_TIME_WAIT:
                return kWSAESHUTDOWN;
            default:
                break;
            }
        }
    }
    return wsaErrorOf(error);
}

int32_t setIntOption(SocketHandle s, int level, int name, int value) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    if (setsockopt(fd, level, name, &value, sizeof value) != 0) {
        return failFromErrno();
    }
    return 0;
}

using detail::addressV4;
using detail::fillPeer;

// A blocking connect that a signal interrupted goes on in the background;
// WinSock's blocking connect does not return early, so wait for its end.
int32_t finishInterruptedConnect(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    // The timeout of -1 waits without limit, and a further signal only restarts the wait.
    while (poll(&entry, 1, -1) < 0) {
        if (errno != EINTR) {
            return failFromErrno();
        }
    }
    int error = 0;
    socklen_t size = sizeof error;
    // POLLOUT says only that the attempt is over; SO_ERROR says how it ended. A refused connection
    // gives ECONNREFUSED here although poll itself succeeded.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return failFromErrno();
    }
    return error == 0 ? 0 : failWith(wsaErrorOf(error));
}

timespec timespecOfMicroseconds(uint64_t microseconds) {
    // The nanosecond part must stay below one second: 1500000 becomes 1 s and 500000000 ns.
    return timespec{static_cast<time_t>(microseconds / 1000000u), static_cast<long>(microseconds % 1000000u) * 1000L};
}

uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

} // namespace

int32_t socketsStartup() {
    gStartups.fetch_add(1);
    return 0;
}

// Takes back one startup without going below zero: after a single startup the first cleanup
// returns 0 and the second kWSANOTINITIALISED. That code is returned directly and is not stored in
// tLastError.
int32_t socketsCleanup() {
    int32_t count = gStartups.load();
    // A failed exchange reloads count with the current value, so it is tested against zero again
    // before the next try.
    while (count > 0 && !gStartups.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? 0 : kWSANOTINITIALISED;
}

int32_t sockLastError() { return tLastError; }

SocketHandle sockCreateStreamV4() {
    // SOCK_CLOEXEC keeps the socket from staying open in programs this process starts.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failFromErrno();
        return kInvalidSocket;
    }
    return fd;
}

int32_t sockSetNonBlocking(SocketHandle s, bool on) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    int value = on ? 1 : 0;
    // FIONBIO changes the same mode that sockAccept later reads as O_NONBLOCK and passes on to
    // accepted sockets.
    if (ioctl(fd, FIONBIO, &value) != 0) {
        return failFromErrno();
    }
    return 0;
}

int32_t sockSetListenerAddressOption(SocketHandle s) { return setIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1); }

int32_t sockSetNoDelay(SocketHandle s, bool on) { return setIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int32_t sockBindV4(SocketHandle s, const uint8_t address[4], uint16_t port) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    if (address == nullptr) {
        return failWith(kWSAEFAULT);
    }
    const sockaddr_in local = addressV4(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return failFromErrno();
    }
    return 0;
}

int32_t sockListen(SocketHandle s, int32_t backlog) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    if (listen(fd, backlog) != 0) {
        return failFromErrno();
    }
    return 0;
}

SocketHandle sockAccept(SocketHandle listener, SocketPeer* peer) {
    const int fd = descriptorOf(listener);
    if (fd < 0) {
        failWith(kWSAENOTSOCK);
        return kInvalidSocket;
    }
    // A WinSock socket from accept inherits the listener's non-blocking mode;
    // a Linux one does not, so pass the mode on.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0) {
        failFromErrno();
        return kInvalidSocket;
    }
    // accept4 applies both flags as it creates the descriptor, so no other thread can start a
    // program between the accept and the close-on-exec mark.
    const int flags = SOCK_CLOEXEC | ((status & O_NONBLOCK) != 0 ? SOCK_NONBLOCK : 0);
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    int accepted = -1;
    do {
        accepted = accept4(fd, reinterpret_cast<sockaddr*>(&address), &size, flags);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        // On a non-blocking listener with nobody waiting, this reports kWSAEWOULDBLOCK.
        failFromErrno();
        return kInvalidSocket;
    }
    if (peer != nullptr) {
        fillPeer(address, peer);
    }
    return accepted;
}

int32_t sockConnectV4(SocketHandle s, const uint8_t address[4], uint16_t port) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    if (address == nullptr) {
        return failWith(kWSAEFAULT);
    }
    const sockaddr_in remote = addressV4(address, port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        return 0;
    }
    // A non-blocking connect normally arrives here with EINPROGRESS and is reported as
    // kWSAEWOULDBLOCK; the caller can then wait with sockPoll. After EINTR the attempt is still
    // running, so it is waited for and not issued again.
    return errno == EINTR ? finishInterruptedConnect(fd) : failFromErrno();
}

int32_t sockSend(SocketHandle s, std::span<const uint8_t> data) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    const size_t length = std::min<size_t>(data.size(), INT32_MAX);
    // MSG_NOSIGNAL: a peer that has gone gives an error, never SIGPIPE.
    ssize_t sent = -1;
    do {
        sent = send(fd, data.data(), length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return failWith(sendError(fd, errno));
    }
    return static_cast<int32_t>(sent);
}

int32_t sockRecv(SocketHandle s, std::span<uint8_t> buffer) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    const size_t length = std::min<size_t>(buffer.size(), INT32_MAX);
    ssize_t received = -1;
    do {
        received = recv(fd, buffer.data(), length, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        return failFromErrno();
    }
    return static_cast<int32_t>(received);
}

int32_t sockSendUrgent(SocketHandle s, uint8_t byte) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    ssize_t sent = -1;
    do {
        sent = send(fd, &byte, 1, MSG_OOB | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return failWith(sendError(fd, errno));
    }
    return static_cast<int32_t>(sent);
}

int32_t sockShutdownSend(SocketHandle s) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    // Data already queued is still sent before the FIN, and receiving goes on working. A later
    // sockSend gets EPIPE, which sendError reports as kWSAESHUTDOWN while the connection is in a
    // closing state.
    if (shutdown(fd, SHUT_WR) != 0) {
        return failFromErrno();
    }
    return 0;
}

int32_t sockClose(SocketHandle s) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    // The descriptor is gone even when close reports EINTR; never retry.
    if (close(fd) != 0 && errno != EINTR) {
        return failFromErrno();
    }
    return 0;
}

int32_t sockSetLingerReset(SocketHandle s) {
    const int fd = descriptorOf(s);
    if (fd < 0) {
        return failWith(kWSAENOTSOCK);
    }
    // Linger on with a time of 0 makes the later sockClose drop unsent data and reset the
    // connection instead of ending it with a FIN.
    const linger value{1, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0) {
        return failFromErrno();
    }
    return 0;
}

int32_t sockSetSendBufferSize(SocketHandle s, int32_t bytes) { return setIntOption(s, SOL_SOCKET, SO_SNDBUF, bytes); }

int32_t sockSetReceiveBufferSize(SocketHandle s, int32_t bytes) {
    return setIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

int32_t sockLocalAddress(SocketHandle s, SocketPeer* local) {
    const int fd = descriptorOf(s);
    if (fd < 0 || local == nullptr) {
        failWith(fd < 0 ? kWSAENOTSOCK : kWSAEFAULT);
        return kSocketError;
    }
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        failFromErrno();
        return kSocketError;
    }
    fillPeer(address, local);
    // A family of 0 after fillPeer counts as an address that cannot be reported, so the call fails
    // although getsockname succeeded.
    if (local->family == 0) {
        failWith(kWSAEINVAL);
        return kSocketError;
    }
    return 0;
}

// After a bind to port 0 this tells which port the kernel chose. On failure it gives -1, and the
// reason stays in sockLastError.
int32_t sockLocalPort(SocketHandle s) {
    SocketPeer local;
    return sockLocalAddress(s, &local) == 0 ? local.port : -1;
}

namespace {

// Clears the answers of every entry, as select does for a set it refuses.
inline void clearPollAnswers(std::span<SocketPollEntry> entries) {
    for (SocketPollEntry& entry : entries) {
        entry.readable = entry.writable = entry.exceptional = entry.failed = false;
    }
}

// Fills fds (one per entry) from the entries' wishes and clears their
// answers. Returns whether any entry waits for something.
inline bool preparePollSet(std::span<SocketPollEntry> entries, std::span<pollfd> fds) {
    bool any = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        SocketPollEntry& entry = entries[i];
        entry.readable = entry.writable = entry.exceptional = entry.failed = false;
        const int fd = descriptorOf(entry.socket);
        const short events = static_cast<short>((entry.wantRead ? POLLIN : 0) | (entry.wantWrite ? POLLOUT : 0) |
                                                (entry.wantExcept ? POLLPRI : 0));
        // poll skips negative descriptors.
        fds[i] = pollfd{events != 0 ? fd : -1, events, 0};
        any = any || fds[i].fd >= 0;
    }
    return any;
}

// Waits in ppoll until a descriptor is ready or the time limit passes,
// resuming after a signal with the time that is left. Returns the ready
// count, or -1 with errno set.
inline int pollUntilReady(std::span<pollfd> fds, uint32_t timeoutMicroseconds) {
    const bool limited = timeoutMicroseconds != kPollNoTimeLimit;
    const uint64_t deadline = limited ? monotonicMicroseconds() + timeoutMicroseconds : 0;
    for (;;) {
        timespec remaining{};
        if (limited) {
            const uint64_t now = monotonicMicroseconds();
            remaining = timespecOfMicroseconds(now < deadline ? deadline - now : 0);
        }
        const int ready = ppoll(fds.data(), fds.size(), limited ? &remaining : nullptr, nullptr);
        if (ready >= 0 || errno != EINTR) {
            return ready;
        }
    }
}

// Sets one entry's answers from what poll returned for it. Returns whether
// the entry has any answer.
inline bool answerPollEntry(SocketPollEntry& entry, short got) {
    const bool error = (got & POLLERR) != 0;
    entry.readable = entry.wantRead && (got & (POLLIN | POLLHUP | POLLERR)) != 0;
    entry.writable = entry.wantWrite && (got & POLLOUT) != 0 && !error;
    entry.exceptional = entry.wantExcept && (got & (POLLPRI | POLLERR)) != 0;
    entry.failed = error;
    return entry.readable || entry.writable || entry.exceptional || entry.failed;
}

// Sets the entries' answers from poll's results. Returns the count of
// entries with an answer, or fails with WSAENOTSOCK when a socket is not
// open.
inline int32_t answerPollSet(std::span<SocketPollEntry> entries, std::span<const pollfd> fds) {
    int32_t readyEntries = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if ((fds[i].revents & POLLNVAL) != 0) {
            // select refuses a set with a socket that is not open.
            clearPollAnswers(entries);
            return failWith(kWSAENOTSOCK);
        }
        if (answerPollEntry(entries[i], fds[i].revents)) {
            ++readyEntries;
        }
    }
    return readyEntries;
}

} // namespace

int32_t sockPoll(std::span<SocketPollEntry> entries, uint32_t timeoutMicroseconds) {
    // The worker's few sockets fit on the stack; only larger sets allocate.
    constexpr size_t kOnStack = 64;
    pollfd local[kOnStack];
    std::unique_ptr<pollfd[]> large;
    std::span<pollfd> fds(local, entries.size() <= kOnStack ? entries.size() : 0);
    if (entries.size() > kOnStack) {
        large.reset(new (std::nothrow) pollfd[entries.size()]);
        if (!large) {
            return failWith(kWSAENOBUFS);
        }
        fds = std::span<pollfd>(large.get(), entries.size());
    }
    const bool any = preparePollSet(entries, fds);
    if (timeoutMicroseconds == kPollNoTimeLimit && !any) {
        return 0; // nothing would ever end the wait
    }
    const int ready = pollUntilReady(fds, timeoutMicroseconds);
    if (ready < 0) {
        return failFromErrno();
    }
    if (ready == 0) {
        return 0;
    }
    return answerPollSet(entries, fds);
}

// ---- Wake channel ---------------------------------------------------------

int32_t wakeChannelOpen(WakeChannel* channel) {
    if (channel == nullptr) {
        return kWSAEFAULT;
    }
    *channel = WakeChannel{};
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        return wsaErrorOf(errno);
    }
    channel->readEnd = fd;
    channel->writeEnd = fd;
    return 0;
}

int32_t wakeChannelSignal(const WakeChannel& channel) {
    const int fd = descriptorOf(channel.writeEnd);
    if (fd < 0) {
        return kWSAENOTSOCK;
    }
    const uint64_t one = 1;
    for (;;) {
        if (write(fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        // The counter is full: the channel is readable, which is all a
        // signal asks for.
        return errno == EAGAIN ? 0 : wsaErrorOf(errno);
    }
}

int32_t wakeChannelDrain(const WakeChannel& channel) {
    const int fd = descriptorOf(channel.readEnd);
    if (fd < 0) {
        return kWSAENOTSOCK;
    }
    uint64_t count = 0;
    for (;;) {
        // One read takes the whole counter.
        if (read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN ? 0 : wsaErrorOf(errno);
    }
}

void wakeChannelClose(WakeChannel* channel) {
    if (channel == nullptr) {
        return;
    }
    if (channel->readEnd != kInvalidSocket) {
        close(descriptorOf(channel->readEnd));
    }
    if (channel->writeEnd != kInvalidSocket && channel->writeEnd != channel->readEnd) {
        close(descriptorOf(channel->writeEnd));
    }
    *channel = WakeChannel{};
}

} // namespace Quillet::platform
