// The versionable part: revision numbers. A document type chooses how its documents' numbers are formed (none,
// its own script, or a structured number with one field per nesting level of work areas or projects) and when
// they change; this file applies that choice to the bound document.
#include "versionable/CKSVersionable.h"

#include "doctype/KsDocTypeMakers.h"
#include "KsModelIds.h"
#include "script/KsNumberingScript.h"
#include "KsPropertyNames.h"
#include "versionable/KsRevisionNumbers.h"
#include "versionable/KsSectionWorkArea.h"
#include "KsVersionableNames.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsFolder.h>

#include <algorithm>
#include <string>

namespace edm {

namespace {

constexpr OLECHAR kTypeSet[] = u"KSDocumentTypePropertySet";
constexpr LONG kSystemNone = 0;
constexpr LONG kSystemScript = 1;
constexpr LONG kSystemFlat = 2;
constexpr LONG kSystemStructuredZero = 4;
constexpr LONG kMomentAtSubmit = 1;
constexpr LONG kMomentNoIncreaseAfterAppend = 2;

bool IsUnset(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_NULL; }

// The kind of level number l of a structured number (l >= 1): the first level's, then the subsequent levels'.
LONG KindOfLevel(const KsNumberingSettings& settings, LONG l) { return settings.kinds[l == 1 ? 1 : 2]; }

}  // namespace

// ---- The document type's settings

HRESULT CKSVersionable::ReadTypeValue(IUnknown* type, const OLECHAR* name, VARIANT* value) {
  ComPtr<IKSExtendedObject> typeObject;
  HRESULT hr = Error().Ask(type, IID_IKSExtendedObject, typeObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr path;
  if (FAILED(hr = KsPropertyPathOfText(Error(), kTypeSet, name, &path, nullptr, nullptr))) return hr;
  hr = typeObject->GetAttribute(path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, typeObject.Get()) : S_OK;
}

HRESULT CKSVersionable::ReadTypeLong(IUnknown* type, const OLECHAR* name, LONG* value) {
  *value = 0;
  VariantValue stored;
  HRESULT hr = ReadTypeValue(type, name, stored.Ptr());
  if (FAILED(hr) || IsUnset(stored.Get())) return hr;
  VariantValue converted;
  hr = VariantChangeType(converted.Ptr(), stored.Ptr(), 0, VT_I4);
  if (FAILED(hr)) return Error().Raise(hr);
  *value = converted.Get().lVal;
  return S_OK;
}

HRESULT CKSVersionable::ReadTypeText(IUnknown* type, const OLECHAR* name, std::u16string* value) {
  value->clear();
  VariantValue stored;
  HRESULT hr = ReadTypeValue(type, name, stored.Ptr());
  if (FAILED(hr) || IsUnset(stored.Get())) return hr;
  if (stored.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  if (stored.Get().bstrVal) value->assign(stored.Get().bstrVal, SysStringLen(stored.Get().bstrVal));
  return S_OK;
}

HRESULT CKSVersionable::LoadNumberingSettings(IUnknown* type, KsNumberingSettings* settings) {
  *settings = KsNumberingSettings{};
  if (!type) return S_OK;
  LONG flag = 0;
  const auto readBool = [&](const OLECHAR* name, bool* out) {
    HRESULT hr = ReadTypeLong(type, name, &flag);
    *out = flag != 0;
    return hr;
  };
  HRESULT hr = ReadTypeLong(type, u"_PET2_LOCAL_VNSYSTEM", &settings->system);
  if (SUCCEEDED(hr)) hr = ReadTypeLong(type, u"_PET2_LOCAL_VNMOMENT", &settings->moment);
  if (SUCCEEDED(hr)) hr = ReadTypeLong(type, u"_PET2_LOCAL_VNNUMBERING_BASE", &settings->kinds[0]);
  if (SUCCEEDED(hr)) hr = ReadTypeLong(type, u"_PET2_LOCAL_VNNUMBERING_1ST", &settings->kinds[1]);
  if (SUCCEEDED(hr)) hr = ReadTypeLong(type, u"_PET2_LOCAL_VNNUMBERING_SUBS", &settings->kinds[2]);
  if (SUCCEEDED(hr)) hr = readBool(u"_PET2_LOCAL_BLANKFIRSTVERSION_BASE", &settings->blankFirst[0]);
  if (SUCCEEDED(hr)) hr = readBool(u"_PET2_LOCAL_BLANKFIRSTVERSION_1ST", &settings->blankFirst[1]);
  if (SUCCEEDED(hr)) hr = readBool(u"_PET2_LOCAL_BLANKFIRSTVERSION_SUBS", &settings->blankFirst[2]);
  if (SUCCEEDED(hr)) hr = ReadTypeText(type, u"_PET2_LOCAL_BLANKCODE", &settings->blankCode);
  if (SUCCEEDED(hr)) hr = ReadTypeText(type, u"_PET2_LOCAL_VERSIONSEPARATOR", &settings->separator);
  if (SUCCEEDED(hr)) hr = readBool(u"_PET2_LOCAL_EXCLUDE_HARDTOREAD_CHARS", &settings->excludeHardToRead);
  if (SUCCEEDED(hr)) hr = readBool(u"_PET2_LOCAL_INCREVONQUICKCHANGE", &settings->increaseOnQuickChange);
  if (SUCCEEDED(hr)) hr = readBool(u"_PET2_LOCAL_INCREASEVERONINITIALSUBMIT", &settings->increaseOnInitialSubmit);
  if (SUCCEEDED(hr)) {
    hr = readBool(u"_PET2_LOCAL_INCREASEVERONINITIALRELEASEFROMWA", &settings->increaseOnInitialReleaseFromWorkArea);
  }
  return hr;
}

// The type's script is read through the type itself, which keeps it in a storage of its own.
HRESULT CKSVersionable::ReadTypeScript(IUnknown* type, BSTR* code) {
  *code = nullptr;
  ComPtr<IKSDocumentType15> model;
  HRESULT hr = KsCreateDocumentTypeObject(Module(), &model);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IPersistKSObject> persist;
  if (FAILED(hr = Error().Ask(model.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = persist->InitializeObject(GetSection(), type))) return Error().TakeOver(hr, persist.Get());
  hr = model->get_VersioningScript(code);
  return FAILED(hr) ? Error().TakeOver(hr, model.Get()) : S_OK;
}

// ---- Storing a number

HRESULT CKSVersionable::StoreNumber(const std::u16string& number, BSTR* out) {
  if (out) {
    *out = SysAllocStringLen(number.data(), static_cast<UINT>(number.size()));
    return *out ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  return PutPropertyString(kIdsVersionNumber, number.c_str());
}

HRESULT CKSVersionable::ReadCurrentNumber(VARIANT* value) { return GetProperty(kIdsVersionNumber, value); }

// ---- Depth of numbering

// The project test: with the document's folder, or its nearest parent project, a project, the numbering counts
// projects instead of work areas. A document filed in no folder has no project.
HRESULT CKSVersionable::ProjectDepth(bool* projectMode, LONG* depth) {
  *projectMode = false;
  ComPtr<IKSObject> parent;
  HRESULT hr = PersistentObject()->GetUniqueParent(kKsDocumentContainmentLink, &parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  if (FAILED(hr = parent->GetTypedObject(&typed))) return Error().TakeOver(hr, parent.Get());
  ComPtr<IKSFolder> folder;
  if (!typed || FAILED(hr = Error().Ask(typed.Get(), IID_IKSFolder6, folder.ReleaseAndGetAddressOf()))) {
    return typed ? hr : Error().Raise(E_UNEXPECTED);
  }
  VARIANT_BOOL isProject = VARIANT_FALSE;
  if (FAILED(hr = folder->get_IsProject(&isProject))) return Error().TakeOver(hr, folder.Get());
  ComPtr<IKSFolder> project;
  if (isProject) {
    project = folder;
  } else {
    hr = folder->GetParentProject(&project);
    if (hr == KSEDM_E_FOLDERNOTINPROJECT) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, folder.Get());
  }
  *projectMode = true;
  *depth = 1;
  ComPtr<IKSFolder> topmost;
  hr = project->GetTopmostProject(&topmost);
  if (hr == KSEDM_E_FOLDERNOTINPROJECT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, project.Get());
  for (;;) {
    ComPtr<IKSFolder> above;
    hr = project->GetParentProject(&above);
    if (hr == KSEDM_E_FOLDERNOTINPROJECT) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, project.Get());
    ++*depth;
    project = above;
  }
}

HRESULT CKSVersionable::GetNumberingLevel(bool userContext, bool atSubmit, const KsNumberingSettings& settings,
                                          KsNumberingLevel* level) {
  *level = KsNumberingLevel{};
  if (settings.system == kSystemFlat) return S_OK;
  if (settings.system < kSystemFlat || settings.system > kSystemStructuredZero) return Error().Raise(E_UNEXPECTED);
  BStr path;
  HRESULT hr = GetSection()->get_ContextPath(&path);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  bool projectTest = true;
  if (path.View() != u"\\") {
    const LONG counted = KsContextPathDepth(path.View());
    level->depth = atSubmit ? counted - 1 : counted;
    if (level->depth < 0) return Error().Raise(E_UNEXPECTED);
    projectTest = counted == 1 && userContext;
  }
  if (projectTest && FAILED(hr = ProjectDepth(&level->projectMode, &level->depth))) return hr;
  // The fields of a number are joined and split by the separator wherever it has more than one: below the root
  // and in a project.
  if ((path.View() != u"\\" || level->projectMode) && settings.separator.empty()) {
    return Error().Raise(KSEDM_E_INVALIDVERSIONSEPARATOR);
  }
  level->separator = settings.separator;
  level->index = KsLevelIndexOfDepth(level->depth);
  return S_OK;
}

// ---- The initial number

HRESULT CKSVersionable::BuildInitialNumber(bool userContext, bool atSubmit, const KsNumberingSettings& settings,
                                           std::u16string* number) {
  number->clear();
  KsNumberingLevel level;
  HRESULT hr = GetNumberingLevel(userContext, atSubmit, settings, &level);
  if (FAILED(hr)) return hr;
  LONG below = level.depth;
  if (!level.projectMode && settings.system != kSystemFlat && userContext) below = level.depth - 1;
  if (below < 0) {
    *number = KsLevelInitialValue(settings, 2, settings.kinds[2], nullptr);
    return S_OK;
  }
  std::u16string deeper;
  LONG deeperKind = 0;
  for (LONG d = below; d >= 0; --d) {
    const LONG index = KsLevelIndexOfDepth(d);
    const LONG kind = settings.kinds[index];
    bool blank = false;
    std::u16string value = KsLevelInitialValue(settings, index, kind, &blank);
    if (level.projectMode && d == 0 && settings.system == kSystemStructuredZero && blank) value.clear();
    if (d != below) value += (deeperKind != 0 ? level.separator : u"") + deeper;
    deeper = std::move(value);
    deeperKind = kind;
  }
  *number = std::move(deeper);
  return S_OK;
}

HRESULT CKSVersionable::InitializeVersionNrValue(bool userContext, bool atSubmit, IUnknown* type, BSTR* out) {
  if (out) *out = nullptr;
  if (!Bound()) return NotBound();
  KsNumberingSettings settings;
  HRESULT hr = LoadNumberingSettings(type, &settings);
  if (FAILED(hr)) return hr;
  if (settings.system == kSystemNone || settings.system == kSystemScript) return StoreNumber(u"", out);
  if (settings.system < kSystemNone || settings.system > kSystemStructuredZero) {
    if (out) return StoreNumber(u"", out);
    VARIANT empty;
    empty.vt = VT_EMPTY;
    return PutProperty(kIdsVersionNumber, &empty);
  }
  std::u16string number;
  if (FAILED(hr = BuildInitialNumber(userContext, atSubmit, settings, &number))) return hr;
  return StoreNumber(number, out);
}

// ---- The structured increase

HRESULT CKSVersionable::AppendMissingLevels(const KsNumberingSettings& settings, LONG depth,
                                            const std::u16string& separator, std::u16string* number, LONG missing,
                                            bool store) {
  if (settings.system != 3 && settings.system != kSystemStructuredZero) return Error().Raise(E_UNEXPECTED);
  std::u16string tail;
  LONG tailKind = 0;
  LONG top = depth;
  for (LONG d = depth; d > depth - missing; --d) {
    const LONG index = KsLevelIndexOfDepth(d);
    std::u16string value = KsLevelInitialValue(settings, index, settings.kinds[index], nullptr);
    if (d != depth) value += (tailKind != 0 ? separator : u"") + tail;
    tail = std::move(value);
    tailKind = settings.kinds[index];
    top = d;
  }
  if (missing > 0) *number += (settings.kinds[KsLevelIndexOfDepth(top)] != 0 ? separator : u"") + tail;
  return store ? PutPropertyString(kIdsVersionNumber, number->c_str()) : S_OK;
}

HRESULT CKSVersionable::IncreaseStructuredVersionNr(const KsStructuredIncrease& step, const VARIANT& current,
                                                    BSTR* out) {
  const KsNumberingSettings& settings = *step.settings;
  std::u16string number;
  if (current.vt == VT_BSTR) {
    if (current.bstrVal) number.assign(current.bstrVal, SysStringLen(current.bstrVal));
  } else if (!IsUnset(current)) {
    // A number that is no text cannot be counted on: the place's initial number replaces it.
    HRESULT hr = BuildInitialNumber(step.userContext, step.atSubmit, settings, &number);
    return FAILED(hr) ? hr : StoreNumber(number, out);
  }
  // The separators in front of the target field.
  const LONG n = step.depth + (!step.projectMode && step.atSubmit ? 1 : 0);
  LONG count = step.depth;
  for (LONG l = 1; l < n; ++l) {
    if (KindOfLevel(settings, l) == 0) --count;
  }
  if (!step.projectMode && !step.atSubmit) --count;
  if (count < 0) count = 0;
  const std::u16string& separator = step.separator;
  size_t start = 0;
  size_t end = number.size();
  if (!separator.empty()) {
    LONG found = 0;
    for (; found < count; ++found) {
      const size_t at = number.find(separator, start);
      if (at == std::u16string::npos) break;
      start = at + separator.size();
    }
    if (found < count) {
      if (!step.projectMode) {
        HRESULT hr = BuildInitialNumber(step.userContext, step.atSubmit, settings, &number);
        return FAILED(hr) ? hr : StoreNumber(number, out);
      }
      HRESULT hr = AppendMissingLevels(settings, step.depth, separator, &number, count - found, out == nullptr);
      if (FAILED(hr)) return hr;
      KsStructuredIncrease again = step;
      again.projectMode = false;
      again.userContext = false;
      if (settings.moment == kMomentNoIncreaseAfterAppend) again.increase = false;
      return IncreaseStructuredVersionNr(again, VariantValue(number.c_str()).Get(), out);
    }
    const size_t next = number.find(separator, start);
    if (next != std::u16string::npos) end = next;
  }
  number.resize(end);
  bool increase = step.increase;
  if (number.empty() && settings.system == kSystemStructuredZero) {
    bool blank = false;
    number = KsLevelInitialValue(settings, step.level, step.kind, &blank);
    start = 0;
    if (blank && step.level == 0) increase = false;
  }
  LONG level = step.level;
  LONG kind = step.kind;
  if (!step.projectMode && !step.atSubmit) {
    level = KsLevelIndexOfDepth(step.depth <= 1 ? 0 : step.depth - 1);
    kind = settings.kinds[level];
  }
  if (kind != 0) {
    std::u16string field = number.substr(std::min(start, number.size()));
    const std::u16string prefix = number.substr(0, std::min(start, number.size()));
    if (increase) {
      HRESULT hr = S_OK;
      if (kind == 3 || kind == 4) {
        hr = KsIncrementNumberValue(settings, level, kind, &field, &field);
      } else if (kind == 1 || kind == 2 || kind == 5 || kind == 6) {
        hr = KsIncrementLetterValue(settings, level, kind, &field, &field);
      }
      if (FAILED(hr)) return Error().Raise(hr);
    }
    std::u16string appended;
    if (!step.atSubmit && !step.userContext && step.kind != 0) {
      appended = separator + KsLevelInitialValue(settings, step.level, step.kind, nullptr);
    }
    number = prefix + field + appended;
  }
  return StoreNumber(number, out);
}

// ---- The rule

HRESULT CKSVersionable::ApplyNumbering(IUnknown* type, bool userContext, bool skipIncrease, bool atSubmit,
                                       BSTR* out) {
  KsNumberingSettings settings;
  HRESULT hr = LoadNumberingSettings(type, &settings);
  if (FAILED(hr)) return hr;
  switch (settings.system) {
    case kSystemNone: return S_OK;
    case kSystemScript: {
      if (skipIncrease) return S_OK;
      BStr code;
      if (FAILED(hr = ReadTypeScript(type, &code))) return hr;
      VariantValue result;
      hr = KsRunNumberingScript(Error(), Module(), code.Get(), static_cast<IKSVersionable9*>(this), result.Ptr());
      if (FAILED(hr)) return hr;
      if (out) {
        *out = result.Type() == VT_BSTR ? SysAllocString(result.Get().bstrVal) : nullptr;
        return result.Type() == VT_BSTR && !*out ? Error().Raise(E_OUTOFMEMORY) : S_OK;
      }
      return PutProperty(kIdsVersionNumber, result.Ptr());
    }
    case kSystemFlat:
      if (!userContext) return S_OK;
      [[fallthrough]];
    case 3:
    case kSystemStructuredZero: {
      KsNumberingLevel level;
      if (FAILED(hr = GetNumberingLevel(userContext, atSubmit, settings, &level))) return hr;
      KsStructuredIncrease step{&settings, userContext, !skipIncrease, atSubmit, level.projectMode,
                                level.separator,  level.depth, level.index, settings.kinds[level.index]};
      VariantValue current;
      if (FAILED(hr = ReadCurrentNumber(current.Ptr()))) return hr;
      return IncreaseStructuredVersionNr(step, current.Get(), out);
    }
    default: return Error().Raise(E_UNEXPECTED);
  }
}

HRESULT CKSVersionable::IncreaseVersionNr(IUnknown* type, bool userContext, bool skipIncrease, bool atSubmit,
                                          BSTR* out) {
  if (out) *out = nullptr;
  if (!Bound()) return NotBound();
  HRESULT hr = ApplyNumbering(type, userContext, skipIncrease, atSubmit, out);
  if (SUCCEEDED(hr)) return S_OK;
  if (hr == E_OUTOFMEMORY) return hr;
  // Whatever went wrong, the caller learns that the number could not be made, behind the reason.
  Error().Raise(KSEDM_E_CANNOTINCREASEVERSIONNUMBER, 1);
  return KSEDM_E_CANNOTINCREASEVERSIONNUMBER;
}

// ---- Operations of IKSVersionable

HRESULT CKSVersionable::InitializeVersionNr() {
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> type;
  HRESULT hr = GetDocumentType(&type);
  if (FAILED(hr)) return hr;
  return InitializeVersionNrValue(true, false, type.Get(), nullptr);
}

HRESULT CKSVersionable::get_NextVersionNr(BSTR* number) {
  if (!number) return Error().Raise(E_INVALIDARG);
  *number = nullptr;
  if (!Bound()) return NotBound();
  KsSectionWorkArea area;
  HRESULT hr = FindWorkArea(&area);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> type;
  if (FAILED(hr = GetDocumentType(&type))) return hr;
  KsNumberingSettings settings;
  if (FAILED(hr = LoadNumberingSettings(type.Get(), &settings))) return hr;
  bool keep = settings.moment != kMomentAtSubmit;
  if (!keep) {
    bool older = false;
    if (FAILED(hr = HasOlderVersions(&older))) return hr;
    keep = !older && !(area.userContext ? settings.increaseOnInitialSubmit
                                        : settings.increaseOnInitialReleaseFromWorkArea);
  }
  if (!keep && !settings.increaseOnQuickChange && area.userContext) {
    // A working copy keeps its number on submit only where the submit asks the quick-change setting: outside
    // work isolation and outside a configurable workflow. The answer is the number a submit would give.
    bool isolated = false, configurable = false;
    if (FAILED(hr = IsWorkIsolationMode(&isolated)) || FAILED(hr = IsInConfigurableWorkflow(&configurable))) return hr;
    LONG status = 0;
    if (!isolated && !configurable && FAILED(hr = ReadWorkflowStatus(&status))) return hr;
    keep = !isolated && !configurable && status == kStatusWorkingCopy;
  }
  if (!keep) {
    VARIANT_BOOL under = VARIANT_FALSE, inWorkArea = VARIANT_FALSE;
    if (FAILED(hr = get_IsUnderRevision(&under)) || FAILED(hr = get_IsInWorkArea(&inWorkArea))) return hr;
    keep = !under && !inWorkArea;
  }
  if (keep) return get_VersionNr(number);
  return IncreaseVersionNr(type.Get(), area.userContext, false, true, number);
}

}  // namespace edm
