// How a library of the project marks the functions it exports by name (the trace-log library's
// factory): a DLL's export table on Windows, default visibility in a library built with hidden
// symbols elsewhere.
#pragma once

#if defined(_WIN32)
#define PLATFORM_EXPORT __declspec(dllexport)
#else
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#endif
