// Mapping of driver codes to IVCom codes, and the names of both, from the
// code lists in driver_codes.h.
#include "vcom/driver_codes.h"

#include <ios>
#include <ostream>

namespace Quillet::VCOM {

namespace {

struct DriverRow {
    DriverCode code;
    VComResult vcom;
    const char* name;
};

#define KX_DRIVER_ROW(name, bits, vcom) {DriverCode::name, vcom, #name},
constexpr DriverRow kDriverCodes[] = {KX_DRIVER_CODE_MAP(KX_DRIVER_ROW)};
#undef KX_DRIVER_ROW

struct VComRow {
    VComResult code;
    bool printed;
    const char* name;
    const char* shortName;
};

#define KX_VCOM_ROW(name, bits, printed) {VComResult::name, printed, "VCOM::IVCom::" #name, #name},
constexpr VComRow kVComCodes[] = {KX_VCOM_RESULT_MAP(KX_VCOM_ROW)};
#undef KX_VCOM_ROW

const DriverRow* findDriverCode(int32_t bits) {
    for (const DriverRow& row : kDriverCodes) {
        if (toRaw(row.code) == bits) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

VComResult toVComResult(DriverResult driverResult) {
    if (!driverResult.failed()) {
        return VCOM_RTN_SUCCESS;
    }
    const DriverRow* row = findDriverCode(driverResult.raw());
    // DRV_FAILED and bits that name no driver code have no closer meaning.
    return row != nullptr ? row->vcom : VCOM_RTN_INTERNAL_ERROR;
}

const char* resultName(VComResult vcomCode) {
    for (const VComRow& row : kVComCodes) {
        if (row.code == vcomCode && row.printed) {
            return row.name;
        }
    }
    return "Unknown Error";
}

const char* driverCodeName(int32_t bits) {
    const DriverRow* row = findDriverCode(bits);
    return row != nullptr ? row->name : nullptr;
}

std::ostream& operator<<(std::ostream& out, DriverCode code) {
    const char* name = driverCodeName(toRaw(code));
    if (name != nullptr) {
        return out << name;
    }
    return out << "0x" << std::hex << static_cast<uint32_t>(toRaw(code)) << std::dec;
}

std::ostream& operator<<(std::ostream& out, VComResult code) {
    for (const VComRow& row : kVComCodes) {
        if (row.code == code) {
            return out << row.shortName;
        }
    }
    return out << "0x" << std::hex << static_cast<uint32_t>(toRaw(code)) << std::dec;
}

std::ostream& operator<<(std::ostream& out, DriverResult result) {
    if (!result.failed()) {
        return out << result.value();
    }
    return out << result.code();
}

} // namespace Quillet::VCOM
