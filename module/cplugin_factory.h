// CPluginFactory: the module's class factory and its registry of classes.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>

#include "module/interfaces/plugin_factory.h"

namespace Quillet {

// Creates a new object with one reference, or returns null.
using CreateInstanceFunction = FUnknown* (*)(void* context);

struct ClassEntry {
    ClassRecordExtended extended;
    ClassRecordWide wide;
    CreateInstanceFunction create;
    void* context;
};

class CPluginFactory : public IPluginFactory3 {
public:
    explicit CPluginFactory(const FactoryRecord& record);
    virtual ~CPluginFactory();
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // FUnknown: answers the three factory interfaces and FUnknown.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    tresult describeFactory(FactoryRecord* record) override;
    int32_t classCount() override;
    tresult describeClass(int32_t index, ClassRecord* record) override;
    tresult createClassInstance(const uint8_t* classId, const uint8_t* interfaceId, void** object) override;
    tresult describeClassExtended(int32_t index, ClassRecordExtended* record) override;
    tresult describeClassWide(int32_t index, ClassRecordWide* record) override;
    tresult attachHostContext(FUnknown* context) override;

    // Adds a class; the wide record is derived from the extended one. When
    // the registry cannot grow the class is silently not registered (false).
    bool registerClass(const ClassRecordExtended& record, CreateInstanceFunction create, void* context);
    // The same from a plain record: the added fields are zero.
    bool registerClass(const ClassRecord& record, CreateInstanceFunction create, void* context);

private:
    const ClassEntry* entryAt(int32_t index) const; // null when out of range

    std::atomic<int32_t> refCount_{1};
    FactoryRecord record_;
    ClassEntry* entries_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// Text helpers for the fixed record fields: copy at most target.size() - 1
// units of the terminated source (null: none), zero-fill the rest.
void copyFixedText(std::span<char> target, const char* source);
// Widens byte by byte (no multi-byte decoding) the units of source up to its
// first zero, at most target.size() - 1 of them; zero-fills the rest.
void widenFixedText(std::span<char16_t> target, std::span<const char> source);
// Derives the wide record of a registered class.
ClassRecordWide deriveWideRecord(const ClassRecordExtended& record);

} // namespace Quillet
