#include "DataServerCheck.h"

#include "DataServerProgress.h"

#include "Store.h"
#include "StoreRows.h"
#include "StreamFolder.h"

#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Engine/EngineLinks.h>

#include <algorithm>
#include <map>
#include <tuple>

#include <set>
#include <utility>

HRESULT DataServerCheck::Inspect(Store& store, const std::string& streamRoot, std::vector<std::string>* problems,
                                 DataServerProgress* progress) {
  const size_t before = problems->size();
  if (progress) progress->BeginStep(kRowsStep);
  HRESULT hr = store.Check(problems);
  if (SUCCEEDED(hr) && !streamRoot.empty()) {
    if (progress) progress->BeginStep(kContentStep);
    hr = InspectStreams(store, streamRoot, problems);
  }
  if (FAILED(hr)) return hr;
  return problems->size() == before ? S_OK : S_FALSE;
}

HRESULT DataServerCheck::InspectStreams(Store& store, const std::string& streamRoot,
                                        std::vector<std::string>* problems) {
  std::vector<GUID> current, streamItems;
  HRESULT hr = store.Rows().ListItems(nullptr, kStoreForever, &current);
  if (SUCCEEDED(hr)) hr = store.Rows().ListItems(&kKsStreamItemLink, kStoreForever, &streamItems);
  if (FAILED(hr)) return hr;
  const std::set<GUID> items(current.begin(), current.end());
  const StreamFolder folder(streamRoot);
  // A content file is lost where a current item's folder holds no stream any more, or where a stream item (made
  // only when its content is written) has no folder at all.
  std::set<GUID> lost;
  for (const GUID& id : folder.EmptyItemFolders()) {
    if (items.count(id)) lost.insert(id);
  }
  for (const GUID& id : streamItems) {
    if (folder.Names(id).empty()) lost.insert(id);
  }
  // Each lost file is reported against the document it belongs to: the item that owns the stream item (or the item
  // whose own folder lost its content), followed up from a version item or a part to the item they belong to.
  for (const GUID& id : lost) {
    GUID owner = id;
    hr = OwnerOf(store, kKsStreamItemLink, &owner);
    if (FAILED(hr)) return hr;
    std::set<GUID> seen{owner};
    for (bool moved = true; moved;) {
      moved = false;
      for (const GUID& link : {kKsVersionLink, kKsRelatedItemLink}) {
        GUID above = owner;
        hr = OwnerOf(store, link, &above);
        if (FAILED(hr)) return hr;
        if (above != owner && seen.insert(above).second) {
          owner = above;
          moved = true;
          break;
        }
      }
    }
    problems->push_back(Finding("content file missing", owner));
  }
  return S_OK;
}

HRESULT DataServerCheck::OwnerOf(Store& store, const GUID& link, GUID* item) {
  StoreLinkFilter filter;
  filter.child = *item;
  filter.role = link;
  filter.anyLevel = true;
  std::map<std::tuple<StoreLinkKey, GUID>, StoreLink> owners;
  HRESULT hr = store.Rows().ReadLinkRows(filter, kStoreForever, &owners);
  if (FAILED(hr)) return hr;
  if (!owners.empty()) *item = owners.begin()->second.key.parent;
  return S_OK;
}

std::string DataServerCheck::Finding(const std::string& kind, const GUID& id) {
  OLECHAR text[40] = {};
  StringFromGUID2(id, text, 40);
  return kind + '\t' + WideToUtf8(text);
}

std::u16string DataServerCheck::Describe(const std::vector<std::string>& problems) {
  struct Kind {
    std::string name;
    size_t count = 0;
    std::vector<std::string> items;  // the items the findings name, each once
  };
  std::vector<Kind> kinds;  // in the order first found
  for (const std::string& problem : problems) {
    const size_t tab = problem.find('\t');
    const std::string name = problem.substr(0, tab);
    auto it = kinds.begin();
    while (it != kinds.end() && it->name != name) ++it;
    if (it == kinds.end()) it = kinds.insert(kinds.end(), Kind{name});
    ++it->count;
    if (tab == std::string::npos) continue;
    const std::string item = problem.substr(tab + 1);
    if (std::find(it->items.begin(), it->items.end(), item) == it->items.end()) it->items.push_back(item);
  }
  std::string text = std::to_string(problems.size()) +
                     (problems.size() == 1 ? " inconsistency was found: " : " inconsistencies were found: ");
  for (size_t i = 0; i < kinds.size(); ++i) {
    text += (i ? "; " : "") + kinds[i].name + " (" + std::to_string(kinds[i].count) + ")";
  }
  text += ".";
  for (const Kind& kind : kinds) {
    if (kind.items.empty()) continue;
    text += "\n" + kind.name + ": ";
    for (size_t i = 0; i < kind.items.size() && i < kMaxNamed; ++i) text += (i ? ", " : "") + kind.items[i];
    if (kind.items.size() > kMaxNamed) text += " and " + std::to_string(kind.items.size() - kMaxNamed) + " more";
    text += ".";
  }
  return Utf8ToWide(text);
}
