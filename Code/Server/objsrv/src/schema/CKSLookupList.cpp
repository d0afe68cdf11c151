#include "CKSLookupList.h"

#include "CKSError.h"
#include "KsFieldPathTree.h"
#include "KsPropertyNameIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSection.h>

#include <new>
#include <vector>

const GUID KsLookupListMetaClassId = {0x67CB6D34, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const GUID KsLookupValueLink = {0x04750739, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};

CKSLookupList::CKSLookupList(CLibrary* library) : CKSMetaObject(0, library, KsLookupListMetaClassId) {
  Error().SetInterfaceId(IID_IKSLookupList);
  InitTypeInfo(IID_IKSLookupList2, static_cast<IKSLookupList2*>(this));
}

CKSLookupList::~CKSLookupList() = default;

void* CKSLookupList::GetInterface(REFIID iid) {
  if (iid == IID_IKSLookupList || iid == IID_IKSLookupList2 || iid == IID_IDispatch) {
    return static_cast<IKSLookupList2*>(this);
  }
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSLookupList::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                      IKSLookupList** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSLookupList> made;
  made.Attach(new (std::nothrow) CKSLookupList(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSLookupList2*>(made.Detach());
  return S_OK;
}

HRESULT CKSLookupList::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                      IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSLookupList* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;
  return hr;
}

HRESULT CKSLookupList::BuildPrivilegeName(CKSError& error, UINT textId, const OLECHAR* listName, BSTR* name) {
  *name = nullptr;
  BStr text;
  HRESULT hr = error.LoadStringBstr(textId, &text);
  if (FAILED(hr)) return hr;
  std::u16string joined(text.Get() ? text.Get() : u"");
  joined += u"_";
  joined += listName ? listName : u"";
  *name = SysAllocString(joined.c_str());
  return *name ? S_OK : error.Raise(E_OUTOFMEMORY);
}

HRESULT CKSLookupList::ValueToText(CKSError& error, const VARIANT& value, BSTR* text) {
  *text = nullptr;
  switch (value.vt) {
    case VT_BSTR:
      *text = SysAllocString(value.bstrVal ? value.bstrVal : u"");
      return *text ? S_OK : error.Raise(E_OUTOFMEMORY);
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL: {
      VariantValue converted;
      HRESULT hr = VariantChangeType(converted.Ptr(), &value, 0, VT_BSTR);
      if (FAILED(hr)) return error.Raise(hr);
      *text = SysAllocString(converted.Get().bstrVal ? converted.Get().bstrVal : u"");
      return *text ? S_OK : error.Raise(E_OUTOFMEMORY);
    }
    default:
      return error.Raise(E_INVALIDARG);
  }
}

HRESULT CKSLookupList::CheckBoundObject() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSLookupList::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSLookupList::RenamePrivileges(const OLECHAR* oldName, const OLECHAR* newName) {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  if (FAILED(hr = Error().Ask(metaStore.Get(), IID_IKSRoleBasedSecurityDefinition, &definition))) return hr;
  for (UINT textId : {IDS_PN_PRIVILEGE_LOOKUPEDIT, IDS_PN_PRIVILEGE_LOOKUPUNLISTED}) {
    BStr oldPrivilege, newPrivilege;
    if (FAILED(hr = BuildPrivilegeName(Error(), textId, oldName, &oldPrivilege)) ||
        FAILED(hr = BuildPrivilegeName(Error(), textId, newName, &newPrivilege))) {
      return hr;
    }
    ComPtr<IKSPrivilege> privilege;
    hr = definition->GetPrivilege(oldPrivilege, &privilege);
    if (SUCCEEDED(hr) && !privilege) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, definition.Get());
    ComPtr<IKSObject> object;
    if (FAILED(hr = KsPersistentObjectOf(Error(), privilege.Get(), &object))) return hr;
    if (FAILED(hr = object->PutInternalName(newPrivilege))) return Error().TakeOver(hr, object.Get());
  }
  return S_OK;
}

// The list and its two privileges are renamed together, or the transaction goes.
HRESULT CKSLookupList::put_Name(BSTR name) {
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  BStr oldName;
  if (FAILED(hr = PersistentObject()->GetInternalName(&oldName))) return Error().TakeOver(hr, PersistentObject());
  if (FAILED(hr = PersistentObject()->PutInternalName(name))) return Error().TakeOver(hr, PersistentObject());
  hr = RenamePrivileges(oldName.Get(), name);
  if (FAILED(hr)) {
    GetSection()->Abort();
    Error().Publish();
  }
  return hr;
}

HRESULT CKSLookupList::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSLookupList::put_DisplayName(BSTR name) {
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : Error().TakeOverFailure(PersistentObject()->PutDisplayName(name), PersistentObject());
}

HRESULT CKSLookupList::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : Error().TakeOverFailure(GetSection()->IdToString(ObjectId(), id), GetSection());
}

HRESULT CKSLookupList::get_Values(VARIANT* values) {
  if (!values) return Error().Raise(E_INVALIDARG);
  VariantInit(values);
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  hr = PersistentObject()->EnumChildren(KsLookupValueLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  std::vector<BStr> texts;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (hr != S_OK || fetched == 0) break;
    ComPtr<IKSObject> value;
    hr = GetSection()->OpenObject(record.childId, &value);
    if (SUCCEEDED(hr) && !value) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    BStr text;
    if (FAILED(hr = value->GetInternalName(&text))) return Error().TakeOver(hr, value.Get());
    texts.push_back(std::move(text));
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    hr = SafeArrayPutElement(array, &i, texts[i].Get() ? texts[i].Get() : BStr(u"").Get());
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
  }
  values->vt = VT_ARRAY | VT_BSTR;
  values->parray = array;
  return S_OK;
}

HRESULT CKSLookupList::AddValue(VARIANT value) {
  HRESULT hr = CheckBoundObject();
  BStr text;
  if (SUCCEEDED(hr)) hr = ValueToText(Error(), value, &text);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> existing;
  hr = PersistentObject()->FindChildByInternalName(KsLookupValueLink, text, &existing);
  if (SUCCEEDED(hr) && existing) return Error().Raise(KSOM_E_LOOKUPVALUEALREADYEXISTS);
  if (hr != KSOM_E_OBJECTNOTFOUND) return Error().TakeOver(FAILED(hr) ? hr : E_UNEXPECTED, PersistentObject());
  Error().ClearErrorInfo();
  ComPtr<IKSObject> made;
  if (FAILED(hr = KsCreateObjectOfKind(Error(), GetSection(), kKsKindLookupValue, &made))) return hr;
  if (FAILED(hr = made->PutInternalName(text))) return Error().TakeOver(hr, made.Get());
  hr = PersistentObject()->AddRelation(nullptr, made.Get(), KsLookupValueLink, 0);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSLookupList::RemoveValue(VARIANT value) {
  HRESULT hr = CheckBoundObject();
  BStr text;
  if (SUCCEEDED(hr)) hr = ValueToText(Error(), value, &text);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> existing;
  hr = PersistentObject()->FindChildByInternalName(KsLookupValueLink, text, &existing);
  if (hr == KSOM_E_OBJECTNOTFOUND || (SUCCEEDED(hr) && !existing)) {
    Error().ClearErrorInfo();
    return Error().Raise(KSOM_E_LOOKUPVALUENOTFOUND);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  // The value object itself is left to the store.
  return KsRemoveLink(Error(), PersistentObject(), existing.Get(), KsLookupValueLink);
}

// The checker's first own operation is called through its type information with the privilege name and the
// out value: the list only supplies the name.
HRESULT CKSLookupList::QueryPrivilege(UINT textId, IUnknown* checker, VARIANT* value) {
  if (!checker || !value) return Error().Raise(E_INVALIDARG);
  VariantInit(value);
  HRESULT hr = CheckBoundObject();
  BStr listName, privilege;
  if (SUCCEEDED(hr) && FAILED(hr = PersistentObject()->GetInternalName(&listName))) {
    Error().TakeOver(hr, PersistentObject());
  }
  if (SUCCEEDED(hr)) hr = BuildPrivilegeName(Error(), textId, listName.Get(), &privilege);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> dispatch;
  if (FAILED(hr = Error().Ask(checker, IID_IDispatch, &dispatch))) return hr;
  ComPtr<ITypeInfo> info;
  hr = dispatch->GetTypeInfo(0, 0, &info);
  if (SUCCEEDED(hr) && !info) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, dispatch.Get());
  // The first operation after IDispatch: the function with the lowest vtable slot past IDispatch's seven.
  TYPEATTR* attributes = nullptr;
  if (FAILED(hr = info->GetTypeAttr(&attributes))) return Error().Raise(hr);
  const WORD count = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);
  constexpr SHORT kFirstOwnSlot = 7 * sizeof(void*);
  MEMBERID member = DISPID_UNKNOWN;
  SHORT lowest = 0x7FFF;
  for (WORD i = 0; i < count; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info->GetFuncDesc(i, &function))) continue;
    if (function->oVft >= kFirstOwnSlot && function->oVft < lowest) {
      lowest = function->oVft;
      member = function->memid;
    }
    info->ReleaseFuncDesc(function);
  }
  if (member == DISPID_UNKNOWN) return Error().Raise(E_INVALIDARG);
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = privilege.Get();
  DISPPARAMS parameters{&argument, nullptr, 1, 0};
  EXCEPINFO exception{};
  hr = dispatch->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &parameters, value, &exception, nullptr);
  if (hr == DISP_E_EXCEPTION) {
    Error().SetFromExcepInfo(exception);
    return exception.scode;
  }
  return FAILED(hr) ? Error().TakeOver(hr, dispatch.Get()) : hr;
}

HRESULT CKSLookupList::QueryEditPrivilege(IUnknown* checker, VARIANT* value) {
  return QueryPrivilege(IDS_PN_PRIVILEGE_LOOKUPEDIT, checker, value);
}

HRESULT CKSLookupList::QueryEnterUnlistedPrivilege(IUnknown* checker, VARIANT* value) {
  return QueryPrivilege(IDS_PN_PRIVILEGE_LOOKUPUNLISTED, checker, value);
}

// The engine keeps no value set of its own: the set is the engine query of the items linked below the list in
// every context, and passing it links each of them below the list in the vault's root context, where the
// schema lives (members linked there already are passed over). A value added in a context of its own thus
// becomes one of the list's values everywhere; a value removed here stays removed.
HRESULT CKSLookupList::PassValueSet() {
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSEngineQuery> values;
  if (FAILED(hr = ValueSetInEveryContext(values))) return hr;
  LONG levelCount = 0;
  GUID* levelIds = nullptr;
  hr = ExtendedSection()->GetContextIds(&levelCount, &levelIds);
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  GUID listId = ObjectId(), linkClass = KsLookupValueLink;
  constexpr LONG kRootLevel = 1, kPlainLinkKind = 7;
  hr = levelCount < kRootLevel ? E_UNEXPECTED
                               : values->LinkAllTo(&listId, &linkClass, 0, kRootLevel, levelCount, levelIds,
                                                   kPlainLinkKind);
  CoTaskMemFree(levelIds);
  if (FAILED(hr)) {
    Error().TakeOver(hr, values.Get());
    GetSection()->Abort();
  }
  return hr;
}

HRESULT CKSLookupList::ValueSetInEveryContext(ComPtr<IKSEngineQuery>& values) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = ExtendedSection()->get_CompoundItemService(&service);
  if (SUCCEEDED(hr) && !service) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  GUID listId = ObjectId(), linkClass = KsLookupValueLink;
  ComPtr<IUnknown> made;
  if (FAILED(hr = service->CreateItemSet(1, &listId, &made))) return Error().TakeOver(hr, service.Get());
  ComPtr<IKSEngineQuery> list;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSEngineQuery, &list))) return hr;
  constexpr LONG kChildren = 1, kEveryContext = 0;
  hr = list->StepLink(kChildren, &linkClass, kEveryContext, 1, 0, nullptr, 0, values.ReleaseAndGetAddressOf());
  return FAILED(hr) ? Error().TakeOver(hr, list.Get()) : S_OK;
}
