// What a section reports when no caller is there to receive it, chiefly the outcome of its transaction's end,
// which runs when the section's last reference goes. Its holder (a repository, or the object layer's own second
// sections) keeps the first failure since it last asked, so that the close whose release ended the section
// answers it instead of success, and every report still reaches the client's own sink.
#pragma once

#include <objsrv/KsomSection.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <mutex>
#include <string>

class KsSectionEndSink final : public CvObjectRoot, public IKSAsyncErrorSink {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // A sink that passes its reports on to forward's IKSAsyncErrorSink (forward may be null or lack it).
  static ComPtr<KsSectionEndSink> Make(IUnknown* forward);

  HRESULT OnAsyncError(HRESULT hr, BSTR source, BSTR description, BSTR helpFile, DWORD helpContext) override;

  // Forgets what was reported so far.
  void Reset();
  // The first failure reported since Reset (S_OK for none), with its description.
  HRESULT Failure(std::u16string* description) const;

 private:
  ComPtr<IKSAsyncErrorSink> forward_;
  mutable std::mutex lock_;
  HRESULT failure_ = S_OK;
  std::u16string description_;
};
