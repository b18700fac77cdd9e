// Everything the module and the host share: the host's services and
// objects, and the callbacks through which the host calls the module.
// IDependent and IString, which they take as pointers, are base types
// (base/idependent.h, base/istring.h).
#pragma once
#include "module/interfaces/funknown.h"
#include "module/interfaces/host_callbacks.h"
#include "module/interfaces/host_objects.h"
#include "module/interfaces/host_project.h"
#include "module/interfaces/host_services.h"
#include "module/interfaces/host_time.h"
