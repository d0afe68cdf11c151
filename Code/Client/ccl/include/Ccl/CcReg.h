// CcReg: one registry key of the library's settings, opened for reading (KEY_READ, never creating keys) or for
// writing (KEY_ALL_ACCESS, creating a missing key). Every read reports failure by its result and leaves the
// caller's variable untouched, so callers set the default first; nothing throws. The status, type and size of
// the last registry call are kept. One object holds one key at a time and closes it when destroyed; it belongs
// to the thread that uses it.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

class CcBitArray;

class CcReg {
 public:
  explicit CcReg(bool forWriting = false);
  CcReg(const CcReg&) = delete;
  CcReg& operator=(const CcReg&) = delete;
  virtual ~CcReg();

  // Opens root\subKey with the object's access; a writing object creates the key when it is missing.
  bool Open(HKEY root, const char16_t* subKey);
  // Open of CcRegKeyPath(productKey, section, subKey) under HKEY_LOCAL_MACHINE / HKEY_CURRENT_USER.
  bool OpenMachineKey(const char16_t* section = nullptr, const char16_t* productKey = nullptr,
                      const char16_t* subKey = nullptr);
  bool OpenUserKey(const char16_t* section = nullptr, const char16_t* productKey = nullptr,
                   const char16_t* subKey = nullptr);
  // Open of the component's "Settings" key below the product key.
  bool OpenMachineSettings(const char16_t* component);
  bool OpenUserSettings(const char16_t* component);
  void Close();

  // Four bytes of the value, whatever its type.
  bool ReadDword(const char16_t* name, DWORD* value);
  bool ReadBool(const char16_t* name, bool* value);
  // The value's text (any length), through CcExpandEnvStrings when expand is set; whatever its type.
  bool ReadString(const char16_t* name, CString* value, bool expand = false);
  // One read into the caller's buffer of length characters (not terminated when the value fills it).
  bool ReadRaw(const char16_t* name, char16_t* buffer, DWORD length);
  bool WriteDword(const char16_t* name, DWORD value);
  // REG_SZ of the text and its terminator; null writes the empty text.
  bool WriteString(const char16_t* name, const char16_t* text);
  // Loads the string value "Features" into features (CcBitArray::FromHexString); true when it was read.
  bool ReadFeatures(CcBitArray* features);

  HKEY GetKey() const { return key_; }
  const CString& GetPath() const { return path_; }
  LONG GetStatus() const { return status_; }
  DWORD GetType() const { return type_; }
  DWORD GetSize() const { return size_; }

 private:
  bool Query(const char16_t* name, void* data, DWORD bytes);

  DWORD reserved_ = 0;
  HKEY key_ = nullptr;  // owned; null when closed
  CString path_;
  LONG status_ = 0;
  DWORD type_ = 0;
  DWORD size_ = 0;
  DWORD access_;
};

CV_END_EXPORTS
