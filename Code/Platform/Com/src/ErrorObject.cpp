// The error object that CreateErrorInfo makes: ICreateErrorInfo to fill it, IErrorInfo to read it.
#include "ErrorObject.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>

namespace {

HRESULT CopyOut(const std::u16string& text, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CopyIn(LPOLESTR text, std::u16string* field) {
  return CvComBoundary([&] {
    field->assign(text ? text : u"");
    return S_OK;
  });
}

}  // namespace

ErrorObject::ErrorObject() : CvObjectRoot(false) {}

const CvInterfaceEntry* ErrorObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<ErrorObject, IErrorInfo>(),
                                           CvEntry<ErrorObject, ICreateErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT ErrorObject::GetGUID(GUID* pGUID) {
  if (!pGUID) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  *pGUID = guid_;
  return S_OK;
}

HRESULT ErrorObject::GetSource(BSTR* pBstrSource) {
  std::lock_guard lock(mutex_);
  return CopyOut(source_, pBstrSource);
}

HRESULT ErrorObject::GetDescription(BSTR* pBstrDescription) {
  std::lock_guard lock(mutex_);
  return CopyOut(description_, pBstrDescription);
}

HRESULT ErrorObject::GetHelpFile(BSTR* pBstrHelpFile) {
  std::lock_guard lock(mutex_);
  return CopyOut(helpFile_, pBstrHelpFile);
}

HRESULT ErrorObject::GetHelpContext(DWORD* pdwHelpContext) {
  if (!pdwHelpContext) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  *pdwHelpContext = helpContext_;
  return S_OK;
}

HRESULT ErrorObject::SetGUID(REFGUID rguid) {
  std::lock_guard lock(mutex_);
  guid_ = rguid;
  return S_OK;
}

HRESULT ErrorObject::SetSource(LPOLESTR szSource) {
  std::lock_guard lock(mutex_);
  return CopyIn(szSource, &source_);
}

HRESULT ErrorObject::SetDescription(LPOLESTR szDescription) {
  std::lock_guard lock(mutex_);
  return CopyIn(szDescription, &description_);
}

HRESULT ErrorObject::SetHelpFile(LPOLESTR szHelpFile) {
  std::lock_guard lock(mutex_);
  return CopyIn(szHelpFile, &helpFile_);
}

HRESULT ErrorObject::SetHelpContext(DWORD dwHelpContext) {
  std::lock_guard lock(mutex_);
  helpContext_ = dwHelpContext;
  return S_OK;
}
