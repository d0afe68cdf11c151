#include "CClassInheritanceInfo.h"

#include "KsClassFactsCache.h"
#include "KsClassFactsForgetting.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomSection.h>

#include <mutex>
#include <string>

namespace {

KsClassFactsCache<CClassInheritanceInfo>& Cache() {
  static KsClassFactsCache<CClassInheritanceInfo> cache;
  return cache;
}

}  // namespace

// A style that is not a number (unset, or of another type) names no inheritance.
HRESULT CClassInheritanceInfo::ReadStyle(IKSItem* item, const OLECHAR* name, std::vector<GUID>& levelIds,
                                         LONG* style) {
  VariantValue value;
  HRESULT hr = item->GetAttribute(BStr(name), static_cast<LONG>(levelIds.size()), levelIds.data(), &value);
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  *style = value.Type() == VT_I4 ? value.Get().lVal : 0;
  return S_OK;
}

HRESULT CClassInheritanceInfo::Load(IKSCompoundItemService* service, REFGUID classId,
                                    const std::vector<GUID>& levelIds) {
  std::vector<GUID> levels = levelIds;  // the engine takes them unqualified
  ComPtr<IKSItem> classItem;
  HRESULT hr = service->OpenItem(classId, &classItem);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    stored_ = false;
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, service);
  stored_ = true;
  if (FAILED(hr = ReadStyle(classItem.Get(), kKsClassInheritanceStyle, levels, &style_))) return hr;
  GUID storageKind = kKsClassesLink;
  ComPtr<IEnumKSLINK> links;
  hr = classItem->EnumChildren(&storageKind, 1, 1, static_cast<LONG>(levels.size()), levels.data(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, classItem.Get());
  KSLINK link{};
  ULONG got = 0;
  while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
    ComPtr<IKSItem> storage;
    hr = service->OpenItem(link.childId, &storage);
    if (FAILED(hr)) return Error().TakeOver(hr, service);
    LONG style = 0;
    if (FAILED(hr = ReadStyle(storage.Get(), kKsStorageInheritanceStyle, levels, &style))) return hr;
    hr = Error().Guard([&] {
      storages_.push_back(Storage{link.childId, style});
      return S_OK;
    });
    if (FAILED(hr)) return hr;
  }
  return FAILED(hr) ? Error().TakeOver(hr, links.Get()) : S_OK;
}

HRESULT KsGetClassInheritanceInfo(CKSError& error, IKSInternalSection* section, REFGUID classId, LONG levelCount,
                                  const GUID* levelIds, CClassInheritanceInfo** info) {
  if (!info) return error.Raise(E_POINTER);
  *info = nullptr;
  if (!section || levelCount < 0 || (levelCount > 0 && !levelIds)) return error.Raise(E_INVALIDARG);
  std::vector<GUID> levels;
  HRESULT hr = error.Guard([&] {
    levels.assign(levelIds, levelIds + levelCount);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> guard(Cache().Lock());
  BStr vaultName;
  hr = section->get_FullName(&vaultName);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  const std::u16string vault(vaultName.View());
  if (ComPtr<CClassInheritanceInfo> kept = Cache().Find(classId, vault, levels)) return kept.CopyTo(info);
  ComPtr<IKSCompoundItemService> service;
  hr = section->get_CompoundItemService(&service);
  if (SUCCEEDED(hr) && !service) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<CClassInheritanceInfo> loaded;
  loaded.Attach(new CClassInheritanceInfo());
  hr = loaded->Load(service.Get(), classId, levels);
  if (FAILED(hr)) return error.TakeOver(hr, static_cast<IDispatch*>(loaded.Get()));
  // Facts read at a past moment, or forgotten by a section's open transaction (they may be its own uncommitted
  // ones, or the committed ones it is about to replace), serve this lookup only.
  if (!KsMayKeepClassFacts(section, classId, true)) return loaded.CopyTo(info);
  return error.Guard([&] {
    Cache().Keep(classId, vault, std::move(levels), loaded);
    return loaded.CopyTo(info);
  });
}

void KsForgetClassInheritanceInfo(REFGUID classId) { Cache().Forget(classId); }

void KsForgetEveryClassInheritanceInfo() { KsClearClassInheritanceCache(); }

void KsClearClassInheritanceCache() { Cache().Clear(); }
