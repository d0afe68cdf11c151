// KsSiblingSection: a second section on the vault of a section, for work that is committed at once whatever becomes
// of the caller's transaction (a user's own context, a routed property definition). A section's Commit only marks
// its transaction; the engine commits when the section's last reference goes, and a failure then (a full disk)
// reaches only the section's error sink. This one listens there, so that End answers how the work ended instead of
// success, and the caller does not go on as though the work were kept.
//
// Used on the caller's apartment thread; reports through the caller's error object.
#pragma once

#include "KsSectionEndSink.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSection.h>

class CKSError;

class KsSiblingSection {
 public:
  explicit KsSiblingSection(CKSError& error) : error_(error) {}

  // Opens the second section beside section (KsOpenSiblingSection); its failure is in the error object.
  HRESULT Open(IUnknown* section);
  // The open section (not counted), or null.
  IKSInternalSection* Get() const { return section_.Get(); }

  // Lets the section go (committed when Commit was called on it, else aborted). When that ended its transaction
  // and the end failed, the failure is the error object's (the engine's code, the section's description) and is
  // returned; S_OK when the end succeeded, or when another holder still keeps the section (its end then comes
  // with that holder's release).
  HRESULT End();

 private:
  CKSError& error_;
  ComPtr<KsSectionEndSink> sink_;
  ComPtr<IKSInternalSection> section_;
};
