#include "PeerFaces.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct Learnt {
  std::weak_ptr<CvCallerIdentity> peer;
  std::map<PeerFaces::Origin, std::vector<IID>> iids;
};

std::mutex& FacesMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// By connection; an entry whose connection has ended goes when a new connection learns its first interface.
std::map<const CvCallerIdentity*, Learnt>& LearntFaces() {
  static auto* learnt = new std::map<const CvCallerIdentity*, Learnt>;
  return *learnt;
}

bool HasInterface(const WireValue& value) {
  return (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.exported;
}

}  // namespace

bool PeerFaces::Origin::operator<(const Origin& other) const {
  const int order = std::memcmp(&iid, &other.iid, sizeof(GUID));
  return order != 0 ? order < 0 : method < other.method;
}

void PeerFaces::Learn(const std::shared_ptr<CvCallerIdentity>& peer, const Origin& origin, REFIID iid) {
  if (!peer || iid == IID_IUnknown) return;  // the proxy answers IUnknown itself
  std::lock_guard<std::mutex> lock(FacesMutex());
  auto& learnt = LearntFaces();
  auto found = learnt.find(peer.get());
  if (found == learnt.end() || found->second.peer.lock() != peer) {
    std::erase_if(learnt, [](const auto& entry) { return entry.second.peer.expired(); });
    found = learnt.insert_or_assign(peer.get(), Learnt{peer, {}}).first;
  }
  std::vector<IID>& iids = found->second.iids[origin];
  if (iids.size() < kMaxFaces && std::find(iids.begin(), iids.end(), iid) == iids.end()) iids.push_back(iid);
}

std::vector<IID> PeerFaces::Known(const std::shared_ptr<CvCallerIdentity>& peer, const Origin& origin) {
  std::lock_guard<std::mutex> lock(FacesMutex());
  auto& learnt = LearntFaces();
  auto found = learnt.find(peer.get());
  if (found == learnt.end() || found->second.peer.lock() != peer) return {};
  auto iids = found->second.iids.find(origin);
  return iids == found->second.iids.end() ? std::vector<IID>{} : iids->second;
}

PeerFaces::Answers PeerFaces::Of(const std::shared_ptr<CvCallerIdentity>& peer, const Origin& origin,
                                 const WireValues& results) {
  Answers answers;
  if (!peer || std::none_of(results.begin(), results.end(), HasInterface)) return answers;
  const std::vector<IID> known = Known(peer, origin);
  if (known.empty()) return answers;
  for (size_t i = 0; i < results.size(); ++i) {
    if (!HasInterface(results[i])) continue;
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
