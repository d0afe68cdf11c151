// CKSFieldPathLevelContainer: what field-path definitions, levels and branches share. A definition and a branch
// hold an ordered chain of levels (children over the levels link, ordered by the level chain); all three may
// restrict the folder types of their folders. Every change to a container's levels is repeated in the object
// layer's mirror of the tree (the complex lookup list, its levels and branches), which is what the object layer
// files folders and documents by:
//   - a new level gets its mirror at the same position, below the container's mirror;
//   - a level removed from the levels collection loses its mirror first (BeforeRemove of the collection);
//   - a level moved inside the collection is moved in the mirror too (ItemMoved), in a definition and in a branch
//     alike, so that the order the object layer files by is always the order the container shows.
//
// Each class passes its own "not initialized" code; every operation raises it while unbound. Threads: the
// object's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "workflow/KsEventSinkHostDefaults.h"

#include <vaultsvc/KsFieldPath.h>

namespace edm {

class CKSFieldPathLevelContainer : public CKSEDMBase,
                                   public KsEventSinkHostDefaults,
                                   public IKSFieldPathFolderTypeAvailability {
 public:
  // ---- Container operations, reached through the derived classes' interfaces.
  // The live collection of the levels, this container subscribed to its events (tag 0).
  HRESULT GetLevels(IKSTableViewCollection** levels);
  // The level with that internal name.
  HRESULT GetLevel(BSTR name, IKSFieldPathLevel** level);
  // A new level at position (-1 appends; refused with KSEDM_E_LASTLEVELISBRANCHPOINT after a branch point), with
  // its mirror at the same position. A failure after the level was made abandons the section's transaction.
  HRESULT AddLevel(BSTR name, LONG position, IKSFieldPathLevel** level);

  // IKSFieldPathFolderTypeAvailability (the definition's and the branch's; a level overrides them).
  HRESULT get_DisableNormalFolder(VARIANT_BOOL* disabled) override;
  HRESULT put_DisableNormalFolder(VARIANT_BOOL disabled) override;
  HRESULT get_AvailableFolderTypes(IDispatch** types) override;
  HRESULT get_AvailableFolderTypeLinks(IDispatch** links) override;

  // IKSEventSinkHost of the levels collection.
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(notBound_); }
  // Before every write: the class's own code raised while unbound, else the configuration check (E_ACCESSDENIED
  // raised). A field-path definition, with its levels, branches and name parts, is the vault's configuration: it
  // derives every account's folders and document names.
  HRESULT CheckWrite();
  // Puts the Add, Remove and Move of list, a live list of this container's, through the configuration check.
  HRESULT GuardList(IUnknown* list);

  // The object-layer mirror (IDispatch of the complex lookup list or branch) that holds the mirrors of this
  // container's levels: the container's unique child over the branch mirror link, else over the list mirror link.
  static HRESULT GetLevelsMirrorOf(CKSEDMBase& wrapper, IKSObject* container, IDispatch** mirror);
  // The live collection of a mirror's levels (list or branch).
  static HRESULT GetMirrorLevels(CKSEDMBase& wrapper, IDispatch* mirror, IKSTableViewCollection** levels);

 protected:
  CKSFieldPathLevelContainer(UINT propertySetId, IUnknown* module, HRESULT notBound);
  ~CKSFieldPathLevelContainer() override = default;
  void* GetInterface(REFIID iid) override;

  // The model object an event's item holds (VT_DISPATCH or VT_UNKNOWN, also by reference) as its persistent
  // object; E_UNEXPECTED raised for another item.
  HRESULT ItemObject(VARIANT* item, IKSObject** object);

 private:
  // Turns the folders filed under a level's mirror back into ordinary folders.
  HRESULT ReleaseLevelMapping(IDispatch* mirror);
  HRESULT OnBeforeRemoveLevel(VARIANT* item);
  HRESULT OnAfterMoveLevel(VARIANT* item, LONG from, VARIANT* to);
  HRESULT LastLevelIsBranchPoint(IKSTableViewCollection* levels, bool* branchPoint);

  HRESULT notBound_;
};

}  // namespace edm
