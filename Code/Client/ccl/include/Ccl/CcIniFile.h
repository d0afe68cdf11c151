// CcIniFile: reads strings of an INI file of any length.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>

class CV_EXPORT CcIniFile {
 public:
  explicit CcIniFile(const char16_t* file = nullptr) : file_(file ? file : u"") {}
  virtual ~CcIniFile() = default;

  // Stores the path; with check, whether the file exists (the path is stored either way).
  bool SetFile(const char16_t* file, bool check);
  const CString& File() const { return file_; }
  // The value, or the default when the file, section or key is missing; a long value is read whole.
  CString GetString(const char16_t* section, const char16_t* key, const char16_t* fallback) const;
  // How many reads the last GetString needed (a value that filled the buffer is read again, larger).
  int LastReadCount() const { return reads_; }

 private:
  CString file_;
  mutable int reads_ = 0;
};
