// Symbol visibility for the shared library: everything is hidden by default,
// and only the entry points a host program may call carry VORLA_API.
#pragma once

#if defined(_WIN32)
#define VORLA_API __declspec(dllexport)
#else
#define VORLA_API __attribute__((visibility("default")))
#endif
