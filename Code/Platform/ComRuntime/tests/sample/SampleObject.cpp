#include "SampleObject.h"

#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <string>

extern "C" const CvTypeLibTable* CvTypeLib_SampleServerLib();

SampleObject::SampleObject() : CvDispatchImpl<ISample>(CvTypeLib_SampleServerLib()) {}

const CvInterfaceEntry* SampleObject::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntry<SampleObject, ISample>(),
      CvEntryAs<SampleObject, ISample>(IID_IDispatch),
      CvEntry<SampleObject, ISupportErrorInfo>(),
      CvEntry<SampleObject, IConnectionPointContainer>(),
      CvEndEntry()};
  return table;
}

void SampleObject::FinalRelease() { events_.UnadviseAll(); }

HRESULT SampleObject::Greet(BSTR name, BSTR* text) {
  if (!text) return E_POINTER;
  std::u16string out = u"Hello, ";
  if (name) out.append(name, SysStringLen(name));
  *text = SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT SampleObject::Bump(VARIANT* value, LONG* count, LONG* total) {
  if (!value || !count || !total) return E_POINTER;
  VARIANT number;
  VariantInit(&number);
  HRESULT hr = VariantChangeType(&number, value, 0, VT_I4);
  if (FAILED(hr)) return hr;
  VariantClear(value);
  value->vt = VT_I4;
  value->lVal = number.lVal + step_;
  *count += 1;
  *total = value->lVal;
  return S_OK;
}

HRESULT SampleObject::get_Step(LONG* step) {
  if (!step) return E_POINTER;
  *step = step_;
  return S_OK;
}

HRESULT SampleObject::put_Step(LONG step) {
  step_ = step;
  return S_OK;
}

HRESULT SampleObject::Refuse(BSTR why) {
  return CvSetErrorInfo(SAMPLE_E_REFUSED, u"Corvana.Sample", why ? why : u"", IID_ISample);
}

HRESULT SampleObject::Fire(BSTR text) {
  LONG n = ++fired_;
  return events_.FireEach<ISampleEvents>([&](ISampleEvents* sink) { return sink->Pinged(text, n); });
}

HRESULT SampleObject::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const iids[] = {&IID_ISample};
  return CvInterfaceSupportsErrorInfo(riid, iids, 1);
}
