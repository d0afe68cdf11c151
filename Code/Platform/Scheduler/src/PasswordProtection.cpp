// A work item's password under the machine key: the service of any account reads it back, no file holds it in
// clear text, and the clear text is wiped from memory once it is no longer needed.
#include <Scheduler/WorkItemFile.h>

#include <Base/LocalMemory.h>
#include <Security/DataProtection.h>

#include <cstring>

namespace {

void Wipe(void* data, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size--) *p++ = 0;
}

HRESULT LastError() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace

HRESULT CvProtectPassword(const std::u16string& password, std::vector<uint8_t>* blob) {
  blob->clear();
  if (password.empty()) return S_OK;
  std::u16string copy = password;
  DATA_BLOB in{static_cast<DWORD>(copy.size() * sizeof(char16_t)), reinterpret_cast<BYTE*>(copy.data())};
  DATA_BLOB out{};
  const BOOL ok = CryptProtectData(&in, u"work item", nullptr, nullptr, nullptr,
                                   CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out);
  Wipe(copy.data(), copy.size() * sizeof(char16_t));
  if (!ok) return LastError();
  blob->assign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return S_OK;
}

HRESULT CvUnprotectPassword(const std::vector<uint8_t>& blob, std::u16string* password) {
  password->clear();
  if (blob.empty()) return S_OK;
  std::vector<uint8_t> copy = blob;
  DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.data()};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return LastError();
  password->assign(reinterpret_cast<const char16_t*>(out.pbData), out.cbData / sizeof(char16_t));
  Wipe(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return S_OK;
}
