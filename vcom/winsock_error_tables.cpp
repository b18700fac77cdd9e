// The WinSock error tables, one per socket call, as data.
#include "vcom/winsock_error_tables.h"

#include "platform/sockets.h"
#include "vcom/driver_codes.h"

namespace Quillet::VCOM {

namespace {

using namespace Quillet::platform;

struct ErrorMapping {
    int32_t wsaError;
    DriverCode driverCode;
};

// Refers to its entries without owning them; they must have static storage, as the arrays below
// do. count is the only bound on the scan, since the arrays have no end marker.
struct ErrorTable {
    SocketCall call;
    const ErrorMapping* entries;
    uint32_t count;
};

// clang-format off
constexpr ErrorMapping kSocketErrors[] = {
    {kWSAEPROTOTYPE, DRV_INVALID_ARGUMENT},
    {kWSAEPROTONOSUPPORT, DRV_INVALID_ARGUMENT},
    {kWSAESOCKTNOSUPPORT, DRV_INVALID_ARGUMENT},
    {kWSAEAFNOSUPPORT, DRV_INVALID_ARGUMENT},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
    {kWSAEMFILE, DRV_NO_RESOURCE},
    {kWSAENOBUFS, DRV_NO_RESOURCE},
};

constexpr ErrorMapping kIoctlSocketErrors[] = {
    {kWSAEFAULT, DRV_INVALID_ARGUMENT},
    {kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
};

constexpr ErrorMapping kSetSockOptErrors[] = {
    {kWSAEFAULT, DRV_INVALID_ARGUMENT},
    {kWSAEINVAL, DRV_INVALID_ARGUMENT},
    {kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
    {kWSAENOPROTOOPT, DRV_INVALID_ARGUMENT},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSAENETRESET, DRV_WRONG_STATE},
    {kWSAENOTCONN, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
};

// An address this machine does not have is the caller's bad argument, while one already in use is
// a matter of state: the same bind can succeed later. kWSAEINVAL counts as state because WinSock
// reports it for a socket that is already bound.
constexpr ErrorMapping kBindErrors[] = {
    {kWSAEFAULT, DRV_INVALID_ARGUMENT},
    {kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
    {kWSAEADDRNOTAVAIL, DRV_INVALID_ARGUMENT},
    {kWSAEACCES, DRV_WRONG_STATE},
    {kWSAEINVAL, DRV_WRONG_STATE},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAEADDRINUSE, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
    {kWSAENOBUFS, DRV_NO_RESOURCE},
};

constexpr ErrorMapping kListenErrors[] = {
    {kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
    {kWSAEINVAL, DRV_WRONG_STATE},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAEOPNOTSUPP, DRV_WRONG_STATE},
    {kWSAEADDRINUSE, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSAEISCONN, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
    {kWSAEMFILE, DRV_NO_RESOURCE},
    {kWSAENOBUFS, DRV_NO_RESOURCE},
};

// kWSAEWOULDBLOCK means that no connection is waiting on a non-blocking socket, so it maps to
// DRV_PENDING and stays distinct from real failures.
constexpr ErrorMapping kAcceptErrors[] = {
    {kWSAEFAULT, DRV_INVALID_ARGUMENT},
    {kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
    {kWSAEINTR, DRV_WRONG_STATE},
    {kWSAEINVAL, DRV_WRONG_STATE},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAEOPNOTSUPP, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSAECONNRESET, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
    {kWSAEMFILE, DRV_NO_RESOURCE},
    {kWSAENOBUFS, DRV_NO_RESOURCE},
    {kWSAEWOULDBLOCK, DRV_PENDING},
};

constexpr ErrorMapping kCloseSocketErrors[] = {
    {kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
    {kWSAEINTR, DRV_WRONG_STATE},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
    {kWSAEWOULDBLOCK, DRV_PENDING},
};

constexpr ErrorMapping kSendErrors[] = {
    {kWSAEFAULT, DRV_INVALID_ARGUMENT},
    {kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
    {kWSAEMSGSIZE, DRV_INVALID_ARGUMENT},
    {kWSAEINTR, DRV_WRONG_STATE},
    {kWSAEACCES, DRV_WRONG_STATE},
    {kWSAEINVAL, DRV_WRONG_STATE},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAEOPNOTSUPP, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSAENETRESET, DRV_WRONG_STATE},
    {kWSAECONNABORTED, DRV_WRONG_STATE},
    {kWSAECONNRESET, DRV_WRONG_STATE},
    {kWSAENOTCONN, DRV_WRONG_STATE},
    {kWSAESHUTDOWN, DRV_WRONG_STATE},
    {kWSAEHOSTUNREACH, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
    {kWSAENOBUFS, DRV_NO_RESOURCE},
    {kWSAEWOULDBLOCK, DRV_PENDING},
    {kWSAETIMEDOUT, DRV_TIMED_OUT},
};

// Differs from the send table by lacking kWSAEACCES, kWSAEHOSTUNREACH and kWSAENOBUFS, which
// therefore come out as DRV_FAILED for Recv.
constexpr ErrorMapping kRecvErrors[] = {
    {kWSAEFAULT, DRV_INVALID_ARGUMENT},
    {kWSAENOTSOCK, DRV_INVALID_ARGUMENT},
    {kWSAEMSGSIZE, DRV_INVALID_ARGUMENT},
    {kWSAEINTR, DRV_WRONG_STATE},
    {kWSAEINVAL, DRV_WRONG_STATE},
    {kWSAEINPROGRESS, DRV_WRONG_STATE},
    {kWSAEOPNOTSUPP, DRV_WRONG_STATE},
    {kWSAENETDOWN, DRV_WRONG_STATE},
    {kWSAENETRESET, DRV_WRONG_STATE},
    {kWSAECONNABORTED, DRV_WRONG_STATE},
    {kWSAECONNRESET, DRV_WRONG_STATE},
    {kWSAENOTCONN, DRV_WRONG_STATE},
    {kWSAESHUTDOWN, DRV_WRONG_STATE},
    {kWSANOTINITIALISED, DRV_WRONG_STATE},
    {kWSAEWOULDBLOCK, DRV_PENDING},
    {kWSAETIMEDOUT, DRV_TIMED_OUT},
};
// clang-format on

template <uint32_t N>
constexpr ErrorTable table(SocketCall call, const ErrorMapping (&entries)[N]) {
    return ErrorTable{call, entries, N};
}

// Row order does not matter, but a call needs exactly one row: a second would never be reached,
// and a call without one yields DRV_FAILED for every error.
constexpr ErrorTable kTables[] = {
    table(SocketCall::Socket, kSocketErrors),
    table(SocketCall::IoctlSocket, kIoctlSocketErrors),
    table(SocketCall::SetSockOpt, kSetSockOptErrors),
    table(SocketCall::Bind, kBindErrors),
    table(SocketCall::Listen, kListenErrors),
    table(SocketCall::Accept, kAcceptErrors),
    table(SocketCall::CloseSocket, kCloseSocketErrors),
    table(SocketCall::Send, kSendErrors),
    table(SocketCall::Recv, kRecvErrors),
};

} // namespace

DriverCode mapSocketError(SocketCall call, int32_t wsaError) {
    for (const ErrorTable& t : kTables) {
        if (t.call != call) {
            continue;
        }
        for (uint32_t i = 0; i < t.count; ++i) {
            if (t.entries[i].wsaError == wsaError) {
                return t.entries[i].driverCode;
            }
        }
        break;
    }
    return DRV_FAILED;
}

} // namespace Quillet::VCOM
