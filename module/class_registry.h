// The module's class registry: the factory record, the two classes and the
// module-wide pointer to the current factory.
#pragma once
#include "module/cplugin_factory.h"

namespace Quillet {

// The current factory with one more reference, or a new factory with both
// classes registered (its first reference goes to the caller). Null when
// memory runs out.
IPluginFactory* acquirePluginFactory();

// The module-wide pointer to the current factory (null while there is none).
CPluginFactory* currentPluginFactory();
void setCurrentPluginFactory(CPluginFactory* factory);

// Called by a factory's destructor: clears the module-wide pointer when it
// points to that factory.
void forgetCurrentFactory(const CPluginFactory* factory);

// The factory record and class records, built once per module lifetime.
const FactoryRecord& moduleFactoryRecord();
const ClassRecordExtended& extensionClassRecord(); // class 0, KX_Qel
const ClassRecord& serviceClassRecord();           // class 1, VComPlus_Qel

} // namespace Quillet
