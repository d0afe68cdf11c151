// CcFileVersion: a module's version resource: the fixed part, the whole block, and the translation used to
// look up its texts (the module's first one, else language 0x0000 with code page 1252). It belongs to the
// thread that uses it.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>
#include <Resources/Version.h>

#include <vector>

CV_BEGIN_EXPORTS

class CcFileVersion {
 public:
  CcFileVersion() { Clear(); }

  // The version resource of a module file (null: the program itself), read without running the module's
  // code. True when a block with a valid fixed part was read.
  bool Load(const char16_t* file);
  // The same for a module already loaded (null: the program).
  bool LoadFromModule(HMODULE module);
  // A text of the string table ("FileDescription", "FileVersion", ...) in the translation; empty when absent
  // or when no block is loaded.
  CString GetString(const char16_t* name) const;

  const VS_FIXEDFILEINFO& GetFixed() const { return fixed_; }
  WORD GetLanguage() const { return language_; }
  WORD GetCodePage() const { return codePage_; }
  DWORD GetBlockSize() const { return static_cast<DWORD>(block_.size()); }

 private:
  void Clear();
  bool LoadFile(const CString& path);

  VS_FIXEDFILEINFO fixed_;
  std::vector<BYTE> block_;  // empty when none
  WORD language_;
  WORD codePage_;
};

CV_END_EXPORTS
