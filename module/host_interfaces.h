// Everything the module and the host share: the host's services and
// objects, and the callbacks through which the host calls the module.
#pragma once
#include "base/idependent.h"
#include "base/istring.h"
#include "module/funknown.h"
#include "module/host_callbacks.h"
#include "module/host_objects.h"
#include "module/host_project.h"
#include "module/host_services.h"
#include "module/host_time.h"
