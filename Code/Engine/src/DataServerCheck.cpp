#include "DataServerCheck.h"

#include "DataServerProgress.h"

#include "Store.h"
#include "StoreRows.h"
#include "StreamFolder.h"

#include <Base/Utf.h>
#include <Engine/EngineLinks.h>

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
  problems->insert(problems->end(), lost.size(), "content file missing");
  return S_OK;
}

std::u16string DataServerCheck::Describe(const std::vector<std::string>& problems) {
  std::vector<std::pair<std::string, size_t>> kinds;  // in the order first found
  for (const std::string& problem : problems) {
    auto it = kinds.begin();
    while (it != kinds.end() && it->first != problem) ++it;
    if (it == kinds.end()) kinds.emplace_back(problem, 1);
    else ++it->second;
  }
  std::string text = std::to_string(problems.size()) +
                     (problems.size() == 1 ? " inconsistency was found: " : " inconsistencies were found: ");
  for (size_t i = 0; i < kinds.size(); ++i) {
    text += (i ? "; " : "") + kinds[i].first + " (" + std::to_string(kinds[i].second) + ")";
  }
  return Utf8ToWide(text + ".");
}
