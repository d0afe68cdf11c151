#include "CICWorkflowInterlockFilter.h"

#include "CICWorkflowInterlockCondition.h"
#include "KsWorkflowIds.h"
#include "KsWorkflowObjects.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

namespace edm {

CICWorkflowInterlockFilter::CICWorkflowInterlockFilter(IUnknown* owner, IUnknown* module, LONG propertySetId)
    : CKSEDMBase(propertySetId, module), owner_(owner) {
  InitModelClass(IID_IICWorkflowInterlockFilter, static_cast<IICWorkflowInterlockFilter*>(this));
}

HRESULT CICWorkflowInterlockFilter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IICWorkflowInterlockFilter) {
    *ppv = static_cast<IICWorkflowInterlockFilter*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == IID_ISupportErrorInfo || riid == IID_IErrorInfo) return CKSBase::QueryInterface(riid, ppv);
  return owner_->QueryInterface(riid, ppv);
}

HRESULT CICWorkflowInterlockFilter::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CICWorkflowInterlockFilter::get_Conditions(IKSTableViewCollection** conditions) {
  if (!conditions) return Error().Raise(E_POINTER);
  *conditions = nullptr;
  if (!Bound()) return NotBound();
  return KsOwnedCollection(*this, kInterlockConditionOwnerLink, kInterlockConditionOrderLink,
                           IID_IICWorkflowInterlockCondition, kIdsInterlockConditionPropertySet, conditions);
}

HRESULT CICWorkflowInterlockFilter::NewCondition(BSTR interlockName, LONG location, VARIANT_BOOL defaultResult,
                                                 LONG position, IICWorkflowInterlockCondition** condition) {
  if (!condition) return Error().Raise(E_POINTER);
  *condition = nullptr;
  if (!Bound()) return NotBound();
  // Both are checked before the condition's object is made, so that a refused call leaves nothing behind.
  if (position < -1 || !CICWorkflowInterlockCondition::IsValidLocation(location)) {
    return Error().Raise(E_INVALIDARG);
  }
  ComPtr<IKSTableViewCollection> list;
  HRESULT hr = get_Conditions(&list);
  if (FAILED(hr)) return hr;
  ComPtr<IKSClass> cls;
  hr = GetMetaClass(kIdsInterlockConditionClass, &cls);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> classObject;
  hr = Error().Ask(cls.Get(), IID_IDispatch, classObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  hr = GetSection()->CreateObject(classObject.Get(), 0, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IICWorkflowInterlockCondition> made;
  hr = CICWorkflowInterlockCondition::CreateNew(Error(), Module(), object.Get(), PersistentObject(), interlockName,
                                                location, defaultResult, &made);
  if (FAILED(hr)) return hr;
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = made.Get();  // borrowed
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  VARIANT before = none;
  if (position >= 0) {
    before.vt = VT_I4;
    before.lVal = position;
  }
  hr = list->Add(item, none, before, none);
  if (FAILED(hr)) return Error().TakeOver(hr, list.Get());
  *condition = made.Detach();
  return S_OK;
}

HRESULT CICWorkflowInterlockFilter::GetCondition(VARIANT index, IICWorkflowInterlockCondition** condition) {
  if (!condition) return Error().Raise(E_POINTER);
  *condition = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> list;
  HRESULT hr = get_Conditions(&list);
  if (FAILED(hr)) return hr;
  VariantValue item;
  hr = list->Item(index, item.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, list.Get());
  if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(item.Get().pdispVal, IID_IICWorkflowInterlockCondition, condition);
}

HRESULT CICWorkflowInterlockFilter::get_LogicalOr(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsInterlockLogicalOrProperty, value);
}

HRESULT CICWorkflowInterlockFilter::put_LogicalOr(VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(kIdsInterlockLogicalOrProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
