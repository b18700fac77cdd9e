// A shared library that is not a module: it exports none of the three entry
// points, only something else.
#include "module/export.h"

extern "C" KX_EXPORT int NotAPluginEntry() { return 7; }
