// CKSPropertyCollection: the values of one property set of one persistent object (the owner): one value object
// (CKSProperty) per definition of the set, keyed by the definition's internal name and holding the owner's
// current value. Script clients reach each value as a named member (synthesised type information over the
// items). The collection is also the container of one connection point (CKSPropertyEvents, IKSPropertyEvents)
// through which every change of a value is announced, and its safe view (CKSSafePropertyCollection) lets the
// sinks veto reads and learn the previous value of writes.
//
// Lifecycle: constructed over the owner and a property-set wrapper -> Fill (once; a failed Fill may be retried)
// -> in use -> when its last reference goes it tells the owner (IKSOnRelease, unless kept quiet), so that the
// owner forgets it; the owner may ask it for its name then, since it is still whole (a reference held only for
// the notice). An owner that keeps a reference then keeps the collection. Deleted, it detaches its value
// objects from the connection point that goes with it.
//
// The persistent object makes one per property-set name and remembers it without a counted reference:
//   CKSPropertyCollection::CreateInstance(Error(), library, setName, setWrapper, this, &collection);
// and forgets it in its IKSOnRelease::OnRelease(IID_DKSPropertyCollection, ...). Of the owner the collection
// and its values use GetIDText, GetStateFlags, GetDisplayName, GetAttribute, GetSectionInterface and
// GetOwnItemNoHybrid; of the set's persistent object FindHostedCollection, GetParentsQuery and
// GetSectionInterface (and GetTypedObject of the definitions' objects).
//
// Failures are raised on the collection's error object (DKSPropertyCollection's IID); E_UNEXPECTED before Fill.
// Threads: the owner's apartment; no locks.
#pragma once

#include "CKSEDMBase.h"
#include "KsDualForward.h"
#include "KsKeptDefinitions.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <objsrv/KsomSchema.h>

#include <vector>

class CKSCollection;
class CKSProperty;
class CKSPropertyEvents;
struct IKSTableView;
struct IKSTableViewROCollection;
struct IKSSection;

class CKSPropertyCollection final : public CKSEDMBase,
                                    public DKSPropertyCollection,
                                    public IConnectionPointContainer,
                                    public IEnumConnectionPoints {
 public:
  // propertySet (IKSPropertySet wrapper) and owner (a persistent object): counted. library may be null (tests).
  CKSPropertyCollection(CLibrary* library, IKSPropertySet* propertySet, IInternalKSObject2* owner);

  KS_FORWARD_TO_CKSBASE

  // A new collection over owner for propertySet, filled under name. *out carries the caller's reference.
  // typeLibrary (optional) is the type library the member names are synthesised over (null: the registered
  // "ksom" library, or the library's compiled type information where that is not registered).
  // On failure the collection's error is copied into error and the collection released.
  static HRESULT CreateInstance(CKSError& error, CLibrary* library, BSTR name, IKSPropertySet* propertySet,
                                IUnknown* owner, DKSPropertyCollection** out, ITypeLib* typeLibrary = nullptr);

  // Makes the items, the type information and the connection point and adds one value per definition of the
  // set: from the set's definitions view when the set's object hosts it open, else from the definitions the
  // section keeps for its unit of work (KsKeptDefinitions), else from a query of the set's definitions (then
  // kept). E_INVALIDARG for a null name; E_UNEXPECTED when filled; the first failure is returned and the
  // items dropped.
  HRESULT Fill(BSTR name, ITypeLib* typeLibrary = nullptr);
  // Adds the value of definition under name with the owner's current value; *value (optional) gets a reference.
  // With facts (a kept definition's), what they know is not read again, and what was read is kept in them.
  HRESULT AddProperty(BSTR name, IUnknown* definition, DKSProperty** value,
                      KsKeptDefinitions::Facts* facts = nullptr);
  // When set, the owner is not told that the collection goes.
  void SetKeepQuiet(bool quiet) { keepQuiet_ = quiet; }
  bool IsFilled() const { return filled_; }

  // DKSPropertyCollection
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT get_Item(VARIANT key, DKSProperty** property) override;
  HRESULT get_ItemByIndex(LONG index, DKSProperty** property) override;
  // KSOM_E_OBJECTISREADONLY with the owner's display name on a read-only owner.
  HRESULT Add(BSTR name, LONG effectivityTypes, DKSProperty** property) override;
  HRESULT AddExisting(DKSProperty* property) override;
  // Deletes the definition from the property set (its refusal is returned and the value stays).
  HRESULT Remove(IDispatch* item) override;
  HRESULT get_SafeCollection(DKSSafePropertyCollection** safe) override;
  HRESULT get_PropertySet(IKSPropertySet** set) override;
  HRESULT get__NewEnum(IUnknown** enumerator) override;

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  // CONNECT_E_NOCONNECTION for any interface but IKSPropertyEvents.
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // IEnumConnectionPoints over the one point: S_FALSE whenever fewer than asked are returned.
  HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumConnectionPoints** clone) override;

 protected:
  ~CKSPropertyCollection() override;
  void* GetInterface(REFIID iid) override;
  // The end of the last reference: the owner is told (and may still look at the collection) before deletion.
  void OnRelease(LONG count) override;
  int MayDelete() override;

 private:
  HRESULT CheckFilled();
  HRESULT MakeItems(BSTR name, ITypeLib* typeLibrary);
  HRESULT FillFromHostedView(IUnknown* view);
  HRESULT FillFromKeptOrQuery(IInternalKSObject2* set);
  HRESULT FillFromQuery(IInternalKSObject2* set);
  HRESULT FillFromLinks(IInternalKSObject2* set);
  HRESULT AddViewRow(IKSTableView* table, IKSTableViewROCollection* rows, LONG row);
  HRESULT AddQueryRow(IKSTableView* table, IKSSection* section, LONG row);
  void Collect(REFGUID id, BSTR name, IUnknown* definition);
  HRESULT InitialValue(IUnknown* definition, const OLECHAR* propertyName, LONG* effectivity, VARIANT* value,
                       BStr* path);
  HRESULT OwnerValue(BSTR path, VARIANT* value);
  void KeepFacts(DKSPropertyDef2* definition, LONG effectivity, BStr path, KsKeptDefinitions::Facts* facts);
  HRESULT AddToCollection(BSTR name, CKSProperty* value);
  HRESULT TellOwnerOfEnd();

  ComPtr<CLibrary> library_;
  ComPtr<IKSPropertySet> propertySet_;
  ComPtr<IInternalKSObject2> owner_;
  ComPtr<ITypeLib> typeLibrary_;  // the library the member names are synthesised over (null: the registered one)
  BStr name_;
  ComPtr<CKSCollection> items_;
  ComPtr<CKSPropertyEvents> events_;
  std::vector<ComPtr<CKSProperty>> made_;  // the values announcing to events_, detached when it goes
  bool filled_ = false;
  bool keepQuiet_ = false;
  bool endingNotice_ = false;  // set while the owner is told of the end
  ULONG pointPosition_ = 0;
  // While a fill from the store runs for keeping: the definitions it added (null when nothing is to be kept).
  std::vector<KsKeptDefinitions::Definition>* collected_ = nullptr;
};
