// KsImportSelection: the set of the source's items that an import copies when only some objects of a vault are
// asked for (the folders of an import filter file, or a caller's selection).
//
// Everything that is not part of the vault's folder tree comes along (the data store and vault items, the meta
// store, contexts, users' data): a target without them could not be opened. Of the folder tree (the folders
// reached from the vault's root object over folder containment, at any depth, and the documents they contain)
// only the selected objects come, each with what it contains at any depth and with the folders leading to it
// from the root, so that the copied objects are found in the target where they were in the source. The
// content-stream and version items of the objects left behind stay behind too.
//
// The set is built in the source section's transaction; the section must stay open while the engine copies.
// A folder name that names no folder refuses the import (KSOM_E_OBJECTNOTFOUND naming the folder).
#pragma once

#include "CKSError.h"

#include <Com/ComPtr.h>

#include <string>
#include <vector>

struct IKSEngineQuery;
struct IKSObject;
struct IKSSection;

class KsImportSelection {
 public:
  explicit KsImportSelection(CKSError& error);
  ~KsImportSelection();

  // The folders named by paths of display names ("A\B") below the vault's root object.
  HRESULT OfFolders(IKSSection* section, const std::vector<std::u16string>& folders, ComPtr<IUnknown>& filter);
  // The objects of selection: an engine set of the source's item IDs, or a collection of the vault's objects.
  HRESULT OfSelection(IKSSection* section, IUnknown* selection, ComPtr<IUnknown>& filter);

 private:
  HRESULT Start(IKSSection* section);
  HRESULT FolderByPath(const std::u16string& path, GUID* id);
  HRESULT AddSelectionMembers(IUnknown* selection);
  HRESULT Build(ComPtr<IUnknown>& filter);
  HRESULT Step(IKSEngineQuery* from, LONG kind, const GUID& link, ComPtr<IKSEngineQuery>& out);
  HRESULT Join(IKSEngineQuery* left, IKSEngineQuery* right, ComPtr<IKSEngineQuery>& out);
  HRESULT Less(IKSEngineQuery* left, IKSEngineQuery* right, ComPtr<IKSEngineQuery>& out);

  CKSError& error_;
  ComPtr<IKSObject> root_;
  ComPtr<IKSEngineQuery> all_, selected_;
};
