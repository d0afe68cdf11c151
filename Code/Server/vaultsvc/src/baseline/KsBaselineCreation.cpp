#include "baseline/KsBaselineCreation.h"

#include "CKSBaseline.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

constexpr UINT kIdsBaselineClass = 1205;  // "KSBaseline"

// A new object of the baseline class in section.
HRESULT NewBaselineObject(CKSError& error, IKSSection* section, IKSObject** object) {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  BSTR className = KsLoadStringCached(kIdsBaselineClass);
  if (!className) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSClass> cls;
  hr = metaStore->GetClass(className, &cls);
  if (FAILED(hr)) return error.TakeOver(hr, metaStore.Get());
  ComPtr<IDispatch> classObject;
  if (FAILED(hr = error.Ask(cls.Get(), IID_IDispatch, classObject.ReleaseAndGetAddressOf()))) return hr;
  return error.TakeOverFailure(section->CreateObject(classObject.Get(), 0, object), section);
}

}  // namespace

HRESULT KsCreateBaseline(CKSEDMBase& caller, IUnknown* section, IKSObject* keeper, DATE moment, const OLECHAR* name,
                         IKSBaseline** baseline) {
  CKSError& error = caller.Error();
  if (baseline) *baseline = nullptr;
  if (!keeper) return error.Raise(E_INVALIDARG);
  if (!section) section = caller.GetSection();
  if (!section) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSSection> target;
  HRESULT hr = error.Ask(section, IID_IKSSection, target.ReleaseAndGetAddressOf());
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = NewBaselineObject(error, target.Get(), &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSBaseline> made;
  hr = CKSBaseline::CreateNew(error, caller.Module(), object.Get(), keeper, moment, name, &made);
  if (SUCCEEDED(hr)) {
    hr = error.TakeOverFailure(keeper->AddRelation(nullptr, object.Get(), kKsBaselinesLink, 1), keeper);
  }
  if (FAILED(hr)) {
    target->Abort();  // the new object stays otherwise, unnamed or unlinked
    return hr;
  }
  if (baseline) *baseline = made.Detach();
  return S_OK;
}

HRESULT KsCreateBaselineInstance(IUnknown* outer, REFIID iid, void** out) {
  return CKSBaseline::CreateClassInstance(outer, iid, out);
}

}  // namespace edm
