// CKSEDMBase: the base of every typed wrapper of the object layer: the shared wrapper core (CKSWrapperCore: binding,
// strong connections forwarded to the section, properties by string-table id, the document-lock check) over the
// object layer's string table and error table, with the object layer's own helpers for documents, folders,
// contexts and privileges.
//
// Failures are reported through the wrapper's error object and returned: E_UNEXPECTED for an unbound wrapper
// or an unknown string id, E_INVALIDARG / E_POINTER for missing arguments, the callee's HRESULT with its error
// information otherwise.
//
// Threads: a wrapper is used on its apartment's thread.
#pragma once

#include "CKSWrapperCore.h"

#include <Com/ComPtr.h>

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

struct IKSContext;
struct IKSObjectQuery;

class CLibrary;

class CKSEDMBase : public CKSWrapperCore {
 public:
  // propertySetId: string id of the wrapper's property-set name (its kind; 0: none). library may be null (tests).
  CKSEDMBase(UINT propertySetId, CLibrary* library);

  // Binds without owning: the wrapper only points to section and object, and never caches the collection.
  HRESULT AttachPersist(IUnknown* section, IUnknown* object);
  // Keeps object's internal interface; when not owned only a pointer is kept (the caller keeps it alive).
  HRESULT SetPersistentObject(IUnknown* object, LONG owned);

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

  // S_OK when object may be changed in this section (see CKSWrapperCore::CheckDocumentLock); else
  // KSOM_E_BFA_OBJECT_LOCKED raised with its display name.
  HRESULT CheckDocumentLock(IUnknown* object) {
    return CKSWrapperCore::CheckDocumentLock(object, KSOM_E_BFA_OBJECT_LOCKED);
  }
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

 private:
  ComPtr<CLibrary> library_;
};

// A context's interface (IKSContext).
extern const IID kKsContextIid;  // {77CB6B11-B4AD-21D0-A75C-002018345407}

// For VT_DISPATCH / VT_UNKNOWN, also by reference: the pointer (counted) and TRUE; otherwise null and FALSE.
BOOL KsGetUnknownOfVariant(const VARIANT* value, IUnknown** out);
// A copy of value converted to VT_UNKNOWN (VariantChangeType; its failure raised) and asked for iid (the
// object's failure taken over). *out counted for the caller.
HRESULT KsQueryVariantInterface(CKSError& error, const VARIANT* value, REFIID iid, void** out);
