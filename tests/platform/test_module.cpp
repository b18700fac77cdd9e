// A module for the library tests: one exported function.
#if defined(_WIN32)
#define KX_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define KX_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KX_TEST_EXPORT int kxPlatformTestAnswer(int question) { return question + 42; }
