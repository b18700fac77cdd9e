// Includes the layer above it, which the check must refuse.
#pragma once
#include "extension/upper.h"
