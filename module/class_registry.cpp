// The factory record and the class records of KX_Qel and VComPlus_Qel, and the
// pointer to the factory currently handed to the host.
#include "module/class_registry.h"
#include <cstring>
#include "kx_version.h"
#include "module/interfaces/module_classes.h"

namespace Quillet {
namespace {

CPluginFactory* currentFactory = nullptr;

FactoryRecord buildFactoryRecord() {
    FactoryRecord record;
    std::memset(&record, 0, sizeof record);
    copyFixedText(record.vendor, "Halvorn Corporation");
    record.flags = 0x10;
    return record;
}

ClassRecordExtended buildExtensionRecord() {
    ClassRecordExtended record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.classId, kClassIdKxQel.data(), 16);
    record.cardinality = kManyInstances;
    copyFixedText(record.category, "TLiveService");
    copyFixedText(record.name, "Halvorn KX Extension");
    copyFixedText(record.version, KX_VERSION);
    return record;
}

ClassRecord buildServiceRecord() {
    ClassRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.classId, kClassIdVComPlusQel.data(), 16);
    record.cardinality = 1;
    copyFixedText(record.category, "TLiveService");
    copyFixedText(record.name, "VComPlus Qel");
    return record;
}

} // namespace

const FactoryRecord& moduleFactoryRecord() {
    static const FactoryRecord record = buildFactoryRecord();
    return record;
}

const ClassRecordExtended& extensionClassRecord() {
    static const ClassRecordExtended record = buildExtensionRecord();
    return record;
}

const ClassRecord& serviceClassRecord() {
    static const ClassRecord record = buildServiceRecord();
    return record;
}

CPluginFactory* currentPluginFactory() { return currentFactory; }

void setCurrentPluginFactory(CPluginFactory* factory) { currentFactory = factory; }

void forgetCurrentFactory(const CPluginFactory* factory) {
    // The comparison keeps the end of some other factory from clearing the pointer to the current
    // one.
    if (currentFactory == factory)
        currentFactory = nullptr;
}

} // namespace Quillet
