// CKSWrapperCore: what the wrappers of both modules are made of (the object layer's typed wrappers and the vault
// server's model objects, each module's CKSEDMBase). A wrapper is a thin COM object around one persistent object of
// one section: it binds to them (IPersistKSObject), keeps the section alive while clients hold strong connections
// on the wrapper (each is forwarded to the section), and reads and writes properties by string-table id, turning
// an id such as the display name's into the engine's property path. Each module looks its ids up in its own string
// table, handed to the constructor.
//
// Where the modules differ, the object's form (KsBaseForm, CKSBase.h) decides: see CheckDocumentLock.
//
// Failures are raised on the wrapper's error object and returned: E_UNEXPECTED for an unbound wrapper or an
// unknown string id, E_INVALIDARG for missing arguments, the callee's HRESULT with its error information
// otherwise. KSOM_E_OBJECTNOTFOUND from the property-collection lookup is a normal outcome (not logged).
//
// Threads: a wrapper is used on its apartment's thread.
#pragma once

#include "CKSObjectCounter.h"
#include "KsPropertyNames.h"

#include <Com/ComPtr.h>

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

struct DKSProperty;
class VariantValue;

// The internal flag that exempts an object from the document-lock checks.
constexpr LONG kKsSkipDocumentLockCheck = 0x40000;

class CKSWrapperCore : public CKSObjectCounter, public IPersistKSObject {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  // IPersistKSObject. InitializeObject binds and owns section and object (section null: the object's own).
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override { return InitPersist(section, object); }
  // The bound persistent object's IUnknown (counted). E_INVALIDARG for a null out pointer, E_FAIL while unbound,
  // both raised.
  HRESULT GetPersistentObject(IUnknown** object) override;
  // A plain wrapper has no meta class of its own: E_INVALIDARG for a null out pointer, E_FAIL while unbound, else
  // E_NOTIMPL, all raised.
  HRESULT GetClassID(BSTR* text) override;

  // Binds object (a persistent object) and section (null: the object's own), both owned. E_INVALIDARG raised for
  // a null object; a failing call is taken over and returned, the earlier binding then stays.
  HRESULT InitPersist(IUnknown* section, IUnknown* object);
  // Keeps object's IKSInternalSection as the section; with owning 0 only a pointer (the caller keeps the section
  // alive). E_INVALIDARG raised for null; a failed query is taken over and the old section stays.
  HRESULT SetSection(IUnknown* object, LONG owning = 1);
  IKSInternalSection* GetSection() const { return section_; }
  IInternalKSObject2* PersistentObject() const { return object_; }
  const GUID& ObjectId() const { return objectId_; }
  UINT PropertySetId() const { return propertySetId_; }
  // While on, a property of element type 1 is written with element type 2 (a change that asks no re-index).
  void SetAlternateWriteMode(LONG on) { alternateWriteMode_ = on; }

  // The object's property collection of the wrapper's set (counted); KSOM_E_OBJECTNOTFOUND (not logged) when it
  // has none. Looked up on every access, never kept: a collection owned by another object is never served stale.
  HRESULT GetPropertyCollection(IDispatch** collection);
  // Properties by string id: the id's text is the property's name ("_PETn_LOCAL_NAME" / "_PETn_REMOTE_NAME", or a
  // path expression), inside the property set of the wrapper (set id 0: none). Reads come from the property
  // collection when the object has one (else from the object by path); writes go to the object with the name's
  // element type and are mirrored into that collection. *value (cleared by the caller) is written on success.
  HRESULT GetProperty(UINT nameId, VARIANT* value);
  HRESULT PutProperty(UINT nameId, const VARIANT* value);
  // Typed forms: a value of another type than asked raises E_UNEXPECTED; VT_NULL reads as false / 0 / "" / 0.0.
  // A null out pointer raises E_INVALIDARG. A null text is written as "".
  HRESULT GetPropertyBool(UINT nameId, VARIANT_BOOL* value);
  HRESULT GetPropertyLong(UINT nameId, LONG* value);
  HRESULT GetPropertyString(UINT nameId, BSTR* value);
  HRESULT GetPropertyDate(UINT nameId, DATE* value);
  HRESULT PutPropertyBool(UINT nameId, VARIANT_BOOL value);
  HRESULT PutPropertyLong(UINT nameId, LONG value);
  HRESULT PutPropertyString(UINT nameId, const OLECHAR* value);
  HRESULT PutPropertyDate(UINT nameId, DATE value);

  // S_OK unless object (a persistent object) is locked by another section. Exempt objects (internal flag
  // kKsSkipDocumentLockCheck) pass; otherwise "KSDocumentPropertySet._DOCLOCKID" is read: VT_NULL or an empty
  // text is no lock, another type than text raises E_UNEXPECTED, and a lock ID equal to this section's lock ID
  // (its session identification, ignoring case by the platform's ordinal rule) is this section's own. Locked by
  // another: with locked, *locked = 1 and S_OK; without, lockedHr raised with the object's display name. Failures
  // of the flag word, the lock ID and the object's faces are taken over and returned. This section's lock ID:
  // on the object layer's form a missing section or a failure to read the ID is returned (E_UNEXPECTED raised
  // without a section); on the vault server's form either means the section has none, so the object counts as
  // locked by another.
  HRESULT CheckDocumentLock(IUnknown* object, HRESULT lockedHr, LONG* locked = nullptr);

  // The object whose privileges govern the section's current context (counted): the persistent object of that
  // context (a user context stands for its parent context, a user's working area having no privileges of its
  // own), or object itself in the root context (it has no parent). E_UNEXPECTED raised without a section or for
  // a context the section does not answer; failures taken over.
  HRESULT PrivilegeObjectOfContext(IUnknown* object, IUnknown** target);

 protected:
  // module: the module object the wrapper is made for (its live-object counter, see CKSObjectCounter); may be
  // null. propertySetId: string id of the name of the wrapper's property set (0: none). texts: the module's
  // string table.
  CKSWrapperCore(IUnknown* module, UINT propertySetId, KsTextOfId texts);
  ~CKSWrapperCore() override;
  void* GetInterface(REFIID iid) override;
  void OnAddConnection(LONG count) override;
  void OnReleaseConnection(LONG count) override;

  // E_UNEXPECTED raised unless both object and section are bound.
  HRESULT CheckBound();
  // Reads nameId and checks its type: S_OK with a value of type vt or VT_NULL; E_UNEXPECTED raised for another.
  HRESULT GetTyped(UINT nameId, VARTYPE vt, VARIANT* value);
  // The property path of nameId, in the wrapper's set when inSet (see KsPropertyPathOfIds).
  HRESULT PropertyPath(UINT nameId, bool inSet, BSTR* path, LONG* elementType, BOOL* local);
  // This section's lock ID (its session identification; empty or null when it has none); failures taken over.
  HRESULT LockOwnerText(BSTR* text);
  KsTextOfId Texts() const { return texts_; }

  // Binds section / object: held when owned, else borrowed (the binder keeps it alive for the wrapper's life).
  void BindSection(ComPtr<IKSInternalSection> section, bool owned);
  void BindObject(ComPtr<IInternalKSObject2> object, bool owned);
  void SetObjectId(const GUID& id) { objectId_ = id; }
  void ReleaseBinding();

 private:
  HRESULT CollectionProperty(IDispatch* collection, BSTR path, DKSProperty** property);
  // The lock ID of a document to compare with this section's, or null for none (S_OK); failures raised.
  HRESULT ReadLockId(IInternalKSObject2* object, VariantValue& lockId);

  UINT propertySetId_;
  KsTextOfId texts_;
  LONG alternateWriteMode_ = 0;
  ComPtr<IExternalConnection> connection_;  // the section's, from the first strong connection on
  // The bound section and persistent object. Each is held by its *Owned_ pointer when this wrapper owns it, and
  // only borrowed (the *Owned_ pointer empty) when the binder keeps it alive for the wrapper's life.
  IKSInternalSection* section_ = nullptr;
  IInternalKSObject2* object_ = nullptr;
  ComPtr<IKSInternalSection> sectionOwned_;
  ComPtr<IInternalKSObject2> objectOwned_;
  GUID objectId_{};
};

// The persistent object (counted) a wrapper is bound to, through its IPersistKSObject. E_POINTER raised for a null
// out pointer, E_INVALIDARG for a null wrapper, E_UNEXPECTED when the wrapper answers none; failures taken over.
// error may be null (nothing raised).
HRESULT KsGetPersistentObjectOf(CKSError* error, IUnknown* wrapper, IUnknown** object);
inline HRESULT KsGetPersistentObjectOf(CKSError& error, IUnknown* wrapper, IUnknown** object) {
  return KsGetPersistentObjectOf(&error, wrapper, object);
}

// Whether the property set of the property definition def (a wrapper) belongs to the class cls (a wrapper): cls's
// persistent object has the set's as a child over the class-to-property-set link. *related FALSE first. A null out
// pointer raises E_POINTER; a null cls or def raises E_INVALIDARG on the object layer's form and E_POINTER on the
// vault server's; failures are taken over. error may be null (nothing raised).
HRESULT KsIsRelatedTo(CKSError* error, KsBaseForm form, IUnknown* cls, IUnknown* def, BOOL* related);
