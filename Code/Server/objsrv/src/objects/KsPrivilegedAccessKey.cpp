#include "KsPrivilegedAccessKey.h"

#include "CKSError.h"
#include "KsObjectId.h"
#include "KsProductRoot.h"

#include <Base/CvLockGuard.h>
#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSection.h>

#include <Registry/Registry.h>

#include <mutex>
#include <unordered_set>

const OLECHAR kKsDefaultPrivilegedKeyPrefix[] = u"KSOMPRIVAC";

namespace {

std::mutex& IssuedLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_set<const void*>& Issued() {
  static std::unordered_set<const void*> issued;
  return issued;
}

// The configured prefix, or the default when the setting is missing or not exactly 10 characters.
void ReadPrefixSetting(OLECHAR* prefix) {
  for (size_t i = 0; i <= kKsPrivilegedKeyPrefixLength; ++i) prefix[i] = kKsDefaultPrivilegedKeyPrefix[i];
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML", &key)) || !key) return;
  BStr text;
  KsRegQueryString(key, u"PrivilegedAccessKeyPrefix", nullptr, &text);
  RegCloseKey(key);
  if (text.Length() >= kKsPrivilegedKeyPrefixLength) {
    size_t length = 0;
    while (length <= kKsPrivilegedKeyPrefixLength && text[length]) ++length;
    if (length == kKsPrivilegedKeyPrefixLength) {
      for (size_t i = 0; i < length; ++i) prefix[i] = text[i];
    }
  }
}

// The prefix as this process first read it. Like every OML setting it is read once per process: a key issued
// before the setting changes must still match while its privileged record is active.
struct CachedPrefix {
  CvMutex lock;
  bool read CV_GUARDED_BY(lock) = false;
  OLECHAR text[kKsPrivilegedKeyPrefixLength + 1] CV_GUARDED_BY(lock) = {};
};

CachedPrefix& Prefix() {
  static CachedPrefix prefix;
  return prefix;
}

void ReadPrefix(OLECHAR* prefix) {
  CachedPrefix& cached = Prefix();
  CvLockGuard guard(cached.lock);
  if (!cached.read) {
    ReadPrefixSetting(cached.text);
    cached.read = true;
  }
  for (size_t i = 0; i <= kKsPrivilegedKeyPrefixLength; ++i) prefix[i] = cached.text[i];
}

// The 14 characters section requires, into text (15 with the terminator).
HRESULT ComposeKey(CKSError& error, IUnknown* section, OLECHAR* text) {
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<IKSInternalSection> ksSection;
  HRESULT hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&ksSection));
  if (FAILED(hr)) return error.CopyErrorInfo(hr, section), hr;
  GUID identifier{};
  hr = ksSection->get_SessionId(&identifier);
  if (FAILED(hr)) return error.CopyErrorInfo(hr, ksSection.Get()), hr;
  ReadPrefix(text);
  OLECHAR digits[8];
  KsFormatHex32(digits, identifier.Data2);
  for (size_t i = 0; i < 4; ++i) text[kKsPrivilegedKeyPrefixLength + i] = digits[4 + i];
  text[kKsPrivilegedKeyLength] = 0;
  return S_OK;
}

}  // namespace

HRESULT KsBuildPrivilegedAccessKey(CKSError& error, IUnknown* section, BSTR* key) {
  if (!key) return error.Raise(E_POINTER);
  *key = nullptr;
  OLECHAR text[kKsPrivilegedKeyLength + 1];
  HRESULT hr = ComposeKey(error, section, text);
  if (FAILED(hr)) return hr;
  BStr issued(std::u16string_view(text, kKsPrivilegedKeyLength));
  if (!issued.Get()) return error.Raise(E_OUTOFMEMORY);
  hr = CvComBoundary(
      [&] {
        std::lock_guard<std::mutex> guard(IssuedLock());
        Issued().insert(issued.Get());
        return S_OK;
      },
      E_OUTOFMEMORY);
  if (FAILED(hr)) return error.Raise(hr);
  *key = issued.Detach();  // the caller's, freed through KsFreePrivilegedAccessKey
  return S_OK;
}

void KsFreePrivilegedAccessKey(BSTR key) {
  if (!key) return;
  {
    std::lock_guard<std::mutex> guard(IssuedLock());
    Issued().erase(key);
  }
  BStr forgotten;
  forgotten.Attach(key);  // freed as it goes
}

HRESULT KsCheckPrivilegedAccessKey(CKSError& error, IUnknown* section, BSTR key) {
  if (!key) return error.Raise(E_ACCESSDENIED);
  {
    std::lock_guard<std::mutex> guard(IssuedLock());
    if (!Issued().count(key)) return error.Raise(E_ACCESSDENIED);
  }
  OLECHAR expected[kKsPrivilegedKeyLength + 1];
  HRESULT hr = ComposeKey(error, section, expected);
  if (FAILED(hr)) return hr;
  if (SysStringLen(key) != kKsPrivilegedKeyLength) return error.Raise(E_ACCESSDENIED);
  for (size_t i = 0; i < kKsPrivilegedKeyLength; ++i) {
    if (key[i] != expected[i]) return error.Raise(E_ACCESSDENIED);
  }
  return S_OK;
}

void KsForgetPrivilegedKeyPrefix() {
  CachedPrefix& cached = Prefix();
  CvLockGuard guard(cached.lock);
  cached.read = false;
}
