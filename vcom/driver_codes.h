// The two sets of result codes of the network library: driver codes (the
// network layer and its socket primitives) and IVCom codes (the socket
// objects), with the mapping between them and the names of the IVCom codes.
// A code is a failure when its top bit is set.
#pragma once
#include <cstdint>

namespace Quillet::VCOM {

// Driver codes: 0 or positive is success (a count or a handle where the
// operation gives one).
enum DriverCode : int32_t {
    DRV_SUCCESS = 0,
    DRV_FAILED = static_cast<int32_t>(0xFACE0000u),           // no closer meaning
    DRV_INVALID_ARGUMENT = static_cast<int32_t>(0xFACE0001u), // bad argument, handle, socket or family
    DRV_NOT_OPEN = static_cast<int32_t>(0xFACE0002u),         // handle not open, or cancelled by a close
    DRV_WRONG_STATE = static_cast<int32_t>(0xFACE0003u),      // not running, not connected, reset, refused
    DRV_NO_RESOURCE = static_cast<int32_t>(0xFACE0004u),      // no free slot or record, no buffers
    DRV_PENDING = static_cast<int32_t>(0xFACE0005u),          // completes later (also would-block)
    DRV_TIMED_OUT = static_cast<int32_t>(0xFACE0006u),
    DRV_SUCCESS_ALT = static_cast<int32_t>(0xFACE0008u), // success, treated as 0
};

// IVCom result codes.
enum VComResult : int32_t {
    VCOM_RTN_SUCCESS = 0,
    VCOM_RTN_PENDING = 1,
    VCOM_RTN_CONTINUE = 2,
    VCOM_RTN_ERROR = static_cast<int32_t>(0x80000000u),
    VCOM_RTN_SENDBUFF_NOT_ENOUGH = static_cast<int32_t>(0x80000003u),
    VCOM_RTN_RECVBUFF_NOT_ENOUGH = static_cast<int32_t>(0x80000004u),
    VCOM_RTN_TIMEOUT = static_cast<int32_t>(0x80000005u),
    VCOM_RTN_INVALID_ARG = static_cast<int32_t>(0x80000080u),
    VCOM_RTN_NOT_PREPARED = static_cast<int32_t>(0x80000081u),
    VCOM_RTN_OBJECT_ERROR = static_cast<int32_t>(0x80000082u),
    VCOM_RTN_NO_RESOURCE = static_cast<int32_t>(0x80000083u),
    VCOM_RTN_INTERNAL_ERROR = static_cast<int32_t>(0x80000084u),
    VCOM_RTN_NOT_SUPPORTED = static_cast<int32_t>(0x80000085u),
};

constexpr bool isFailure(int32_t code) { return code < 0; }

// The IVCom code for a driver result. Every non-negative result (0, a count
// or a handle) and 0xFACE0008 give VCOM_RTN_SUCCESS; a negative code that
// has no IVCom meaning gives VCOM_RTN_INTERNAL_ERROR.
int32_t toVComResult(int32_t driverCode);

// The printed name of an IVCom failure code ("VCOM::IVCom::VCOM_RTN_..."),
// "Unknown Error" for a code that has no name. Never null.
const char* resultName(int32_t vcomCode);

} // namespace Quillet::VCOM
