#include <Ccl/CcLoadLibrary.h>

#include <Base/Utf.h>
#include <Modules/Modules.h>

CcLoadLibrary::CcLoadLibrary(const char16_t* name) { Load(name); }

CcLoadLibrary::~CcLoadLibrary() { Free(); }

bool CcLoadLibrary::Load(const char16_t* name) {
  Free();
  module_ = LoadLibraryExW(name, nullptr, 0);
  return module_ != nullptr;
}

void CcLoadLibrary::Attach(HMODULE module) {
  Free();
  module_ = module;
  attached_ = true;
}

void CcLoadLibrary::Free() {
  if (module_ && !attached_) FreeLibrary(module_);
  module_ = nullptr;
  attached_ = false;
}

bool CcLoadLibrary::GetProc(CcProcEntry* entry) const {
  entry->address = module_ ? GetProcAddress(module_, WideToUtf8(entry->name.GetString()).c_str()) : nullptr;
  return entry->address != nullptr;
}
