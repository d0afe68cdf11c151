// CKSWaitingList: the waiting list of a document (ProgID "KSWaitingList"): the documents that wait to change their
// owner, in order. The list is a stored object of class "KSWaitingList" below its owning document (owner link);
// its documents are its children over the member link, kept in order by the chain under the order link, and are
// read as the object layer's live collection of those children. Two derived values follow every change through
// the collection's events, which reach the list while the changing call holds the collection: each listed
// document's priority ("_PET0_LOCAL_WAITINGPCPRIORITY", 1 for the first) and the owner's count of waiting
// documents ("KSDocumentPropertySet._NUMOFWAITINGPCS").
//
// Reading needs no privilege; every change needs "_DOCUMENT_CHANGE_WAITING_LIST" on the owner (E_ACCESSDENIED
// with the key appended). Unbound after construction by class ID: every operation then fails with
// KSEDM_E_WAITINGLISTNOTINITIALIZED. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomAutomation.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsWaitingList.h>

struct IKSTableViewCollection;

namespace edm {

class CKSWaitingList final : public CKSEDMBase, public IKSWaitingList, public IKSEventSinkHost {
 public:
  explicit CKSWaitingList(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // The class factory's creation: an unbound list asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // Makes newObject (a new object of class "KSWaitingList") the waiting list of owner (a persistent object, the
  // document it will be linked below): named name (null or empty: a generated name), unique among owner's lists,
  // and stamped with its creation time and creator. Not linked: the caller links it below owner. A failure is
  // copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IKSObject* owner,
                           const OLECHAR* name, IKSWaitingList** out);

  // IKSWaitingList
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_Created(DATE* created) override;
  HRESULT get_CreatedBy(BSTR* user) override;
  HRESULT get_Modified(DATE* modified) override;
  HRESULT put_Modified(DATE modified) override;
  HRESULT get_ModifiedBy(BSTR* user) override;
  HRESULT put_ModifiedBy(BSTR user) override;
  HRESULT get_Owner(IDispatch** document) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT get_Documents(IDispatch** documents) override;
  HRESULT Add(IDispatch* document) override;
  HRESULT TakeFirst(IDispatch** document) override;
  HRESULT Remove(VARIANT key) override;
  HRESULT Move(VARIANT key, ULONG position) override;
  HRESULT PositionOf(VARIANT key, LONG* position) override;

  // IKSEventSinkHost of the list's collection: an added item gets its priority and the items after it are
  // renumbered; a removed item loses its priority and the whole list is renumbered; a moved item renumbers from
  // the first place that changed. A failed renumbering fails the event and thereby the change.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSWaitingList() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WAITINGLISTNOTINITIALIZED); }
  HRESULT Initialize(IKSObject* owner, const OLECHAR* name);

  // The owning document's persistent object (its unique parent over the owner link).
  HRESULT GetOwnerObject(IKSObject** owner);
  // S_OK when the caller may change the list; else E_ACCESSDENIED raised with the privilege key appended.
  HRESULT CheckChangePrivilege();
  // The live collection of the listed documents; with subscribe the list receives its events (a failed
  // subscription fails the call).
  HRESULT GetList(bool subscribe, IKSTableViewCollection** list);
  // The columns the list is read with (null when the vault has no such column set).
  HRESULT GetColumns(IUnknown** columns);
  // The position of key in list; a key the list does not hold is E_INVALIDARG.
  HRESULT FindKey(IKSTableViewCollection* list, const VARIANT& key, LONG* position);
  // The document an item of the list holds.
  HRESULT DocumentOfItem(const VARIANT& item, IKSDocument** document);
  // Gives the documents from place `from` on their priorities and the owner its count.
  HRESULT Renumber(LONG from);
  HRESULT WriteOwnerCount(LONG count);
  // Stamps the change: now and the section's user as the last modification.
  HRESULT Touch();
  // hr of a change of the list (returned); a failure that may have left it half-changed revokes the section's
  // transaction.
  HRESULT Abandon(HRESULT hr);
  HRESULT ReadDate(UINT nameId, DATE* value);
  HRESULT ReadText(UINT nameId, BSTR* value);
};

}  // namespace edm
