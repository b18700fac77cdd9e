// Includes the layer below it, which the table allows.
#pragma once
#include "base/lower.h"
