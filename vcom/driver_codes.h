// The two sets of result codes of the network library: driver codes (the
// network layer and its socket primitives) and IVCom codes (the socket
// objects), with the mapping between them and the names of the IVCom codes.
// A code is a failure when its top bit is set.
//
// Each set is one list below; the enum, the mapping and the printed names
// all come from it, so a new code is one new row.
#pragma once
#include <cstdint>
#include <iosfwd>

namespace Quillet::VCOM {

// Driver codes: XX(name, bits, IVCom code). A driver result of 0 or more is
// success (a count or a handle where the operation gives one).
// clang-format off
#define KX_DRIVER_CODE_MAP(XX)                                                                                    \
    XX(DRV_SUCCESS, 0x00000000u, VCOM_RTN_SUCCESS)                                                                \
    XX(DRV_FAILED, 0xFACE0000u, VCOM_RTN_INTERNAL_ERROR)         /* no closer meaning */                          \
    XX(DRV_INVALID_ARGUMENT, 0xFACE0001u, VCOM_RTN_INVALID_ARG)  /* bad argument, handle, socket or family */     \
    XX(DRV_NOT_OPEN, 0xFACE0002u, VCOM_RTN_NOT_PREPARED)         /* handle not open, or cancelled by a close */   \
    XX(DRV_WRONG_STATE, 0xFACE0003u, VCOM_RTN_OBJECT_ERROR)      /* not running, not connected, reset, refused */ \
    XX(DRV_NO_RESOURCE, 0xFACE0004u, VCOM_RTN_NO_RESOURCE)       /* no free slot or record, no buffers */         \
    XX(DRV_PENDING, 0xFACE0005u, VCOM_RTN_PENDING)               /* completes later (also would-block) */         \
    XX(DRV_TIMED_OUT, 0xFACE0006u, VCOM_RTN_TIMEOUT)                                                              \
    XX(DRV_SUCCESS_ALT, 0xFACE0008u, VCOM_RTN_SUCCESS)           /* success, treated as 0 */

// IVCom codes: XX(name, bits, printed). Only the codes marked printed have a
// printed name; the others print as "Unknown Error".
#define KX_VCOM_RESULT_MAP(XX)                           \
    XX(VCOM_RTN_SUCCESS, 0x00000000u, false)             \
    XX(VCOM_RTN_PENDING, 0x00000001u, false)             \
    XX(VCOM_RTN_CONTINUE, 0x00000002u, false)            \
    XX(VCOM_RTN_ERROR, 0x80000000u, false)               \
    XX(VCOM_RTN_SENDBUFF_NOT_ENOUGH, 0x80000003u, false) \
    XX(VCOM_RTN_RECVBUFF_NOT_ENOUGH, 0x80000004u, true)  \
    XX(VCOM_RTN_TIMEOUT, 0x80000005u, true)              \
    XX(VCOM_RTN_INVALID_ARG, 0x80000080u, true)          \
    XX(VCOM_RTN_NOT_PREPARED, 0x80000081u, true)         \
    XX(VCOM_RTN_OBJECT_ERROR, 0x80000082u, true)         \
    XX(VCOM_RTN_NO_RESOURCE, 0x80000083u, false)         \
    XX(VCOM_RTN_INTERNAL_ERROR, 0x80000084u, true)       \
    XX(VCOM_RTN_NOT_SUPPORTED, 0x80000085u, false)
// clang-format on

#define KX_CODE_ENUMERATOR(name, bits, extra) name = static_cast<int32_t>(bits),

// A driver code. Only the network layer's results that carry no count or
// handle are of this type; the others are DriverResult.
enum class DriverCode : int32_t { KX_DRIVER_CODE_MAP(KX_CODE_ENUMERATOR) };
using enum DriverCode;

// An IVCom code: the result of the socket objects' operations and of their
// callbacks.
enum class VComResult : int32_t { KX_VCOM_RESULT_MAP(KX_CODE_ENUMERATOR) };
using enum VComResult;

#undef KX_CODE_ENUMERATOR

// The bits of a driver code, as the completion events and the socket
// objects carry them.
constexpr int32_t toRaw(DriverCode code) { return static_cast<int32_t>(code); }
// The bits of an IVCom code.
constexpr int32_t toRaw(VComResult code) { return static_cast<int32_t>(code); }

// What a network layer request gives: a value of 0 or more (a count or a
// handle) or a failure code with the top bit set. DRV_PENDING, a failure
// code by its bits, means the request completes later.
class DriverResult {
public:
    // A code; DRV_SUCCESS is the value 0.
    constexpr DriverResult(DriverCode code) : raw_(toRaw(code)) {}
    // A count or a handle (0 or more), or the bits of a code as the
    // completion events carry them.
    static constexpr DriverResult fromRaw(int32_t raw) { return DriverResult(raw); }

    // True for a failure code (top bit set), DRV_PENDING included.
    constexpr bool failed() const { return raw_ < 0; }
    // The count or handle of a success; meaningless for a failure.
    constexpr int32_t value() const { return raw_; }
    // The code of a failure, DRV_SUCCESS for every success.
    constexpr DriverCode code() const { return failed() ? static_cast<DriverCode>(raw_) : DRV_SUCCESS; }
    // The bits as they travel in a completion event.
    constexpr int32_t raw() const { return raw_; }

    friend constexpr bool operator==(DriverResult a, DriverResult b) { return a.raw_ == b.raw_; }

private:
    constexpr explicit DriverResult(int32_t raw) : raw_(raw) {}
    int32_t raw_;
};

constexpr bool isFailure(int32_t code) { return code < 0; }
constexpr bool isFailure(VComResult code) { return toRaw(code) < 0; }

// The IVCom code for a driver result. Every non-negative result (0, a count
// or a handle) and 0xFACE0008 give VCOM_RTN_SUCCESS; a negative code that
// has no IVCom meaning gives VCOM_RTN_INTERNAL_ERROR.
VComResult toVComResult(DriverResult driverResult);
inline VComResult toVComResult(int32_t driverBits) { return toVComResult(DriverResult::fromRaw(driverBits)); }

// The printed name of an IVCom failure code ("VCOM::IVCom::VCOM_RTN_..."),
// "Unknown Error" for a code that has no name. Never null.
const char* resultName(VComResult vcomCode);
inline const char* resultName(int32_t vcomBits) { return resultName(static_cast<VComResult>(vcomBits)); }

// The name of a driver code ("DRV_PENDING"), null for bits that name none.
const char* driverCodeName(int32_t bits);

// Prints a code or result by name ("DRV_PENDING", "VCOM_RTN_PENDING"), a
// value as its number, and bits that name no code in hex; for test messages
// and traces.
std::ostream& operator<<(std::ostream& out, DriverCode code);
std::ostream& operator<<(std::ostream& out, DriverResult result);
std::ostream& operator<<(std::ostream& out, VComResult code);

} // namespace Quillet::VCOM
