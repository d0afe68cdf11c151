// CKSMetaStore: the schema root of one vault. The meta store is the unique child of the section's root object
// (over the meta-store link class); every schema object of the vault hangs below it by the link class of its
// kind. This wrapper opens it or creates it with the built-in (bootstrap) schema, hands out the sixteen
// bootstrap class IDs, creates, finds and lists schema objects by kind, keeps the vault-wide schema settings
// and registers the behaviours listed for the vault's data store. The meta store is also the vault's role-based
// security definition: the privileges and user roles of the vault hang below it, and its two views follow the
// meta store's six.
//
// States: unbound -> bound (InitializeObject, directly or from OpenOrCreate); a second InitializeObject on the
// same wrapper fails with E_UNEXPECTED. The bootstrap-done flag is 0 after construction and set once
// EnsureBootstrap succeeded in this wrapper's life; behaviour registration runs EnsureBootstrap first while it
// is 0.
//
// Errors are raised on the wrapper's error object (IKSMetaStore5's IID); a callee's failure is taken over.
// Schema kinds whose wrappers are not part of this library yet (lookup lists, field-path definitions, routed
// property definitions, queries over the schema) are found and listed, but their creation answers E_NOTIMPL.
//
// A creation that fails after it made a new object marks the section's transaction for roll-back, so that no
// half-made schema object can be committed afterwards.
//
// The vault's host object is code that the server runs: its ProgID ("_HOSTPROGID") may be written only by a
// caller who holds the configuration-change privilege.
//
// Threads: the wrapper lives in its section's apartment and is not locked; behaviour registration serialises
// itself with a process-wide lock.
#pragma once

#include "CKSRBSDefinition.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

#include <string>

class CKSError;
class CKSPropertySet;
class CLibrary;
struct IKSObject;
struct KsBootstrapDefinition;
struct KsBootstrapKind;
struct KsBootstrapPropertySet;

class CKSMetaStore final : public CKSRBSDefinition, public IKSMetaStore5, public IKSExtendedMetaStore {
 public:
  // The number of bootstrap kinds (0-15).
  static constexpr LONG kBootstrapKinds = 16;

  // library may be null (tests). The new wrapper is unbound; its creation reference belongs to the caller.
  explicit CKSMetaStore(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A wrapper bound to (section, object), as IKSMetaStore / IDispatch in *out (the only reference). A failure is
  // copied into errorOwner (AssignFrom) and returned; *out is null then.
  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSMetaStore** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // Binds this wrapper to the meta store below rootObject (the section's root persistent object), creating it
  // with the bootstrap schema inside the data store's update bracket when the vault has none; a new meta store
  // ends with the registration of all the data store's behaviours (reset first). The first failure is returned
  // with its error information on this wrapper.
  HRESULT OpenOrCreate(IUnknown* rootObject, IUnknown* section);

  // Registers the behaviours listed under <product root>\Installed DataStores\<data store>\RegisterBehaviors
  // that are not registered yet, dependencies first (reset: every value is first marked not yet registered).
  // S_OK (also when the key is missing), or KSOM_E_REGISTERFAILED with the first failure's description.
  HRESULT RegisterBehaviors(BOOL reset);

  // ---- Schema creation (used by the meta store's operations and the bootstrap schema).
  // A new class named name with object ID objectId, linked below the meta store (*out: the class wrapper).
  // bootstrap: names are written through "CommonPropertySet". KSOM_E_KSCLASSEXISTS when the name is taken.
  HRESULT CreateClass(BOOL bootstrap, const OLECHAR* name, REFGUID objectId, IKSClass** out);
  // A new property set (internal name name, display name displayName) linked below the meta store.
  // KSOM_E_INVALIDNAME, KSOM_E_KSPROPERTYSETEXISTS.
  HRESULT CreatePropertySet(BOOL bootstrap, const OLECHAR* name, const OLECHAR* displayName, IKSPropertySet** out);
  // Writes the class ID of a bootstrap kind. E_UNEXPECTED unbound; E_INVALIDARG for a kind outside 0-15.
  HRESULT StoreBootstrapClassID(LONG kind, REFGUID classId);
  // Verifies and completes the bootstrap schema (property sets with their definitions, the sixteen classes and
  // the sets attached to them); sets the bootstrap-done flag on success.
  HRESULT EnsureBootstrap();
  LONG BootstrapDone() const { return bootstrapDone_; }

  // IKSMetaStore
  HRESULT AddClass(BSTR name, IKSClass** cls) override;
  HRESULT Reserved8() override;
  HRESULT AddLogicExtension(BSTR progId, IDispatch** comRef) override;
  HRESULT AddPropertySet(BSTR name, IKSPropertySet** set) override;
  HRESULT get_Classes(IDispatch** view) override;
  HRESULT get_UIExtensions(IDispatch** view) override;
  HRESULT get_LogicExtensions(IDispatch** view) override;
  HRESULT get_PropertySets(IDispatch** view) override;
  HRESULT GetClass(BSTR name, IKSClass** cls) override;
  HRESULT GetUIExtension(BSTR progId, IDispatch** comRef) override;
  HRESULT GetLogicExtension(BSTR progId, IDispatch** comRef) override;
  HRESULT GetPropertySet(BSTR name, IKSPropertySet** set) override;
  HRESULT get_Host(IDispatch** host) override;
  HRESULT put_HostProgID(BSTR progId) override;
  HRESULT get_HostProgID(BSTR* progId) override;
  HRESULT GetUIExtensionsOfType(BSTR typeId, IDispatch** view) override;
  HRESULT get_PropertyDefs(IDispatch** view) override;
  // IKSMetaStore2
  HRESULT AddLookupList(BSTR name, IDispatch** list) override;
  HRESULT get_LookupLists(IDispatch** view) override;
  HRESULT GetLookupList(BSTR name, IDispatch** list) override;
  HRESULT AddComplexLookupList(BSTR name, IDispatch** list) override;
  HRESULT get_ComplexLookupLists(IDispatch** view) override;
  HRESULT GetComplexLookupList(BSTR name, IDispatch** list) override;
  HRESULT put_UseRoleBasedSecurity(VARIANT_BOOL use) override;
  HRESULT get_UseRoleBasedSecurity(VARIANT_BOOL* use) override;
  // IKSMetaStore3
  HRESULT AddUIExtension(BSTR progId, IDispatch** comRef) override;
  HRESULT put_UseVisibilityFilter(VARIANT_BOOL use) override;
  HRESULT get_UseVisibilityFilter(VARIANT_BOOL* use) override;
  // IKSMetaStore4 / IKSMetaStore5
  HRESULT GetRoutedPropertyDef(BSTR reference, LONG direction, DKSPropertyDef2** def) override;
  HRESULT ParseRoutedPropertyPath(BSTR path, LONG* direction, BSTR* reference) override;

  // IKSExtendedMetaStore: the class ID of bootstrap kind 0-15, made and stored on first use. E_UNEXPECTED
  // unbound; E_INVALIDARG for another kind.
  HRESULT GetBootstrapClassID(LONG kind, GUID* classId) override;

  // IPersistKSObject: binds the wrapper (once: E_UNEXPECTED for a second binding).
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;
  HRESULT GetClassID(BSTR* text) override { return CKSMetaObject::GetClassID(text); }

  // IKSEventSinkHost: removals from the property-set and extension views are refused while a class uses the
  // item; a removed property set gives up its chain of definitions; the security definition guards its views.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSMetaStore() override;
  void* GetInterface(REFIID iid) override;

 private:
  // Binding and opening.
  HRESULT FindMetaStoreObject(IKSObject* root, IKSObject** object);
  HRESULT CreateMetaStoreObject(IKSObject* root, IUnknown* section, IKSObject** object);
  HRESULT CompleteNewMetaStore(IKSObject* root);
  // Schema objects by kind.
  HRESULT CheckBoundWithSection();
  HRESULT CreateObjectOfKind(LONG kind, const GUID* objectId, IKSObject** object);
  HRESULT LinkBelow(IKSObject* object, REFGUID linkClass);
  HRESULT FailCreation(HRESULT hr);
  // The name of a new lookup list: name when no list has it (else KSOM_E_LOOKUPLISTALREADYEXISTS), a made-up
  // one for a null or empty name.
  HRESULT UniqueLookupListName(BSTR name, BSTR* unique);
  HRESULT CreateLookupListPrivileges(IKSObject* list, const OLECHAR* listName);
  HRESULT OpenView(HRESULT errorCode, LONG index, IDispatch** view);
  HRESULT FindComRef(HRESULT notFound, REFGUID linkClass, BSTR progId, IDispatch** comRef);
  HRESULT AddComRef(HRESULT exists, HRESULT notFound, REFGUID linkClass, BSTR progId, IDispatch** comRef);
  HRESULT CheckCreationArguments(const void* name, const void* out);
  // Vault-wide settings (attributes of the meta store object).
  HRESULT ReadSetting(const OLECHAR* name, VARIANT* value);
  HRESULT WriteSetting(const OLECHAR* name, LONG effectivity, const VARIANT& value);
  // Writes a flag setting (VT_BOOL) without any check: the caller checked, or makes a new meta store.
  HRESULT WriteSwitch(const OLECHAR* name, LONG effectivity, VARIANT_BOOL use);
  HRESULT ReadFlag(const OLECHAR* name, VARIANT_BOOL* value);
  // Removal bookkeeping.
  HRESULT CheckUnreferenced(REFGUID linkClass, VARIANT* item);
  HRESULT UnlinkDefinitionChain(IUnknown* propertySet);
  HRESULT RemoveLookupListPrivileges(VARIANT* item);
  HRESULT RemovePrivilegeOfList(IKSPrivilege* privilege);
  // Bootstrap schema.
  HRESULT EnsureBootstrapPropertySet(const KsBootstrapPropertySet& set);
  HRESULT EnsureBootstrapDefinitions(CKSPropertySet* set, IKSObject* setObject,
                                     const KsBootstrapPropertySet& table);
  HRESULT EnsureBootstrapDefinition(CKSPropertySet* set, const KsBootstrapDefinition& record, IKSObject** object,
                                    bool* created);
  HRESULT LockAgain(IKSObject* object);
  HRESULT EnsureBootstrapClass(LONG kind, const KsBootstrapKind& entry);
  HRESULT AttachBootstrapSets(const KsBootstrapKind& entry);
  HRESULT SetBootstrapNames(IKSObject* object, const OLECHAR* name, const OLECHAR* displayName);
  HRESULT SetDefinitionShape(IKSObject* object, const KsBootstrapDefinition& record, LONG elementType, BOOL local);
  HRESULT WriteByName(IKSObject* object, UINT setId, UINT nameId, const VARIANT& value);
  HRESULT LoadText(UINT id, BSTR* text);
  // Routed properties.
  HRESULT FindClassEntry(const std::u16string& reference, IKSObject** entry);
  HRESULT ReadRoutedReference(IKSObject* entry, const OLECHAR* fullName, BSTR* reference);
  HRESULT ClearExpected(HRESULT hr, HRESULT expected);

  CLibrary* library_;  // borrowed: the base holds the library for the wrapper's life
  LONG bootstrapDone_ = 0;
};

// The meta store's schema class (the link class below the vault's root object is kKsMetaStoreLink).
extern const GUID kKsMetaStoreMetaClassId;  // {67CB6C95-B4AD-11D0-A75C-002018345407}
