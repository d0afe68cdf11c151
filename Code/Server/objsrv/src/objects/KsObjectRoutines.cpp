#include "KsObjectRoutines.h"

#include "CKSError.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <string>

const OLECHAR kKsInternalNamePath[] = u"CommonPropertySet._INTERNALNAME";
const OLECHAR kKsDisplayNamePath[] = u"CommonPropertySet._DISPLAYNAME";
const OLECHAR kKsIsFolderPath[] = u"KSFSOBJECTPROPERTYSET._ISFOLDER";
const OLECHAR kKsLastContextName[] = u"__LAST_CONTEXT";

namespace {

constexpr OLECHAR kStreamContextPrefix[] = u"__USE_STREAMCONTEXT_";
constexpr OLECHAR kStreamOriginPrefix[] = u"__STREAMCONTEXT_ORIGIN_";
constexpr OLECHAR kClassNamePath[] =
    u"*class%.*XC4800981716F11D1B47B000000000000%.CommonPropertySet._INTERNALNAME";
constexpr OLECHAR kMainClassNamePath[] =
    u"*X14DD99E3520311D10000000000000000%.*class%.*XC4800981716F11D1B47B000000000000%.CommonPropertySet._INTERNALNAME";
constexpr OLECHAR kClassLinkPath[] = u"*class%.*X20562E0CDAB9492981078D9437C3B617%";

HRESULT ReadWithoutContext(CKSError& error, IKSItem* item, const OLECHAR* name, VARIANT* value) {
  BStr text(name);
  HRESULT hr = item->GetAttribute(text, 0, nullptr, value);
  return FAILED(hr) ? error.TakeOver(hr, item) : S_OK;
}

HRESULT ReadLastContext(CKSError& error, IKSItem* item, GUID* id) {
  VariantValue value;
  HRESULT hr = ReadWithoutContext(error, item, kKsLastContextName, &value);
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) {
    *id = GUID{};
    return S_OK;
  }
  if (value.Type() != VT_BSTR) return error.Raise(E_UNEXPECTED);
  hr = CLSIDFromString(value.Get().bstrVal, id);
  return FAILED(hr) ? error.Raise(hr) : S_OK;
}

HRESULT WriteLastContext(CKSError& error, IKSItem* item, const GUID* levelIds, LONG levelFlags, REFGUID id) {
  OLECHAR text[40];
  StringFromGUID2(id, text, 40);
  BStr name(kKsLastContextName);
  VariantValue value(text);
  HRESULT hr = item->SetAttribute(name, 1, 0, nullptr, value.Get());
  if (FAILED(hr)) return error.TakeOver(hr, item);
  if (!levelIds || !(levelFlags & 0x01) || id == levelIds[0]) return S_OK;
  GUID child = id;
  hr = item->AddLink(nullptr, child, kKsContextLevelLink, 0, 0, const_cast<GUID*>(levelIds), 0);
  if (hr == KSCI_E_LINKALREADYEXISTS) {
    error.ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? error.TakeOver(hr, item) : S_OK;
}

HRESULT ReadClassPath(CKSError& error, IInternalKSObject2* object, const OLECHAR* path, BSTR* out) {
  BStr text(path);
  VariantValue value;
  HRESULT hr = object->GetAttribute(text, &value);
  if (FAILED(hr)) return error.TakeOver(hr, object);
  if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return S_FALSE;
  if (value.Type() != VT_BSTR) return error.Raise(E_UNEXPECTED);
  *out = SysAllocString(value.Get().bstrVal ? value.Get().bstrVal : u"");
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

}  // namespace

HRESULT KsLastContextId(CKSError& error, bool read, IKSItem* item, const GUID* levelIds, LONG levelFlags, GUID* id) {
  if (!item || !id) return error.Raise(E_INVALIDARG);
  return read ? ReadLastContext(error, item, id) : WriteLastContext(error, item, levelIds, levelFlags, *id);
}

HRESULT KsStreamContextFlag(CKSError& error, bool read, IKSItem* item, const OLECHAR* stream, LONG* flag) {
  if (!item || !stream || !flag) return error.Raise(E_INVALIDARG);
  std::u16string name;
  try {
    name = kStreamContextPrefix;
    name += stream;
  } catch (const std::bad_alloc&) {
    return error.Raise(E_OUTOFMEMORY);
  }
  if (read) {
    VariantValue value;
    HRESULT hr = ReadWithoutContext(error, item, name.c_str(), &value);
    if (FAILED(hr)) return hr;
    if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) {
      *flag = 0;
      return S_OK;
    }
    if (value.Type() != VT_I4) return error.Raise(E_UNEXPECTED);
    *flag = value.Get().lVal > 0 ? 1 : 0;
    return S_OK;
  }
  BStr text(name);
  VariantValue value(static_cast<LONG>(*flag != 0 ? 1 : 0));
  HRESULT hr = item->SetAttribute(text, 1, 0, nullptr, value.Get());
  return FAILED(hr) ? error.TakeOver(hr, item) : S_OK;
}

HRESULT KsGetClassInternalName(CKSError& error, IInternalKSObject2* object, bool throughMain, BSTR* name) {
  if (!name) return error.Raise(E_POINTER);
  *name = nullptr;
  if (!object) return error.Raise(E_INVALIDARG);
  return ReadClassPath(error, object, throughMain ? kMainClassNamePath : kClassNamePath, name);
}

HRESULT KsGetClassLinkedName(CKSError& error, IInternalKSObject2* object, BSTR* name) {
  if (!name) return error.Raise(E_POINTER);
  *name = nullptr;
  if (!object) return error.Raise(E_INVALIDARG);
  BStr kindText;
  HRESULT hr = ReadClassPath(error, object, kClassLinkPath, &kindText);
  if (hr != S_OK) return hr;
  ComPtr<IKSSection> section;
  hr = object->GetSectionInterface(IID_IKSSection, &section);
  if (FAILED(hr) || !section) return error.TakeOver(FAILED(hr) ? hr : E_UNEXPECTED, object);
  GUID kind{};
  hr = section->IdFromString(kindText, &kind);
  if (FAILED(hr)) return error.TakeOver(hr, section.Get());
  ComPtr<IKSObject> child;
  hr = object->GetUniqueChild(kind, &child);
  if (FAILED(hr) || !child) return error.TakeOver(FAILED(hr) ? hr : E_UNEXPECTED, object);
  hr = child->GetInternalName(name);
  return FAILED(hr) ? error.TakeOver(hr, child.Get()) : S_OK;
}

HRESULT KsStreamVersionOrigin(CKSError& error, bool read, IKSItem* item, const OLECHAR* stream, GUID* origin) {
  if (!item || !stream || (read && !origin)) return error.Raise(E_INVALIDARG);
  std::u16string name;
  try {
    name = kStreamOriginPrefix;
    name += stream;
  } catch (const std::bad_alloc&) {
    return error.Raise(E_OUTOFMEMORY);
  }
  if (read) {
    VariantValue value;
    HRESULT hr = ReadWithoutContext(error, item, name.c_str(), &value);
    if (FAILED(hr)) return hr;
    *origin = GUID{};
    if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return S_FALSE;
    if (value.Type() != VT_BSTR) return error.Raise(E_UNEXPECTED);
    hr = CLSIDFromString(value.Get().bstrVal, origin);
    return FAILED(hr) ? error.Raise(hr) : S_OK;
  }
  BStr text(name);
  VariantValue value;
  if (origin) {
    OLECHAR braced[40];
    StringFromGUID2(*origin, braced, 40);
    value = VariantValue(braced);
  }
  HRESULT hr = item->SetAttribute(text, 1, 0, nullptr, value.Get());
  return FAILED(hr) ? error.TakeOver(hr, item) : S_OK;
}
