// The class factory interfaces through which a host reads the module's
// class registry and creates its objects, and the records it reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include "module/interfaces/funknown.h"

namespace Quillet {

// Text fields are fixed arrays; bytes behind the text are zero and a
// terminating zero always stays inside the field.
struct FactoryRecord {
    char vendor[64];
    char webAddress[256];
    char contactAddress[128];
    int32_t flags;
};

constexpr int32_t kManyInstances = 0x7FFFFFFF;

struct ClassRecord {
    uint8_t classId[16];
    int32_t cardinality;
    char category[32];
    char name[64];
};

struct ClassRecordExtended {
    uint8_t classId[16];
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char componentModelVersion[64];
};

struct ClassRecordWide {
    uint8_t classId[16];
    int32_t cardinality;
    char category[32];
    char16_t name[64];
    uint32_t classFlags;
    char subCategories[128];
    char16_t vendor[64];
    char16_t version[64];
    char16_t componentModelVersion[64];
};

// The host reads these records as raw memory, so their layout is fixed.
static_assert(sizeof(FactoryRecord) == 452);
static_assert(sizeof(ClassRecord) == 116);
static_assert(sizeof(ClassRecordExtended) == 440);
static_assert(sizeof(ClassRecordWide) == 696);
static_assert(offsetof(FactoryRecord, webAddress) == 64 && offsetof(FactoryRecord, contactAddress) == 320 &&
              offsetof(FactoryRecord, flags) == 448);
static_assert(offsetof(ClassRecord, cardinality) == 16 && offsetof(ClassRecord, category) == 20 &&
              offsetof(ClassRecord, name) == 52);
static_assert(offsetof(ClassRecordExtended, classFlags) == 116 && offsetof(ClassRecordExtended, subCategories) == 120 &&
              offsetof(ClassRecordExtended, vendor) == 248 && offsetof(ClassRecordExtended, version) == 312 &&
              offsetof(ClassRecordExtended, componentModelVersion) == 376);
static_assert(offsetof(ClassRecordWide, name) == 52 && offsetof(ClassRecordWide, classFlags) == 180 &&
              offsetof(ClassRecordWide, subCategories) == 184 && offsetof(ClassRecordWide, vendor) == 312 &&
              offsetof(ClassRecordWide, version) == 440 && offsetof(ClassRecordWide, componentModelVersion) == 568);

class IPluginFactory : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x5D1A7C40, 0x9E21, 0x4B6A, 0x8F, 0x03, 0x2C, 0x47, 0xA1, 0x90, 0xD5, 0x11);

    // Copies the factory record when record is not null; 0 either way.
    virtual tresult describeFactory(FactoryRecord* record) = 0;
    virtual int32_t classCount() = 0;
    // kInvalidArgument (nothing written) for a null record or an index
    // outside the registry.
    virtual tresult describeClass(int32_t index, ClassRecord* record) = 0;
    // 0 with out holding the interface (one reference for the caller), or
    // kNoInterface with out null and no object left alive.
    virtual tresult createClassInstance(const uint8_t* classId, const uint8_t* interfaceId, void** object) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x5D1A7C41, 0x9E21, 0x4B6A, 0x8F, 0x03, 0x2C, 0x47, 0xA1, 0x90, 0xD5, 0x12);
    virtual tresult describeClassExtended(int32_t index, ClassRecordExtended* record) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x5D1A7C42, 0x9E21, 0x4B6A, 0x8F, 0x03, 0x2C, 0x47, 0xA1, 0x90, 0xD5, 0x13);
    virtual tresult describeClassWide(int32_t index, ClassRecordWide* record) = 0;
    // Accepts the host's context without keeping it; always 0.
    virtual tresult attachHostContext(FUnknown* context) = 0;
};

// Signatures of the three exports.
using GetPluginFactoryFunction = IPluginFactory* (*)();
using DllEntryFunction = bool (*)();

} // namespace Quillet
