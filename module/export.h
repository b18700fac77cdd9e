// Marks the module's exported entry points; everything else stays hidden.
#pragma once
#if defined(_WIN32)
#define KX_EXPORT __declspec(dllexport)
#else
#define KX_EXPORT __attribute__((visibility("default")))
#endif
