// Stream sockets with WinSock behaviour. Failures are reported as WinSock
// error numbers on both platforms (sockLastError), so the network library's
// error tables are written once, as data.
#pragma once
#include <cstdint>
#include <span>

namespace Quillet::platform {

using SocketHandle = intptr_t;
constexpr SocketHandle kInvalidSocket = -1;
constexpr int32_t kSocketError = -1; // what a failed call returns

// WinSock error numbers (the values WSAGetLastError gives).
enum WsaError : int32_t {
    kWSAEINTR = 10004,
    kWSAEACCES = 10013,
    kWSAEFAULT = 10014,
    kWSAEINVAL = 10022,
    kWSAEMFILE = 10024,
    kWSAEWOULDBLOCK = 10035,
    kWSAEINPROGRESS = 10036,
    kWSAEALREADY = 10037,
    kWSAENOTSOCK = 10038,
    kWSAEDESTADDRREQ = 10039,
    kWSAEMSGSIZE = 10040,
    kWSAEPROTOTYPE = 10041,
    kWSAENOPROTOOPT = 10042,
    kWSAEPROTONOSUPPORT = 10043,
    kWSAESOCKTNOSUPPORT = 10044,
    kWSAEOPNOTSUPP = 10045,
    kWSAEAFNOSUPPORT = 10047,
    kWSAEADDRINUSE = 10048,
    kWSAEADDRNOTAVAIL = 10049,
    kWSAENETDOWN = 10050,
    kWSAENETUNREACH = 10051,
    kWSAENETRESET = 10052,
    kWSAECONNABORTED = 10053,
    kWSAECONNRESET = 10054,
    kWSAENOBUFS = 10055,
    kWSAEISCONN = 10056,
    kWSAENOTCONN = 10057,
    kWSAESHUTDOWN = 10058,
    kWSAETIMEDOUT = 10060,
    kWSAECONNREFUSED = 10061,
    kWSAEHOSTDOWN = 10064,
    kWSAEHOSTUNREACH = 10065,
    kWSANOTINITIALISED = 10093,
    // A system failure WinSock has no closer number for.
    kWSASYSCALLFAILURE = 10107,
};

// Peer address as accept reports it. family: 4 IPv4, 6 IPv6, 0 other.
// address in network byte order (IPv4 in the first 4 bytes), port in host
// byte order.
struct SocketPeer {
    int32_t family = 0;
    uint16_t port = 0;
    uint8_t address[16] = {};
    uint32_t scope = 0;
};

// WSAStartup / WSACleanup (reference counted on Windows; on Linux they only
// count). Return 0 or a WinSock error number.
int32_t socketsStartup();
int32_t socketsCleanup();

// The WinSock error of the calling thread's last failed socket call.
int32_t sockLastError();

// Each returns kInvalidSocket / kSocketError on failure (see sockLastError).
SocketHandle sockCreateStreamV4();                   // socket(AF_INET, SOCK_STREAM, 0)
int32_t sockSetNonBlocking(SocketHandle s, bool on); // ioctlsocket(FIONBIO)
// The option a listener sets before bind: SO_REUSEADDR on Linux (rebinding
// over TIME_WAIT only), SO_EXCLUSIVEADDRUSE on Windows, where SO_REUSEADDR
// would let another socket take the port.
int32_t sockSetListenerAddressOption(SocketHandle s);
int32_t sockSetNoDelay(SocketHandle s, bool on); // TCP_NODELAY
int32_t sockBindV4(SocketHandle s, const uint8_t address[4], uint16_t port);
int32_t sockListen(SocketHandle s, int32_t backlog);
SocketHandle sockAccept(SocketHandle listener, SocketPeer* peer);               // peer may be null
int32_t sockConnectV4(SocketHandle s, const uint8_t address[4], uint16_t port); // blocking unless non-blocking is set
// Sends from data: the bytes sent. One call sends at most 0x7FFFFFFF bytes,
// so that the count fits the result.
int32_t sockSend(SocketHandle s, std::span<const uint8_t> data);
// Receives into buffer: the bytes read, 0 when the peer closed. One call
// reads at most 0x7FFFFFFF bytes.
int32_t sockRecv(SocketHandle s, std::span<uint8_t> buffer);
// One byte of out-of-band ("urgent") data: send with MSG_OOB. Nothing of
// this system sends it; tests play a peer that does.
int32_t sockSendUrgent(SocketHandle s, uint8_t byte);
int32_t sockShutdownSend(SocketHandle s);
int32_t sockClose(SocketHandle s); // closesocket
// SO_LINGER on with time 0: the next close resets the connection.
int32_t sockSetLingerReset(SocketHandle s);
int32_t sockSetSendBufferSize(SocketHandle s, int32_t bytes);
int32_t sockSetReceiveBufferSize(SocketHandle s, int32_t bytes);
// The local port in host byte order, or -1.
int32_t sockLocalPort(SocketHandle s);
// The local address and port (getsockname); 0 or kSocketError.
int32_t sockLocalAddress(SocketHandle s, SocketPeer* local);

// Readiness wait over any number of sockets (poll on Linux, so descriptors
// above FD_SETSIZE work; select on Windows). Sets the result flags of each
// entry; returns the number of ready entries, 0 on time-out, kSocketError
// on failure. As select reports them: readable when data, a pending
// connection, the peer's close or an error waits (recv/accept then tells
// which); writable when a send can proceed or a connect has completed;
// exceptional when a connect has failed or out-of-band data waits (on Linux
// whenever an error is pending; such a socket is never writable); failed
// when an error is pending on the socket, whatever was asked for, so that
// a send or receive can report it (Linux only: Windows select reports such
// a socket through the sets asked for, and never sets it). Entries
// with kInvalidSocket or nothing wanted are skipped; with none left the
// call just sleeps out the time-out and returns 0. A closed or invalid
// socket fails the call with kWSAENOTSOCK. On Windows at most 1024 sockets
// per kind of readiness (kWSAEINVAL beyond).
struct SocketPollEntry {
    SocketHandle socket = kInvalidSocket;
    bool wantRead = false;
    bool wantWrite = false;
    bool wantExcept = false;
    bool readable = false;
    bool writable = false;
    bool exceptional = false;
    bool failed = false;
};
int32_t sockPoll(std::span<SocketPollEntry> entries, uint32_t timeoutMicroseconds);
// As the time-out of sockPoll: wait until an entry is ready, with no time
// limit (an entry must be wanted; with none the call returns 0 at once).
constexpr uint32_t kPollNoTimeLimit = 0xFFFFFFFFu;

// A wake channel: a handle that sockPoll can wait on for reading and that
// another thread makes readable, so that a thread asleep in sockPoll wakes
// at once (the self-pipe form). Linux: an eventfd (readEnd and writeEnd are
// one descriptor). Windows: a connected loopback TCP pair made with the
// ordinary socket calls; its listener is closed at once, and a connection
// from anyone but the pair's own other end is refused.
struct WakeChannel {
    SocketHandle readEnd = kInvalidSocket;
    SocketHandle writeEnd = kInvalidSocket;
};
// Makes a channel, both ends non-blocking. 0, or the WinSock error number
// (the channel is then left with invalid ends).
int32_t wakeChannelOpen(WakeChannel* channel);
// Makes readEnd readable. 0 also when the channel is readable already and
// cannot take more; otherwise the WinSock error number: the channel is
// broken and must be made anew.
int32_t wakeChannelSignal(const WakeChannel& channel);
// Takes every signal waiting, so that readEnd is no longer readable. 0 when
// the channel is sound (also when nothing waited); otherwise the WinSock
// error number (kWSAECONNRESET when the other end went): made anew it must be.
int32_t wakeChannelDrain(const WakeChannel& channel);
// Closes both ends and leaves them invalid; nothing for a closed channel.
void wakeChannelClose(WakeChannel* channel);

} // namespace Quillet::platform
