// CKSMetaObject: the base of every wrapper over a schema object of a vault (meta store, classes, property
// definitions and sets, contexts, privileges ...) and of the persistent object itself. On top of CKSEDMBase it
// keeps the wrapper's own schema class ID (answered by IPersistKSObject::GetClassID), the bound section's
// IKSExtendedSection, and a table of child views: the collections of linked schema objects the wrapper exposes,
// each opened on demand as a live view over one link class of the persistent object.
//
// The wrapper holds no schema data: every value lives in the persistent object and is read on each call.
// Failures are raised on the wrapper's error object; a callee's failure is taken over (logged when listed).
//
// Threads: a wrapper is used on its apartment's thread.
#pragma once

#include "CKSEDMBase.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <vector>

struct IKSExtendedSection;
struct IInternalKSObject2;
struct IKSComplexLookupListBranch;
struct DKSPropertyDef;
struct IKSObjectQuery;
struct IDispatch;

// One collection a wrapper exposes. The tables are constants of the derived classes; the index of an entry is
// the number by which the wrapper's operations and its collection events name the view.
struct KsChildViewEntry {
  LONGLONG advise;       // nonzero: the view's collection events go to this wrapper's IKSEventSinkHost
  const GUID* linkClass;  // the link class of the persistent object whose targets form the view
  const GUID* ownerId;    // scope of the view; the null ID for none
  const IID* itemIid;     // the interface the view hands out for its items
  UINT propertySetId;     // string id of the property set whose values the view carries; 0 for none
};

class CKSMetaObject : public CKSEDMBase {
 public:
  // String id of the COM references' property set ("ComRefPropertySet"), whose values their views carry.
  static constexpr UINT kComRefPropertySetId = 3106;

  // propertySetId and library as CKSEDMBase; metaClassId: the schema class of the wrapper.
  CKSMetaObject(UINT propertySetId, CLibrary* library, REFGUID metaClassId);

  // IPersistKSObject. GetClassID: the meta class ID as braced upper-case text; E_INVALIDARG for a null out
  // pointer, E_FAIL while no persistent object is bound.
  HRESULT GetClassID(BSTR* text) override;
  // Binds as CKSEDMBase and keeps the section's IKSExtendedSection. A class with a child-view table overrides
  // this, installs its table and then calls InitPersist.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override { return InitPersist(section, object); }
  HRESULT InitPersist(IUnknown* section, IUnknown* object);

  const GUID& MetaClassId() const { return metaClassId_; }
  IKSExtendedSection* ExtendedSection() const { return extendedSection_.Get(); }

  // Installs a copy of the table: E_UNEXPECTED (raised) when one is installed already (the first stays).
  HRESULT SetExtensionTable(LONG count, const KsChildViewEntry* entries);
  LONG ExtensionTableCount() const { return static_cast<LONG>(table_.size()); }

  // The typed wrapper of the object linked over linkClass whose internal name is name, asked for itemIid.
  // E_UNEXPECTED without section, E_INVALIDARG for a null name or out pointer; any other failure raises
  // errorCode with name as insert and the callee's description appended (a not-found lookup is not logged).
  HRESULT GetChildByName(HRESULT errorCode, REFGUID linkClass, const OLECHAR* name, REFIID itemIid, void** out);
  // The same on the display name, as field-path branch; KSOM_E_KSBRANCHNOTFOUND with the name.
  HRESULT GetChildByDisplayName(REFGUID linkClass, const OLECHAR* name, IKSComplexLookupListBranch** out);
  // The live view of table entry index (a negative index names entry ~index and reaches the event host as
  // given). E_UNEXPECTED without table; other failures raise errorCode with the callee's description appended.
  HRESULT GetChildView(HRESULT errorCode, LONG index, IUnknown** out);

  // "_CAN_CHANGE_<set>.<property>" of definition; with a ready text "_CAN_CHANGE_<text>" (definition unused).
  HRESULT BuildChangeRightName(DKSPropertyDef* definition, BSTR* out);
  HRESULT BuildChangeRightName(const OLECHAR* text, BSTR* out);
  // S_OK when the caller may change the vault's configuration (KsCheckConfigurationRight in the wrapper's
  // section); else E_ACCESSDENIED.
  HRESULT CheckConfigurationChange();
  // The same for a wrapper bound in a section (a caller's change); S_OK for one bound to the object alone (the
  // schema's own work, which has no caller).
  HRESULT CheckConfigurationChangeInSection() { return ExtendedSection() ? CheckConfigurationChange() : S_OK; }
  // The same before a change of the bound object (a class, property set or property definition is the vault's
  // configuration): E_UNEXPECTED raised while no object is bound.
  HRESULT CheckConfigurationObjectChange() { return CheckBoundConfigurationChange(Binding::ObjectOnly); }
  // S_OK when the caller administers the vault (the server's managers and its own account), else E_ACCESSDENIED.
  // What changes how the whole vault is secured needs it.
  HRESULT CheckVaultAdministrator();
  // The section's GetVaultRights for the caller (kKsVaultAdministrator, kKsConfigurationEditor).
  HRESULT ReadVaultRights(LONG* rights);
  // S_OK when the caller may change security assignments on this object (the privilege on the security
  // definition's "_CAN_CHANGE" right, none assigned: anyone), else E_ACCESSDENIED naming the privilege.
  HRESULT CheckOperationPrivilege();
  // Stores privilegeName (null: none, VT_NULL) as the privilege of the right attribute rightName.
  HRESULT SetRightPrivilegeName(const OLECHAR* rightName, const OLECHAR* privilegeName);
  // Stores the privilege (its internal name; null: none) of the right attribute rightName.
  HRESULT SetRightPrivilege(const OLECHAR* rightName, IUnknown* privilege);
  // Reads the privilege assigned to a right. name (optional) receives the stored text; privilege (optional)
  // the privilege object of that name (null, S_OK when none is assigned). Asking only for the name of an
  // unassigned right gives KSOM_E_PRIVILEGENOTFOUND.
  HRESULT GetRightPrivilege(const OLECHAR* rightName, IUnknown** privilege, BSTR* name);

 protected:
  ~CKSMetaObject() override;
  // Keeps the bound section's IKSExtendedSection (for a class that binds through AttachPersist).
  HRESULT BindExtendedSection();
  // The bound persistent object's names, for the wrappers' name properties: E_INVALIDARG (raised) for a null
  // out pointer, E_UNEXPECTED (raised) while no object is bound (with Binding::WithSection also while no section
  // is); the object's own failure is taken over.
  enum class Binding { ObjectOnly, WithSection };
  HRESULT ReadInternalName(BSTR* name, Binding binding = Binding::ObjectOnly);
  HRESULT ReadDisplayName(BSTR* name, Binding binding = Binding::ObjectOnly);
  HRESULT WriteDisplayName(BSTR name, Binding binding = Binding::ObjectOnly);
  bool IsBound(Binding binding) const;
  // CheckConfigurationChangeInSection before a change of the bound object: E_UNEXPECTED (raised) while it is not
  // bound as binding asks. The mirrors of a field-path definition, which are the vault's configuration too, are
  // written only while bound to their object and a section.
  HRESULT CheckBoundConfigurationChange(Binding binding = Binding::WithSection) {
    return IsBound(binding) ? CheckConfigurationChangeInSection() : Error().Raise(E_UNEXPECTED);
  }
  // The objects of query as a new ordered view of the section, with the values of property set propertySetId
  // (a string id) as columns, in the query's order, as the read-only collection {77CB6B01-...}. Failures raised
  // (a callee's taken over).
  HRESULT OpenQueryView(IKSObjectQuery* query, UINT propertySetId, IDispatch** view);
  // The COM references linked to the bound object over linkClass whose type ID is typeId, as such a view with
  // the COM-reference property set's columns. The type ID is a bound value of the selection, never part of a
  // path.
  HRESULT OpenComRefsOfType(REFGUID linkClass, BSTR typeId, IDispatch** view);

 private:
  struct TableEntry {
    KsChildViewEntry entry;
    ComPtr<IUnknown> sink;  // a connected sink, released with the wrapper
  };

  HRESULT FindChild(HRESULT errorCode, REFGUID linkClass, const OLECHAR* name, bool byDisplayName, REFIID itemIid,
                    void** out);
  HRESULT OpenChildView(const TableEntry& entry, LONG index, IUnknown** out);
  HRESULT FindViewPropertySet(UINT propertySetId, IUnknown** set);
  HRESULT ReadChangePrivilegeName(BSTR* name);
  HRESULT ReadSecurityDefinition(REFIID iid, IUnknown** definition);
  // The privilege of that internal name (its typed wrapper); KSOM_E_PRIVILEGENOTFOUND when there is none.
  HRESULT FindPrivilege(BSTR name, IUnknown** privilege);

  GUID metaClassId_;
  ComPtr<IKSExtendedSection> extendedSection_;
  std::vector<TableEntry> table_;
};

// The right attribute that guards changes of a security definition's assignments.
extern const OLECHAR kKsChangeRightName[];  // "_CAN_CHANGE"
