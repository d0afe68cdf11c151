#include "CICWorkflowInterlockFilter.h"

#include "CICWorkflowInterlockCondition.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

namespace edm {

CICWorkflowInterlockFilter::CICWorkflowInterlockFilter(IUnknown* owner, IUnknown* module, LONG propertySetId)
    : CKSWorkflowPart(owner, module, propertySetId, KSEDM_E_WFINTERLOCKFILTERNOTINITIALIZED) {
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
  return Owner()->QueryInterface(riid, ppv);
}

HRESULT CICWorkflowInterlockFilter::get_Conditions(IKSTableViewCollection** conditions) {
  if (!conditions) return Error().Raise(E_POINTER);
  *conditions = nullptr;
  if (!Bound()) return NotBound();
  return KsConfigurationCollection(*this, kKsInterlockConditionOwnerLink, kKsInterlockConditionOrderLink,
                                   IID_IICWorkflowInterlockCondition, kIdsInterlockConditionPropertySet, conditions);
}

// The interlock conditions are part of the workflow definition that holds them, the vault's configuration: making
// one or changing how they combine needs the right to change the configuration, as the definition itself does.
HRESULT CICWorkflowInterlockFilter::NewCondition(BSTR interlockName, LONG location, VARIANT_BOOL defaultResult,
                                                 LONG position, IICWorkflowInterlockCondition** condition) {
  if (!condition) return Error().Raise(E_POINTER);
  *condition = nullptr;
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, NotBoundError()); FAILED(checked)) return checked;
  // Both are checked before the condition's object is made, so that a refused call leaves nothing behind.
  if (position < -1 || !CICWorkflowInterlockCondition::IsValidLocation(location)) {
    return Error().Raise(E_INVALIDARG);
  }
  ComPtr<IKSTableViewCollection> list;
  HRESULT hr = get_Conditions(&list);
  if (FAILED(hr)) return hr;
  // A position names the condition the new one goes before; the position just past the last condition (0 in an
  // empty list) has none there and places the new one last, a position beyond it is refused before anything is made.
  LONG count = 0;
  if (position >= 0 && FAILED(hr = list->get_Count(&count))) return Error().TakeOver(hr, list.Get());
  if (position > count) return Error().Raise(E_INVALIDARG);
  if (position == count) position = -1;
  ComPtr<IKSObject> object;
  hr = KsCreateObjectOfClass(*this, kIdsInterlockConditionClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IICWorkflowInterlockCondition> made;
  hr = CICWorkflowInterlockCondition::CreateNew(Error(), Module(), object.Get(), PersistentObject(), interlockName,
                                                location, defaultResult, &made);
  if (FAILED(hr)) return hr;
  hr = KsAddToOwnedCollection(*this, list.Get(), made.Get(), position);
  if (FAILED(hr)) return hr;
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
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, NotBoundError()); FAILED(checked)) return checked;
  return PutPropertyBool(kIdsInterlockLogicalOrProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
