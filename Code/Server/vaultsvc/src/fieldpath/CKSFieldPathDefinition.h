// CKSFieldPathDefinition: the vault's field-path definition (or the temporary copy on which changes are prepared),
// over one persistent object of class "KSFieldPathDefinition" below the environment object. It holds the levels
// of the tree (CKSFieldPathLevelContainer), the name parts of generated document names and a sequence counter
// named after its internal name. Its mirror in the object layer is a complex lookup list (its unique child over
// the list mirror link), which holds the root folder and the mirrors of the levels; the list's interface is kept
// from first use.
//
// Mapping folders onto levels, unmapping levels and listing the folder names below a path work on the persistent
// folders and the object layer's filing of them (a filed folder's field-path mark names its level's property, and
// the folder is linked to the level's mirror under that property's ID). The folder names for one property of an
// object follow the object's values down the tree to that property's level; a document created on a path is made
// in a folder and filed by the mirror along the path.
//
// The definition is the vault's configuration: every write of it (names, settings, the root folder, mappings, new
// levels and name parts, the sequence counter's reset, and the changes of its lists) needs the right to change the
// configuration (CheckWrite). Reading, naming documents, drawing the next sequence number and creating a document
// on a path are every account's.
//
// Every operation fails with KSEDM_E_FIELDPATHDEFINITIONNOTINITIALIZED while unbound. Threads: the object's
// apartment only.
#pragma once

#include "CKSFieldPathLevelContainer.h"
#include "KsDualForward.h"

#include <vaultsvc/KsFieldPath.h>

#include <string>
#include <vector>

namespace edm {

class CKSFieldPathNameBuilder;

class CKSFieldPathDefinition final : public CKSFieldPathLevelContainer, public IKSFieldPathDefinition3 {
 public:
  explicit CKSFieldPathDefinition(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound definition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSFieldPathDefinition3** out);
  // A definition bound to newObject, named among environment's definitions (a taken name gives
  // KSEDM_E_FIELDPATHDEFINITIONALREADYEXISTS), with a new complex lookup list of the same name as its mirror. The
  // caller links newObject below environment. A failure is copied into creator.
  static HRESULT CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                     const OLECHAR* name, IKSFieldPathDefinition3** out);
  // Writes "*" into object's field-path mark ("__COMPLEXLOOKUPVALUELINKROLE") unless it holds a text (mark), or
  // clears a mark that starts with "*" (!mark). A null object does nothing.
  static HRESULT SetLookupLinkRoleWildcard(CKSEDMBase& wrapper, IUnknown* object, bool mark);

  // IKSFieldPathDefinition
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_RootFolder(IDispatch** folder) override;
  HRESULT put_RootFolder(IDispatch* folder) override;
  HRESULT get_DragDropAllowed(VARIANT_BOOL* value) override;
  HRESULT put_DragDropAllowed(VARIANT_BOOL value) override;
  HRESULT GetDocumentName(IDispatch* object, BSTR* name) override;
  HRESULT get_UserCanChangeDocName(VARIANT_BOOL* value) override;
  HRESULT put_UserCanChangeDocName(VARIANT_BOOL value) override;
  HRESULT GetSubFolderNames(BSTR path, IDispatch* documentType, VARIANT* names) override;
  HRESULT CreateDocument(IDispatch* folder, BSTR path, IDispatch* documentType, IDispatch** document) override;
  HRESULT get_Levels(IKSTableViewCollection** levels) override;
  HRESULT AddLevel(BSTR name, LONG position, IKSFieldPathLevel** level) override;
  HRESULT get_Level(BSTR name, IKSFieldPathLevel** level) override;
  HRESULT get_NextSequenceNumber(LONG* number) override;
  HRESULT ResetSequence(LONG value) override;
  HRESULT get_NameParts(IKSTableViewCollection** parts) override;
  HRESULT AddNamePart(BSTR name, IKSFieldPathNamePart** part) override;
  HRESULT get_NamePart(BSTR name, IKSFieldPathNamePart** part) override;
  HRESULT OpenLevel(BSTR reference, IKSFieldPathLevel** level) override;
  HRESULT GetFolderNames(IDispatch* object, VARIANT properties, VARIANT values, IDispatch* def, LONG* mode,
                         VARIANT* names) override;
  HRESULT MapFolder(IDispatch* folder, IDispatch* def, LONG branchPoint, IKSFieldPathLevel** level) override;
  HRESULT UnmapLevel(IDispatch* level) override;
  HRESULT CanMapFolder(IDispatch* folder, IDispatch* def, LONG branchPoint, VARIANT_BOOL* allowed) override;
  HRESULT GetFolderNamesEx(IDispatch* object, VARIANT properties, VARIANT values, IDispatch* def,
                           IKSFieldPathLevel** level, LONG* mode, VARIANT* names) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSFieldPathDefinition() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT InitializeNew(const OLECHAR* name, IUnknown* environment);
  // The kept complex lookup list (KSOM_E_CANNOTGETUNIQUECHILD when the definition has none).
  HRESULT GetLookupList(IKSComplexLookupList2** list);
  // Whether this is the temporary definition (a parent over the temporary link).
  HRESULT IsTemporary(bool* temporary);
  // KSEDM_E_NOTALLOWEDONTEMPDEFINITION raised on the temporary definition.
  HRESULT CheckNotTemporary();
  // The live levels collection of the container that holds level (a branch or a definition).
  HRESULT ContainerLevelsOf(IKSObject* level, IKSTableViewCollection** levels);
  // Removes every branch of a branch-point level (each removal removes the branch's mirror).
  HRESULT RemoveBranchesOf(IKSFieldPathLevel* level);

  // Mapping folders onto levels.
  struct MapPlace;
  // Steps shared by MapFolder and CanMapFolder: the checks of folder, and where its level goes (place).
  HRESULT FindMapPlace(IDispatch* folder, IDispatch* def, LONG branchPoint, MapPlace& place);
  // The field-path level a folder is filed under (null when it is not filed as a level's value). The folder
  // names its level's property in its field-path mark and is linked to the level's mirror over that property's ID.
  HRESULT LevelOfFolder(IKSObject* folder, IKSFieldPathLevel** level);
  // Whether object holds a text in its field-path mark.
  HRESULT IsMarked(IKSObject* object, bool* marked);
  HRESULT ConfigureMappedLevel(IKSFieldPathLevel* level, IDispatch* def, LONG branchPoint);
  HRESULT AdoptMirrorBranches(IKSFieldPathLevel* level);

  // Folder names below a path.
  // The folder the path names below the root folder (its parts separated by "\", a leading and a trailing one
  // ignored); the object layer's not-found error for a missing one.
  HRESULT WalkPath(IKSObject* root, const std::u16string& path, IKSObject** folder);
  // The display names of the branches of a branch point that admit documentType (null: all); a branch that
  // admits no type at all admits every type.
  HRESULT BranchNames(IKSFieldPathLevel* level, IDispatch* documentType, std::vector<std::u16string>* names);
  // The text of one name part for object, appended to builder; followed says whether a part comes after it.
  HRESULT AppendNamePart(IKSObject* partObject, IDispatch* object, CKSFieldPathNameBuilder& builder);
  HRESULT PropertyValueText(IKSFieldPathNamePart* part, IDispatch* object, std::u16string* text);

  // Folder names for one property of an object.
  // The names as a zero-based VT_ARRAY | VT_VARIANT of VT_BSTR; VT_EMPTY when there are none.
  static HRESULT NamesVariant(const std::vector<std::u16string>& names, VARIANT* out);
  // The ID of the property definition a property element names: a definition object, its ID text, a property
  // path of the field-path form or "Set.Name"; the null ID when it names none.
  HRESULT PropertyIdOf(const VARIANT& property, GUID* id);
  // The ID of level's property definition; the null ID when it has none.
  HRESULT LevelPropertyId(IKSFieldPathLevel* level, GUID* id);
  // The object at index of a collection of levels or branches, asked for iid; an item that is no object is
  // E_UNEXPECTED.
  HRESULT ItemAt(IKSTableViewCollection* items, LONG index, REFIID iid, void** item);
  // The level at index of a levels collection; null past its end.
  HRESULT LevelAt(IKSTableViewCollection* levels, LONG index, IKSFieldPathLevel** level);
  // The document type of object when it is a document (the document's own answer), opened in this definition's
  // section; null for another object, or when no one type names the document's class.
  HRESULT DocumentTypeOf(IDispatch* object, IDispatch** documentType);
  // Every level of the tree below levels (branches included) bound to property, in tree order.
  HRESULT CollectLevelsOf(IKSTableViewCollection* levels, REFGUID property, int depth,
                          std::vector<ComPtr<IKSFieldPathLevel>>* found);
  // The branch of a branch point whose display name is name (without case); null when none.
  HRESULT BranchNamed(IKSFieldPathLevel* level, const std::u16string& name, IKSFieldPathBranch** branch);
  // Follows the values (one per property) from the first level down to the level bound to property: path is ""
  // and the values of the levels before it ("_" for a level without one). A required level before it without a
  // value gives KSOM_E_PROPERTYREQUIRED, a value with "\" KSOM_E_INVALIDNAME, a value of another type than text
  // or null E_INVALIDARG. level is null when the values lead elsewhere (a branch that does not exist).
  HRESULT ResolvePlace(REFGUID property, const VARIANT& properties, const VARIANT& values, std::u16string* path,
                       IKSFieldPathLevel** level);

  ComPtr<IKSComplexLookupList2> list_;
};

}  // namespace edm
