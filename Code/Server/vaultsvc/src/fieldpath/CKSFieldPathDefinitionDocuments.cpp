// The definition and documents: the folder names a client may offer for one property while a user files a document
// by its values, and a new document created in a folder and filed along a path of the tree.
#include "CKSFieldPathDefinition.h"

#include "folder/KsFolderMakers.h"
#include "edm/KsDiscardNewObject.h"
#include "edm/KsEdmTexts.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsDocumentType.h>

#include <cwctype>

namespace edm {

namespace {

constexpr UINT kIdsDocumentCreated = 6201;  // "New document created"
constexpr LONG kStateNewDocument = 16;
// A level without a value still takes its place in a path, under this name.
constexpr OLECHAR kUnnamedLevel[] = u"_";
// A tree deeper than this is a cycle, not a structure.
constexpr int kMaxDepth = 1000;
// Where the property definition's ID stands in a property path of the field-path form.
constexpr size_t kPathPropertyIdAt = 75;
constexpr size_t kIdTextLength = 38;

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

// The elements of a one-dimensional array VARIANT (also by reference), or of a single value, as VARIANTs.
HRESULT ElementsOf(const VARIANT& given, std::vector<VariantValue>* elements) {
  const VARIANT* value = &given;
  if (given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal) value = given.pvarVal;
  if (!(value->vt & VT_ARRAY)) {
    if (value->vt == VT_EMPTY || value->vt == VT_ERROR) return S_OK;  // none given
    VariantValue copy;
    HRESULT hr = VariantCopy(copy.Ptr(), value);
    if (FAILED(hr)) return hr;
    elements->push_back(std::move(copy));
    return S_OK;
  }
  SAFEARRAY* array = (value->vt & VT_BYREF) ? (value->pparray ? *value->pparray : nullptr) : value->parray;
  if (!array || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
  VARTYPE type = VT_EMPTY;
  if (SUCCEEDED(hr)) hr = SafeArrayGetVartype(array, &type);
  for (LONG i = lower; SUCCEEDED(hr) && i <= upper; ++i) {
    VariantValue element;
    if (type == VT_VARIANT) {
      hr = SafeArrayGetElement(array, &i, element.Ptr());
    } else if (type == VT_BSTR) {
      BSTR text = nullptr;
      hr = SafeArrayGetElement(array, &i, &text);
      element.Ptr()->vt = VT_BSTR;
      element.Ptr()->bstrVal = text;
    } else if (type == VT_DISPATCH || type == VT_UNKNOWN) {
      IUnknown* object = nullptr;
      hr = SafeArrayGetElement(array, &i, &object);
      element.Ptr()->vt = type;
      element.Ptr()->punkVal = object;
    } else {
      hr = E_INVALIDARG;
    }
    if (SUCCEEDED(hr)) elements->push_back(std::move(element));
  }
  return hr;
}

// The element itself, or what a by-reference element points at.
const VARIANT& Plain(const VariantValue& element) {
  const VARIANT& value = element.Get();
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

}  // namespace

// ---- Names for one property of an object

HRESULT CKSFieldPathDefinition::PropertyIdOf(const VARIANT& property, GUID* id) {
  *id = GUID_NULL;
  if (property.vt == VT_DISPATCH || property.vt == VT_UNKNOWN) {
    if (!property.punkVal) return S_OK;
    ComPtr<IKSObject> object;
    HRESULT hr = KsGetPersistentObjectInterface(this, property.punkVal, &object);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetID(id), object.Get());
    return hr;
  }
  if (property.vt != VT_BSTR || !property.bstrVal) return S_OK;
  const std::u16string_view text(property.bstrVal, SysStringLen(property.bstrVal));
  std::u16string idText;
  if (text.size() == kIdTextLength && text.front() == u'{') {
    idText = text;
  } else if (text.size() >= kPathPropertyIdAt + kIdTextLength && text[0] == u'*' && text[36] == u'!' &&
             text[73] == u'?') {
    idText = text.substr(kPathPropertyIdAt, kIdTextLength);
  } else {
    // "Set.Name": the definition of that name in that property set.
    const size_t dot = text.find(u'.');
    if (dot == std::u16string_view::npos) return S_OK;
    ComPtr<IKSMetaStore> metaStore;
    HRESULT hr = GetSection()->get_MetaStore(&metaStore);
    if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSPropertySet> set;
    ComPtr<IKSPropertySet2> typedSet;
    ComPtr<DKSPropertyDef2> def;
    if (SUCCEEDED(metaStore->GetPropertySet(BStr(std::u16string(text.substr(0, dot)).c_str()).Get(), &set)) && set &&
        SUCCEEDED(set->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typedSet))) &&
        SUCCEEDED(typedSet->GetPropertyDef(BStr(std::u16string(text.substr(dot + 1)).c_str()).Get(), &def)) && def) {
      VARIANT found;
      found.vt = VT_DISPATCH;
      found.pdispVal = def.Get();
      return PropertyIdOf(found, id);
    }
    Error().ClearErrorInfo();  // no such property: it stands for no level
    return S_OK;
  }
  HRESULT hr = GetSection()->IdFromString(idText.c_str(), id);
  if (FAILED(hr)) {
    *id = GUID_NULL;
    Error().ClearErrorInfo();  // no object ID: it stands for no level
  }
  return S_OK;
}

HRESULT CKSFieldPathDefinition::LevelPropertyId(IKSFieldPathLevel* level, GUID* id) {
  *id = GUID_NULL;
  ComPtr<DKSPropertyDef2> def;
  HRESULT hr = level->get_PropertyDef(&def);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  if (!def) return S_OK;
  VARIANT property;
  property.vt = VT_DISPATCH;
  property.pdispVal = def.Get();
  return PropertyIdOf(property, id);
}

HRESULT CKSFieldPathDefinition::ItemAt(IKSTableViewCollection* items, LONG index, REFIID iid, void** item) {
  *item = nullptr;
  VARIANT at;
  at.vt = VT_I4;
  at.lVal = index;
  VariantValue found;
  HRESULT hr = items->Item(at, found.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, items);
  if (found.Type() != VT_DISPATCH || !found.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(found.Get().pdispVal, iid, item);
}

HRESULT CKSFieldPathDefinition::LevelAt(IKSTableViewCollection* levels, LONG index, IKSFieldPathLevel** level) {
  *level = nullptr;
  LONG count = 0;
  HRESULT hr = levels->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, levels);
  if (index >= count) return S_OK;
  return ItemAt(levels, index, IID_IKSFieldPathLevel, reinterpret_cast<void**>(level));
}

HRESULT CKSFieldPathDefinition::CollectLevelsOf(IKSTableViewCollection* levels, REFGUID property, int depth,
                                                std::vector<ComPtr<IKSFieldPathLevel>>* found) {
  if (depth > kMaxDepth) return Error().Raise(E_UNEXPECTED);
  LONG count = 0;
  HRESULT hr = levels->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, levels);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IKSFieldPathLevel> level;
    GUID id{};
    if (FAILED(hr = LevelAt(levels, i, &level)) || FAILED(hr = LevelPropertyId(level.Get(), &id))) return hr;
    if (id == property) found->push_back(level);
    ComPtr<IKSTableViewCollection> branches;
    if (FAILED(hr = level->get_Branches(&branches))) return Error().TakeOver(hr, level.Get());
    LONG branchCount = 0;
    if (FAILED(hr = branches->get_Count(&branchCount))) return Error().TakeOver(hr, branches.Get());
    for (LONG b = 0; b < branchCount; ++b) {
      ComPtr<IKSFieldPathBranch> branch;
      if (FAILED(hr = ItemAt(branches.Get(), b, IID_IKSFieldPathBranch, reinterpret_cast<void**>(&branch)))) {
        return hr;
      }
      ComPtr<IKSTableViewCollection> inner;
      if (FAILED(hr = branch->get_Levels(&inner))) return Error().TakeOver(hr, branch.Get());
      if (FAILED(hr = CollectLevelsOf(inner.Get(), property, depth + 1, found))) return hr;
    }
  }
  return S_OK;
}

HRESULT CKSFieldPathDefinition::BranchNamed(IKSFieldPathLevel* level, const std::u16string& name,
                                            IKSFieldPathBranch** branch) {
  *branch = nullptr;
  ComPtr<IKSTableViewCollection> branches;
  HRESULT hr = level->get_Branches(&branches);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  LONG count = 0;
  if (FAILED(hr = branches->get_Count(&count))) return Error().TakeOver(hr, branches.Get());
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IKSFieldPathBranch> candidate;
    if (FAILED(hr = ItemAt(branches.Get(), i, IID_IKSFieldPathBranch, reinterpret_cast<void**>(&candidate)))) {
      return hr;
    }
    BStr shown;
    if (FAILED(hr = candidate->get_DisplayName(&shown))) return Error().TakeOver(hr, candidate.Get());
    if (SameName(shown.View(), name)) {
      *branch = candidate.Detach();
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT CKSFieldPathDefinition::ResolvePlace(REFGUID property, const VARIANT& properties, const VARIANT& values,
                                             std::u16string* path, IKSFieldPathLevel** level) {
  *level = nullptr;
  std::vector<VariantValue> given, texts;
  HRESULT hr = ElementsOf(properties, &given);
  if (SUCCEEDED(hr)) hr = ElementsOf(values, &texts);
  if (FAILED(hr)) return Error().Raise(hr);
  if (given.size() != texts.size()) return Error().Raise(E_INVALIDARG);
  std::vector<GUID> ids(given.size());
  for (size_t i = 0; i < given.size(); ++i) {
    if (FAILED(hr = PropertyIdOf(Plain(given[i]), &ids[i]))) return hr;
  }
  ComPtr<IKSTableViewCollection> levels;
  if (FAILED(hr = GetLevels(&levels))) return hr;
  ComPtr<IKSFieldPathLevel> current;
  if (FAILED(hr = LevelAt(levels.Get(), 0, &current))) return hr;
  std::u16string walked;
  for (int depth = 0; current; ++depth) {
    if (depth > kMaxDepth) return Error().Raise(E_UNEXPECTED);
    GUID id{};
    if (FAILED(hr = LevelPropertyId(current.Get(), &id))) return hr;
    if (id != GUID_NULL && id == property) {
      *path = walked.empty() ? u"\\" : walked;
      *level = current.Detach();
      return S_OK;
    }
    std::u16string name;
    for (size_t i = 0; id != GUID_NULL && i < ids.size(); ++i) {
      if (ids[i] != id) continue;
      const VARIANT& value = Plain(texts[i]);
      if (value.vt == VT_BSTR) {
        name.assign(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal));
        if (name.find(u'\\') != std::u16string::npos) return Error().Raise(KSOM_E_INVALIDNAME, 0, name.c_str());
      } else if (value.vt != VT_NULL && value.vt != VT_EMPTY) {
        return Error().Raise(E_INVALIDARG);
      }
      break;
    }
    if (name.empty()) {
      VARIANT_BOOL required = VARIANT_FALSE;
      if (FAILED(hr = current->get_Required(&required))) return Error().TakeOver(hr, current.Get());
      if (required) {
        BStr shown;
        if (FAILED(hr = current->get_DisplayName(&shown))) return Error().TakeOver(hr, current.Get());
        return Error().Raise(KSOM_E_PROPERTYREQUIRED, 0, shown.Get() ? shown.Get() : u"");
      }
      name = kUnnamedLevel;
    }
    walked += u"\\" + name;
    VARIANT_BOOL branchPoint = VARIANT_FALSE;
    if (FAILED(hr = current->get_IsBranchPoint(&branchPoint))) return Error().TakeOver(hr, current.Get());
    ComPtr<IKSFieldPathLevel> next;
    if (branchPoint) {
      // The path goes on in the branch the value names; without one the property's level is not reached.
      ComPtr<IKSFieldPathBranch> branch;
      if (FAILED(hr = BranchNamed(current.Get(), name, &branch))) return hr;
      if (!branch) return S_OK;
      ComPtr<IKSTableViewCollection> inner;
      if (FAILED(hr = branch->get_Levels(&inner))) return Error().TakeOver(hr, branch.Get());
      if (FAILED(hr = LevelAt(inner.Get(), 0, &next))) return hr;
    } else if (FAILED(hr = current->get_NextLevel(&next))) {
      return Error().TakeOver(hr, current.Get());
    }
    current = next;
  }
  return S_OK;
}

HRESULT CKSFieldPathDefinition::DocumentTypeOf(IDispatch* object, IDispatch** documentType) {
  *documentType = nullptr;
  ComPtr<IKSDocument> document;
  if (FAILED(object->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document))) || !document) return S_OK;
  ComPtr<IDispatch> asked;
  HRESULT hr = document->get_DocumentType(&asked);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();  // no one type names the document's class: nothing narrows the names
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, document.Get());
  if (!asked) return S_OK;
  // The type as this definition's section sees it: the names are looked up there.
  ComPtr<IKSObject> given, type;
  GUID id{};
  if (FAILED(hr = KsGetPersistentObjectInterface(this, asked.Get(), &given))) return hr;
  if (FAILED(hr = given->GetID(&id))) return Error().TakeOver(hr, given.Get());
  hr = GetSection()->OpenObject(id, &type);
  if (SUCCEEDED(hr) && !type) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IDispatch> typed;
  if (FAILED(hr = type->GetTypedObject(&typed))) return Error().TakeOver(hr, type.Get());
  ComPtr<IKSDocumentType> face;
  if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSDocumentType, face.ReleaseAndGetAddressOf()))) return hr;
  return Error().Ask(face.Get(), IID_IDispatch, documentType);
}

HRESULT CKSFieldPathDefinition::GetFolderNames(IDispatch* object, VARIANT properties, VARIANT values, IDispatch* def,
                                               LONG* mode, VARIANT* names) {
  return GetFolderNamesEx(object, properties, values, def, nullptr, mode, names);
}

HRESULT CKSFieldPathDefinition::GetFolderNamesEx(IDispatch* object, VARIANT properties, VARIANT values,
                                                 IDispatch* def, IKSFieldPathLevel** level, LONG* mode,
                                                 VARIANT* names) {
  if (level) *level = nullptr;
  if (!names) return Error().Raise(E_POINTER);
  VariantInit(names);
  if (!Bound()) return NotBound();
  if (!object || !def) return Error().Raise(E_INVALIDARG);
  // A document's names are narrowed to the branches that admit its type; other objects have no type.
  ComPtr<IDispatch> documentType;
  HRESULT hr = DocumentTypeOf(object, &documentType);
  if (FAILED(hr)) return hr;
  VARIANT propertyArg;
  propertyArg.vt = VT_DISPATCH;
  propertyArg.pdispVal = def;
  GUID property{};
  hr = PropertyIdOf(propertyArg, &property);
  if (FAILED(hr)) return hr;
  // A property of exactly one level, a branch point: its branches, whatever the values.
  ComPtr<IKSTableViewCollection> levels;
  if (FAILED(hr = GetLevels(&levels))) return hr;
  std::vector<ComPtr<IKSFieldPathLevel>> bound;
  if (FAILED(hr = CollectLevelsOf(levels.Get(), property, 0, &bound))) return hr;
  if (bound.size() == 1) {
    VARIANT_BOOL branchPoint = VARIANT_FALSE;
    if (FAILED(hr = bound[0]->get_IsBranchPoint(&branchPoint))) return Error().TakeOver(hr, bound[0].Get());
    if (branchPoint) {
      std::vector<std::u16string> found;
      if (FAILED(hr = BranchNames(bound[0].Get(), nullptr, &found))) return hr;
      if (FAILED(hr = NamesVariant(found, names))) return Error().Raise(hr);
      if (level) *level = bound[0].Detach();
      return S_OK;
    }
  }
  if (mode) *mode = -1;
  std::u16string path;
  ComPtr<IKSFieldPathLevel> place;
  if (FAILED(hr = ResolvePlace(property, properties, values, &path, &place))) return hr;
  if (!place) return S_OK;  // the values lead past no level of the property: nothing to offer
  BStr pathText(path.c_str());
  hr = GetSubFolderNames(pathText.Get(), documentType.Get(), names);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    // The folder the values lead to does not exist yet: no names so far.
    Error().ClearErrorInfo();
    VariantClear(names);
    hr = S_OK;
  }
  if (SUCCEEDED(hr) && level) *level = place.Detach();
  return hr;
}

// ---- Creating a document on a path

HRESULT CKSFieldPathDefinition::CreateDocument(IDispatch* folder, BSTR path, IDispatch* documentType,
                                               IDispatch** document) {
  if (!document) return Error().Raise(E_INVALIDARG);
  *document = nullptr;
  if (!Bound()) return NotBound();
  if (!folder || !documentType) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSComplexLookupList2> list;
  HRESULT hr = GetLookupList(&list);
  BStr comment;
  if (SUCCEEDED(hr)) hr = KsLoadEdmString(Error(), kIdsDocumentCreated, &comment);
  ComPtr<IKSObject> folderObject;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, folder, &folderObject);
  ComPtr<IKSObject> created;
  ComPtr<IKSDocument> made;
  if (SUCCEEDED(hr)) {
    hr = KsMakeFolderDocument(Error(), GetSection(), Module(), documentType, nullptr, folderObject.Get(),
                              kStateNewDocument, nullptr, nullptr, comment.Get(), nullptr, &created, &made);
  }
  if (FAILED(hr)) return hr;
  hr = list->CreateFolderPath(path, created.Get());
  if (FAILED(hr)) {
    // A document that cannot be filed on its path is not left behind in the folder either.
    Error().TakeOver(hr, list.Get());
    made.Reset();
    KsDiscardNewObject(GetSection(), created.Get());
    Error().Publish();
    return hr;
  }
  return Error().Ask(made.Get(), IID_IDispatch, document);
}

}  // namespace edm
