#include "PeerCredentials.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>

std::shared_ptr<CvCallerIdentity> PeerCredentialsOf(int fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return nullptr;
  auto identity = std::make_shared<CvCallerIdentity>();
  identity->uid = cred.uid;
  identity->gid = cred.gid;
  identity->pid = cred.pid;
  gid_t groups[CvCallerIdentity::kMaxGroups];
  socklen_t bytes = sizeof groups;
  // Supplementary groups as the peer had them when it connected; a peer with more than kMaxGroups keeps none
  // rather than a truncated list that could miss the group an access check looks for.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &bytes) == 0) {
    identity->groupCount = static_cast<uint32_t>(bytes / sizeof(gid_t));
    std::copy(groups, groups + identity->groupCount, identity->groups);
  }
  return identity;
}
