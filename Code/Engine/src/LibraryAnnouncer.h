// LibraryAnnouncer: tells the object layer which engine library a data server binds and releases. The object
// layer's server class {67CB6C81-B4AD-11D0-A75C-002018345407} is created in process and asked for its library
// sink IKSQuarrystoreLibraryInfoSink; the sink's list is process-wide, so any instance of the server reaches it.
//
// An announcement never fails its caller: no object layer in the process (class not registered, COM not
// initialised on the thread), no sink or a failing sink are passed over with the thread's error information
// left as it was. A library name missing from the engine library table is not announced.
//
// Threads: any thread; call without holding locks (the sink may call back into the engine).
#pragma once

#include <string>

class LibraryAnnouncer {
 public:
  static void Loaded(const std::u16string& keyPath, const std::u16string& libraryName);
  static void Unloaded(const std::u16string& keyPath, const std::u16string& libraryName);
  // The library's id in the engine library table (file name compared without case; first-generation ids
  // become their third-generation twins in a 64-bit process); 0 for a name the table lacks.
  static long EngineType(const std::u16string& libraryName);
};
