#include "PeerFaces.h"

#include <algorithm>

void PeerFaces::Learn(const Origin& origin, REFIID iid) {
  if (iid == IID_IUnknown) return;  // the proxy answers IUnknown itself
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<IID>& iids = iids_[origin];
  if (iids.size() < kMaxFaces && std::find(iids.begin(), iids.end(), iid) == iids.end()) iids.push_back(iid);
}

std::vector<IID> PeerFaces::Known(const Origin& origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto iids = iids_.find(origin);
  return iids == iids_.end() ? std::vector<IID>{} : iids->second;
}

PeerFaces::Answers PeerFaces::Of(const Origin& origin, const WireValues& results) {
  Answers answers;
  if (std::none_of(results.begin(), results.end(), WireIsExportedObject)) return answers;
  const std::vector<IID> known = Known(origin);
  if (known.empty()) return answers;
  for (size_t i = 0; i < results.size(); ++i) {
    if (!WireIsExportedObject(results[i])) continue;
    std::vector<GUID> answered;
    for (const IID& iid : known) {
      ComPtr<IUnknown> itf;
      if (SUCCEEDED(results[i].exported->Object()->QueryInterface(iid, reinterpret_cast<void**>(&itf)))) {
        answered.push_back(iid);
      }
    }
    if (!answered.empty()) answers.emplace_back(static_cast<uint32_t>(i), std::move(answered));
  }
  return answers;
}
