// A work package's change of state: executing one of its transitions. The checks come first and change nothing;
// then, in one transaction of the work package's section (a section of its context joins it), the documents of the
// package are submitted or revoked as the transition says and the package moves to the transition's target state.
// A failure at any step abandons that transaction, so either every step lands or none does. The privileged scopes
// entered end on every path.
#include "CKSWorkPackage.h"

#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "versionable/KsContextPaths.h"
#include "edm/KsPrivilegedAccess.h"
#include "KsWorkContexts.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsVersionable.h>

#include <memory>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kChangedAction[] = u"KSWorkPackageTransitionPropertySet._WPCHANGEDDOCSACTION";
constexpr OLECHAR kUnchangedAction[] = u"KSWorkPackageTransitionPropertySet._WPUNCHANGEDDOCSACTION";
constexpr OLECHAR kCreateBaseline[] = u"KSWorkPackageTransitionPropertySet._CREATEBASELINE";
constexpr OLECHAR kCreateTargetBaseline[] = u"KSWorkPackageTransitionPropertySet._CREATETARGETBASELINE";
constexpr OLECHAR kStateKind[] = u"KSWorkPackageStatePropertySet._WPSTATE";
constexpr OLECHAR kDocumentChanged[] = u"KSVersionablePropertySet._CHANGED";
constexpr OLECHAR kUnderRevisionBy[] = u"KSVersionablePropertySet._UNDERREVISIONBY";
constexpr OLECHAR kIsUnderRevision[] = u"KSVersionablePropertySet._ISUNDERREVISION";
constexpr OLECHAR kWorkPackageName[] = u"KSVersionablePropertySet._WORKPACKAGE";
constexpr OLECHAR kWorkPackagePath[] = u"KSVersionablePropertySet._WORKPACKAGEPATH";
constexpr OLECHAR kContextPath[] = u"KSVersionablePropertySet._CONTEXTPATH";
constexpr OLECHAR kTransitionPrivilege[] = u"PRIVILEGE_WORKAREA_EXECUTETRANSITION";
// The right on a transition that executing it needs, and on the parent context that moving documents there needs.
constexpr LONG kExecuteRight = 0x8000;
constexpr LONG kParentRight = 0x4000;
constexpr LONG kEndState = 3;
// Document actions: 1, 2 submit, 3, 4 revoke (1 and 3 with the revision option), 5 leave alone.
constexpr LONG kLeaveAlone = 5;
constexpr ULONG kDiffers = 6;

HRESULT Attribute(CKSError& error, IKSObject* object, const OLECHAR* name, VARIANT* value) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(extended->GetAttribute(BStr(name).Get(), value), extended.Get());
}

HRESULT Action(CKSError& error, IKSObject* transition, const OLECHAR* name, LONG* action) {
  VariantValue value;
  HRESULT hr = Attribute(error, transition, name, value.Ptr());
  if (FAILED(hr)) return hr;
  *action = value.Type() == VT_I4 && value.Get().lVal != 0 ? value.Get().lVal : kLeaveAlone;
  return S_OK;
}

HRESULT Flag(CKSError& error, IKSObject* transition, const OLECHAR* name, bool* flag) {
  VariantValue value;
  HRESULT hr = Attribute(error, transition, name, value.Ptr());
  *flag = SUCCEEDED(hr) && value.Type() == VT_BOOL && value.Get().boolVal != VARIANT_FALSE;
  return hr;
}

// What a submitted document carries into the parent: the parent's work-package name (none for the main area) and
// path, the context path cut to the parent's, not under revision, changed. Written right after its submit, in the
// same transaction.
struct ParentStamp {
  const OLECHAR* name;
  LONG elementType;
  VariantValue value;
};

HRESULT ParentStamps(CKSError& error, IKSSection* work, IKSContext* context, std::vector<ParentStamp>* stamps) {
  ComPtr<IKSContext> parent, above;
  HRESULT hr = context->get_ParentContext(&parent);
  if (FAILED(hr)) return error.TakeOver(hr, context);
  VariantValue parentName;
  parentName.Ptr()->vt = VT_NULL;
  hr = parent->get_ParentContext(&above);
  if (SUCCEEDED(hr)) {
    BStr name;
    if (FAILED(hr = parent->get_DisplayName(&name))) return error.TakeOver(hr, parent.Get());
    parentName = VariantValue(name.Get());
  } else if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    error.ClearErrorInfo();
  } else {
    return error.TakeOver(hr, parent.Get());
  }
  BStr path, cut;
  if (FAILED(hr = KsBuildWorkPackagePath(error, work, parent.Get(), false, &path))) return hr;
  if (FAILED(hr = CKSWorkPackage::GetContextPath(error, work, true, &cut))) return hr;
  VariantValue none;
  none.Ptr()->vt = VT_NULL;
  stamps->push_back({kUnderRevisionBy, 3, none});
  stamps->push_back({kIsUnderRevision, 3, VariantValue(false)});
  stamps->push_back({kWorkPackageName, 3, parentName});
  stamps->push_back({kWorkPackagePath, 3, VariantValue(path.Get())});
  stamps->push_back({kContextPath, 3, VariantValue(cut.Get())});
  stamps->push_back({kDocumentChanged, 2, VariantValue(true)});
  return S_OK;
}

}  // namespace

struct CKSWorkPackage::TransitionPlan {
  ComPtr<IKSObject> transition;
  ComPtr<IKSObject> target;
  LONG changedAction = kLeaveAlone;
  LONG unchangedAction = kLeaveAlone;
  bool makeBaseline = false;
  bool makeTargetBaseline = false;
};

HRESULT CKSWorkPackage::ChangeState(IDispatch* transition, IDispatch** baseline, IDispatch** targetBaseline) {
  return ChangeStateEx(transition, baseline, targetBaseline, nullptr);
}

HRESULT CKSWorkPackage::ChangeStateEx(IDispatch* transition, IDispatch** baseline, IDispatch** targetBaseline,
                                      IDispatch** changedObjects) {
  return Error().Guard([&] {
    if (changedObjects) *changedObjects = nullptr;
    if (baseline) *baseline = nullptr;
    if (targetBaseline) *targetBaseline = nullptr;
    if (!transition) return Error().Raise(E_INVALIDARG);
    if (!context_) return NotBound();
    TransitionPlan plan;
    HRESULT hr = PlanTransition(transition, baseline != nullptr, targetBaseline != nullptr, &plan);
    if (FAILED(hr)) return hr;
    std::unique_ptr<CKSPrivilegedAccess> scope;
    if (FAILED(hr = KsBeginPrivilegedAccess(*this, GetSection(), PersistentObject(), &scope))) return hr;
    // The baselines are made first, in the same transaction: a later failure takes them back with the rest.
    hr = MakeTransitionBaselines(plan.transition.Get(), plan.makeBaseline, plan.makeTargetBaseline, baseline,
                                 targetBaseline);
    if (SUCCEEDED(hr)) hr = RunTransition(plan, changedObjects);
    KsEndPrivilegedAccess(&scope);
    if (FAILED(hr)) {
      GetSection()->Abort();
      for (IDispatch** out : {changedObjects, baseline, targetBaseline}) {
        if (out && *out) {
          (*out)->Release();
          *out = nullptr;
        }
      }
    }
    return hr;
  });
}

// The checks: rights, privilege, arguments and the target state. Nothing is changed.
HRESULT CKSWorkPackage::PlanTransition(IDispatch* transition, bool baselineAsked, bool targetBaselineAsked,
                                       TransitionPlan* plan) {
  HRESULT hr = KsGetPersistentObjectInterface(this, transition, &plan->transition);
  if (FAILED(hr)) return hr;
  IKSObject* object = plan->transition.Get();
  // Rights that cannot be read refuse as missing ones do.
  ComPtr<IKSObjectSecurity> security;
  if (FAILED(hr = Error().Ask(object, IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf()))) return hr;
  LONG rights = 0;
  if (FAILED(hr = security->GetObjectAccessMask(&rights))) return Error().TakeOver(hr, security.Get());
  if (!(rights & kExecuteRight)) return Error().Raise(E_ACCESSDENIED);
  if (FAILED(hr = CheckTransitionPrivilege(object))) return hr;
  if (FAILED(hr = Action(Error(), object, kChangedAction, &plan->changedAction)) ||
      FAILED(hr = Action(Error(), object, kUnchangedAction, &plan->unchangedAction))) {
    return hr;
  }
  const bool movesDocuments = plan->changedAction != kLeaveAlone || plan->unchangedAction != kLeaveAlone;
  if (movesDocuments) {
    ComPtr<IKSContext> parent;
    if (FAILED(hr = context_->get_ParentContext(&parent))) return Error().TakeOver(hr, context_.Get());
    LONG mask = 0;
    if (FAILED(hr = parent->CheckAccess(&mask))) return Error().TakeOver(hr, parent.Get());
    if (!(mask & kParentRight)) return Error().Raise(E_ACCESSDENIED);
  }
  if (FAILED(hr = Flag(Error(), object, kCreateBaseline, &plan->makeBaseline))) return hr;
  if (plan->makeBaseline && !baselineAsked) return Error().Raise(E_INVALIDARG);
  const bool submits = plan->changedAction == 1 || plan->changedAction == 2 || plan->unchangedAction == 1 ||
                       plan->unchangedAction == 2;
  if (submits) {
    if (FAILED(hr = Flag(Error(), object, kCreateTargetBaseline, &plan->makeTargetBaseline))) return hr;
    if (plan->makeTargetBaseline && !targetBaselineAsked) return Error().Raise(E_INVALIDARG);
  }
  // The parent keeps the target baseline: it needs the same right there as receiving the documents does.
  if (plan->makeTargetBaseline && !movesDocuments) {
    ComPtr<IKSContext> parent;
    if (FAILED(hr = context_->get_ParentContext(&parent))) return Error().TakeOver(hr, context_.Get());
    LONG mask = 0;
    if (FAILED(hr = parent->CheckAccess(&mask))) return Error().TakeOver(hr, parent.Get());
    if (!(mask & kParentRight)) return Error().Raise(E_ACCESSDENIED);
  }
  hr = object->GetUniqueChild(kKsTransitionTargetLink, &plan->target);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) return Error().Raise(KSEDM_E_NOTARGETWORKPACKAGESTATEASSIGNED);
  return FAILED(hr) ? Error().TakeOver(hr, object) : S_OK;
}

HRESULT CKSWorkPackage::CheckTransitionPrivilege(IKSObject* transition) {
  ComPtr<IUnknown> classObject;
  HRESULT hr = KsGetRelatedWrapperObject(this, Object(), &classObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> cls, owner, privileges;
  if (FAILED(hr = Error().Ask(classObject.Get(), IID_IKSObject, cls.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = cls->GetUniqueParent(kKsLinkTemplateClass, &owner))) return Error().TakeOver(hr, cls.Get());
  ComPtr<IUnknown> metaStore;
  if (FAILED(hr = GetMetaStoreObject(&metaStore))) return hr;
  if (FAILED(hr = Error().Ask(metaStore.Get(), IID_IKSObject, privileges.ReleaseAndGetAddressOf()))) return hr;
  BStr transitionName;
  if (FAILED(hr = transition->GetInternalName(&transitionName))) return Error().TakeOver(hr, transition);
  BStr key;
  for (IKSObject* keyOwner : {owner.Get(), Object()}) {
    BStr ownerName, first;
    if (FAILED(hr = keyOwner->GetInternalName(&ownerName))) return Error().TakeOver(hr, keyOwner);
    if (FAILED(hr = JoinNames(kTransitionPrivilege, ownerName.Get(), &first)) ||
        FAILED(hr = JoinNames(first.Get(), transitionName.Get(), &key))) {
      return hr;
    }
    LONG found = 0;
    hr = privileges->HasChildWithInternalName(kKsPrivilegesLink, key.Get(), 0, nullptr, &found);
    if (FAILED(hr)) return Error().TakeOver(hr, privileges.Get());
    if (found) return CheckPrivilege(key.Get(), 0, E_ACCESSDENIED);
  }
  // No privilege guards the transition under either key: nobody is granted it.
  HRESULT refused = Error().Raise(E_ACCESSDENIED);
  Error().AppendDescription(key.Get());
  return refused;
}

HRESULT CKSWorkPackage::RunTransition(const TransitionPlan& plan, IDispatch** changedObjects) {
  // The work package's context, in this section's transaction.
  ComPtr<IKSSection> work;
  bool same = false;
  HRESULT hr = KsIsCurrentContext(Error(), GetSection(), context_.Get(), &same);
  if (FAILED(hr)) return hr;
  std::unique_ptr<CKSPrivilegedAccess> scope;
  if (same) {
    work = GetSection();
  } else {
    hr = GetSection()->CloneSectionInTransaction(context_.Get(), &work);
    if (SUCCEEDED(hr) && !work) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = KsBeginPrivilegedAccess(*this, work.Get(), nullptr, &scope))) return hr;
  }
  if (SUCCEEDED(hr = CheckNothingActiveBelow(work.Get())) &&
      (plan.changedAction != kLeaveAlone || plan.unchangedAction != kLeaveAlone)) {
    hr = TransitionDocuments(plan, work.Get(), changedObjects);
  }
  KsEndPrivilegedAccess(&scope);
  if (FAILED(hr)) return hr;
  return MoveToState(plan.target.Get());
}

// A package still works while documents are in its work lists or sub packages, or a sub package is not ended.
HRESULT CKSWorkPackage::CheckNothingActiveBelow(IKSSection* work) {
  ComPtr<IKSObjectQuery> below;
  HRESULT hr = QueryDocumentsByContextPath(Error(), kQueryAllContexts, work, &below);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = below->get_Count(&count))) return Error().TakeOver(hr, below.Get());
  if (count > 0) return Error().Raise(KSEDM_E_WORKPACKAGESTILLACTIVE);
  ComPtr<IKSObjectQuery> own, subPackages, states, notEnded;
  hr = Object()->GetParentsQuery(&own);
  if (SUCCEEDED(hr) && !own) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, Object());
  if (FAILED(hr = own->Navigate1(kKsSubContextLink, 1, &subPackages))) return Error().TakeOver(hr, own.Get());
  if (FAILED(hr = subPackages->Navigate1(kKsLinkWorkPackageCurrentState, 1, &states))) {
    return Error().TakeOver(hr, subPackages.Get());
  }
  BStr path(kStateKind);
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {kDiffers};
  VariantValue ended(kEndState);
  VARIANT values[] = {ended.Get()};
  if (FAILED(hr = states->SelectByPaths(0, 1, paths, operators, values, 1, 0, &notEnded))) {
    return Error().TakeOver(hr, states.Get());
  }
  if (FAILED(hr = notEnded->get_Count(&count))) return Error().TakeOver(hr, notEnded.Get());
  return count > 0 ? Error().Raise(KSEDM_E_WORKPACKAGESTILLACTIVE) : S_OK;
}

// Each document of the package (its own context path) is submitted or revoked as the transition's action for
// changed or unchanged documents says; a submitted one first takes the parent's stamps.
HRESULT CKSWorkPackage::TransitionDocuments(const TransitionPlan& plan, IKSSection* work, IDispatch** changedObjects) {
  ComPtr<IKSObjectQuery> documents;
  HRESULT hr = QueryDocumentsByContextPath(Error(), kQueryWithOwnPath, work, &documents);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> view;
  if (FAILED(hr = KsTableViewInSection(*this, work, documents.Get(), nullptr, &view))) return hr;
  ComPtr<IKSTableView2> rows;
  if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableView2, rows.ReleaseAndGetAddressOf()))) return hr;
  LONG count = 0;
  if (FAILED(hr = rows->get_RowCount(&count))) return Error().TakeOver(hr, rows.Get());
  std::vector<GUID> ids(static_cast<size_t>(count));
  for (LONG row = 0; row < count; ++row) {
    if (FAILED(hr = rows->GetRowId(row, &ids[static_cast<size_t>(row)]))) return Error().TakeOver(hr, rows.Get());
  }
  std::vector<ParentStamp> stamps;
  if (!ids.empty() && FAILED(hr = ParentStamps(Error(), work, context_.Get(), &stamps))) return hr;
  for (const GUID& id : ids) {
    ComPtr<IKSObject> object;
    if (FAILED(hr = work->OpenObject(id, &object))) return Error().TakeOver(hr, work);
    VariantValue changed;
    if (FAILED(hr = Attribute(Error(), object.Get(), kDocumentChanged, changed.Ptr()))) return hr;
    const bool isChanged = changed.Type() == VT_BOOL && changed.Get().boolVal != VARIANT_FALSE;
    const LONG action = isChanged ? plan.changedAction : plan.unchangedAction;
    if (action == kLeaveAlone) continue;
    ComPtr<IDispatch> wrapper;
    if (FAILED(hr = object->GetTypedObject(&wrapper))) return Error().TakeOver(hr, object.Get());
    ComPtr<IKSVersionable> versionable;
    if (!wrapper || FAILED(hr = Error().Ask(wrapper.Get(), IID_IKSVersionable, versionable.ReleaseAndGetAddressOf()))) {
      return FAILED(hr) ? hr : Error().Raise(E_UNEXPECTED);
    }
    const bool revoke = action == 3 || action == 4;
    const bool option = action == 1 || action == 3;
    hr = versionable->EndWorkingCopy(revoke ? VARIANT_TRUE : VARIANT_FALSE, option ? VARIANT_TRUE : VARIANT_FALSE);
    if (revoke && hr == KSEDM_E_CANNOTABORTNEWDRAFTVERSION) {  // a new document stays
      Error().ClearErrorInfo();
      continue;
    }
    if (hr == E_ACCESSDENIED) return Error().Raise(KSEDM_E_TRANSITIONDOCACCESSDENIED);
    if (FAILED(hr)) return Error().TakeOver(hr, versionable.Get());
    if (revoke) continue;
    // Stamped once submitted: the submit itself requires the document to be still in this package.
    ComPtr<IKSExtendedObject> extended;
    if (FAILED(hr = Error().Ask(object.Get(), IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf()))) return hr;
    for (const ParentStamp& stamp : stamps) {
      if (FAILED(hr = extended->SetAttribute(0, stamp.elementType, BStr(stamp.name).Get(), stamp.value.Get()))) {
        return Error().TakeOver(hr, extended.Get());
      }
    }
  }
  if (changedObjects) *changedObjects = view.Detach();
  return S_OK;
}

// The package points at the target state (one of its own copies) and takes on the state's security.
HRESULT CKSWorkPackage::MoveToState(IKSObject* target) {
  HRESULT hr = Object()->RemoveUniqueChild(kKsLinkWorkPackageCurrentState);
  if (FAILED(hr)) return Error().TakeOver(hr, Object());
  if (FAILED(hr = Object()->AddRelation(nullptr, target, kKsLinkWorkPackageCurrentState, 0))) {
    return Error().TakeOver(hr, Object());
  }
  ComPtr<IKSObjectSecurity> security;
  if (FAILED(hr = Error().Ask(target, IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf()))) return hr;
  VariantValue descriptor;
  if (FAILED(hr = security->GetObjectDescriptor(descriptor.Ptr()))) return Error().TakeOver(hr, security.Get());
  if (descriptor.Type() == VT_EMPTY || descriptor.Type() == VT_NULL) return S_OK;
  return Error().TakeOverFailure(context_->put_Security(descriptor.Get()), context_.Get());
}

}  // namespace edm
