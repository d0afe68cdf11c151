// KsProgramFolderLibrary: a library of the engine loaded from the folder of the running program, never through the
// library search order (a library of that name elsewhere on the search path must not stand in for the engine's).
// The library stays loaded while the object lives.
#pragma once

#include <Modules/Modules.h>

#include <string>

class KsProgramFolderLibrary {
 public:
  // fileName: a bare file name; one holding a folder separator is not loaded.
  explicit KsProgramFolderLibrary(const std::u16string& fileName);
  ~KsProgramFolderLibrary();
  KsProgramFolderLibrary(const KsProgramFolderLibrary&) = delete;
  KsProgramFolderLibrary& operator=(const KsProgramFolderLibrary&) = delete;

  bool Loaded() const { return module_ != nullptr; }
  // The export of that name, or null.
  template <typename Function>
  Function Find(const char* name) const {
    return module_ ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }

  // Whether the library can be loaded from the program's folder. Every data-store parameter read asks this,
  // so a library once found is kept loaded for the rest of the process and later asks are answered without
  // loading it again; one not found is looked for again each time (it may be installed meanwhile).
  static bool Present(const std::u16string& fileName);

 private:
  HMODULE module_ = nullptr;
};
