// CcLoadLibrary: a module loaded at run time whose procedures are resolved by name, so that the library can
// call functions that may be missing. It frees the module when it goes unless the handle was attached (handed
// in, not owned).
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>
#include <Modules/Modules.h>

CV_BEGIN_EXPORTS

// One procedure to resolve: the name is filled in by the caller, the address by GetProc.
struct CcProcEntry {
  FARPROC address = nullptr;
  CString name;
};

class CcLoadLibrary {
 public:
  CcLoadLibrary() = default;
  // Loads the module (LoadLibraryExW); IsLoaded tells whether that worked.
  explicit CcLoadLibrary(const char16_t* name);
  CcLoadLibrary(const CcLoadLibrary&) = delete;
  CcLoadLibrary& operator=(const CcLoadLibrary&) = delete;
  ~CcLoadLibrary();

  bool Load(const char16_t* name);
  // Holds a module loaded elsewhere; it is not freed here.
  void Attach(HMODULE module);
  // Frees the module unless attached, then forgets the handle.
  void Free();
  bool IsLoaded() const { return module_ != nullptr; }
  HMODULE GetModule() const { return module_; }
  // Resolves entry->name into entry->address; true when found.
  bool GetProc(CcProcEntry* entry) const;

 private:
  HMODULE module_ = nullptr;
  bool attached_ = false;
};

// The form in which the library and the snap-in hold a module of procedures bound by name.
class CcLoadLibraryFunc : public CcLoadLibrary {
 public:
  using CcLoadLibrary::CcLoadLibrary;
  virtual ~CcLoadLibraryFunc() = default;
};

CV_END_EXPORTS
