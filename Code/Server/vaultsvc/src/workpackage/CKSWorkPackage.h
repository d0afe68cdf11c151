// CKSWorkPackage: a work package (shown to users as a work area), the model object over a context of the object
// layer below the vault's main area or below another work package, and over the context's persistent object. It
// holds the work package's state (its own copy of its template's state machine), documents (those whose context
// path lies in the package), sub work packages, per-user work lists and settings. The repository serves the same
// operations for the main area, whose context path is "\" and which has no state.
//
// Bound means the context is set (InitializeContext, or InitializeObject with the context object's wrapper);
// until then the operations fail with KSEDM_E_WORKPACKAGENOTINITIALIZED.
//
// Changes that take several steps in the object layer (creating and removing sub work packages, changing state)
// abandon the section's transaction when a step fails, so nothing is left half-written; the privileged scopes they
// enter (keys issued by the section) end on every path.
//
// Threads: the apartment that made it.
#pragma once

#include "CKSContextWrapper.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"
#include "workpackage/KsWorkPackageMakers.h"

#include <Com/ComPtr.h>

#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsWorkPackage.h>

#include <vector>

struct IKSVersionable;
struct IKSBaseline;

namespace edm {

class CKSWorkPackage final : public CKSContextWrapper,
                             public IKSWorkPackage4,
                             public IKSWorkIsolationMode2 {
 public:
  explicit CKSWorkPackage(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound work package (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkPackage4** out);
  // The class factory's creation: an unbound work package asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A work package bound to context (the object itself, counted); a failed binding releases it and is returned.
  static HRESULT CreateAndInitializeObject(IUnknown* module, IKSContext* context, CKSWorkPackage** out);
  static HRESULT CreateAndInitialize(IUnknown* module, IKSContext* context, IKSWorkPackage4** out);

  // ---- Documents by context path
  // Query flags of QueryDocumentsByContextPath: the room's makers' (KsContextPathQuery).
  static constexpr LONG kQueryAllContexts = KsContextPathQuery::kAllContexts;
  static constexpr LONG kQueryWithOwnPath = KsContextPathQuery::kWithOwnPath;
  static constexpr LONG kQueryParentPath = KsContextPathQuery::kParentPath;
  static constexpr LONG kQueryNoRowLimit = KsContextPathQuery::kNoRowLimit;
  static constexpr LONG kQueryNoPath = KsContextPathQuery::kNoPath;
  static constexpr LONG kQueryWholeStore = KsContextPathQuery::kWholeStore;
  // The documents (objects with a context path) of section whose context path lies below section's context
  // path, or is it (kQueryWithOwnPath). For the main area ("\" or empty): every document with a context path, or
  // (without kQueryWithOwnPath) every one whose path is not "\". E_POINTER for a null out pointer.
  static HRESULT QueryDocumentsByContextPath(CKSError& error, LONG flags, IKSSection* section,
                                             IKSObjectQuery** documents);
  // The section's context path; with cut, its parent path ("\" for a first-level path). E_UNEXPECTED for a
  // path that cannot be cut (empty, ending in "\", or without "\").
  static HRESULT GetContextPath(CKSError& error, IKSSection* section, bool cut, BSTR* path);

  // ---- IKSWorkPackage4 (in the interface's order)
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Context(IDispatch** context) override;
  // The current state (the unique child over the current-state link) as the state's model object.
  HRESULT get_State(IDispatch** state) override;
  HRESULT ChangeState(IDispatch* transition, IDispatch** baseline, IDispatch** targetBaseline) override;
  HRESULT get_Baselines(IDispatch** baselines) override;
  HRESULT NewBaseline(IDispatch** baseline) override;
  HRESULT GetBaseline(BSTR reference, IDispatch** baseline) override;
  HRESULT get_Documents(IDispatch* columns, LONG flags, IDispatch** documents) override;
  HRESULT get_SubWorkPackages(IDispatch** workPackages) override;
  HRESULT NewSubWorkPackage(IDispatch* workPackageTemplate, IDispatch** workPackage) override;
  HRESULT GetSubWorkPackage(BSTR reference, IDispatch** workPackage) override;
  HRESULT RemoveSubWorkPackage(IDispatch* workPackage) override;
  HRESULT get_WorkLists(IDispatch** workLists) override;
  HRESULT get_MaintainHistory(VARIANT_BOOL* maintain) override;
  HRESULT get_RetainHistory(VARIANT_BOOL* retain) override;
  HRESULT BeginDocumentRevision(IDispatch* document) override;
  HRESULT RevokeDocument(IDispatch* document, LONG option) override;
  HRESULT get_GUIData(VARIANT* data) override;
  HRESULT put_GUIData(VARIANT data) override;
  HRESULT get_SecurityData(VARIANT* data) override;
  HRESULT put_SecurityData(VARIANT data) override;
  HRESULT get_AccessRights(LONG* rights) override;
  HRESULT SubmitDocument(IDispatch* document, LONG option) override;
  HRESULT get_CreationDate(DATE* created) override;
  HRESULT get_ParentWorkPackage(IDispatch** parent) override;
  HRESULT get_ColumnPropertyDefCollection(IDispatch** collection) override;
  HRESULT get_Selections(IDispatch** selections) override;
  HRESULT NewSelection(IDispatch** selection) override;
  HRESULT GetSelection(BSTR reference, IDispatch** selection) override;
  HRESULT MakeSelection(IDispatch* tableView, IDispatch** selection) override;
  HRESULT get_TemplateSettings(IDispatch** settings) override;
  HRESULT get_Path(BSTR* path) override;
  HRESULT GetWorkList(BSTR reference, IDispatch** workList) override;
  HRESULT get_Repository(IDispatch** repository) override;
  HRESULT GetHistoryObjects(DATE before, IDispatch** objects) override;
  // The versions older than before (0: the section's moment) kept for the package's context and those below it
  // and, unless keepBaselines, its baselines dated before that, in this package's transaction. A caller without
  // every right on the context is refused (E_ACCESSDENIED) before anything is written.
  HRESULT RemoveHistory(DATE before, VARIANT_BOOL keepBaselines) override;
  HRESULT put_MaintainHistory(VARIANT_BOOL maintain) override;
  HRESULT ChangeStateEx(IDispatch* transition, IDispatch** baseline, IDispatch** targetBaseline,
                        IDispatch** changedObjects) override;
  // The work package's template (the unique parent over the template-class link of its object's class) as the
  // template's model object. E_POINTER for a null out pointer.
  HRESULT get_Template(IDispatch** workPackageTemplate) override;

  // ---- IKSWorkIsolationMode2: this work package's isolation (property "_PET2_LOCAL_WIM", the context's own
  // switch following it) and what becomes of imported documents ("_PET2_LOCAL_ONIMPORTDOCUMENT": 0 or 1 with
  // isolation, 0, 2 or 3 without; E_INVALIDARG else).
  HRESULT get_WorkIsolationMode(VARIANT_BOOL* isolated) override;
  HRESULT put_WorkIsolationMode(VARIANT_BOOL isolated) override;
  HRESULT get_OnImportDocument(LONG* onImport) override;
  HRESULT put_OnImportDocument(LONG onImport) override;
  // Writes the rule for imported documents as one the given work isolation mode takes (0 or 1 while isolated, 0, 2
  // or 3 otherwise; else E_INVALIDARG raised). put_OnImportDocument gives this work package's own mode; the
  // repository gives the mode of the vault's root work area, which its own switch sets.
  HRESULT PutOnImportDocumentUnder(VARIANT_BOOL isolated, LONG onImport);

  // ---- Sub work packages
  // The copy below owner (a work package's persistent object, in section) of state: an existing state of the same
  // internal name over the states link, else a new copy with the state's security, its allowed templates and its
  // outgoing transitions (copied by CopyTransition). A state reached twice is copied once.
  HRESULT CopyStateGraph(IKSObject* owner, IKSSection* section, IKSObject* state, IKSObject** copy);
  HRESULT CopyTransition(IKSObject* owner, IKSSection* section, IKSObject* transition, IKSObject** copy);
  // Removes the role assignments of subContext's object (its enclosure's), in a privileged scope: the caller was
  // allowed the removal of the sub work package they belong to. *cleaned: whether any entry was removed.
  HRESULT RemoveSubContextAssignments(IKSContext* subContext, LONG* cleaned);
  HRESULT RemoveEnclosureAssignments(IKSContext* subContext, LONG* cleaned);

  // Rights on a template and its class that creating a sub work package of it needs.
  static constexpr LONG kCreateRight = 0x8000;
  // The privilege that creating a sub work package needs on the creating work package.
  static constexpr const OLECHAR* kCreatePrivilege = u"_WORKAREA_CREATE";

 protected:
  ~CKSWorkPackage() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool ObjectBound() const { return GetSection() && PersistentObject(); }
  IKSObject* Object() const;
  // The model object of a context (its host) asked for iid.
  HRESULT HostOf(IKSContext* context, REFIID iid, void** out);
  // Runs step on the versionable part of document as this work package's context sees it; a section opened for it
  // is committed when the step succeeds and abandoned when it fails.
  template <typename Step>
  HRESULT WithVersionable(IDispatch* document, Step step);
  // The creation of a sub work package once the checks passed: the steps of NewSubWorkPackage that change the vault.
  HRESULT BuildSubWorkPackage(IKSObject* templateObject, IKSClass* cls, const OLECHAR* name, IDispatch** out);
  // Reads a boolean or long property of the template's object by its full name.
  HRESULT ReadTemplateValue(IKSObject* templateObject, const OLECHAR* name, VARIANT* value);
  HRESULT CheckTemplateAllowed(IKSObject* templateObject);
  HRESULT ValidateTemplate(IKSObject* templateObject);
  HRESULT CopyAllowedTemplates(IKSObject* state, IKSObject* copy, IKSSection* section);
  // ---- State change (the steps of ChangeStateEx)
  struct TransitionPlan;
  HRESULT PlanTransition(IDispatch* transition, bool baselineAsked, bool targetBaselineAsked, TransitionPlan* plan);
  // The execute-transition privilege of transition: its key built on the template's internal name, else on this
  // work package's; a key that names no privilege refuses as a privilege not granted does.
  HRESULT CheckTransitionPrivilege(IKSObject* transition);
  // Every change of the state change, in this work package's section and a section of its context that joins
  // that section's transaction.
  HRESULT RunTransition(const TransitionPlan& plan, IDispatch** changedObjects);
  HRESULT CheckNothingActiveBelow(IKSSection* work);
  HRESULT TransitionDocuments(const TransitionPlan& plan, IKSSection* work, IDispatch** changedObjects);
  HRESULT MoveToState(IKSObject* target);
  // The baselines transition asks for: this package's when own (backdated), its parent's when parent, both named
  // after the package and the transition; made in this package's section, so that a later failure of the change
  // takes them back.
  HRESULT MakeTransitionBaselines(IKSObject* transition, bool own, bool parent, IDispatch** baseline,
                                  IDispatch** targetBaseline);
  // A new baseline kept by keeper (this package's object or its parent's), in this package's section, dated at the
  // section's moment (one millisecond earlier when backdated); name null or empty: the baseline model's default.
  HRESULT CreateBaseline(IKSObject* keeper, const OLECHAR* name, bool backdate, IKSBaseline** baseline);
  // CreateBaseline named "<workPackageName> - <transitionName>".
  HRESULT CreateNamedBaseline(IKSObject* keeper, const OLECHAR* transitionName, const OLECHAR* workPackageName,
                              bool backdate, IKSBaseline** baseline);
  HRESULT CopyOutgoingTransitions(IKSObject* owner, IKSObject* state, IKSObject* copy, IKSSection* section);
  // ---- History removal
  // A section of this package's context in this package's transaction: the package's own section when it works in
  // the context, else a section of the context that joins the transaction.
  HRESULT JoinedContextSection(IKSSection** work);
  // Removes the baselines of this package dated before the cut-off from its live baseline collection.
  HRESULT RemoveBaselinesBefore(DATE before);
  // The moments of this package's baselines.
  HRESULT BaselineMoments(std::vector<DATE>& moments);
};

}  // namespace edm
