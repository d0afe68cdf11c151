// KsContentIndexConnections: the index server's query objects the vault server keeps between searches, one per
// apartment and connection (the class and the computer), so that a search pays neither the activation nor a round
// trip per step of the query. Only the one-call search interface is kept: it holds no state of one search, so any
// number of searches of the apartment share it. Connections made under an account are never kept (their password
// would have to be kept with them). A kept connection found dead (the index server restarted or killed) is
// dropped by the search that found it, which connects again.
//
// Thread-safe. A proxy answers only in its own apartment, hence the apartment in the key: the multi-threaded
// apartment's threads share one entry, each single-threaded apartment has its own.
#pragma once

#include <Com/ComPtr.h>
#include <ftindex/FullTextIndex.h>

#include <cstddef>
#include <functional>
#include <string>

class KsContentIndexConnections {
 public:
  // Entries beyond this many (apartments that ended leave theirs behind) empty the cache.
  static constexpr size_t kMaxKept = 256;

  using Connect = std::function<HRESULT(IContentIndexSearch**)>;

  // The kept search object of (selector, server) in the calling apartment, else one made by connect and kept.
  // *made tells whether connect was called.
  static HRESULT Get(bool selector, const std::u16string& server, const Connect& connect,
                     ComPtr<IContentIndexSearch>& search, bool* made);
  // Forgets the entry of (selector, server) in the calling apartment if it still holds dead.
  static void Drop(bool selector, const std::u16string& server, IContentIndexSearch* dead);
  // Whether a call's failure says the object's connection is gone rather than that the query failed.
  static bool IsLostConnection(HRESULT hr);
  // Forgets every entry.
  static void Clear();
  static size_t Count();
};
