// CPluginFactory: the class and factory records it reports, the wide records
// derived from them, and creating instances by class identifier.
#include "module/cplugin_factory.h"
#include "module/class_registry.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace Quillet {

void copyFixedText(std::span<char> target, const char* source) {
    std::fill(target.begin(), target.end(), '\0');
    if (!source || target.empty())
        return;
    for (size_t i = 0; i + 1 < target.size() && source[i] != 0; ++i)
        target[i] = source[i];
}

void widenFixedText(std::span<char16_t> target, std::span<const char> source) {
    std::fill(target.begin(), target.end(), u'\0');
    if (target.empty())
        return;
    for (size_t i = 0; i + 1 < target.size() && i < source.size() && source[i] != 0; ++i)
        target[i] = static_cast<char16_t>(static_cast<unsigned char>(source[i]));
}

ClassRecordWide deriveWideRecord(const ClassRecordExtended& record) {
    ClassRecordWide wide;
    std::memset(&wide, 0, sizeof wide);
    std::memcpy(wide.classId, record.classId, sizeof wide.classId);
    wide.cardinality = record.cardinality;
    std::memcpy(wide.category, record.category, sizeof wide.category);
    wide.category[sizeof wide.category - 1] = 0;
    widenFixedText(wide.name, record.name);
    wide.classFlags = record.classFlags;
    std::memcpy(wide.subCategories, record.subCategories, sizeof wide.subCategories);
    wide.subCategories[sizeof wide.subCategories - 1] = 0;
    widenFixedText(wide.vendor, record.vendor);
    widenFixedText(wide.version, record.version);
    widenFixedText(wide.componentModelVersion, record.componentModelVersion);
    return wide;
}

CPluginFactory::CPluginFactory(const FactoryRecord& record) : record_(record) {}

CPluginFactory::~CPluginFactory() {
    // Only the array is freed; the context pointers in it stay with whoever registered them.
    delete[] entries_;
    forgetCurrentFactory(this);
}

tresult CPluginFactory::queryInterface(const uint8_t* interfaceId, void** object) {
    if (!object)
        return kInvalidArgument;
    if (tuidEqual(interfaceId, IPluginFactory::iid.data()) || tuidEqual(interfaceId, IPluginFactory2::iid.data()) ||
        tuidEqual(interfaceId, IPluginFactory3::iid.data()) || tuidEqual(interfaceId, FUnknown::iid.data())) {
        addRef();
        *object = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32_t CPluginFactory::addRef() {
    return static_cast<uint32_t>(refCount_.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t CPluginFactory::release() {
    // The result is taken from the subtraction itself, because once the count is lowered another
    // thread may delete the object. Acquire-release order lets the deleting thread see what others
    // wrote before their release.
    const int32_t remaining = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32_t>(remaining);
}

// A null record is accepted here, unlike in the class descriptions: nothing is copied and the call
// still succeeds.
tresult CPluginFactory::describeFactory(FactoryRecord* record) {
    if (record)
        std::memcpy(record, &record_, sizeof record_);
    return kResultOk;
}

int32_t CPluginFactory::classCount() { return count_; }

const ClassEntry* CPluginFactory::entryAt(int32_t index) const {
    if (index < 0 || index >= count_)
        return nullptr;
    // Points into the array, so a registration that grows it makes this pointer stale.
    return &entries_[index];
}

tresult CPluginFactory::describeClass(int32_t index, ClassRecord* record) {
    const ClassEntry* entry = entryAt(index);
    if (!entry || !record)
        return kInvalidArgument;
    // Copies just the front of the extended record, which requires ClassRecord's fields to come
    // first there with the same layout.
    std::memcpy(record, &entry->extended, sizeof(ClassRecord));
    return kResultOk;
}

tresult CPluginFactory::describeClassExtended(int32_t index, ClassRecordExtended* record) {
    const ClassEntry* entry = entryAt(index);
    if (!entry || !record)
        return kInvalidArgument;
    std::memcpy(record, &entry->extended, sizeof(ClassRecordExtended));
    return kResultOk;
}

tresult CPluginFactory::describeClassWide(int32_t index, ClassRecordWide* record) {
    const ClassEntry* entry = entryAt(index);
    if (!entry || !record)
        return kInvalidArgument;
    std::memcpy(record, &entry->wide, sizeof(ClassRecordWide));
    return kResultOk;
}

tresult CPluginFactory::createClassInstance(const uint8_t* classId, const uint8_t* interfaceId, void** object) {
    if (!object)
        return kInvalidArgument;
    *object = nullptr;
    if (!classId)
        return kNoInterface;
    const ClassEntry* match = nullptr;
    for (int32_t i = 0; i < count_; ++i) {
        // The first match wins, so a second class registered under the same id would never be
        // created.
        if (tuidEqual(entries_[i].extended.classId, classId)) {
            match = &entries_[i];
            break;
        }
    }
    if (!match || !match->create)
        return kNoInterface;
    FUnknown* instance = match->create(match->context);
    if (!instance)
        return kNoInterface;
    // The query takes the caller's reference; releasing the creation's
    // reference destroys the object when the query failed.
    const tresult queried = interfaceId ? instance->queryInterface(interfaceId, object) : kNoInterface;
    instance->release();
    // Any failure code of the query is reported as kNoInterface. A null interfaceId also ends
    // here, after an object was created and released again.
    if (queried != kResultOk) {
        *object = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}

tresult CPluginFactory::attachHostContext(FUnknown* /*context*/) { return kResultOk; }

bool CPluginFactory::registerClass(const ClassRecordExtended& record, CreateInstanceFunction create, void* context) {
    // Capacity grows by ten: 0 to 10 for the first class, 10 to 20 for the eleventh. The old array
    // is freed only once the new one exists, so a failed allocation leaves the earlier entries
    // usable. The raw copy needs ClassEntry to stay trivially copyable.
    if (count_ == capacity_) {
        auto* grown = new (std::nothrow) ClassEntry[static_cast<size_t>(capacity_) + 10];
        if (!grown)
            return false;
        if (entries_)
            std::memcpy(grown, entries_, sizeof(ClassEntry) * static_cast<size_t>(count_));
        delete[] entries_;
        entries_ = grown;
        capacity_ += 10;
    }
    ClassEntry& entry = entries_[count_];
    entry.extended = record;
    entry.wide = deriveWideRecord(record);
    entry.create = create;
    entry.context = context;
    ++count_;
    return true;
}

bool CPluginFactory::registerClass(const ClassRecord& record, CreateInstanceFunction create, void* context) {
    ClassRecordExtended extended;
    std::memset(&extended, 0, sizeof extended);
    // Relies on the same shared front layout as describeClass.
    std::memcpy(&extended, &record, sizeof record);
    return registerClass(extended, create, context);
}

} // namespace Quillet
