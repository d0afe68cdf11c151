#include "workflow/CKSWorkflowInterlockEvaluator.h"

#include "CKSError.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

// Logical scopes of an interlock.
constexpr LONG kAnyObjectPasses = 0;
constexpr LONG kEveryObjectPasses = 1;
constexpr LONG kSomeObjectPasses = 2;
constexpr LONG kNoObjectPasses = 3;

// The object an item of a collection holds (by reference too), not counted; null for anything else.
IUnknown* ObjectOfItem(const VARIANT& item) {
  switch (item.vt) {
    case VT_DISPATCH: return item.pdispVal;
    case VT_UNKNOWN: return item.punkVal;
    case VT_DISPATCH | VT_BYREF: return item.ppdispVal ? *item.ppdispVal : nullptr;
    case VT_UNKNOWN | VT_BYREF: return item.ppunkVal ? *item.ppunkVal : nullptr;
    default: return nullptr;
  }
}

}  // namespace

bool CKSWorkflowInterlockEvaluator::NoConditions() {
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> bound;
  ComPtr<IKSObject> stored;
  LONG held = 0;
  if (FAILED(filter_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist))) ||
      FAILED(persist->GetPersistentObject(&bound)) || !bound ||
      FAILED(bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&stored))) ||
      FAILED(stored->GetChildCount(kKsInterlockConditionOwnerLink, &held))) {
    return false;  // the list itself decides
  }
  return held == 0;
}

HRESULT CKSWorkflowInterlockEvaluator::Evaluate(bool* passed) {
  if (!passed) return error_.Raise(E_POINTER);
  *passed = false;
  if (!filter_) return error_.Raise(E_UNEXPECTED);
  // Most transitions carry no interlock condition, and no condition passes: a stored filter's count of them is read
  // without building the list of them.
  if (NoConditions()) {
    *passed = true;
    return S_OK;
  }
  HRESULT hr = S_OK;
  ComPtr<IKSTableViewCollection> conditions;
  hr = filter_->get_Conditions(&conditions);
  if (FAILED(hr)) return error_.TakeOver(hr, filter_.Get());
  LONG count = 0;
  hr = conditions->get_Count(&count);
  if (FAILED(hr)) return error_.TakeOver(hr, conditions.Get());
  VARIANT_BOOL logicalOr = VARIANT_FALSE;
  hr = filter_->get_LogicalOr(&logicalOr);
  if (FAILED(hr)) return error_.TakeOver(hr, filter_.Get());
  const bool any = logicalOr != VARIANT_FALSE;
  bool result = count == 0 || !any;
  for (LONG i = 0; i < count; ++i) {
    VariantValue index, item;
    index.Ptr()->vt = VT_I4;
    index.Ptr()->lVal = i;
    hr = conditions->Item(index.Get(), item.Ptr());
    if (FAILED(hr)) return error_.TakeOver(hr, conditions.Get());
    IUnknown* object = ObjectOfItem(item.Get());
    if (!object) return error_.Raise(E_POINTER);
    ComPtr<IICWorkflowInterlockCondition> condition;
    if (FAILED(object->QueryInterface(IID_IICWorkflowInterlockCondition, reinterpret_cast<void**>(&condition)))) {
      return error_.Raise(E_POINTER);
    }
    bool conditionPassed = false;
    LONG reason = kEvaluated;
    hr = EvaluateCondition(condition.Get(), &conditionPassed, &reason);
    if (FAILED(hr)) return hr;
    result = any ? (result || conditionPassed) : (result && conditionPassed);
    if (any == result) break;  // decided: OR by a pass, AND by a failure
  }
  *passed = result;
  return S_OK;
}

HRESULT CKSWorkflowInterlockEvaluator::EvaluateCondition(IICWorkflowInterlockCondition* condition, bool* passed,
                                                         LONG* reason) {
  BStr name;
  LONG location = 0;
  VARIANT_BOOL defaultResult = VARIANT_FALSE;
  HRESULT hr = condition->get_InterlockName(&name);
  if (SUCCEEDED(hr)) hr = condition->get_InterlockLocation(&location);
  if (SUCCEEDED(hr)) hr = condition->get_DefaultResult(&defaultResult);
  if (FAILED(hr)) return error_.TakeOver(hr, condition);
  if (!name.Get()) return error_.Raise(E_INVALIDARG);
  return EvaluateForFolder(name.Get(), location, defaultResult != VARIANT_FALSE, passed, reason);
}

HRESULT CKSWorkflowInterlockEvaluator::EvaluateForFolder(const OLECHAR* name, LONG location, bool defaultResult,
                                                         bool* passed, LONG* reason,
                                                         IKSWorkflowInterlock** evaluated) {
  if (evaluated) *evaluated = nullptr;
  if (!passed || !reason) return error_.Raise(E_POINTER);
  *passed = false;
  *reason = kEvaluated;
  if (!name) return error_.Raise(E_INVALIDARG);
  ComPtr<IUnknown> scope;
  HRESULT hr = sites_.ResolveScope(location, scope);
  if (hr == KSEDM_E_FOLDERNOTINPROJECT) {
    error_.ClearErrorInfo();  // no project there: the condition's default result counts
    *passed = defaultResult;
    *reason = kNoProject;
    return S_OK;
  }
  if (FAILED(hr)) return error_.Raise(hr);
  ComPtr<IKSWorkflowInterlock> interlock;
  hr = sites_.FindInterlock(scope.Get(), name, interlock);
  if (FAILED(hr)) return error_.Raise(hr);  // a failed look-up is no missing interlock
  if (hr == S_FALSE || !interlock) {
    *passed = defaultResult;
    *reason = kNoInterlock;
    return S_OK;
  }
  hr = EvaluateInterlock(scope.Get(), interlock.Get(), defaultResult, passed, reason);
  if (SUCCEEDED(hr) && evaluated) *evaluated = interlock.Detach();
  return hr;
}

HRESULT CKSWorkflowInterlockEvaluator::EvaluateInterlock(IUnknown* scope, IKSWorkflowInterlock* interlock,
                                                         bool defaultResult, bool* passed, LONG* reason) {
  if (!passed || !reason) return error_.Raise(E_POINTER);
  *passed = false;
  *reason = kEvaluated;
  LONG isDocument = 0, source = 0, logicalScope = 0;
  HRESULT hr = interlock->get_IsDocumentInterlock(&isDocument);
  if (SUCCEEDED(hr)) hr = interlock->get_SourceObjects(&source);
  if (SUCCEEDED(hr)) hr = interlock->get_LogicalScope(&logicalScope);
  if (FAILED(hr)) return error_.TakeOver(hr, interlock);
  // Stored data outside the codes has no source objects to speak of: it is not evaluated as if it had.
  if (source < 0 || source > 2) return error_.Raise(E_UNEXPECTED);
  ComPtr<IUnknown> objects;
  LONG count = 0;
  hr = sites_.SourceObjects(scope, source, objects, count);
  if (FAILED(hr)) return error_.Raise(hr);
  if (count > 0) {
    hr = sites_.RestrictToTypes(interlock, isDocument != 0, objects, count);
    if (FAILED(hr)) return error_.Raise(hr);
    if (count > 0) return ApplyInterlockQuery(interlock, isDocument != 0, logicalScope, count, objects.Get(), passed);
    *reason = kNoTypedObjects;
  } else {
    *reason = kNoSourceObjects;
  }
  *passed = defaultResult;
  return defaultResult ? S_OK : Record(interlock, KSEDM_E_WFINTERLOCKNOOBJECTS, nullptr);
}

HRESULT CKSWorkflowInterlockEvaluator::ApplyInterlockQuery(IKSWorkflowInterlock* interlock, bool documentInterlock,
                                                           LONG scope, LONG countBefore, IUnknown* objects,
                                                           bool* passed) {
  *passed = false;
  ComPtr<IUnknown> after;
  LONG countAfter = 0;
  HRESULT hr = sites_.ApplyQuery(interlock, documentInterlock, objects, after, countAfter);
  if (FAILED(hr)) return error_.Raise(hr);
  HRESULT code = S_OK;
  ComPtr<IUnknown> concerned;
  switch (scope) {
    case kAnyObjectPasses:
    case kSomeObjectPasses:
      *passed = countAfter > 0;
      if (!*passed) code = KSEDM_E_WFINTERLOCKNOOBJECTS;
      break;
    case kEveryObjectPasses:
      *passed = countAfter == countBefore;
      if (!*passed) {
        code = KSEDM_E_WFINTERLOCKSOMEOBJECTSLOST;
        // The objects that fell out are what the client is shown; without them the outcome still stands.
        if (FAILED(sites_.Subtract(objects, after.Get(), concerned))) concerned.Reset();
      }
      break;
    case kNoObjectPasses:
      *passed = countAfter == 0;
      if (!*passed) {
        code = KSEDM_E_WFINTERLOCKSOMEOBJECTSEXIST;
        concerned = after;
      }
      break;
    default:
      break;  // an unknown scope never passes
  }
  return Record(interlock, code, concerned.Get());
}

HRESULT CKSWorkflowInterlockEvaluator::Record(IKSWorkflowInterlock* interlock, HRESULT code, IUnknown* objects) {
  ComPtr<IKSWFInterlockEvaluationResult> result;
  HRESULT hr = error_.Ask(interlock, IID_IKSWFInterlockEvaluationResult, result.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = result->SetResult(code, objects);
  return FAILED(hr) ? error_.TakeOver(hr, result.Get()) : S_OK;
}

}  // namespace edm
