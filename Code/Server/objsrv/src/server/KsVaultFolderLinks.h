// KsVaultFolderLinks: what the check and the repair of a vault's folder tree share: the data store's default vault
// in a section of its own (the main area), a parent's links over a role in the order they were made, the filing of
// what one object holds over a role under another, and the merging of one folder into another.
//
// Threads: the caller's; the section belongs to the caller, who commits or aborts it.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>

#include <vector>

struct IKSDataStore;
struct IKSObject;
struct IKSSection;

class KsVaultFolderLinks {
 public:
  // The default vault of store in a new section of its own and the vault's root object.
  static HRESULT OpenVault(CKSError& error, IKSDataStore* store, ComPtr<IKSSection>& section,
                           ComPtr<IKSObject>& root);
  // The links from parent over role, the earliest made first.
  static HRESULT LinksOf(CKSError& error, IKSObject* parent, const GUID& role, std::vector<KSLINK>* links);
  // Files what from holds over role in to instead (the links are made anew under to, in their order).
  static HRESULT MoveChildren(CKSError& error, IKSObject* from, IKSObject* to, const GUID& role);
  // Files what folder holds (its sub-folders and documents) in kept instead and takes folder (folderId) from
  // parent, which links it over role.
  static HRESULT MergeFolder(CKSError& error, IKSObject* parent, const GUID& role, IKSObject* folder,
                             const GUID& folderId, IKSObject* kept);
};
