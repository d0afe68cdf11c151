// CKSEDMRegister: the behaviour that installs the document model into a vault. The object layer creates it by its
// ProgID "KSEDMRegister" when it registers a vault's behaviours and calls its one method with the vault's section;
// the method writes the model's classes, property sets and definitions, storages, privileges, enclosure settings,
// the default configuration objects (the default, hybrid-part and emergency document types, the column
// collections with their columns) and the vault-wide
// privilege lists into the meta store.
//
// Every step finds its object first and creates it only when it is missing, so a second run adds only what is
// missing and brings display names, types, sizes and locations up to date. The first failure ends the run and
// revokes the section's transaction: a vault is never left with half a schema. Property sets and definitions stay
// locked between runs; a run unlocks each just around its change.
//
// One object serves one registration. Threads: the object's apartment only.
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"
#include "edm/KsSchemaTables.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <Com/ComPtr.h>

#include <functional>
#include <set>
#include <string_view>

struct IKSDocumentType;
struct IKSNavigationView;

namespace edm {

class CKSEDMEnvironment;

// A column of a column collection: the property set's name and the coded name of the property.
struct KsColumnSpec {
  const char16_t* set;
  const char16_t* property;
};
struct KsColumnTable {
  const KsColumnSpec* columns;
  size_t count;
};
// The standard columns every default column collection holds, and the folder columns of the environment's
// collection B.
extern const KsColumnTable kKsStandardColumns;
extern const KsColumnTable kKsFolderColumns;

// A default navigation view: its levels and filters (internal name, display name, the property shown or
// compared), made only with the view.
struct KsNavigationLevelSpec {
  const char16_t* name;
  const char16_t* displayName;
  KsColumnSpec property;
  LONG icon;
};
struct KsNavigationFilterSpec {
  const char16_t* name;
  const char16_t* displayName;
  KsColumnSpec property;
  LONG op;
  const char16_t* value;
};
struct KsNavigationViewSpec {
  const char16_t* name;
  const char16_t* displayName;
  bool allowHistory;
  const KsNavigationFilterSpec* filters;
  size_t filterCount;
  const KsNavigationLevelSpec* levels;
  size_t levelCount;
};
extern const KsNavigationViewSpec kKsDefaultNavigationViews[];
extern const size_t kKsDefaultNavigationViewCount;

// {87CB6B00-B4AD-11D0-A75C-002018345407}, ProgID "KSEDMRegister".
extern const CLSID kEdmRegisterClassId;
extern const char16_t kEdmRegisterProgId[];

class CKSEDMRegister final : public CKSBase, public IKSRegisterBehavior {
 public:
  KS_FORWARD_TO_CKSBASE

  // The class factory's creator: a new object asked for iid (E_OUTOFMEMORY, CLASS_E_NOAGGREGATION).
  static HRESULT CreateObject(IUnknown* outer, REFIID iid, void** out);

  // Registers the document model into the vault of section (any interface of the object layer's section).
  // E_INVALIDARG for null; E_UNEXPECTED for a second call or an argument that is no section. A failure revokes
  // the section's transaction.
  HRESULT RegisterSystemBehaviors(IDispatch* section) override;

  // Called before each class is installed with the class's name; a failure it answers ends the run there, as a
  // failure of the object layer would. For the tests of a failure partway.
  using ClassHook = std::function<HRESULT(const char16_t* className)>;
  void SetClassHook(ClassHook hook) { classHook_ = std::move(hook); }

  CKSEDMRegister();

  // ---- Operations for other parts of the server (schema upgrade, folder types, work-area templates). Each takes
  // an object of the vault (a schema wrapper or persistent object) whose section the register object adopts when
  // it holds none; E_INVALIDARG for null arguments.

  // A new register object with one reference for the caller (E_OUTOFMEMORY).
  static HRESULT Create(CKSEDMRegister** out);
  // The document table and enclosure link of a document type's class.
  HRESULT RegisterDocumentClassSecurity(IUnknown* object, IKSClass* cls);
  // The folder table and enclosure settings of a folder type's class.
  HRESULT RegisterFolderClassSecurity(IUnknown* object, IKSClass* cls);
  // The work-area table and enclosure settings of a work-area template's class.
  HRESULT RegisterWorkAreaClassSecurity(IUnknown* object, IKSClass* cls);
  // Every privilege of the keys (null keys skipped) added to every user role of the vault; a privilege a role
  // holds already stays as it is. A failure to add is reported as KSOM_E_ADDINGNOTALLOWED with its cause.
  HRESULT GrantPrivilegesToAllRoles(IUnknown* object, const char16_t* const* keys, size_t count);
  // Makes sure cls carries the property set named by the text of setNameId (taken from the vault's meta store
  // and added to the class's sets when missing).
  HRESULT AddPropertySetToClass(IUnknown* object, UINT setNameId, IKSClass* cls);
  // The grants a vault of an older schema version needs: up to version 123 the shared dynamic collection and
  // hybrid privileges, below version 140 the web access privilege.
  HRESULT AddUpgradePrivileges(IUnknown* object, LONG storedVersion);

 protected:
  ~CKSEDMRegister() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT Bind(IDispatch* section);
  HRESULT Attach(IKSInternalSection* section);
  HRESULT Adopt(IUnknown* object);
  HRESULT ForEachRole(const std::function<HRESULT(IKSTableViewCollection* privileges)>& visit);
  HRESULT AddToRole(IKSTableViewCollection* privileges, IKSPrivilege* privilege);
  HRESULT Run();
  HRESULT WriteHostClasses();
  HRESULT NameContentIndexSource();

  // The schema (CKSEDMRegisterSchema.cpp).
  HRESULT InstallClasses();
  HRESULT InstallClass(size_t index);
  HRESULT MakeSets(const char16_t* const* names);
  HRESULT EnsureClass(const KsClassSpec& spec, IKSClass** cls);
  HRESULT EnsurePropertySet(const char16_t* name, const char16_t* displayName, IKSPropertySet** set);
  HRESULT MakeAndFillSet(const char16_t* name);
  HRESULT AddPropertyDefinitions(IKSPropertySet* set, const KsPropertySetSpec& spec);
  HRESULT WriteDefinition(IKSPropertySet* set, const KsPropertyRow& row, LONG location, bool* setUnlocked);
  HRESULT AttachPropertySet(const char16_t* name, IKSClass* cls);
  HRESULT SetLock(IUnknown* wrapper, bool lock);

  // The default configuration objects (CKSEDMRegisterDefaults.cpp).
  HRESULT InstallDefaultObjects();
  HRESULT EnsureDefaultDocumentType(CKSEDMEnvironment* environment);
  HRESULT CompleteTypeClass(IKSObject* type);
  HRESULT EnsureDocumentType(CKSEDMEnvironment* environment, const char16_t* name, const char16_t* displayName,
                             IKSDocumentType** type);
  HRESULT BindDocumentType(IKSObject* object, IKSDocumentType** type);
  HRESULT EnsureSystemDocumentType(CKSEDMEnvironment* environment, const char16_t* name,
                                   const char16_t* displayName, bool hybridPart);

  // The column collections (CKSEDMRegisterColumns.cpp).
  using SpecialGetter = HRESULT (CKSEDMEnvironment::*)(IDispatch**);
  HRESULT InstallColumnCollections(CKSEDMEnvironment* environment);
  HRESULT EnsureDefaultUserCollection(CKSEDMEnvironment* environment);
  HRESULT MakeCollectionOnce(CKSEDMEnvironment* environment, const char16_t* name, bool* made,
                             IDispatch** collection);
  HRESULT EnsureColumnCollection(CKSEDMEnvironment* environment, const char16_t* name, const char16_t* displayName,
                                 const KsColumnTable& columns);
  HRESULT SpecialCollectionExists(CKSEDMEnvironment* environment, SpecialGetter getter);
  HRESULT EnsureSpecialColumns(CKSEDMEnvironment* environment, SpecialGetter getter, REFGUID link,
                               const KsColumnTable& columns);
  HRESULT DetachFromOwner(IKSObject* owner, IDispatch* collection, REFGUID link);
  HRESULT AddDocumentTypeColumns(CKSEDMEnvironment* environment, IDispatch* collection);
  HRESULT AddColumns(IDispatch* collection, const KsColumnTable& columns);
  HRESULT AddColumn(IDispatch* collection, const KsColumnSpec& column);
  HRESULT FindDefinition(const KsColumnSpec& column, DKSPropertyDef2** definition);
  HRESULT AddDefinition(IDispatch* collection, IDispatch* definition);
  HRESULT PersistentOf(IUnknown* wrapper, IKSObject** object);

  // The work-area templates (CKSEDMRegisterWorkAreas.cpp).
  HRESULT InstallWorkAreaTemplates(CKSEDMEnvironment* environment);
  HRESULT RegisterWorkAreaSecurity(CKSEDMEnvironment* environment, IKSObject* workTemplate);
  HRESULT EnsureTransitionPrivilege(CKSEDMEnvironment* environment, IKSObject* workTemplate, IKSObject* transition);
  HRESULT DetachFromAllOwners(IKSObject* collection, REFGUID link);

  // The navigation views and shared search queries (CKSEDMRegisterNavigation.cpp).
  HRESULT InstallNavigationViews(CKSEDMEnvironment* environment);
  HRESULT EnsureNavigationView(CKSEDMEnvironment* environment, const KsNavigationViewSpec& spec);
  HRESULT BindNavigationView(IKSObject* object, IKSNavigationView** view);
  HRESULT MakeNavigationView(CKSEDMEnvironment* environment, const KsNavigationViewSpec& spec,
                             IKSNavigationView** view);
  HRESULT MakeNavigationLevel(IKSNavigationView* view, const KsNavigationLevelSpec& spec);
  HRESULT MakePropertyFilter(IKSNavigationView* view, const KsNavigationFilterSpec& spec);
  HRESULT EnsureMultiplePersonsFilter(IKSNavigationView* view);
  HRESULT SecureNavigationViews(CKSEDMEnvironment* environment);
  HRESULT EncloseNavigationView(IKSObject* context, IKSObject* view);
  HRESULT CompleteGlobalSearchQueries(CKSEDMEnvironment* environment);
  HRESULT EnsureOwnedColumns(CKSEDMEnvironment* environment, IKSObject* owner, REFGUID link, bool everyOwner);

  // The system reference types (CKSEDMRegisterReferenceTypes.cpp).
  HRESULT InstallReferenceTypes(CKSEDMEnvironment* environment);

  // Storages, privileges and enclosures (CKSEDMRegisterSecurity.cpp).
  HRESULT WriteClassSecurity(IKSClass* cls, const KsClassSecurity& security);
  HRESULT RegisterVaultRootPrivileges();
  HRESULT AddStorages(IKSClass* cls, const KsStorageSpec* storages, size_t count);
  HRESULT RegisterStoragePrivileges(IDispatch* storage, const KsStorageSpec& spec);
  HRESULT RegisterClassPrivileges(IUnknown* cls, const KsClassPrivilege* table, size_t count);
  HRESULT AssignSlot(IKSExtendedRoleBasedSecuredClass2* secured, KsClassPrivilegeSlot slot, IDispatch* privilege);
  HRESULT WriteEnclosure(IKSClass* cls, const KsEnclosureSpec& enclosure);
  HRESULT EnsurePrivilege(const KsPrivilegeDescriptor& descriptor, LONG flags, IKSPrivilege** privilege);
  HRESULT DescribePrivilege(IKSPrivilege* privilege, const KsPrivilegeDescriptor& descriptor);
  HRESULT GrantToAllRoles(IKSPrivilege* privilege);
  HRESULT RegisterPrivilegeList(const KsPrivilegeDescriptor* list, size_t count);
  HRESULT RegisterDocumentTypePrivilegeSet();

  ComPtr<IKSInternalSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSRoleBasedSecurityDefinition> security_;
  ClassHook classHook_;
  std::set<std::u16string_view> filled_;  // the property sets this run has filled
};

// Flag words of privilege creation: reuse a privilege of the key, grant a new one to every user role, make the
// "Assign Roles" privilege the definition's role-change privilege.
constexpr LONG kKsPrivilegeReuse = 1;
constexpr LONG kKsPrivilegeGrantToAll = 2;
constexpr LONG kKsPrivilegeChangeRoles = 4;

}  // namespace edm
