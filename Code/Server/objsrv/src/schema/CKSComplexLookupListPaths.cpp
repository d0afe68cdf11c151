// CKSComplexLookupList: the folder paths of a field-path definition (making the folders of a path of values and
// filing a document in the last one; reading the path of a filed document back) and the upkeep of the links
// from the property definitions to the levels that use them.
#include "CKSComplexLookupList.h"

#include "CKSError.h"
#include "KsDocumentRules.h"
#include "KsFieldPathPaths.h"
#include "KsFieldPathTree.h"
#include "KsFileFolderForLevel.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsObjectRules.h"
#include "KsPropertyNameIds.h"
#include "KsSchemaRules.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr OLECHAR kPathSeparator = u'\\';

// The values of a path, one per folder. The path "\" alone names no folder: its object goes to the root folder,
// the place whose path reads back as "\".
std::vector<std::u16string> SplitPath(const OLECHAR* path) {
  std::vector<std::u16string> parts;
  std::u16string_view text(path);
  if (!text.empty() && text.front() == kPathSeparator) text.remove_prefix(1);
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(kPathSeparator, start);
    parts.emplace_back(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) return parts;
    start = end + 1;
  }
}

bool IsBlank(OLECHAR c) { return c == u' ' || c == u'\t'; }

HRESULT ReadAttribute(CKSError& error, IKSObject* object, const OLECHAR* name, VARIANT* value) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->GetAttribute(BStr(name).Get(), value);
  return FAILED(hr) ? error.TakeOver(hr, extended.Get()) : S_OK;
}

HRESULT WriteAttribute(CKSError& error, IKSObject* object, const OLECHAR* name, const VARIANT& value) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->SetAttribute(1, 2, BStr(name).Get(), value);
  return FAILED(hr) ? error.TakeOver(hr, extended.Get()) : S_OK;
}

HRESULT UniqueParentOrNone(CKSError& error, IKSObject* object, REFGUID link, IKSObject** parent) {
  *parent = nullptr;
  HRESULT hr = object->GetUniqueParent(link, parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    if (*parent) (*parent)->Release();
    *parent = nullptr;
    error.ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
}

HRESULT IdOf(CKSError& error, IKSObject* object, GUID* id) {
  HRESULT hr = object->GetID(id);
  return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
}

}  // namespace

// ---- GetFolderPath

HRESULT CKSComplexLookupList::GetFolderPath(IUnknown* object, BSTR* path) {
  if (!object || !path) return Error().Raise(E_INVALIDARG);
  *path = nullptr;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> root;
  hr = RootFolder(kKsTreeRootFolderLink, &root);
  if (FAILED(hr)) return hr;
  std::u16string built;
  bool reached = false;
  if (root) {
    GUID objectRole{}, valuesRole{}, rootId{};
    ComPtr<IKSObject> filed;
    if (FAILED(hr = ReadLinkRole(IDS_PN_OBJECTLINKROLE, &objectRole)) ||
        FAILED(hr = ReadLinkRole(IDS_PN_VALUESLINKROLE, &valuesRole)) || FAILED(hr = IdOf(Error(), root.Get(), &rootId)) ||
        FAILED(hr = KsPersistentObjectOf(Error(), object, &filed))) {
      return hr;
    }
    ComPtr<IKSObject> current;
    hr = UniqueParentOrNone(Error(), filed.Get(), objectRole, &current);
    bool inStructure = false;
    while (SUCCEEDED(hr) && current) {
      GUID id{};
      if (FAILED(hr = IdOf(Error(), current.Get(), &id))) break;
      if (id == rootId) {
        reached = true;
        break;
      }
      // Ordinary folders between the document and the first folder of the structure are not part of its path.
      if (!inStructure) {
        VariantValue mark;
        if (FAILED(hr = ReadAttribute(Error(), current.Get(), kKsFieldPathValueRoleName, mark.Ptr()))) break;
        inStructure = mark.Ptr()->vt == VT_BSTR;
      }
      if (inStructure) {
        BStr name;
        if (FAILED(hr = current->GetDisplayName(&name))) {
          Error().TakeOver(hr, current.Get());
          break;
        }
        built.insert(0, std::u16string(1, kPathSeparator) + (name.Get() ? name.Get() : u""));
      }
      ComPtr<IKSObject> parent;
      hr = UniqueParentOrNone(Error(), current.Get(), valuesRole, &parent);
      current = parent;
    }
    if (FAILED(hr)) return hr;
  }
  if (!reached || built.empty()) built = std::u16string(1, kPathSeparator);
  *path = SysAllocString(built.c_str());
  return *path ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- CreateFolderPath

// Folder names under the folder containment link: blanks and tabs around the name go, and one trailing dot.
HRESULT CKSComplexLookupList::CutComponent(REFGUID valuesRole, std::u16string* component) {
  if (valuesRole != kKsFolderContainmentLink) return S_OK;
  std::u16string original = *component;
  std::u16string& text = *component;
  while (!text.empty() && IsBlank(text.front())) text.erase(text.begin());
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  bool empty = text.empty();
  if (!empty && text.back() == u'.') text.pop_back();
  if (empty || text.empty()) return Error().Raise(KSOM_E_INVALIDNAME, 0, original.c_str());
  return S_OK;
}

HRESULT KsFileFolderForLevel(CKSError& error, IKSInternalSection* section, IKSObject* folder, IKSObject* level) {
  if (!KsIsFolderObject(error, folder)) return S_OK;
  ComPtr<IKSObject> property;
  HRESULT hr = KsUniqueChildOrNone(error, level, kKsTreeLevelPropertyLink, &property);
  if (FAILED(hr) || !property) return hr;
  GUID propertyId{};
  if (FAILED(hr = IdOf(error, property.Get(), &propertyId))) return hr;
  BStr idText;
  hr = section->IdToString(propertyId, &idText);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  VARIANT mark;
  mark.vt = VT_BSTR;
  mark.bstrVal = idText.Get();
  if (FAILED(hr = WriteAttribute(error, folder, kKsFieldPathValueRoleName, mark))) return hr;
  LONG linked = 0;
  hr = folder->HasChild(level, propertyId, &linked);
  if (FAILED(hr)) return error.TakeOver(hr, folder);
  if (linked) return S_OK;
  hr = folder->AddRelation(nullptr, level, propertyId, 0);
  return FAILED(hr) ? error.TakeOver(hr, folder) : S_OK;
}

HRESULT CKSComplexLookupList::FindOrCreateFolder(IKSObject* parent, IKSObject* level, REFGUID valuesRole,
                                                 const std::u16string& name, IKSObject** folder) {
  *folder = nullptr;
  BStr nameText(name.c_str());
  ComPtr<IKSObject> found;
  HRESULT hr = parent->FindChildByDisplayName(valuesRole, nameText, &found);
  if (SUCCEEDED(hr) && found) {
    BStr present;
    if (FAILED(hr = found->GetDisplayName(&present))) return Error().TakeOver(hr, found.Get());
    if (name != (present.Get() ? present.Get() : u"") && FAILED(hr = found->PutDisplayName(nameText))) {
      return Error().TakeOver(hr, found.Get());
    }
    if (level && FAILED(hr = KsFileFolderForLevel(Error(), GetSection(), found.Get(), level))) return hr;
    *folder = found.Detach();
    return S_OK;
  }
  if (hr != KSOM_E_OBJECTNOTFOUND) return Error().TakeOver(FAILED(hr) ? hr : E_UNEXPECTED, parent);
  Error().ClearErrorInfo();
  // The level's own folder class, else the meta store's "KSFolder".
  ComPtr<IKSClass> cls;
  ComPtr<IKSObject> classObject;
  if (level && FAILED(hr = KsUniqueChildOrNone(Error(), level, kKsTreeFolderClassLink, &classObject))) return hr;
  if (classObject) {
    ComPtr<IDispatch> typed;
    hr = classObject->GetTypedObject(&typed);
    if (SUCCEEDED(hr) && !typed) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
    if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSClass, &cls))) return hr;
  } else {
    ComPtr<IKSMetaStore> metaStore;
    hr = GetSection()->get_MetaStore(&metaStore);
    if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = KsGetFolderClass(Error(), metaStore.Get(), &cls))) return hr;
  }
  // Made from the class object's ID: the section's creation from a class wrapper also asks the wrapper's own
  // meta class for document-class links, an item that does not exist.
  if (!classObject && FAILED(hr = KsPersistentObjectOf(Error(), cls.Get(), &classObject))) return hr;
  GUID classId{};
  if (FAILED(hr = IdOf(Error(), classObject.Get(), &classId))) return hr;
  ComPtr<IKSObject> made;
  hr = GetSection()->CreateObjectEx(classId, 0, &made);
  if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (FAILED(hr = made->PutDisplayName(nameText))) return Error().TakeOver(hr, made.Get());
  // Owning link, announced: the folder rules of the structure apply to it.
  hr = parent->AddRelation(nullptr, made.Get(), valuesRole, 1);
  if (FAILED(hr)) return Error().TakeOver(hr, parent);
  *folder = made.Detach();
  return S_OK;
}

// The object moves into folder: out of its former folder in the structure, or, when it had none, under a
// display name unique in folder.
HRESULT CKSComplexLookupList::FileObject(IKSObject* folder, IUnknown* object) {
  GUID objectRole{};
  HRESULT hr = ReadLinkRole(IDS_PN_OBJECTLINKROLE, &objectRole);
  ComPtr<IKSObject> filed;
  if (SUCCEEDED(hr)) hr = KsPersistentObjectOf(Error(), object, &filed);
  ComPtr<IKSObject> former;
  if (SUCCEEDED(hr)) hr = UniqueParentOrNone(Error(), filed.Get(), objectRole, &former);
  GUID folderId{};
  if (SUCCEEDED(hr)) hr = IdOf(Error(), folder, &folderId);
  if (FAILED(hr)) return hr;
  if (former) {
    GUID formerId{};
    if (FAILED(hr = IdOf(Error(), former.Get(), &formerId))) return hr;
    if (formerId == folderId) return S_OK;
  }
  ComPtr<IKSObject> target;
  hr = GetSection()->OpenObject(folderId, &target);
  if (SUCCEEDED(hr) && !target) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (former && FAILED(hr = CheckDocumentMovePrivilege(filed.Get()))) return hr;
  if (FAILED(hr = CheckParentPrivilege(target.Get(), filed.Get()))) return hr;
  if (!former) {
    BStr proposed;
    if (SUCCEEDED(filed->GetDisplayName(&proposed)) && proposed.Get()) {
      std::u16string stem(proposed.Get());
      size_t dot = stem.rfind(u'.');
      if (dot != std::u16string::npos) stem.erase(dot);
      // A name that cannot be made unique leaves the document under its own name; filing goes on.
      if (FAILED(KsMakeUniqueDisplayName(Error(), filed.Get(), target.Get(), proposed, BStr(stem.c_str())))) {
        Error().ClearErrorInfo();
      }
    }
  }
  if (FAILED(hr = CheckDocumentLock(filed.Get()))) return hr;
  hr = target->AddRelation(nullptr, filed.Get(), objectRole, 1);
  if (FAILED(hr)) return Error().TakeOver(hr, target.Get());
  if (!former) return S_OK;
  hr = former->RemoveChild(filed.Get(), objectRole);
  if (FAILED(hr)) {
    Error().TakeOver(hr, former.Get());
    GetSection()->Abort();
    Error().Publish();
  }
  return hr;
}

HRESULT CKSComplexLookupList::CreateFolderPath(BSTR path, IUnknown* object) {
  if (!path || !path[0]) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundObject();
  GUID valuesRole{};
  if (SUCCEEDED(hr)) hr = ReadLinkRole(IDS_PN_VALUESLINKROLE, &valuesRole);
  ComPtr<IKSObject> current;
  if (SUCCEEDED(hr)) {
    hr = PersistentObject()->GetUniqueChild(kKsRootFolderDefinitionLink, &current);
    if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
    if (FAILED(hr)) Error().TakeOver(hr, PersistentObject());
  }
  if (FAILED(hr)) return hr;
  // The tree position: the definition, then a level, or a branch where the path names one.
  ComPtr<IKSObject> position(static_cast<IKSObject*>(PersistentObject()));
  for (std::u16string& component : SplitPath(path)) {
    if (FAILED(hr = CutComponent(valuesRole, &component))) return hr;
    ComPtr<IKSObject> level;
    if (position && FAILED(hr = KsUniqueChildOrNone(Error(), position.Get(), kKsTreeLevelOrderLink, &level))) {
      return hr;
    }
    position = level;
    ComPtr<IKSObject> folder;
    if (FAILED(hr = FindOrCreateFolder(current.Get(), level.Get(), valuesRole, component, &folder))) return hr;
    current = folder;
    if (level) {
      ComPtr<IKSObject> branch;
      if (FAILED(hr = KsFindBranchNamed(Error(), level.Get(), component.c_str(), &branch))) return hr;
      if (branch) position = branch;
    }
  }
  return object ? FileObject(current.Get(), object) : S_OK;
}

// ---- RefreshPropertyLinks

// Links level to definition over the usage link, after removing the usage links of levels of other
// definitions.
HRESULT CKSComplexLookupList::RefreshLevelLink(IKSObject* level, IKSObject* definition) {
  BStr ownKey;
  HRESULT hr = KsGetLevelKey(Error(), GetSection(), level, &ownKey);
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  hr = definition->EnumParents(kKsFieldPathParentLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  std::vector<GUID> users;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (hr != S_OK || fetched == 0) break;
    users.push_back(record.parentId);
  }
  GUID levelId{};
  if (FAILED(hr = IdOf(Error(), level, &levelId))) return hr;
  bool linked = false;
  constexpr size_t kDefinitionKeyLength = 39;
  for (const GUID& id : users) {
    if (id == levelId) {
      linked = true;
      continue;
    }
    ComPtr<IKSObject> user;
    hr = GetSection()->OpenObject(id, &user);
    if (SUCCEEDED(hr) && !user) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    BStr key;
    if (FAILED(hr = KsGetLevelKey(Error(), GetSection(), user.Get(), &key))) return hr;
    std::u16string_view a(ownKey.Get() ? ownKey.Get() : u""), b(key.Get() ? key.Get() : u"");
    if (a.substr(0, kDefinitionKeyLength) != b.substr(0, kDefinitionKeyLength)) {
      if (FAILED(hr = KsRemoveLink(Error(), user.Get(), definition, kKsFieldPathParentLink))) return hr;
    }
  }
  if (linked) return S_OK;
  hr = level->AddRelation(nullptr, definition, kKsFieldPathParentLink, 0);
  return FAILED(hr) ? Error().TakeOver(hr, level) : S_OK;
}

HRESULT CKSComplexLookupList::RefreshChain(IKSObject* owner, std::vector<std::u16string>* names) {
  ComPtr<IKSObject> level;
  HRESULT hr = KsUniqueChildOrNone(Error(), owner, kKsTreeLevelOrderLink, &level);
  while (SUCCEEDED(hr) && level) {
    ComPtr<IKSObject> definition;
    if (FAILED(hr = KsUniqueChildOrNone(Error(), level.Get(), kKsTreeLevelPropertyLink, &definition))) return hr;
    if (definition) {
      if (FAILED(hr = RefreshLevelLink(level.Get(), definition.Get()))) return hr;
      GUID id{};
      if (FAILED(hr = IdOf(Error(), definition.Get(), &id))) return hr;
      BStr idText;
      if (FAILED(hr = GetSection()->IdToString(id, &idText))) return Error().TakeOver(hr, GetSection());
      std::u16string text(idText.Get() ? idText.Get() : u"");
      if (std::none_of(names->begin(), names->end(), [&](const std::u16string& n) { return CvIEquals(n, text); })) {
        names->push_back(text);
      }
    }
    bool branchPoint = false;
    if (FAILED(hr = KsIsBranchPoint(Error(), level.Get(), &branchPoint))) return hr;
    if (branchPoint) {
      ComPtr<IEnumKSLINK> links;
      hr = level->EnumChildren(kKsTreeBranchesLink, &links);
      if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
      if (FAILED(hr)) return Error().TakeOver(hr, level.Get());
      std::vector<GUID> branches;
      for (;;) {
        KSLINK record{};
        ULONG fetched = 0;
        hr = links->Next(1, &record, &fetched);
        if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
        if (hr != S_OK || fetched == 0) break;
        branches.push_back(record.childId);
      }
      for (const GUID& id : branches) {
        ComPtr<IKSObject> branch;
        hr = GetSection()->OpenObject(id, &branch);
        if (SUCCEEDED(hr) && !branch) hr = E_UNEXPECTED;
        if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
        if (FAILED(hr = RefreshChain(branch.Get(), names))) return hr;
      }
    }
    ComPtr<IKSObject> next;
    hr = KsUniqueChildOrNone(Error(), level.Get(), kKsTreeLevelOrderLink, &next);
    level = next;
  }
  return hr;
}

HRESULT CKSComplexLookupList::RefreshPropertyLinks(VARIANT* names) {
  if (names) VariantClear(names);
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  std::vector<std::u16string> found;
  hr = RefreshChain(PersistentObject(), &found);
  if (SUCCEEDED(hr)) hr = MarkRootFolder();
  if (FAILED(hr) || !names) return hr;
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(found.size()));
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(found.size()); ++i) {
    BStr text(found[i].c_str());
    hr = SafeArrayPutElement(array, &i, text.Get());
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
  }
  names->vt = VT_ARRAY | VT_BSTR;
  names->parray = array;
  return S_OK;
}
