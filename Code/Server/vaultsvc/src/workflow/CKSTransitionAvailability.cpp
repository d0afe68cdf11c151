#include "CKSTransitionAvailability.h"

#include "CKSError.h"
#include "workflow/CKSWorkflowInterlockEvaluator.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

HRESULT CKSTransitionAvailability::IsTransitionAvailable(IKSWorkflowTransition* transition, bool overrideAllowed,
                                                         bool* available) {
  if (!available) return error_.Raise(E_POINTER);
  *available = false;
  if (!transition) return error_.Raise(E_INVALIDARG);
  VARIANT_BOOL evaluate = VARIANT_FALSE;
  HRESULT hr = transition->get_EvalFilterConditions(&evaluate);
  if (FAILED(hr)) return error_.TakeOver(hr, transition);
  return IsAvailable(transition, evaluate != VARIANT_FALSE, overrideAllowed, available);
}

HRESULT CKSTransitionAvailability::IsTransitionAvailable(IICProjectWorkflowTransition2* transition,
                                                         bool overrideAllowed, bool* available) {
  if (!available) return error_.Raise(E_POINTER);
  *available = false;
  if (!transition) return error_.Raise(E_INVALIDARG);
  VARIANT_BOOL evaluate = VARIANT_FALSE;
  HRESULT hr = transition->get_EvalFilterConditions(&evaluate);
  if (FAILED(hr)) return error_.TakeOver(hr, transition);
  return IsAvailable(transition, evaluate != VARIANT_FALSE, overrideAllowed, available);
}

HRESULT CKSTransitionAvailability::IsAvailable(IUnknown* transition, bool evaluate, bool overrideAllowed,
                                               bool* available) {
  bool hold = false;
  HRESULT hr = ConditionsHold(transition, evaluate, overrideAllowed, &hold);
  if (FAILED(hr) || !hold) return hr;
  ComPtr<IICWorkflowInterlockFilter> interlocks;
  hr = error_.Ask(transition, IID_IICWorkflowInterlockFilter, interlocks.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  CKSWorkflowInterlockEvaluator evaluator(error_, sites_, interlocks.Get());
  return evaluator.Evaluate(available);
}

HRESULT CKSTransitionAvailability::ConditionsHold(IUnknown* transition, bool evaluate, bool overrideAllowed,
                                                  bool* hold) {
  *hold = false;
  if (!evaluate) {
    *hold = true;
    return S_OK;
  }
  ComPtr<IKSWorkflowFilter> filter;
  HRESULT hr = error_.Ask(transition, IID_IKSWorkflowFilter, filter.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> list;
  hr = filter->get_Conditions(&list);
  if (FAILED(hr)) return error_.TakeOver(hr, filter.Get());
  LONG count = 0;
  hr = list->get_Count(&count);
  if (FAILED(hr)) return error_.TakeOver(hr, list.Get());

  // The conditions the user has to meet: those that cannot be overridden when the user may override.
  std::vector<ComPtr<IKSWorkflowCondition>> considered;
  for (LONG i = 0; i < count; ++i) {
    VariantValue index, item;
    index.Ptr()->vt = VT_I4;
    index.Ptr()->lVal = i;
    hr = list->Item(index.Get(), item.Ptr());
    if (FAILED(hr)) return error_.TakeOver(hr, list.Get());
    if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return error_.Raise(E_UNEXPECTED);
    ComPtr<IKSWorkflowCondition> condition;
    hr = error_.Ask(item.Get().pdispVal, IID_IKSWorkflowCondition, condition.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    if (overrideAllowed) {
      VARIANT_BOOL overridable = VARIANT_FALSE;
      hr = condition->get_CanBeOverridden(&overridable);
      if (FAILED(hr)) return error_.TakeOver(hr, condition.Get());
      if (overridable) continue;
    }
    considered.push_back(std::move(condition));
  }
  if (considered.empty()) {
    *hold = true;
    return S_OK;
  }
  // Of those, the ones whose scope the workflow looks at.
  std::vector<ComPtr<IKSWorkflowCondition>> scoped;
  for (const ComPtr<IKSWorkflowCondition>& condition : considered) {
    LONG scope = 0;
    hr = condition->get_Scope(&scope);
    if (FAILED(hr)) return error_.TakeOver(hr, condition.Get());
    if (scope != 0) scoped.push_back(condition);
  }
  if (scoped.empty()) return S_OK;
  VARIANT_BOOL logicalOr = VARIANT_FALSE;
  hr = filter->get_LogicalOr(&logicalOr);
  if (FAILED(hr)) return error_.TakeOver(hr, filter.Get());
  // With AND every condition counts: one the workflow may not look at keeps the transition closed.
  if (scoped.size() < considered.size() && !logicalOr) return S_OK;
  hr = matcher_.Matches(logicalOr != VARIANT_FALSE, scoped, hold);
  if (FAILED(hr)) {
    *hold = false;
    return error_.Raise(hr);
  }
  return S_OK;
}

}  // namespace edm
