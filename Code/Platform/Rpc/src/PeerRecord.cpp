#include "PeerRecord.h"

#include <map>

namespace {

struct Entry {
  std::weak_ptr<CvCallerIdentity> peer;
  std::shared_ptr<PeerRecord> record;
};

// By connection (I/O thread only).
std::map<const CvCallerIdentity*, Entry>& Records() {
  static auto* records = new std::map<const CvCallerIdentity*, Entry>;
  return *records;
}

}  // namespace

std::shared_ptr<PeerRecord> PeerRecord::Of(const std::shared_ptr<CvCallerIdentity>& peer) {
  auto& records = Records();
  auto found = records.find(peer.get());
  if (found != records.end() && found->second.peer.lock() == peer) return found->second.record;
  // A new connection: the records of the connections that have ended go.
  std::erase_if(records, [](const auto& entry) { return entry.second.peer.expired(); });
  auto record = std::make_shared<PeerRecord>();
  records[peer.get()] = Entry{peer, record};
  return record;
}
