#include "DefaultShare.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>

#include <Com/BStr.h>

namespace {

CString ComputerDisplayName(const char16_t* computer) {
  BStr name;
  name.Attach(KsGetComputerDisplayName(computer));
  return CString(name.View());
}

}  // namespace

CString KsMakeSharePath(const char16_t* computer, const CString& share) {
  return CString(u"\\\\") + ComputerDisplayName(computer) + u"\\" + share;
}

CString KsDefaultShareName(const char16_t* computer) {
  BStr path;
  if (FAILED(KsGetKsfsSharePath(computer, &path))) return CString();
  const std::u16string_view text = path.View();
  const CString display = ComputerDisplayName(computer);
  const size_t length = static_cast<size_t>(display.GetLength());
  if (text.size() < length + 3 || !text.starts_with(u"\\\\") || text[length + 2] != u'\\') return CString();
  if (CString(text.substr(2, length)).CompareNoCase(display) != 0) return CString();
  return CString(text.substr(length + 3));
}

HRESULT KsResetDefaultShare(const char16_t* computer) {
  HKEY key = nullptr;
  HRESULT hr = KsOpenSharesKey(computer, TRUE, &key);
  if (FAILED(hr)) return hr;
  BStr first;
  hr = KsEnumRegistryValueName(key, 0, &first);
  RegCloseKey(key);
  if (hr != S_OK) return hr;
  return KsSetKsfsSharePath(computer, KsMakeSharePath(computer, CString(first.View())));
}
