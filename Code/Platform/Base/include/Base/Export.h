// What a shared library shows to other modules. Every library is compiled with hidden symbols by default, so
// only what these macros mark leaves it:
//   - each public header of include/ wraps its declarations in CV_BEGIN_EXPORTS / CV_END_EXPORTS, so what
//     include/ declares is the library's interface and nothing from src/ leaks;
//   - CV_EXPORT marks one definition that the platform looks up by name (DllGetClassObject, DllCanUnloadNow,
//     DllRegisterServer, DllMain, type-library and library-specific entry points), written in src/ with
//     extern "C".
// Inline functions stay hidden (-fvisibility-inlines-hidden): each module keeps its own copy.
#pragma once

#define CV_EXPORT __attribute__((visibility("default")))
#define CV_BEGIN_EXPORTS _Pragma("GCC visibility push(default)")
#define CV_END_EXPORTS _Pragma("GCC visibility pop")
