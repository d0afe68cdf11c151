// Finding objects by what a client holds of them: the ID of one of their versions, a document's global ID, and the
// icon a folder shows.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsFieldPath.h>

#include <string_view>

namespace {

constexpr OLECHAR kDocumentSet[] = u"KSDocumentPropertySet";
constexpr OLECHAR kGlobalIdName[] = u"_PET0_LOCAL_GLOBALID";
constexpr OLECHAR kIconIndexPath[] = u"KSFSOBJECTPROPERTYSET._ICONINDEX";
// The link class (an ID text) from a folder a field path made to the lookup value it stands for; "*" and empty
// texts mark folders that stand for none.
constexpr OLECHAR kLookupValueRole[] = u"__COMPLEXLOOKUPVALUELINKROLE";
constexpr ULONG kEqual = 1;
constexpr LONG kEveryContext = 1;

}  // namespace

HRESULT CKSDocumentRepository::OpenObjectOfText(BSTR id, IKSObject** object) {
  *object = nullptr;
  GUID objectId{};
  HRESULT hr = Section()->IdFromString(id, &objectId);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  hr = Section()->OpenObject(objectId, object);
  if (SUCCEEDED(hr) && !*object) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, Section()) : S_OK;
}

HRESULT CKSDocumentRepository::GetFSObjectIDWithVersionID(BSTR versionId, BSTR* id) {
  return Error().Guard([&] {
    if (id) *id = nullptr;
    if (!id) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (!versionId) return Error().Raise(E_INVALIDARG);
    GUID version{};
    HRESULT hr = Section()->IdFromString(versionId, &version);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    ComPtr<IKSCompoundItemService> items;
    if (FAILED(hr = GetSection()->get_CompoundItemService(&items))) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSItem> item;
    if (FAILED(hr = items->OpenItem(version, &item))) return Error().TakeOver(hr, items.Get());
    GUID role = kKsVersionLink;
    ComPtr<IEnumKSLINK> owners;
    if (FAILED(hr = item->EnumParents(&role, 1, 1, 0, nullptr, &owners))) return Error().TakeOver(hr, item.Get());
    KSLINK owner{};
    ULONG fetched = 0;
    if (owners && FAILED(hr = owners->Next(1, &owner, &fetched))) return Error().TakeOver(hr, owners.Get());
    if (fetched != 1) return Error().Raise(KSEDM_E_FSOBJECTNOTFOUND);
    return Error().TakeOverFailure(Section()->IdToString(owner.parentId, id), Section());
  });
}

HRESULT CKSDocumentRepository::GetDocumentIDWithGlobalID(BSTR globalId, BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    if (!globalId) return E_POINTER;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    // Every document filed in a folder, in every context.
    ComPtr<IKSObjectQuery> all, documents, matching;
    HRESULT hr = Section()->CreateQuery(0, 1, &all);
    if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    hr = all->Navigate1(kKsDocumentContainmentLink, kEveryContext, &documents);
    if (SUCCEEDED(hr) && !documents) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, all.Get());
    BStr path;
    if (FAILED(hr = KsPropertyPathOfText(Error(), kDocumentSet, kGlobalIdName, &path, nullptr, nullptr))) return hr;
    BSTR paths[] = {path.Get()};
    ULONG operators[] = {kEqual};
    VariantValue value(globalId);
    hr = documents->SelectByPaths(0, 1, paths, operators, value.Ptr(), kEveryContext, 0, &matching);
    if (SUCCEEDED(hr) && !matching) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, documents.Get());
    LONG count = 0;
    if (FAILED(hr = matching->get_Count(&count))) return Error().TakeOver(hr, matching.Get());
    if (count > 1) return Error().Raise(E_UNEXPECTED);
    GUID found{};
    if (count == 1) {
      ComPtr<IKSEngineQuery> set;
      if (FAILED(hr = matching->get_EngineQuery(&set))) return Error().TakeOver(hr, matching.Get());
      if (FAILED(hr = set->GetAt(0, &found))) return Error().TakeOver(hr, set.Get());
      return Error().TakeOverFailure(Section()->IdToString(found, id), Section());
    }
    // A document that has no global ID of its own is known by its ID.
    if (FAILED(hr = Section()->IdFromString(globalId, &found))) return Error().TakeOver(hr, Section());
    ComPtr<IKSEngineQuery> set;
    if (FAILED(hr = documents->get_EngineQuery(&set))) return Error().TakeOver(hr, documents.Get());
    LONG member = 0;
    if (FAILED(hr = set->Contains(&found, &member))) return Error().TakeOver(hr, set.Get());
    if (!member) return Error().Raise(KSEDM_E_DOCUMENTNOTFOUNDBYGLOBALID);
    *id = SysAllocString(globalId);
    return *id ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

HRESULT CKSDocumentRepository::GetFolderIconIndex(BSTR folderId, LONG* icon) {
  return Error().Guard([&] {
    if (!icon) return Error().Raise(E_POINTER);
    *icon = -1;
    if (!folderId) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSObject> folder;
    HRESULT hr = OpenObjectOfText(folderId, &folder);
    if (FAILED(hr)) return hr;
    ComPtr<IKSExtendedObject> extended;
    if (FAILED(hr = Error().Ask(folder.Get(), IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf()))) return hr;
    VariantValue own;
    if (FAILED(hr = extended->GetAttribute(BStr(kIconIndexPath).Get(), own.Ptr()))) {
      return Error().TakeOver(hr, extended.Get());
    }
    if (own.Type() == VT_I4) {
      *icon = own.Get().lVal;
      return S_OK;
    }
    // The object layer reads a property the folder never had as VT_NULL.
    if (own.Type() != VT_EMPTY && own.Type() != VT_NULL) return Error().Raise(E_UNEXPECTED);
    VariantValue role;
    if (FAILED(hr = extended->GetAttribute(BStr(kLookupValueRole).Get(), role.Ptr()))) {
      return Error().TakeOver(hr, extended.Get());
    }
    if (role.Type() != VT_BSTR || !role.Get().bstrVal || !role.Get().bstrVal[0] || role.Get().bstrVal[0] == u'*') {
      return S_OK;
    }
    // A folder a field path made: the icon of the level whose lookup value it stands for.
    GUID link{};
    if (FAILED(hr = Section()->IdFromString(role.Get().bstrVal, &link))) return Error().TakeOver(hr, Section());
    ComPtr<IKSObject> value, owner;
    if (FAILED(hr = folder->GetUniqueChild(link, &value))) return Error().TakeOver(hr, folder.Get());
    if (FAILED(hr = value->GetUniqueParent(kKsFieldPathLevelMirrorLink, &owner))) {
      return Error().TakeOver(hr, value.Get());
    }
    ComPtr<IDispatch> typed;
    if (FAILED(hr = owner->GetTypedObject(&typed))) return Error().TakeOver(hr, owner.Get());
    ComPtr<IKSFieldPathLevel> level;
    if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSFieldPathLevel, level.ReleaseAndGetAddressOf()))) return hr;
    LONG levelIcon = -1;
    if (FAILED(hr = level->get_IconIndex(&levelIcon))) return Error().TakeOver(hr, level.Get());
    *icon = levelIcon;
    return S_OK;
  });
}
