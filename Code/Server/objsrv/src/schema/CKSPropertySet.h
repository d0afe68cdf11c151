// CKSPropertySet: the wrapper of a property set, a named group of property definitions. It reads the set's
// names, finds, creates, lists and enumerates its definitions and keeps the set's export switch. A definition is
// owned by its set through a link of class {04950700-ED4F-11D0-B37E-000000000000}; its full name "<set>.<name>"
// is the name under which the engine's attribute catalogue knows it.
//
// Creating a definition: the name must be a schema name and unique in the set (KSOM_E_INVALIDNAME,
// KSOM_E_KSPROPERTYDEFEXISTS); the typed creation also refuses a full name that the engine's catalogue knows
// (KSOM_E_PROPDEFNAMENOTUNIQUE without a type, KSOM_E_PROPDEFTYPECHANGED with another type) and registers it.
// A failure after the new object was made aborts the section's transaction, so that no orphaned definition can
// be committed afterwards.
//
// Threads: the apartment of its section.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

#include <string>
#include <utility>
#include <vector>

class CKSError;
class CKSPropertyDef;
struct IKSObject;

class CKSPropertySet final : public CKSMetaObject,
                             public IKSPropertySet3,
                             public IKSPropertyDefContainer,
                             public IKSEventSinkHost {
 public:
  // The meta store constructs set wrappers directly and binds them with InitializeObject.
  explicit CKSPropertySet(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object; *out carries the caller's reference. On failure the wrapper's
  // error is copied into error and the wrapper released.
  static HRESULT CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSPropertySet** out);
  static HRESULT CreateInstanceRaw(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                   CKSPropertySet** out);
  static HRESULT CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // The worker behind CreatePropertyDef, CreatePropertyDefOfType and the meta store's bootstrap. name may be
  // null (the definition is linked but unnamed); metaStore (IKSExtendedMetaStore) null: the section's;
  // vt -1: no type given. checkName: consult the engine's catalogue (CheckAttributeName). def and object may be
  // null; each receives a reference when given.
  HRESULT CreatePropertyDefInternal(const OLECHAR* name, LONG effectivityType, DKSPropertyDef2** def,
                                    IKSObject** object, IUnknown* metaStore, LONG vt, BOOL checkName);
  // S_OK when "<set>.<name>" may be created with vt (-1: any entry refuses) as the engine's catalogue stands.
  HRESULT CheckAttributeName(const OLECHAR* name, LONG vt);

  // IPersistKSObject
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  // IKSPropertySet
  HRESULT get_InternalName(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT GetPropertyDef(BSTR name, DKSPropertyDef2** def) override;
  HRESULT CreatePropertyDef(BSTR name, LONG effectivityTypes, DKSPropertyDef2** def) override;
  HRESULT get_PropertyDefs(IDispatch** view) override;
  HRESULT EnumPropertyDefs(IUnknown** enumerator) override;
  // IKSPropertySet2
  HRESULT CreatePropertyDefOfType(BSTR name, LONG effectivityTypes, LONG type, DKSPropertyDef2** def) override;
  // IKSPropertySet3
  HRESULT get_Export(VARIANT_BOOL* exported) override;
  HRESULT put_Export(VARIANT_BOOL exported) override;

  // IKSPropertyDefContainer
  HRESULT EnumPropertyDefs(IEnumVARIANT** enumerator) override;
  HRESULT GetDefinitionLinkClass(GUID* linkClass) override;
  HRESULT GetDefinitionOrderKey(GUID* linkClass) override;
  HRESULT GetDefinitionsView(IUnknown** view) override;

  // IKSEventSinkHost: BeforeAdd refuses a definition owned by another set; BeforeRemove refuses one in use and
  // otherwise cuts it out of the chains of links that pass through it.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSPropertySet() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckObject();
  // The definition of that internal name, wrapped; KSOM_E_KSPROPERTYDEFNOTFOUND (raised, name as insert).
  HRESULT FindPropertyDef(const OLECHAR* name, CKSPropertyDef** def);
  // S_OK when name is a schema name not yet used in the set (KSOM_E_INVALIDNAME, KSOM_E_KSPROPERTYDEFEXISTS).
  HRESULT CheckNewName(const OLECHAR* name);
  HRESULT PropertyDefClassId(IUnknown* metaStore, GUID* classId);
  HRESULT MakeDefinitionObject(IUnknown* metaStore, IKSObject** object);
  HRESULT NameAndLink(const OLECHAR* name, CKSPropertyDef* def, IKSObject* object);
  // Marks the section's transaction to roll back after a failure that followed a change of the store; hr.
  HRESULT AbortAfter(HRESULT hr);
  HRESULT CreatePropertyDefObject(const OLECHAR* name, LONG effectivityType, IUnknown* metaStore, LONG vt,
                                  BOOL checkName, CKSPropertyDef** def, IKSObject** object);
  HRESULT ListCatalogue(std::vector<std::pair<std::u16string, VARTYPE>>* entries);
  HRESULT EnumDefinitions(IEnumVARIANT** enumerator);
  // The ID of the set that owns definition (*owned false when it has none).
  HRESULT OwningSetId(IUnknown* definition, GUID* setId, bool* owned);
  // The refusal of a removal of a definition still used by a field-path level, a workflow or a filter.
  HRESULT CheckNotInUse(IInternalKSObject2* definition);
  // Cuts the definition out of every chain parent -> definition -> child it sits in (the parent is joined to
  // the child) and removes the records naming those chains. A failure aborts the section's transaction.
  HRESULT UnlinkPropertyDef(IInternalKSObject2* definition);
  HRESULT ChainRoles(IInternalKSObject2* definition, std::vector<GUID>* roles);
  HRESULT CutOutOfChain(IInternalKSObject2* definition, REFGUID role);

  ComPtr<CLibrary> libraryRef_;
};

extern const GUID kKsPropertySetMetaClassId;  // {67CB6C13-B4AD-11D0-A75C-002018345407}
