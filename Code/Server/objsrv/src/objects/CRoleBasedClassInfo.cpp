#include "CRoleBasedClassInfo.h"

#include "KsClassFactsCache.h"
#include "KsClassFactsForgetting.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomSection.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const OLECHAR* kClassAttributes[] = {u"_CAN_VIEW",    u"_CAN_EDIT",          u"_CAN_CREATE",
                                               u"_ENCLOSURELINKROLE", u"_ISENCLOSURE", u"_OBJHASADDSECURITY"};

KsClassFactsCache<CRoleBasedClassInfo>& Cache() {
  static KsClassFactsCache<CRoleBasedClassInfo> cache;
  return cache;
}

}  // namespace

HRESULT CRoleBasedClassInfo::ReadRight(IKSItem* classItem, const OLECHAR* name, VariantValue& value) {
  BStr text(name);
  VariantValue read;
  HRESULT hr = classItem->GetAttribute(text, 0, nullptr, &read);
  if (FAILED(hr)) return Error().TakeOver(hr, classItem);
  if (read.Type() == VT_EMPTY) read.Ptr()->vt = VT_NULL;  // unset: no demand
  if (read.Type() != VT_BSTR && read.Type() != VT_NULL) return Error().Raise(E_UNEXPECTED);
  value = std::move(read);
  return S_OK;
}

HRESULT CRoleBasedClassInfo::ReadSwitch(IKSItem* classItem, const OLECHAR* name, bool* value) {
  BStr text(name);
  VariantValue read;
  HRESULT hr = classItem->GetAttribute(text, 0, nullptr, &read);
  if (FAILED(hr)) return Error().TakeOver(hr, classItem);
  // Any non-zero VT_BOOL is true: a stored 1 and a stored VARIANT_TRUE mean the same.
  *value = read.Type() == VT_BOOL && read.Get().boolVal != VARIANT_FALSE;
  return S_OK;
}

HRESULT CRoleBasedClassInfo::Load(IKSInternalSection* section, IKSItem* classItem) {
  HRESULT hr = ReadRight(classItem, u"_CAN_VIEW", canView_);
  if (SUCCEEDED(hr)) hr = ReadRight(classItem, u"_CAN_EDIT", canEdit_);
  if (SUCCEEDED(hr)) hr = ReadRight(classItem, u"_CAN_CREATE", canCreate_);
  if (FAILED(hr)) return hr;
  BStr roleName(u"_ENCLOSURELINKROLE");
  VariantValue role;
  hr = classItem->GetAttribute(roleName, 0, nullptr, &role);
  if (FAILED(hr)) return Error().TakeOver(hr, classItem);
  if (role.Type() == VT_BSTR) {
    hr = section->IdFromString(role.Get().bstrVal, &enclosureLinkRole_);
    if (FAILED(hr)) return Error().TakeOver(hr, section);
  } else if (role.Type() == VT_NULL || role.Type() == VT_EMPTY) {
    enclosureLinkRole_ = GUID{};
  } else {
    return Error().Raise(E_UNEXPECTED);
  }
  hr = ReadSwitch(classItem, u"_ISENCLOSURE", &isEnclosure_);
  if (SUCCEEDED(hr)) hr = ReadSwitch(classItem, u"_OBJHASADDSECURITY", &objHasAddSecurity_);
  return hr;
}

HRESULT KsGetRoleBasedClassInfo(CKSError& error, IKSInternalSection* section, IKSItem* item,
                                CRoleBasedClassInfo** info) {
  if (!info) return error.Raise(E_POINTER);
  *info = nullptr;
  if (!section || !item) return error.Raise(E_INVALIDARG);
  std::lock_guard<std::mutex> guard(Cache().Lock());
  GUID classId{};
  HRESULT hr = item->GetClassID(&classId, 0, 0);
  if (FAILED(hr)) return error.TakeOver(hr, item);
  BStr vaultName;
  hr = section->get_FullName(&vaultName);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  const std::u16string vault(vaultName.View());
  if (ComPtr<CRoleBasedClassInfo> kept = Cache().Find(classId, vault, {})) return kept.CopyTo(info);
  ComPtr<IKSCompoundItemService> service;
  hr = section->get_CompoundItemService(&service);
  if (SUCCEEDED(hr) && !service) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSItem> classItem;
  hr = service->OpenItem(classId, &classItem);
  if (hr == KSCI_E_NOOBJECT) {
    error.ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, service.Get());
  ComPtr<CRoleBasedClassInfo> loaded;
  loaded.Attach(new CRoleBasedClassInfo());
  hr = loaded->Load(section, classItem.Get());
  if (FAILED(hr)) return error.TakeOver(hr, static_cast<IDispatch*>(loaded.Get()));
  // Settings read at a past moment, or forgotten by a section's open transaction, serve this lookup only
  // (KsClassFactsForgetting.h).
  if (!KsMayKeepClassFacts(section, classId, false)) return loaded.CopyTo(info);
  return error.Guard([&] {
    Cache().Keep(classId, vault, {}, loaded);
    return loaded.CopyTo(info);
  });
}

void KsForgetRoleBasedClassInfo(REFGUID classId) { Cache().Forget(classId); }

bool KsIsRoleBasedClassAttribute(const OLECHAR* name) {
  if (!name) return false;
  for (const OLECHAR* attribute : kClassAttributes) {
    if (CvIEquals(name, attribute)) return true;
  }
  return false;
}

void KsClearRoleBasedClassCache() { Cache().Clear(); }
