// CKSEDMBase: the base of every typed wrapper of the object layer. A wrapper is a thin COM object around one
// persistent object of one section: it binds to them (IPersistKSObject), keeps the section alive while clients
// hold strong connections on the wrapper (each is forwarded to the section), and reads and writes properties
// by string-table id, turning an id such as IDS_PN_DISPLAYNAME into the engine's property path.
//
// Failures are reported through the wrapper's error object and returned: E_UNEXPECTED for an unbound wrapper
// or an unknown string id, E_INVALIDARG / E_POINTER for missing arguments, the callee's HRESULT with its error
// information otherwise. KSOM_E_OBJECTNOTFOUND from the property-collection lookup is a normal outcome.
//
// Threads: a wrapper is used on its apartment's thread.
#pragma once

#include "CKSObjectCounter.h"

#include <Com/ComPtr.h>

#include <objsrv/KsomObjectFaces.h>

struct DKSProperty;
struct IInternalKSObject2;
struct IKSContext;
struct IKSInternalSection;
struct IKSObjectQuery;

class CLibrary;

class CKSEDMBase : public CKSObjectCounter, public IPersistKSObject {
 public:
  // propertySetId: string id of the wrapper's property-set name (its kind). library may be null (tests).
  CKSEDMBase(UINT propertySetId, CLibrary* library);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  // IPersistKSObject. InitializeObject binds and owns section and object (section null: the object's own).
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override { return InitPersist(section, object); }
  HRESULT GetPersistentObject(IUnknown** object) override;
  // A plain wrapper has no meta class of its own (the meta objects answer with theirs): E_INVALIDARG for a null
  // out pointer, E_FAIL while unbound, else E_NOTIMPL, all raised.
  HRESULT GetClassID(BSTR* text) override;

  HRESULT InitPersist(IUnknown* section, IUnknown* object);
  // Binds without owning: the wrapper only points to section and object, and never caches the collection.
  HRESULT AttachPersist(IUnknown* section, IUnknown* object);
  // Keeps object's IKSInternalSection as the section (owned). E_INVALIDARG raised for null.
  HRESULT SetSection(IUnknown* object);
  IKSInternalSection* GetSection() const { return section_; }
  // Keeps object's internal interface; when not owned only a pointer is kept (the caller keeps it alive).
  HRESULT SetPersistentObject(IUnknown* object, LONG owned);
  IInternalKSObject2* PersistentObject() const { return object_; }
  const GUID& ObjectId() const { return objectId_; }
  void SetWriteTypeUpgrade(LONG on) { writeTypeUpgrade_ = on; }

  // The property collection of the wrapper's property set (counted); KSOM_E_OBJECTNOTFOUND when the object has
  // none (not logged). Looked up on every access: a wrapper never caches it, so a collection owned by another
  // object can never be served stale.
  HRESULT GetPropertyCollection(IDispatch** collection);
  // Property access by string id. *value (VariantClear'ed by the caller) is written only on success.
  HRESULT GetProperty(UINT nameId, VARIANT* value);
  HRESULT PutProperty(UINT nameId, const VARIANT* value);

  // Typed forms: the read value must have the expected type (else E_UNEXPECTED raised); VT_NULL gives the
  // empty value (an empty, non-null string; 0; VARIANT_FALSE). A null text is written as an empty string.
  HRESULT GetPropertyString(UINT nameId, BSTR* value);
  HRESULT PutPropertyString(UINT nameId, const OLECHAR* value);
  HRESULT GetPropertyLong(UINT nameId, LONG* value);
  HRESULT PutPropertyLong(UINT nameId, LONG value);
  HRESULT GetPropertyBool(UINT nameId, VARIANT_BOOL* value);
  HRESULT PutPropertyBool(UINT nameId, VARIANT_BOOL value);
  HRESULT GetCreationDate(DATE* value);
  HRESULT PutCreationDate(DATE value);
  HRESULT GetLength(SHORT* value);
  HRESULT PutLength(SHORT value);

  // The persistent object a VARIANT designates: an object ID text (opened through the section) or a wrapper
  // (VT_DISPATCH / VT_UNKNOWN, also by reference). E_INVALIDARG raised for other types; E_UNEXPECTED without a
  // section for a text.
  HRESULT GetPersistentObjectOfVariant(const VARIANT* value, IUnknown** object);
  HRESULT GetInternalObjectOfVariant(const VARIANT* value, IInternalKSObject2** object);

  // The context object with that ID, as its IKSContext (counted): E_UNEXPECTED raised without section,
  // E_INVALIDARG without out pointer, KSOM_E_OBJECTWASDELETED raised for a deleted object.
  HRESULT GetObjectContext(REFGUID id, IUnknown** context);
  HRESULT GetObjectContextByText(const OLECHAR* idText, IUnknown** context);

  // S_OK when object may be changed in this section: exempt (internal flag 0x40000), not locked, or locked
  // by this section (lock IDs equal ignoring case). Else KSOM_E_BFA_OBJECT_LOCKED raised with its display name.
  HRESULT CheckDocumentLock(IUnknown* object);
  // S_OK unless documents locked by others are filed below folder (over folderKind, then documentKind):
  // KSOM_E_BFA_CHILD_LOCKED raised with the folder's display name. Exempt folders (0x40000) pass.
  HRESULT CheckFolderHasNoLockedDocuments(REFGUID folderKind, REFGUID documentKind, IUnknown* folder);
  // object's query stepped over firstKind (any context) and then secondKind, both with flag 1 (counted).
  HRESULT QueryObjectsBelow(IUnknown* object, REFGUID firstKind, REFGUID secondKind, IKSObjectQuery** query);
  // Adds to *query (null: becomes it) the item entries of object's child named name over linkKind: the child's
  // query stepped over the item-entry link. A missing child (KSOM_E_OBJECTNOTFOUND) is returned, not logged.
  HRESULT MergeItemEntry(IUnknown* object, const OLECHAR* name, REFGUID linkKind, IKSObjectQuery** query);
  HRESULT GetHybridPartDocumentEntry(IUnknown* object, REFGUID linkKind, IKSObjectQuery** query) {
    return MergeItemEntry(object, u"_HybridPartDocument", linkKind, query);
  }
  HRESULT GetEmergencyDocumentEntry(IUnknown* object, REFGUID linkKind, IKSObjectQuery** query) {
    return MergeItemEntry(object, u"_EmergencyDocument_68A072001F47417984E4198BBC3F020B", linkKind, query);
  }
  // The wrapper's own links: its object's query stepped over the field-path link (kind 2, flag 0).
  HRESULT GetLinkCollection(IKSObjectQuery** query);

  // E_ACCESSDENIED raised (with "_DOCUMENT_MOVE" appended) unless the caller holds that privilege on object.
  HRESULT CheckDocumentMovePrivilege(IUnknown* object);
  // *granted: whether the caller may create documents of documentType in object (document-type security).
  HRESULT CheckDocumentTypeCreate(IUnknown* object, IUnknown* documentType, BOOL* granted);
  // E_ACCESSDENIED raised unless the caller may create documents of documentType here: checked on the object
  // of the section's current context (a user context stands for its parent context), or on object when that
  // context is the root context (it has no parent).
  HRESULT CheckParentPrivilege(IUnknown* object, IUnknown* documentType);
  // ---- Text helpers. Failures are raised on the wrapper's error object: E_OUTOFMEMORY for a BSTR that cannot
  // be allocated, E_POINTER for a null out pointer.
  // A copy of text (null for null text), owned by the caller.
  BSTR AllocString(const OLECHAR* text);
  // "<prefix>_<text>" into *out (owned by the caller).
  HRESULT JoinNames(const OLECHAR* prefix, const OLECHAR* text, BSTR* out);
  // "<prefix>_<internal name of object>" into *out (owned by the caller); object is a persistent object, asked
  // through IInternalKSObject2. E_POINTER raised for a null object; the object's failure is taken over.
  HRESULT JoinWithInternalName(const OLECHAR* prefix, IUnknown* object, BSTR* out);

  // A second section on the vault of section, in its current context (see KsOpenSiblingSection).
  HRESULT OpenSiblingSection(IUnknown* section, IKSInternalSection** sibling);
  // Applies icon (-1: the level's own) to the folders filed under level (see KsApplyLevelIconIndex).
  HRESULT ApplyLevelIconIndex(IUnknown* section, IUnknown* level, LONG icon);

 protected:
  // The library the wrapper was made for (null in tests that make wrappers without one).
  CLibrary* Library() const { return library_.Get(); }
  ~CKSEDMBase() override;
  void* GetInterface(REFIID iid) override;
  void OnAddConnection(LONG count) override;
  void OnReleaseConnection(LONG count) override;

 private:
  HRESULT CheckBound();
  HRESULT GetTyped(UINT nameId, VARTYPE vt, VARIANT* value);
  HRESULT CollectionProperty(IDispatch* collection, BSTR path, DKSProperty** property);
  // The text with which the section marks the documents it locks (its session identification; empty or null
  // when it has none); failures taken over.
  HRESULT LockOwnerText(BSTR* text);
  void ReleaseBinding();
  // Binds section / object: held when owned, else borrowed (the binder keeps it alive).
  void BindSection(ComPtr<IKSInternalSection> section, bool owned);
  void BindObject(ComPtr<IInternalKSObject2> object, bool owned);

  LONG writeTypeUpgrade_ = 0;
  ComPtr<CLibrary> library_;
  ComPtr<IExternalConnection> connection_;  // made on first strong connection
  // The bound section and persistent object. Each is held by its *Owned_ pointer when this wrapper owns it, and
  // only borrowed (the *Owned_ pointer empty) when the binder keeps it alive for the wrapper's life.
  IKSInternalSection* section_ = nullptr;
  IInternalKSObject2* object_ = nullptr;
  ComPtr<IKSInternalSection> sectionOwned_;
  ComPtr<IInternalKSObject2> objectOwned_;
  UINT propertySetId_ = 0;
  LONG skipOwnerCheck_ = 0;
  GUID objectId_{};
};

// A context's interface (IKSContext).
extern const IID kKsContextIid;  // {77CB6B11-B4AD-21D0-A75C-002018345407}

// For VT_DISPATCH / VT_UNKNOWN, also by reference: the pointer (counted) and TRUE; otherwise null and FALSE.
BOOL KsGetUnknownOfVariant(const VARIANT* value, IUnknown** out);
// A copy of value converted to VT_UNKNOWN (VariantChangeType; its failure raised) and asked for iid (the
// object's failure taken over). *out counted for the caller.
HRESULT KsQueryVariantInterface(CKSError& error, const VARIANT* value, REFIID iid, void** out);
// wrapper's bound persistent object (counted) through IPersistKSObject; E_INVALIDARG raised for null wrapper;
// failures taken over into error.
HRESULT KsGetPersistentObjectOf(CKSError& error, IUnknown* wrapper, IUnknown** object);
