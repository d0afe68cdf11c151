// CKSDocumentType: a document type, the configuration object every document belongs to, over an object of class
// "KSDocumentType" below the environment's meta store object. It carries the revision-numbering rules (with the
// numbering script, stored in the type's storage "VNVBSCRIPT"), workflow and duplication defaults, the templates
// offered for new documents, its own class derived from the document class, and the document privileges qualified
// by its internal name.
//
// A type is the vault's configuration: every write of it (each setter, its links to workflow definitions, a
// workflow state and an extension mapping, its templates, its names and its numbering script) needs the right to
// change the configuration (KsCheckConfigurationWrite). The numbering script is code the server runs whenever a
// document of the type is numbered, so it is only ever stored through its checked setter: the raw writable stream
// of the script is not handed out.
//
// Operations fail with KSEDM_E_DOCUMENTTYPENOTINITIALIZED while unbound, except the workflow links
// (KSEDM_E_WORKFLOWSTATENOTINITIALIZED), the workflow kind (KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED) and the
// duplication rules (E_UNEXPECTED). Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsDocumentType.h>

namespace edm {

class CKSDocumentType final : public CKSEDMBase, public IKSDocumentType15, public IKSDocumentTemplateContainer {
 public:
  explicit CKSDocumentType(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound type (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateObject(IUnknown* module, IKSDocumentType15** out);
  // The class factory's creation: an unbound type asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A new type bound to newObject and set up (InitializeNew) below environment (the meta store's object). Not
  // linked below it. A failure is copied into creator and returned; the section's transaction is marked for
  // rollback when the vault was changed.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                           const OLECHAR* name, IKSDocumentType** out);

  // The privilege that storing a numbering script needs, on the vault's meta store object.
  static const char16_t kScriptPrivilege[];

  // IKSDocumentType (every ID of the chain answers this table)
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT Reserved5(IUnknown** unused) override;
  HRESULT get_ClassUIExtensions(IUnknown** extensions) override;
  HRESULT get_ClassLogicExtensions(IUnknown** extensions) override;
  HRESULT get_UIExtensions(IDispatch** extensions) override;
  HRESULT get_LogicExtensions(IDispatch** extensions) override;
  HRESULT get_ClassStorages(IUnknown** storages) override;
  HRESULT get_Storages(IDispatch** storages) override;
  HRESULT get_ClassPropertySets(IUnknown** sets) override;
  HRESULT get_PropertySets(IDispatch** sets) override;
  HRESULT get_Class(IUnknown** cls) override;
  HRESULT get_ExtensionMappings(IDispatch** mappings) override;
  HRESULT get_Environment(IDispatch** environment) override;
  HRESULT get_VersionMoment(LONG* moment) override;
  HRESULT put_VersionMoment(LONG moment) override;
  HRESULT get_VersionNumberSystem(LONG* system) override;
  HRESULT put_VersionNumberSystem(LONG system) override;
  HRESULT get_Numbering(LONG level, LONG* numbering) override;
  HRESULT put_Numbering(LONG level, LONG numbering) override;
  HRESULT get_BlankFirstVersion(LONG level, VARIANT_BOOL* blank) override;
  HRESULT put_BlankFirstVersion(LONG level, VARIANT_BOOL blank) override;
  HRESULT get_VersionSeparator(BSTR* separator) override;
  HRESULT put_VersionSeparator(BSTR separator) override;
  HRESULT get_VersioningScriptStream(IUnknown** stream) override;
  HRESULT get_VersioningScript(BSTR* script) override;
  HRESULT put_VersioningScript(BSTR script) override;
  HRESULT get_DocumentTemplates(IDispatch** templates) override;
  HRESULT NewDocumentTemplate(BSTR name, IDispatch** documentTemplate) override;
  HRESULT GetDocumentTemplate(BSTR id, IDispatch** documentTemplate) override;
  HRESULT get_BlankCode(BSTR* code) override;
  HRESULT put_BlankCode(BSTR code) override;
  HRESULT get_WizardFlags(LONG* flags) override;
  HRESULT put_WizardFlags(LONG flags) override;
  HRESULT get_WorkflowControlFlags(LONG* flags) override;
  HRESULT put_WorkflowControlFlags(LONG flags) override;
  HRESULT get_TitleBlockUpdateFlags(LONG* flags) override;
  HRESULT put_TitleBlockUpdateFlags(LONG flags) override;
  HRESULT get_IncreaseRevisionOnQuickChange(VARIANT_BOOL* increase) override;
  HRESULT put_IncreaseRevisionOnQuickChange(VARIANT_BOOL increase) override;
  HRESULT get_ResetRevisionOnReplacement(VARIANT_BOOL* reset) override;
  HRESULT Reserved44() override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_IsHybridDocumentType(VARIANT_BOOL* hybrid) override;
  HRESULT put_IsHybridDocumentType(VARIANT_BOOL hybrid) override;
  HRESULT get_ExtensionMapping(IDispatch** mapping) override;
  HRESULT putref_ExtensionMapping(IDispatch* mapping) override;
  HRESULT get_DefaultDuplicationRules(LONG* rules) override;
  HRESULT put_DefaultDuplicationRules(LONG rules) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_Availability(LONG* availability) override;
  HRESULT put_Availability(LONG availability) override;
  HRESULT get_DerivativeState(LONG* state) override;
  HRESULT put_DerivativeState(LONG state) override;
  HRESULT get_RevisionBehaviourOnReplace(LONG* behaviour) override;
  HRESULT put_RevisionBehaviourOnReplace(LONG behaviour) override;
  HRESULT get_IncreaseVersionOnInitialSubmit(VARIANT_BOOL* increase) override;
  HRESULT put_IncreaseVersionOnInitialSubmit(VARIANT_BOOL increase) override;
  HRESULT get_IncreaseVersionOnInitialReleaseFromWorkArea(VARIANT_BOOL* increase) override;
  HRESULT put_IncreaseVersionOnInitialReleaseFromWorkArea(VARIANT_BOOL increase) override;
  HRESULT get_RestoredState(LONG* state) override;
  HRESULT put_RestoredState(LONG state) override;
  HRESULT WorkflowDefinitions(LONG kind, IDispatch** definitions) override;
  HRESULT get_WorkflowDefinitionA(IDispatch** definition) override;
  HRESULT putref_WorkflowDefinitionB(IDispatch* definition) override;
  HRESULT get_WorkflowDefinitionB(IDispatch** definition) override;
  HRESULT putref_WorkflowDefinitionA(IDispatch* definition) override;
  HRESULT get_WorkflowKind(LONG* kind) override;
  HRESULT put_WorkflowKind(LONG kind) override;
  HRESULT get_DefaultWorkflowState(IDispatch** state) override;
  HRESULT putref_DefaultWorkflowState(IDispatch* state) override;
  HRESULT put_ConfigKeywords(BSTR keywords) override;
  HRESULT get_ConfigKeywords(BSTR* keywords) override;
  HRESULT put_ExcludeHardToReadChars(VARIANT_BOOL exclude) override;
  HRESULT get_ExcludeHardToReadChars(VARIANT_BOOL* exclude) override;
  HRESULT put_HybridFileNamePostfix(BSTR postfix) override;
  HRESULT get_HybridFileNamePostfix(BSTR* postfix) override;
  HRESULT put_MultipleLayoutTitleBlockSupport(VARIANT_BOOL support) override;
  HRESULT get_MultipleLayoutTitleBlockSupport(VARIANT_BOOL* support) override;
  HRESULT put_DefaultConcurrentEngineeringOption(LONG option) override;
  HRESULT get_DefaultConcurrentEngineeringOption(LONG* option) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSDocumentType() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_DOCUMENTTYPENOTINITIALIZED); }
  // Before every write: notBound raised while unbound, else the configuration check (E_ACCESSDENIED raised).
  HRESULT CheckWrite(HRESULT notBound);

  // Set-up of a new type, in order: name, class, privileges, defaults.
  HRESULT InitializeNew(const OLECHAR* name, IUnknown* environment);
  HRESULT CreateTypeClass();
  HRESULT CreatePrivileges();
  HRESULT WriteDefaults();

  // The type's own class (KSOM_E_OBJECTNOTFOUND raised when it has none).
  HRESULT GetTypeClass(IKSClass** cls);
  // A list of the type's class (read by get on cls) as it is, or asked for the read-only collection face.
  HRESULT ClassList(HRESULT (IKSClass::*get)(IDispatch**), bool asCollection, void** out);

  // The unique child over link as the wrapper's iid (none: null and S_OK); notBound raised while unbound.
  HRESULT UniqueChildAs(REFGUID link, REFIID iid, HRESULT notBound, IDispatch** out);
  // Replaces the children over link by the persistent object of model (null: none), after CheckWrite.
  HRESULT ReplaceChildren(REFGUID link, IDispatch* model, HRESULT notBound);

  // The script stream opened with mode (0 reading, 2 writing).
  HRESULT OpenScriptStream(LONG mode, IUnknown** stream);
  // Checks script against the numbering contract, then stores it with its terminator.
  HRESULT StoreScript(BSTR script);
};

}  // namespace edm
