// CKSFilteredEnumLink: an IEnumKSLINK over an engine link enumerator that leaves out the records the caller's
// filter excludes. Filter bit 0x1 hides the system link kinds (version, stream-item and hybrid-part links); bit
// 0x2 is the history view: it shows only ended links, and of several ended links of one identity only the latest.
//
// The history test looks ahead in a clone of the engine enumerator (made on first need, independent of the
// position of the records handed out) and, for an owning link (word 0xFFFF), in the far end's own links.
//
// Threads: the apartment of the object that made it.
#pragma once

#include "CKSObjectCounter.h"
#include "CKSSimpleContext.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomSection.h>

class CKSFilteredEnumLink final : public CKSObjectCounter, public IEnumKSLINK {
 public:
  static constexpr LONG kHideSystemKinds = 0x1;
  static constexpr LONG kHistoryView = 0x2;

  // A new enumerator over engineEnum (counted). toChildren: the records are child links (far end: the child),
  // else parent links. path is copied. section and item (counted) open far ends for the history view. *out
  // carries the caller's reference. E_OUTOFMEMORY; a failed copy of the path is returned with its error.
  static HRESULT Create(CKSError& error, IUnknown* library, IKSInternalSection* section, IKSItem* item,
                        bool toChildren, REFGUID kind, const CKSSimpleContext& path, IEnumKSLINK* engineEnum,
                        LONG filter, IEnumKSLINK** out);

  KS_FORWARD_IUNKNOWN_TO_CKSBASE

  // IEnumKSLINK. Next: E_INVALIDARG for null records or fetched; S_FALSE when fewer than count were stored.
  HRESULT Next(ULONG count, KSLINK* records, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumKSLINK** clone) override;

  // Whether the filter hides record. Engine failures are taken over and returned.
  HRESULT IsHidden(const KSLINK& record, bool* hidden);

 protected:
  ~CKSFilteredEnumLink() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  explicit CKSFilteredEnumLink(IUnknown* library);
  HRESULT ReadShown(KSLINK* record);
  HRESULT SupersededInScan(const KSLINK& record, bool* hidden);
  HRESULT SupersededAtFarEnd(const KSLINK& record, bool* hidden);
  static HRESULT SupersededIn(IEnumKSLINK* links, const KSLINK& record, bool sameWord, bool* hidden);

  ComPtr<IUnknown> library_;
  ComPtr<IEnumKSLINK> engineEnum_;
  ComPtr<IEnumKSLINK> scanEnum_;
  LONG filter_ = 0;
  CKSSimpleContext contextPath_;
  GUID kind_{};
  ComPtr<IKSItem> item_;
  bool toChildren_ = true;
  ComPtr<IKSInternalSection> section_;
};
