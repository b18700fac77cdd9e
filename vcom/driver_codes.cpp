// Mapping of driver codes to IVCom codes, and the names of IVCom codes.
#include "vcom/driver_codes.h"

namespace Quillet::VCOM {

namespace {

struct CodePair {
    int32_t driver;
    int32_t vcom;
};

// clang-format off
constexpr CodePair kDriverToVCom[] = {
    {DRV_SUCCESS_ALT, VCOM_RTN_SUCCESS},
    {DRV_INVALID_ARGUMENT, VCOM_RTN_INVALID_ARG},
    {DRV_NOT_OPEN, VCOM_RTN_NOT_PREPARED},
    {DRV_WRONG_STATE, VCOM_RTN_OBJECT_ERROR},
    {DRV_NO_RESOURCE, VCOM_RTN_NO_RESOURCE},
    {DRV_PENDING, VCOM_RTN_PENDING},
    {DRV_TIMED_OUT, VCOM_RTN_TIMEOUT},
};
// clang-format on

struct CodeName {
    int32_t code;
    const char* name;
};

constexpr CodeName kResultNames[] = {
    {VCOM_RTN_RECVBUFF_NOT_ENOUGH, "VCOM::IVCom::VCOM_RTN_RECVBUFF_NOT_ENOUGH"},
    {VCOM_RTN_TIMEOUT, "VCOM::IVCom::VCOM_RTN_TIMEOUT"},
    {VCOM_RTN_INVALID_ARG, "VCOM::IVCom::VCOM_RTN_INVALID_ARG"},
    {VCOM_RTN_NOT_PREPARED, "VCOM::IVCom::VCOM_RTN_NOT_PREPARED"},
    {VCOM_RTN_OBJECT_ERROR, "VCOM::IVCom::VCOM_RTN_OBJECT_ERROR"},
    {VCOM_RTN_INTERNAL_ERROR, "VCOM::IVCom::VCOM_RTN_INTERNAL_ERROR"},
};

} // namespace

int32_t toVComResult(int32_t driverCode) {
    if (driverCode >= 0) {
        return VCOM_RTN_SUCCESS;
    }
    for (const CodePair& pair : kDriverToVCom) {
        if (pair.driver == driverCode) {
            return pair.vcom;
        }
    }
    return VCOM_RTN_INTERNAL_ERROR;
}

const char* resultName(int32_t vcomCode) {
    for (const CodeName& entry : kResultNames) {
        if (entry.code == vcomCode) {
            return entry.name;
        }
    }
    return "Unknown Error";
}

} // namespace Quillet::VCOM
