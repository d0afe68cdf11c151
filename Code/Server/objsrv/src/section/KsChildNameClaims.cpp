#include "KsChildNameClaims.h"

#include "CKSError.h"
#include "KsEngineFailure.h"
#include "KsModelIds.h"
#include "KsObjectRoutines.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>

#include <cstdint>

namespace {

constexpr std::u16string_view kClaimPrefix = u"__CHILDNAME:";

}  // namespace

// The claim's attribute: the prefix and a 64-bit FNV-1a digest of the name in lower case, in hexadecimal. A name may
// hold what no attribute name may (a ';' makes a name a path expression); two names of one digest only ever cost
// a needless conflict.
std::u16string KsChildNameClaims::ClaimOf(std::u16string_view displayName) {
  uint64_t digest = 14695981039346656037ull;
  for (const char16_t unit : CvToLower(displayName)) {
    for (const uint8_t byte : {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)}) {
      digest = (digest ^ byte) * 1099511628211ull;
    }
  }
  std::u16string claim(kClaimPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) claim.push_back(u"0123456789ABCDEF"[(digest >> shift) & 0xF]);
  return claim;
}

bool KsChildNameClaims::IsClaim(std::u16string_view name) {
  return name.size() >= kClaimPrefix.size() && CvIEquals(name.substr(0, kClaimPrefix.size()), kClaimPrefix);
}

void KsChildNameClaims::Note(const GUID& child, LONG levelCount, const GUID* levelIds) {
  std::vector<GUID> path;
  if (levelCount > 0 && levelIds) path.assign(levelIds, levelIds + levelCount);
  noted_[child] = std::move(path);
}

HRESULT KsChildNameClaims::Write(CKSError& error, IKSCompoundItemService* service) {
  written_.clear();
  for (const auto& [child, path] : noted_) {
    const HRESULT hr = WriteFor(error, service, child, path);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT KsChildNameClaims::WriteFor(CKSError& error, IKSCompoundItemService* service, const GUID& child,
                                    const std::vector<GUID>& path) {
  ComPtr<IKSItem> item;
  HRESULT hr = service->OpenItem(child, &item);
  if (hr == KSCI_E_NOOBJECT) {
    error.ClearErrorInfo();  // purged in this transaction: it holds no name
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, service);
  const LONG count = static_cast<LONG>(path.size());
  GUID* ids = count > 0 ? const_cast<GUID*>(path.data()) : nullptr;
  VariantValue shown;
  hr = item->GetAttribute(BStr(kKsDisplayNamePath).Get(), count, ids, shown.Ptr());
  if (FAILED(hr)) return KsTakeOverEngineFailure(error, hr, item.Get());
  if (shown.Type() != VT_BSTR || SysStringLen(shown.Get().bstrVal) == 0) return S_OK;
  const std::u16string name(shown.Get().bstrVal, SysStringLen(shown.Get().bstrVal));
  const BStr claim(ClaimOf(name));
  const VariantValue holder(CvGuidToString(child).c_str());
  for (GUID role : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
    ComPtr<IEnumKSLINK> parents;
    if (FAILED(hr = item->EnumParents(&role, 1, 1, count, ids, &parents))) {
      return KsTakeOverEngineFailure(error, hr, item.Get());
    }
    for (;;) {
      KSLINK link{};
      ULONG got = 0;
      if (FAILED(hr = parents->Next(1, &link, &got))) return error.TakeOver(hr, parents.Get());
      if (got == 0) break;
      if (link.deleted != 0) continue;
      hr = item->SetAttributeOf(link.parentId, claim.Get(), 0, 0, nullptr, holder.Get());
      if (FAILED(hr)) return KsTakeOverEngineFailure(error, hr, item.Get());
      written_.emplace_back(std::u16string(claim.View()), name);
    }
  }
  return S_OK;
}

std::u16string KsChildNameClaims::ConflictingName(std::u16string_view description) const {
  for (const auto& [claim, name] : written_) {
    if (description.find(u"'" + claim + u"'") != std::u16string_view::npos) return name;
  }
  return {};
}

void KsChildNameClaims::Clear() {
  noted_.clear();
  written_.clear();
}
