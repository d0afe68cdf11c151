#include "KsVaultRootFolders.h"

#include "KsModelIds.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <Base/Utf.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace {

constexpr char16_t kKind[] = u"a root folder more than the vault's one";

// The data store's default vault in a section of its own (the main area) and its root object.
HRESULT OpenVault(CKSError& error, IKSDataStore* store, ComPtr<IKSSection>& section, ComPtr<IKSObject>& root) {
  if (!store) return error.Raise(E_INVALIDARG);
  HRESULT hr = error.TakeOverFailure(store->OpenSection(nullptr, nullptr, 0, nullptr, 2, nullptr, &section), store);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(section->get_RootObject(&root), section.Get());
  return hr;
}

// The links from parent over role, in the order they were made.
HRESULT LinksOf(CKSError& error, IKSObject* parent, const GUID& role, std::vector<KSLINK>* links) {
  links->clear();
  ComPtr<IEnumKSLINK> found;
  HRESULT hr = error.TakeOverFailure(parent->EnumChildren(role, &found), parent);
  if (FAILED(hr)) return hr;
  KSLINK link{};
  ULONG fetched = 0;
  while ((hr = found->Next(1, &link, &fetched)) == S_OK && fetched == 1) links->push_back(link);
  if (FAILED(hr)) return error.TakeOver(hr, found.Get());
  std::stable_sort(links->begin(), links->end(),
                   [](const KSLINK& a, const KSLINK& b) { return a.created < b.created; });
  return S_OK;
}

// Files what from holds over role in to instead.
HRESULT MoveChildren(CKSError& error, IKSObject* from, IKSObject* to, const GUID& role) {
  std::vector<KSLINK> children;
  HRESULT hr = LinksOf(error, from, role, &children);
  for (const KSLINK& child : children) {
    if (FAILED(hr)) break;
    hr = error.TakeOverFailure(to->AddRelationByID(GUID_NULL, child.childId, role, 1), to);
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(from->RemoveChildByID(child.childId, role), from);
  }
  return hr;
}

// Moves the contents of the root folder of link into kept and takes it from the root object.
HRESULT TakeRootFolder(CKSError& error, IKSSection* section, IKSObject* root, IKSObject* kept, const KSLINK& link) {
  ComPtr<IKSObject> folder;
  HRESULT hr = error.TakeOverFailure(section->OpenObject(link.childId, &folder), section);
  if (SUCCEEDED(hr)) hr = MoveChildren(error, folder.Get(), kept, kKsFolderContainmentLink);
  if (SUCCEEDED(hr)) hr = MoveChildren(error, folder.Get(), kept, kKsDocumentContainmentLink);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(root->RemoveChildByID(link.childId, kKsRootFolderLink), root);
  return hr;
}

}  // namespace

HRESULT KsVaultRootFolders::Count(CKSError& error, IKSDataStore* store, LONG* count) {
  *count = 0;
  ComPtr<IKSSection> section;
  ComPtr<IKSObject> root;
  std::vector<KSLINK> links;
  HRESULT hr = OpenVault(error, store, section, root);
  if (SUCCEEDED(hr)) hr = LinksOf(error, root.Get(), kKsRootFolderLink, &links);
  if (section) section->Abort();  // it only read
  *count = static_cast<LONG>(links.size());
  return hr;
}

HRESULT KsVaultRootFolders::Mend(CKSError& error, IKSDataStore* store, LONG* taken) {
  *taken = 0;
  ComPtr<IKSSection> section;
  ComPtr<IKSObject> root, kept;
  std::vector<KSLINK> links;
  HRESULT hr = OpenVault(error, store, section, root);
  if (SUCCEEDED(hr)) hr = LinksOf(error, root.Get(), kKsRootFolderLink, &links);
  if (SUCCEEDED(hr) && links.size() > 1) {
    hr = error.TakeOverFailure(section->OpenObject(links.front().childId, &kept), section.Get());
    for (size_t i = 1; SUCCEEDED(hr) && i < links.size(); ++i) {
      hr = TakeRootFolder(error, section.Get(), root.Get(), kept.Get(), links[i]);
    }
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(section->Commit(), section.Get());
    if (SUCCEEDED(hr)) *taken = static_cast<LONG>(links.size() - 1);
  }
  if (section && (FAILED(hr) || links.size() <= 1)) section->Abort();
  return hr;
}

std::u16string KsVaultRootFolders::AddFinding(const std::u16string& text, LONG extra) {
  // The count of the kinds is the text's first line; the lines below it name what the findings concern and stay.
  const size_t lineEnd = text.find(u'\n');
  const std::u16string findings = text.substr(0, lineEnd);
  const std::u16string named = lineEnd == std::u16string::npos ? std::u16string() : text.substr(lineEnd);
  const std::u16string kind = std::u16string(kKind) + u" (" + Utf8ToWide(std::to_string(extra)) + u")";
  if (findings.empty()) {
    const std::u16string verb = extra == 1 ? u" inconsistency was found: " : u" inconsistencies were found: ";
    return Utf8ToWide(std::to_string(extra)) + verb + kind + u".";
  }
  std::u16string list = findings;
  while (!list.empty() && (list.back() == u'.' || list.back() == u' ')) list.pop_back();
  size_t before = 0;
  for (size_t i = 0; i < findings.size() && std::iswdigit(findings[i]); ++i) {
    before = before * 10 + static_cast<size_t>(findings[i] - u'0');
  }
  const std::u16string found = u" found: ";  // after "was" or "were"
  const size_t listAt = findings.find(found);
  if (listAt != std::u16string::npos && before > 0) {
    list = list.substr(listAt + found.size());
  } else {
    list += u" (1)";  // a text of another form is one finding
    before = 1;
  }
  return Utf8ToWide(std::to_string(before + static_cast<size_t>(extra))) + u" inconsistencies were found: " + list +
         u"; " + kind + u"." + named;
}
