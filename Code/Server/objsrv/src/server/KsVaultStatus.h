// KsVaultStatus: the counters of a data store's default vault that prepare-for-backup and repair write to the
// event log and that a repair hands back: the six counts of the vault's general consistency check (each 0 in a
// sound vault), the documents (items contained in a folder as documents) and their versions, and the moment
// the counters were taken (GetTickCount).
//
// Line: "Vault status for Datastore <store>, Section <vault>: c0, c1, c2, c3, c4, c5. Docs: d, Vers: v";
// written as event 259 (success) of the layer's event source.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>

#include <string>

struct IKSDataStore;

class KsVaultStatus {
 public:
  static constexpr int kColumns = 9;  // six check counts, documents, versions, tick count

  // Opens the data store's default vault in a section of its own (ended before returning) and takes the
  // counters; the first failure is returned and the counters are then not to be used.
  HRESULT Capture(CKSError& error, IKSDataStore* store);
  std::u16string Line() const;
  void Report() const;
  // Writes the counters into row of a 2 x kColumns VT_I4 array.
  HRESULT WriteRow(SAFEARRAY* array, LONG row) const;

  LONG Column(int i) const { return columns_[i]; }

 private:
  std::u16string store_ = u"?", vault_ = u"?";
  LONG columns_[kColumns] = {};
};
