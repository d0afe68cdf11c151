#include "KsPathComponents.h"

#include "CKSError.h"

#include <string>

HRESULT KsPrependPathComponent(CKSError& error, BStr& path, std::u16string_view component) {
  std::u16string text(u"\\");
  text.append(component);
  if (path.Get()) {
    if (path.View().empty() || path.View().front() != u'\\') text.push_back(u'\\');
    text.append(path.View());
  }
  BStr made{std::u16string_view(text)};
  if (!made.Get()) return error.Raise(E_OUTOFMEMORY);
  path = std::move(made);
  return S_OK;
}

HRESULT KsAppendPathComponent(CKSError& error, BStr& path, std::u16string_view component) {
  std::u16string text(path.View());
  text.push_back(u'\\');
  text.append(component);
  BStr made{std::u16string_view(text)};
  if (!made.Get()) return error.Raise(E_OUTOFMEMORY);
  path = std::move(made);
  return S_OK;
}

bool KsNextPathComponent(std::u16string_view& rest, std::u16string_view* component) {
  size_t at = rest.find(u'\\');
  if (at == std::u16string_view::npos) at = rest.find(u'/');
  if (at == std::u16string_view::npos) {
    *component = rest;
    rest = {};
    return false;
  }
  *component = rest.substr(0, at);
  rest.remove_prefix(at + 1);
  return true;
}
