// Field-path placement. An object filed by a field-path definition shows the values of the definition's levels
// through its folder path; writing such values therefore means placing the object: the values, level by level
// from the definition down (a branch point continuing at the branch its value names), compose a folder path,
// and the definition makes the folders and files the object there. The compute operations only compose it.
//
// A property stands for a level when a level of a definition uses its property definition (given as the
// definition object, or named by a path of the field-path form). The value of a required level is also kept as
// the object's own value, since filing insists on it; values whose level the walk never reached (past a branch
// that has no folder name) are written as the object's own values, so that nothing given is lost.
#include "CKSSection.h"

#include "KsFieldPathPaths.h"
#include "KsFieldPathTree.h"
#include "KsObjectId.h"
#include "KsPropertyArrays.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <Com/OleAuto.h>

#include <algorithm>

namespace {

// A chain longer than this is a cycle, not a structure.
constexpr size_t kMaxLevels = 1000;
// '*' ID '%.!*' ID '%.?%' ID: where the property definition's ID stands in a path of the field-path form.
constexpr size_t kPathPropertyIdAt = 75;
constexpr OLECHAR kUnnamedBranch[] = u"_";
// The path composed when no level gives a folder: it names none to make or to file in.
constexpr OLECHAR kNoFolderPath[] = u"\\";

bool IsFieldPathForm(const BStr& path) {
  const OLECHAR* text = path.Get();
  return text && SysStringLen(path.Get()) > 73 && text[0] == u'*' && text[36] == u'!' && text[73] == u'?';
}

// The plain property path a field-path form falls back to: the text after its last ';'.
std::u16string PlainPathOf(const BStr& path) {
  const std::u16string_view text = path.View();
  const size_t cut = text.rfind(u';');
  return std::u16string(cut == std::u16string_view::npos ? text : text.substr(cut + 1));
}

// One level of the walk: its folder name (none when hasName is false) and whether it is marked (kept as "_"
// even without a name).
struct LevelEntry {
  std::u16string name;
  bool hasName = false;
  bool marked = false;
};

std::u16string ComposePath(const std::vector<LevelEntry>& entries) {
  size_t used = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].hasName || entries[i].marked) used = i + 1;
  }
  std::u16string path;
  for (size_t i = 0; i < used; ++i) path += u"\\" + (entries[i].hasName ? entries[i].name : kUnnamedBranch);
  return path.empty() ? u"\\" : path;
}

}  // namespace

// ---- Which properties stand for levels, and of which definition

HRESULT CKSSection::FieldPathPropertyOf(const KsPropertyArrays& arrays, size_t i, ComPtr<IKSObject>& property) {
  property.Reset();
  if (i < arrays.objects.size() && arrays.objects[i]) {
    return KsPersistentObjectOf(Error(), arrays.objects[i].Get(), &property);
  }
  if (!IsFieldPathForm(arrays.paths[i])) return S_OK;
  const std::u16string idText(arrays.paths[i].View().substr(kPathPropertyIdAt, KS_OBJECT_ID_TEXT_LENGTH));
  GUID id{};
  // A path of the field-path form that names no property definition cannot be placed, nor written.
  if (FAILED(KsParseObjectId(idText.c_str(), &id))) return Error().Raise(E_INVALIDARG);
  HRESULT hr = OpenObject(id, &property);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CKSSection::LevelsUsing(IKSObject* property, std::vector<GUID>& levels) {
  levels.clear();
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = property->EnumParents(kKsTreeLevelPropertyLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, property);
  KSLINK link{};
  ULONG got = 0;
  while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) levels.push_back(link.parentId);
  return FAILED(hr) ? Error().TakeOver(hr, links.Get()) : S_OK;
}

HRESULT CKSSection::DefinitionOfLevel(REFGUID levelId, GUID* definitionId) {
  ComPtr<IKSObject> level;
  HRESULT hr = OpenObject(levelId, &level);
  if (FAILED(hr)) return hr;
  BStr key;
  if (FAILED(hr = KsGetLevelKey(Error(), static_cast<IKSInternalSection*>(this), level.Get(), &key))) return hr;
  // "\" and the definition's ID text open the key.
  constexpr size_t kIdText = 38;
  if (key.Length() < kIdText + 1) return Error().Raise(E_UNEXPECTED);
  const std::u16string idText(key.View().substr(1, kIdText));
  return IdFromString(idText.c_str(), definitionId);
}

HRESULT CKSSection::LevelIsRequired(IKSObject* level, bool* required) {
  *required = false;
  BStr name;
  BOOL local = FALSE;
  HRESULT hr = KsGetPropertyPathInSetEx(Error(), IDS_PN_LEVELPROPERTYSET, IDS_PN_LVL_REQUIRED, &name, nullptr, &local);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject2> levelObject;
  if (FAILED(hr = Error().Ask(level, IID_IKSExtendedObject2, &levelObject))) return hr;
  VariantValue flag;
  hr = levelObject->GetAttributeEx(local, name.Get(), flag.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, levelObject.Get());
  *required = flag.Type() == VT_BOOL && flag.Get().boolVal == VARIANT_TRUE;
  return S_OK;
}

// ---- Composing the path

HRESULT CKSSection::PlanFieldPath(KsPropertyArrays& arrays, SAFEARRAY* values, LONG lower, IUnknown* given,
                                  bool compute, bool allowEmptyLevels, FieldPathPlan& plan) {
  const size_t count = arrays.Count();
  plan = FieldPathPlan();
  plan.placed.assign(count, false);
  plan.ownFirst.assign(count, false);
  // Each property's definition ID, for the properties that stand for levels.
  std::vector<GUID> propertyIds(count);
  std::vector<std::vector<GUID>> levelsOf(count);  // the levels that use each marked property's definition
  std::vector<bool> marked(count, false);
  GUID definitionId{};
  bool haveDefinition = false;
  HRESULT hr = S_OK;
  if (given) {
    ComPtr<IKSObject> definition;
    if (FAILED(hr = KsPersistentObjectOf(Error(), given, &definition))) return hr;
    if (FAILED(hr = definition->GetID(&definitionId))) return Error().TakeOver(hr, definition.Get());
    haveDefinition = true;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!arrays.paths[i].Get()) continue;
    ComPtr<IKSObject> property;
    if (FAILED(hr = FieldPathPropertyOf(arrays, i, property))) return hr;
    if (!property) continue;
    std::vector<GUID> levels;
    if (FAILED(hr = LevelsUsing(property.Get(), levels))) return hr;
    if (levels.empty()) {
      if (IsFieldPathForm(arrays.paths[i])) return Error().Raise(E_INVALIDARG);  // no level uses it any more
      continue;
    }
    if (FAILED(hr = property->GetID(&propertyIds[i]))) return Error().TakeOver(hr, property.Get());
    GUID owner{};
    if (FAILED(hr = DefinitionOfLevel(levels.front(), &owner))) return hr;
    if (!haveDefinition) {
      definitionId = owner;
      haveDefinition = true;
    } else if (owner != definitionId) {
      // A given definition must be the marked properties' own; without one they must share a definition.
      return Error().Raise(given ? E_INVALIDARG : E_NOTIMPL);
    }
    marked[i] = true;
    levelsOf[i] = std::move(levels);
  }
  if (!haveDefinition || std::find(marked.begin(), marked.end(), true) == marked.end()) {
    if (!compute) return S_OK;  // nothing places the object
  }
  if (FAILED(hr = OpenObject(definitionId, &plan.definition))) return hr;

  std::vector<LevelEntry> entries;
  std::vector<bool> used(count, false);
  ComPtr<IKSObject> position = plan.definition;
  for (size_t n = 0; n < kMaxLevels; ++n) {
    ComPtr<IKSObject> level, property;
    if (FAILED(hr = KsUniqueChildOrNone(Error(), position.Get(), kKsTreeLevelOrderLink, &level))) return hr;
    if (!level) break;
    if (n == 0 && FAILED(hr = level->GetID(&plan.firstLevel))) return Error().TakeOver(hr, level.Get());
    if (FAILED(hr = KsUniqueChildOrNone(Error(), level.Get(), kKsTreeLevelPropertyLink, &property))) return hr;
    GUID propertyId{};
    if (property && FAILED(hr = property->GetID(&propertyId))) return Error().TakeOver(hr, property.Get());
    bool required = false;
    if (FAILED(hr = LevelIsRequired(level.Get(), &required))) return hr;
    LevelEntry entry;
    size_t valueAt = count;  // the value this level takes, if any
    for (size_t i = 0; property && i < count; ++i) {
      if (!marked[i] || propertyIds[i] != propertyId) continue;
      used[i] = true;
      plan.placed[i] = true;
      valueAt = i;
      VariantValue value;
      LONG at = lower + static_cast<LONG>(i);
      if (FAILED(hr = SafeArrayGetElement(values, &at, value.Ptr()))) return Error().Raise(hr);
      const VARTYPE type = value.Type();
      if (type == VT_EMPTY || type == VT_NULL) break;
      if (type != VT_BSTR) return Error().Raise(E_INVALIDARG);
      const std::u16string text(value.Get().bstrVal ? value.Get().bstrVal : u"");
      if (text.find(u'\\') != std::u16string::npos) return Error().Raise(KSOM_E_INVALIDNAME, 0, text.c_str());
      entry.name = text;
      entry.hasName = !text.empty();
      // A required level's value stays the object's own as well: filing the object insists on it.
      plan.placed[i] = !(required && entry.hasName);
      plan.ownFirst[i] = required && entry.hasName;
      break;
    }
    if (required && !entry.hasName && !allowEmptyLevels) {
      BStr name;
      if (FAILED(hr = level->GetDisplayName(&name))) return Error().TakeOver(hr, level.Get());
      return Error().Raise(KSOM_E_PROPERTYREQUIRED, 0, name.Get() ? name.Get() : u"");
    }
    // A required level accepted empty keeps its place as "_"; other empty levels only where a later one is named.
    entry.marked = required && allowEmptyLevels;
    bool branchPoint = false;
    if (FAILED(hr = KsIsBranchPoint(Error(), level.Get(), &branchPoint))) return hr;
    if (branchPoint) {
      // The walk goes on at the branch the value names ("_" for none); without such a branch it ends here.
      ComPtr<IKSObject> branch;
      hr = KsFindBranchNamed(Error(), level.Get(), entry.hasName ? entry.name.c_str() : kUnnamedBranch, &branch);
      if (FAILED(hr)) return hr;
      if (!branch) {
        // The value places nothing, so it stays the object's own rather than being dropped.
        if (valueAt < count) plan.placed[valueAt] = false;
        break;
      }
      entries.push_back(entry);
      position = branch;
      continue;
    }
    entries.push_back(entry);
    position = level;
  }
  // A value the walk did not reach becomes the object's own value, so a required level of its property insists
  // on it all the same. Allowing empty levels does not excuse it: that only lets a level of the path stand empty.
  for (size_t i = 0; i < count; ++i) {
    if (used[i] || levelsOf[i].empty()) continue;
    VariantValue value;
    LONG at = lower + static_cast<LONG>(i);
    if (FAILED(hr = SafeArrayGetElement(values, &at, value.Ptr()))) return Error().Raise(hr);
    const VARTYPE type = value.Type();
    if (type != VT_EMPTY && type != VT_NULL && !(type == VT_BSTR && SysStringLen(value.Get().bstrVal) == 0)) continue;
    for (const GUID& levelId : levelsOf[i]) {
      ComPtr<IKSObject> level;
      bool required = false;
      if (FAILED(hr = OpenObject(levelId, &level)) || FAILED(hr = LevelIsRequired(level.Get(), &required))) return hr;
      if (!required) continue;
      BStr name;
      if (FAILED(hr = level->GetDisplayName(&name))) return Error().TakeOver(hr, level.Get());
      return Error().Raise(KSOM_E_PROPERTYREQUIRED, 0, name.Get() ? name.Get() : u"");
    }
  }
  // Values the walk did not reach, and required levels' values, are written as the object's own values.
  for (size_t i = 0; i < count; ++i) {
    if (!marked[i] || plan.placed[i] || !IsFieldPathForm(arrays.paths[i])) continue;
    BStr plain(PlainPathOf(arrays.paths[i]));
    if (!plain.Get()) return Error().Raise(E_OUTOFMEMORY);
    arrays.paths[i] = std::move(plain);
  }
  plan.path = ComposePath(entries);
  return S_OK;
}

// ---- Placing the object

HRESULT CKSSection::PlaceByFieldPath(IKSObject* object, const FieldPathPlan& plan, bool keepLocation) {
  if (!plan.definition) return S_OK;
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = Error().Ask(plan.definition.Get(), IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> typed;
  if (FAILED(hr = internal->GetTypedObject(&typed))) return Error().TakeOver(hr, internal.Get());
  ComPtr<IKSComplexLookupList> definition;
  if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSComplexLookupList, &definition))) return hr;
  bool filed = true;
  if (!keepLocation) {
    BStr roleText;
    if (FAILED(hr = definition->get_ObjectLinkRole(&roleText))) return Error().TakeOver(hr, definition.Get());
    GUID role{};
    if (FAILED(hr = IdFromString(roleText.Get() ? roleText.Get() : u"", &role))) return hr;
    ComPtr<IUnknown> parent;
    if (FAILED(hr = KsGetUniqueParentOrNone(Error(), object, role, &parent))) return hr;
    filed = parent != nullptr;
  }
  // A path of no folder (no level valued, or a branch point whose value names no branch) is no placement: an
  // object not filed yet stays so, its values written as its own, and keeping the location there is nothing to
  // make.
  if ((!filed || keepLocation) && plan.path == kNoFolderPath) return S_OK;
  BStr current;
  if (FAILED(hr = definition->GetFolderPath(object, &current))) return Error().TakeOver(hr, definition.Get());
  if (filed && current.View() == plan.path) return S_OK;
  BStr path(plan.path);
  if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = definition->CreateFolderPath(path.Get(), keepLocation ? nullptr : static_cast<IUnknown*>(object));
  if (FAILED(hr)) return Error().TakeOver(hr, definition.Get());
  if (keepLocation) return S_OK;
  // The object now shows other folder values: the content index is to look at it again (the mark is recorded
  // only when the data store's full-text switch is on).
  ComPtr<IInternalKSObject2> moved;
  if (FAILED(hr = Error().Ask(object, IID_IInternalKSObject2, &moved))) return hr;
  hr = moved->MarkFullTextUpdated();
  return FAILED(hr) ? Error().TakeOver(hr, moved.Get()) : S_OK;
}

// ---- The compute operations

HRESULT CKSSection::ComputeFieldPath(IUnknown* object, const VARIANT& properties, const VARIANT& values,
                                     IUnknown* definition, GUID* firstLevel, LONG* result, BSTR* path) {
  if (firstLevel) *firstLevel = GUID{};
  if (result) *result = -1;
  if (path) *path = nullptr;
  if (!object || !definition || !path || !result) return Error().Raise(E_INVALIDARG);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  SAFEARRAY* given = nullptr;
  LONG lower = 0, count = 0;
  if (FAILED(hr = CheckedValueArray(values, &given, &lower, &count))) return hr;
  KsPropertyArrays arrays;
  if (FAILED(hr = PropertyArraysOf(properties, KsPropertyArrays::kObjects, arrays))) return hr;
  if (static_cast<LONG>(arrays.Count()) != count) return Error().Raise(E_INVALIDARG);
  FieldPathPlan plan;
  if (FAILED(hr = PlanFieldPath(arrays, given, lower, definition, true, false, plan))) return hr;
  if (firstLevel) *firstLevel = plan.firstLevel;
  *path = SysAllocString(plan.path.c_str());
  return *path ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSection::GetFieldPath(IUnknown* object, VARIANT properties, VARIANT values, IUnknown* definition,
                                 LONG* result, BSTR* path) {
  return ComputeFieldPath(object, properties, values, definition, nullptr, result, path);
}

HRESULT CKSSection::GetFieldPathEx(IUnknown* object, VARIANT properties, VARIANT values, IUnknown* definition,
                                   GUID* firstLevelId, LONG* result, BSTR* path) {
  return ComputeFieldPath(object, properties, values, definition, firstLevelId, result, path);
}
