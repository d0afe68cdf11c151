#include <Ccl/CcFileVersion.h>

#include <Ccl/CcPath.h>

#include <Base/WideFormat.h>
#include <Modules/Modules.h>

#include <cstring>

void CcFileVersion::Clear() {
  std::memset(&fixed_, 0, sizeof(fixed_));
  block_.clear();
  language_ = 0x0000;
  codePage_ = 0x04E4;
}

bool CcFileVersion::LoadFile(const CString& path) {
  DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  std::vector<BYTE> block(size);
  if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data())) return false;
  block_ = std::move(block);
  void* data = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block_.data(), u"\\", &data, &length) && length >= sizeof(fixed_)) {
    std::memcpy(&fixed_, data, sizeof(fixed_));
  }
  if (VerQueryValueW(block_.data(), u"\\VarFileInfo\\Translation", &data, &length) && length >= 4) {
    WORD pair[2];
    std::memcpy(pair, data, sizeof(pair));
    language_ = pair[0];
    codePage_ = pair[1];
  }
  return fixed_.dwSignature == VS_FFI_SIGNATURE;
}

bool CcFileVersion::LoadFromModule(HMODULE module) {
  Clear();
  CcPath path(module);
  return !path.GetPath().IsEmpty() && LoadFile(path.GetPath());
}

bool CcFileVersion::Load(const char16_t* file) {
  Clear();
  if (!file) return LoadFromModule(nullptr);
  // A data-only load finds the module as the loader would (program folder first) without running its code.
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return false;
  CcPath path(module);
  bool loaded = !path.GetPath().IsEmpty() && LoadFile(path.GetPath());
  FreeLibrary(module);
  return loaded;
}

CString CcFileVersion::GetString(const char16_t* name) const {
  if (block_.empty() || !name) return CString();
  CString query;
  query.Format(u"\\StringFileInfo\\%04x%04x\\%s", language_, codePage_, name);
  // The look-up runs on a copy, so the stored block is never changed.
  std::vector<BYTE> copy = block_;
  void* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(copy.data(), query, &text, &length) || !text) return CString();
  return CString(static_cast<const char16_t*>(text));
}
