#include "LinkEnumerator.h"

#include <Com/SnapshotEnum.h>

#include "StoreCall.h"

#include <algorithm>
#include <cstring>

const CvInterfaceEntry* LinkEnumerator::GetInterfaceTable() const {
  static const CvInterfaceEntry table[] = {CvEntryAs<LinkEnumerator, IEnumKSLINK>(IID_IUnknown),
                                           CvEntry<LinkEnumerator, IEnumKSLINK>(),
                                           CvEntry<LinkEnumerator, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT LinkEnumerator::Create(const std::vector<StoreLink>& links, IEnumKSLINK** out) {
  return StoreCall([&] {
    std::vector<KSLINK> records(links.size());
    static_assert(sizeof(KSLINK) == kKsLinkSize);
    for (size_t i = 0; i < links.size(); ++i) {
      StoreLinkToRecord(links[i], reinterpret_cast<uint8_t*>(&records[i]));
    }
    return CreateFromRecords(std::move(records), 0, out);
  });
}

HRESULT LinkEnumerator::CreateFromRecords(std::vector<KSLINK> records, size_t cursor, IEnumKSLINK** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* e = new LinkEnumerator();
  e->records_ = std::move(records);
  e->cursor_ = static_cast<ULONG>(cursor);
  return CvFinishCreation(e, IID_IEnumKSLINK, reinterpret_cast<void**>(out));
}

HRESULT LinkEnumerator::Next(ULONG count, KSLINK* records, ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (count > 0 && !records) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"No record array was given.");
  const ULONG n = CvEnumItemsToFetch(cursor_, static_cast<ULONG>(records_.size()), count);
  if (n) std::memcpy(records, records_.data() + cursor_, n * sizeof(KSLINK));
  cursor_ += n;
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT LinkEnumerator::Skip(ULONG count) {
  return CvEnumSkip(&cursor_, static_cast<ULONG>(records_.size()), count);
}

HRESULT LinkEnumerator::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT LinkEnumerator::Clone(IEnumKSLINK** clone) {
  return StoreCall([&] { return CreateFromRecords(records_, cursor_, clone); });
}
