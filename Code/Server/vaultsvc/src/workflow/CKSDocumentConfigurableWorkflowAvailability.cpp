// The transitions the configurable workflow offers the user now: those leaving the document's current state (or,
// with a definition, its initial state, to start a workflow) that the user may take and whose conditions and
// interlocks let them pass.
#include "workflow/CKSDocumentConfigurableWorkflow.h"

#include "KsConfigurableWorkflowStatus.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsTableViews.h"
#include "edm/KsTextRules.h"

#include <Com/BStr.h>
#include <objsrv/KsomTableView.h>

namespace edm {

HRESULT CKSDocumentConfigurableWorkflow::GetAvailableTransitions(IKSWorkflowDef* definition, IDispatch** transitions) {
  return Error().Guard([&]() -> HRESULT {
    if (!transitions) return Error().Raise(E_POINTER);
    *transitions = nullptr;
    if (!Bound()) return NotBound();
    LONG status = 0;
    HRESULT hr = ReadStatus(&status);
    if (FAILED(hr)) return hr;
    BStr name;
    PersistentObject()->GetDisplayName(&name);
    const OLECHAR* shown = name.Get() ? name.Get() : u"?";
    ComPtr<IKSTableViewROCollection> view;
    if (FAILED(hr = KsGetTableViewCollection(this, GetSection(), &view))) return hr;
    ComPtr<IKSWorkflowState> source;
    bool overrideAllowed = true;
    if (definition) {
      if (KsConfigurableRunning(status)) return Error().Raise(KSEDM_E_INCONFIGURABLEWORKFLOW, 0, shown);
      if (!KsConfigurableMayStart(status)) return Error().Raise(KSEDM_E_CANNOTSTARTCONFIGURABLEWORKFLOW, 0, shown);
      int granted = 0;
      if (FAILED(hr = IsPrivilegeGranted(kKsStartWorkflowPrivilege, 0, &granted))) return hr;
      if (!granted) return Error().Ask(view.Get(), IID_IDispatch, transitions);  // nothing to start for this user
      if (FAILED(hr = InitialStateOf(definition, &source))) return hr;
    } else {
      if (!KsConfigurableRunning(status)) return NotInWorkflow();
      BStr user, persons, bosses;
      BOOL listed = FALSE, boss = FALSE;
      if (FAILED(hr = UserName(&user)) || FAILED(hr = GetPropertyString(kIdsWfToDoPerson, &persons)) ||
          FAILED(hr = GetPropertyString(kIdsWfManager, &bosses))) {
        return hr;
      }
      if (FAILED(hr = KsIsNameInList(&Error(), user.Get(), persons.Get() ? persons.Get() : u"", &listed, nullptr)) ||
          FAILED(hr = KsIsNameInList(&Error(), user.Get(), bosses.Get() ? bosses.Get() : u"", &boss, nullptr))) {
        return hr;
      }
      if (!listed) return Error().Ask(view.Get(), IID_IDispatch, transitions);  // none is the user's to take
      overrideAllowed = boss != FALSE;
      if (FAILED(hr = GetCurrentState(&source))) return hr;
    }
    ComPtr<IKSTableViewCollectionBase> leaving;
    if (FAILED(hr = LeavingTransitions(source.Get(), leaving))) return hr;
    LONG count = 0;
    if (FAILED(hr = leaving->get_Count(&count))) return Error().TakeOver(hr, leaving.Get());
    ComPtr<IKSTableViewCollectionWrite> rows;
    if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionWrite, rows.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IKSWorkflowTransition> transition;
      if (FAILED(hr = ItemOf(leaving.Get(), i, IID_IKSWorkflowTransition, reinterpret_cast<void**>(&transition)))) {
        return hr;
      }
      bool available = false;
      if (FAILED(hr = IsAvailable(transition.Get(), overrideAllowed, &available))) return hr;
      if (!available) continue;
      BStr id;
      GUID objectId{};
      if (FAILED(hr = transition->get_ID(&id))) return Error().TakeOver(hr, transition.Get());
      if (FAILED(hr = GetSection()->IdFromString(id.Get(), &objectId))) return Error().TakeOver(hr, GetSection());
      VARIANT none;
      none.vt = VT_ERROR;
      none.scode = DISP_E_PARAMNOTFOUND;
      if (FAILED(hr = rows->AddEntry(0, GUID{}, 0, objectId, none, none))) return Error().TakeOver(hr, rows.Get());
    }
    return Error().Ask(view.Get(), IID_IDispatch, transitions);
  });
}

}  // namespace edm
