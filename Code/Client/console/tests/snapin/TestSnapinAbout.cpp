#include "TestSnapinAbout.h"

#include <Com/ComBase.h>

#include <cstring>
#include <string>

namespace {

HRESULT Text(const std::u16string& text, LPOLESTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return S_OK;
}

}  // namespace

TestSnapinAbout::TestSnapinAbout() : picture_(16, 16, QImage::Format_ARGB32) { picture_.fill(Qt::darkCyan); }

const CvInterfaceEntry* TestSnapinAbout::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<TestSnapinAbout, ISnapinAbout>(), CvEndEntry()};
  return table;
}

HRESULT TestSnapinAbout::GetSnapinDescription(LPOLESTR* description) {
  return Text(u"Exercises the console's interfaces.", description);
}

HRESULT TestSnapinAbout::GetProvider(LPOLESTR* provider) { return Text(u"Console tests", provider); }

HRESULT TestSnapinAbout::GetSnapinVersion(LPOLESTR* version) { return Text(u"1.0.0", version); }

HRESULT TestSnapinAbout::GetSnapinImage(void** icon) {
  if (!icon) return E_POINTER;
  *icon = &picture_;
  return S_OK;
}

HRESULT TestSnapinAbout::GetStaticFolderImage(void** small, void** smallOpen, void** large, DWORD* mask) {
  if (!small || !smallOpen || !large || !mask) return E_POINTER;
  *small = *smallOpen = *large = &picture_;
  *mask = 0x00FF00FF;
  return S_OK;
}
