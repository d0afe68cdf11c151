#include "KsVaultFolderNames.h"

#include "CKSSection.h"
#include "KsCheckFindings.h"
#include "KsModelIds.h"
#include "KsVaultFolderLinks.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <Base/Guid.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr char16_t kKind[] = u"a child named as an earlier one in its folder";

// Names are compared as path look-ups compare them.
std::u16string Key(const std::u16string& name) { return CvToLower(name); }

struct Child {
  GUID id{};
  bool folder = false;
  DATE created = 0;
  std::u16string name;
  ComPtr<IKSObject> object;
};

// The folder tree of one vault, walked in the caller's section. Every folder is entered once, so that a damaged
// tree whose links run in a circle still ends.
class FolderTree {
 public:
  FolderTree(CKSError& error, IKSSection* section) : error_(error), section_(section) {}

  HRESULT Find(IKSObject* folder, const std::u16string& path, LONG* count, std::vector<std::u16string>* paths) {
    std::vector<Child> children;
    HRESULT hr = Enter(folder) ? Children(folder, &children) : S_FALSE;
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    std::map<std::u16string, std::pair<const Child*, size_t>> seen;  // key -> the first of that name, how many
    for (const Child& child : children) {
      if (child.name.empty()) continue;
      auto& [first, times] = seen.try_emplace(Key(child.name), &child, 0).first->second;
      if (++times == 1) continue;
      ++*count;
      if (times == 2) paths->push_back(path + u"\\" + first->name);
    }
    for (const Child& child : children) {
      if (SUCCEEDED(hr) && child.folder) hr = Find(child.object.Get(), path + u"\\" + child.name, count, paths);
    }
    return hr;
  }

  HRESULT Mend(IKSObject* folder, LONG* mended) {
    std::vector<Child> children;
    HRESULT hr = Enter(folder) ? Children(folder, &children) : S_FALSE;
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    std::set<std::u16string> taken;
    for (const Child& child : children) taken.insert(Key(child.name));
    std::map<std::u16string, size_t> first;  // key -> the child made first of that name
    for (size_t i = 0; SUCCEEDED(hr) && i < children.size(); ++i) {
      const Child& child = children[i];
      if (child.name.empty() || first.emplace(Key(child.name), i).second) continue;
      bool merge = false;
      hr = Mergeable(children[first[Key(child.name)]], child, &merge);
      if (SUCCEEDED(hr)) hr = merge ? Merge(folder, children[first[Key(child.name)]], child) : Rename(child, taken);
      if (SUCCEEDED(hr)) ++*mended;
    }
    // What the merges filed in the first folders of a name is mended there, below.
    if (SUCCEEDED(hr)) hr = Children(folder, &children);
    for (const Child& child : children) {
      if (SUCCEEDED(hr) && child.folder) hr = Mend(child.object.Get(), mended);
    }
    return hr;
  }

 private:
  bool Enter(IKSObject* folder) {
    GUID id{};
    return SUCCEEDED(folder->GetID(&id)) && entered_.insert(id).second;
  }

  // The folder's sub-folders and documents with their names, each once, the earliest filed first.
  HRESULT Children(IKSObject* folder, std::vector<Child>* children) {
    children->clear();
    std::set<GUID> listed;
    for (const GUID& role : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
      std::vector<KSLINK> links;
      HRESULT hr = KsVaultFolderLinks::LinksOf(error_, folder, role, &links);
      for (const KSLINK& link : links) {
        if (FAILED(hr)) break;
        if (!listed.insert(link.childId).second) continue;
        Child child;
        child.id = link.childId;
        child.folder = role == kKsFolderContainmentLink;
        child.created = link.created;
        hr = Open(&child);
        if (SUCCEEDED(hr)) children->push_back(std::move(child));
      }
      if (FAILED(hr)) return hr;
    }
    std::stable_sort(children->begin(), children->end(),
                     [](const Child& a, const Child& b) { return a.created < b.created; });
    return S_OK;
  }

  HRESULT Open(Child* child) {
    HRESULT hr = error_.TakeOverFailure(section_->OpenObject(child->id, &child->object), section_);
    BStr name;
    if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(child->object->GetDisplayName(&name), child->object.Get());
    if (SUCCEEDED(hr) && name.Get()) child->name = std::u16string(name.View());
    return hr;
  }

  // Two folders of one class are one folder made twice; anything else is two things that only share a name.
  HRESULT Mergeable(const Child& kept, const Child& later, bool* mergeable) {
    *mergeable = false;
    if (!kept.folder || !later.folder) return S_OK;
    GUID classes[2] = {};
    const Child* both[2] = {&kept, &later};
    for (int i = 0; i < 2; ++i) {
      ComPtr<IKSExtendedObject> extended;
      HRESULT hr = error_.Ask(both[i]->object.Get(), IID_IKSExtendedObject, &extended);
      if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(extended->GetClassID(&classes[i], 0, 0), extended.Get());
      if (FAILED(hr)) return hr;
    }
    *mergeable = classes[0] == classes[1];
    return S_OK;
  }

  // Files what later holds in kept and takes later from parent.
  HRESULT Merge(IKSObject* parent, const Child& kept, const Child& later) {
    const HRESULT hr = KsVaultFolderLinks::MergeFolder(error_, parent, kKsFolderContainmentLink, later.object.Get(),
                                                       later.id, kept.object.Get());
    if (SUCCEEDED(hr)) ClaimNameOf(kept);
    return hr;
  }

  // The name's claim in its folder may name the later child, which is gone now: the commit writes it anew for the
  // one kept, as it does for the children filed or renamed (KsChildNameClaims.h), so that every name a child holds
  // is claimed by that child.
  void ClaimNameOf(const Child& kept) {
    CKSSection* section = KsSectionOf(section_);
    if (CKSSimpleContext* path = section ? section->ContextPath() : nullptr) section->NoteNamedChild(kept.id, *path);
  }

  // Gives later the first numbered form of its name that no child of its folder has (taken: the keys of the
  // names in use, the new one added).
  HRESULT Rename(const Child& later, std::set<std::u16string>& taken) {
    std::u16string name;
    for (LONG n = 2; name.empty() || !taken.insert(Key(name)).second; ++n) {
      name = KsVaultFolderNames::NumberedName(later.name, !later.folder, n);
    }
    return error_.TakeOverFailure(later.object->PutDisplayName(BStr(name.c_str()).Get()), later.object.Get());
  }

  CKSError& error_;
  IKSSection* section_;
  std::set<GUID> entered_;
};

// The root folders of the vault open in section (a vault may hold several until they are mended).
HRESULT RootFolders(CKSError& error, IKSSection* section, IKSObject* root, std::vector<ComPtr<IKSObject>>* folders) {
  std::vector<KSLINK> links;
  HRESULT hr = KsVaultFolderLinks::LinksOf(error, root, kKsRootFolderLink, &links);
  for (const KSLINK& link : links) {
    if (FAILED(hr)) break;
    ComPtr<IKSObject> folder;
    hr = error.TakeOverFailure(section->OpenObject(link.childId, &folder), section);
    if (SUCCEEDED(hr)) folders->push_back(folder);
  }
  return hr;
}

// The default vault of store in a section of its own, and the vault's root folders.
HRESULT OpenRootFolders(CKSError& error, IKSDataStore* store, ComPtr<IKSSection>& section,
                        std::vector<ComPtr<IKSObject>>* folders) {
  ComPtr<IKSObject> root;
  HRESULT hr = KsVaultFolderLinks::OpenVault(error, store, section, root);
  if (SUCCEEDED(hr)) hr = RootFolders(error, section.Get(), root.Get(), folders);
  return hr;
}

}  // namespace

HRESULT KsVaultFolderNames::Find(CKSError& error, IKSDataStore* store, LONG* count,
                                 std::vector<std::u16string>* paths) {
  *count = 0;
  paths->clear();
  ComPtr<IKSSection> section;
  std::vector<ComPtr<IKSObject>> folders;
  HRESULT hr = OpenRootFolders(error, store, section, &folders);
  FolderTree tree(error, section.Get());
  for (const ComPtr<IKSObject>& folder : folders) {
    if (SUCCEEDED(hr)) hr = tree.Find(folder.Get(), u"", count, paths);
  }
  if (section) section->Abort();  // it only read
  return hr;
}

HRESULT KsVaultFolderNames::Mend(CKSError& error, IKSDataStore* store, LONG* mended) {
  *mended = 0;
  ComPtr<IKSSection> section;
  std::vector<ComPtr<IKSObject>> folders;
  HRESULT hr = OpenRootFolders(error, store, section, &folders);
  FolderTree tree(error, section.Get());
  LONG done = 0;
  for (const ComPtr<IKSObject>& folder : folders) {
    if (SUCCEEDED(hr)) hr = tree.Mend(folder.Get(), &done);
  }
  if (SUCCEEDED(hr) && done > 0) hr = error.TakeOverFailure(section->Commit(), section.Get());
  if (SUCCEEDED(hr)) *mended = done;
  if (section && (FAILED(hr) || done == 0)) section->Abort();
  return hr;
}

std::u16string KsVaultFolderNames::AddFinding(const std::u16string& findings, LONG count,
                                              const std::vector<std::u16string>& paths) {
  return KsCheckFindings::Add(findings, kKind, count, paths);
}

std::u16string KsVaultFolderNames::NumberedName(const std::u16string& name, bool document, LONG n) {
  const std::u16string number = u" (" + Utf8ToWide(std::to_string(n)) + u")";
  const size_t dot = document ? name.rfind(u'.') : std::u16string::npos;
  if (dot == std::u16string::npos || dot == 0 || dot + 1 == name.size()) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}
