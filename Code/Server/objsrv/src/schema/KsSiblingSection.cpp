#include "KsSiblingSection.h"

#include "CKSError.h"
#include "KsSchemaRules.h"

#include <Com/BStr.h>

#include <string>

HRESULT KsSiblingSection::Open(IUnknown* section) {
  sink_ = KsSectionEndSink::Make(nullptr);
  return KsOpenSiblingSection(error_, section, section_.ReleaseAndGetAddressOf(),
                              static_cast<IKSAsyncErrorSink*>(sink_.Get()));
}

HRESULT KsSiblingSection::End() {
  if (!section_) return error_.Raise(E_UNEXPECTED);
  sink_->Reset();
  if (section_.Detach()->Release() != 0) return S_OK;
  std::u16string description;
  const HRESULT hr = sink_->Failure(&description);
  if (SUCCEEDED(hr)) return S_OK;
  BStr text(description.c_str());
  EXCEPINFO ended{};
  ended.scode = hr;
  ended.bstrDescription = text.Get();
  error_.SetFromExcepInfo(ended);
  return hr;
}
