// CKSServer: clearing the lock IDs of a vault's documents, for the administrator who frees what clients left
// locked. The documents are found by the engine's selection over what folders hold; each is unlocked through the
// object layer so that the section's own rules for writing the lock ID apply.
#include "CKSServer.h"

#include "KsModelIds.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>

namespace {

constexpr OLECHAR kLockIdPath[] = u"KSDocumentPropertySet._DOCLOCKID";
constexpr ULONG kHasOtherValue = 6;
constexpr ULONG kWildcard = 15;

// The engine's wildcard for a lock ID of account in any domain: any text, the domain's backslash, the account. The
// backslash and the account's own "*", "?" and "\" are escaped, since the wildcard takes "\" for an escape: a
// name never matches more accounts than itself, nor names that merely end like it.
std::u16string AnyDomainPattern(const std::u16string& account) {
  std::u16string pattern = u"*\\\\";
  for (const char16_t c : account) {
    if (c == u'*' || c == u'?' || c == u'\\') pattern += u'\\';
    pattern += c;
  }
  return pattern;
}

// The documents folders hold whose lock ID is set (user empty) or names that account.
HRESULT FindLockedDocuments(CKSError& error, IKSSection* section, const std::u16string& user,
                            ComPtr<IKSEngineQuery>& locked) {
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = error.Ask(section, IID_IKSExtendedSection, &extended);
  ComPtr<IKSCompoundItemService> service;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(extended->get_CompoundItemService(&service), section);
  ComPtr<IUnknown> made;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(service->CreateQuery(0, 1, 0, 0, &made), service.Get());
  ComPtr<IKSEngineQuery> all, held;
  if (SUCCEEDED(hr)) hr = error.Ask(made.Get(), IID_IKSEngineQuery, &all);
  GUID link = kKsDocumentContainmentLink;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(all->StepLink(1, &link, 0, 1, 0, nullptr, 0, &held), all.Get());
  if (FAILED(hr)) return hr;
  BStr path(kLockIdPath);
  const std::u16string wanted = user.empty() ? std::u16string() : AnyDomainPattern(user);
  VariantValue value(wanted.c_str());
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {user.empty() ? kHasOtherValue : kWildcard};
  VARIANT values[] = {value.Get()};
  return error.TakeOverFailure(held->Select(0, 1, paths, operators, values, 0, nullptr, 0, &locked), held.Get());
}

HRESULT ClearLockId(CKSError& error, IKSSection* section, const GUID& id) {
  ComPtr<IKSObject> object;
  HRESULT hr = error.TakeOverFailure(section->OpenObject(id, &object), section);
  ComPtr<IKSExtendedObject> extended;
  if (SUCCEEDED(hr)) hr = error.Ask(object.Get(), IID_IKSExtendedObject, &extended);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(extended->DeleteAttribute(1, 0, BStr(kLockIdPath).Get()), object.Get());
  return hr;
}

// A progress answer that ends the run: S_OK goes on, and so does E_ACCESSDENIED (a sink that cannot be called back
// with the caller's authentication is done without).
bool StopsTheRun(HRESULT answer) { return answer != S_OK && answer != E_ACCESSDENIED; }

}  // namespace

HRESULT CKSServer::UnlockAllDocuments(BSTR name, BSTR section, BSTR user, VARIANT_BOOL countOnly,
                                      IKSProgress* progress, LONG* count) {
  if (count) *count = 0;
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!name || !*name || !count) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IKSSection> opened;
    HRESULT hr = OpenDataStoreSection(name, section, opened);
    if (FAILED(hr)) return hr;
    ComPtr<IKSEngineQuery> locked;
    hr = FindLockedDocuments(Error(), opened.Get(), user ? std::u16string(BStrText(user)) : std::u16string(), locked);
    ULONG found = 0;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(locked->Count(&found), locked.Get());
    if (FAILED(hr) || countOnly) {
      opened->Abort();
      if (SUCCEEDED(hr)) *count = static_cast<LONG>(found);
      return hr;
    }
    *count = static_cast<LONG>(found);
    if (progress && progress->SetTotal(static_cast<LONG>(found) + 1) == E_ACCESSDENIED) progress = nullptr;
    const ULONG step = found / 100 + 1;
    for (ULONG i = 0; SUCCEEDED(hr) && hr != S_FALSE && i < found; ++i) {
      if (progress && i % step == 0) {
        const HRESULT answer = progress->SetPosition(static_cast<LONG>(i) + 1);
        if (StopsTheRun(answer)) {
          hr = SUCCEEDED(answer) ? S_FALSE : answer;
          break;
        }
      }
      GUID id{};
      hr = Error().TakeOverFailure(locked->GetAt(i, &id), locked.Get());
      if (SUCCEEDED(hr)) hr = ClearLockId(Error(), opened.Get(), id);
    }
    if (hr == S_OK && found > 0) hr = opened->Commit();
    if (hr != S_OK) opened->Abort();
    if (progress) progress->SetPosition(static_cast<LONG>(found) + 1);
    return hr;
  });
}
