#include "CKSCooperatingSectionsList.h"
#include "KsErrorTable.h"

#include <objsrv/KsomErrors.h>

#include <Com/BStr.h>
#include <Com/ComBase.h>

#include <cstring>

HRESULT CKSCooperatingSectionsList::CreateInstance(CKSError& callerError, IUnknown* parent, IUnknown* errorSink,
                                                   ComPtr<CKSCooperatingSectionsList>& out) {
  out.Reset();
  return CvComBoundary(
      [&]() -> HRESULT {
        out.Attach(new CKSCooperatingSectionsList(parent, errorSink));
        const HRESULT hr = CoCreateGuid(&out->listId_);
        if (FAILED(hr)) {
          out.Reset();
          return callerError.Raise(hr);
        }
        return S_OK;
      },
      E_OUTOFMEMORY);
}

CKSCooperatingSectionsList::CKSCooperatingSectionsList(IUnknown* parent, IUnknown* errorSink)
    : CKSObjectCounter(parent), parent_(parent) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSCooperatingSectionsList);
  if (errorSink) errorSink->QueryInterface(IID_IKSAsyncErrorSink, reinterpret_cast<void**>(&errorSink_));
}

CKSCooperatingSectionsList::~CKSCooperatingSectionsList() {
  for (Entry& entry : entries_) SettleEntryAtEnd(entry);
  entries_.clear();
  errorSink_.Reset();
  parent_.Reset();
}

// A finished member of a revoked list is told Abort; a member that never finished is a fault of its holder.
void CKSCooperatingSectionsList::SettleEntryAtEnd(Entry& entry) {
  if (entry.finished && !revoked_) return;
  if (!entry.finished) {
    ReportToErrorSink(Error().Raise(E_FAIL));
    return;
  }
  ComPtr<IKSCooperatingSection> section;
  HRESULT hr = entry.wrapper->GetSection(&section);
  if (SUCCEEDED(hr)) {
    hr = section->Abort();
    if (FAILED(hr)) Error().TakeOver(hr, section.Get());
  } else {
    Error().TakeOver(hr, entry.wrapper.Get());
  }
  if (FAILED(hr)) ReportToErrorSink(hr);
}

void CKSCooperatingSectionsList::ReportToErrorSink(HRESULT hr) {
  if (!errorSink_) return;
  BStr source;
  BStr description;
  BStr helpFile;
  DWORD context = 0;
  Error().GetSource(&source);
  Error().GetDescription(&description);
  Error().GetHelpFile(&helpFile);
  Error().GetHelpContext(&context);
  CvComBoundary([&] { return errorSink_->OnAsyncError(hr, source.Get(), description.Get(), helpFile.Get(), context); });
}

void* CKSCooperatingSectionsList::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSCooperatingSectionsList) {
    return static_cast<IKSCooperatingSectionsList*>(this);
  }
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSCooperatingSectionsList::get_ListId(GUID* listId) {
  if (!listId) return Error().Raise(E_INVALIDARG);
  *listId = listId_;
  return S_OK;
}

HRESULT CKSCooperatingSectionsList::AddSection(IKSCooperatingSectionWrapper* wrapper) {
  if (!wrapper) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IKSCooperatingSection> section;
    HRESULT hr = wrapper->GetSection(&section);
    if (FAILED(hr)) return Error().TakeOver(hr, wrapper);
    LONG revoked = 0;
    if (!revoked_ && FAILED(hr = section->get_TransactionRevoked(&revoked))) return Error().TakeOver(hr, section.Get());
    Entry entry{};
    if (FAILED(hr = section->GetIdPrefix(&entry.sectionNumber, entry.dataStoreId))) {
      return Error().TakeOver(hr, section.Get());
    }
    if (FAILED(hr = section->get_SessionId(&entry.sessionId))) return Error().TakeOver(hr, section.Get());
    entry.wrapper = wrapper;
    entry.finished = false;
    entries_.push_back(std::move(entry));
    if (!revoked_) revoked_ = revoked != 0;
    return S_OK;
  }, E_OUTOFMEMORY);
}

HRESULT CKSCooperatingSectionsList::ClearSections() {
  std::vector<Entry> released = std::move(entries_);
  entries_.clear();
  released.clear();
  return S_OK;
}

// A finished member is attached to the list again before it is handed out.
HRESULT CKSCooperatingSectionsList::SectionOfEntry(Entry& entry, IKSCooperatingSection** section) {
  HRESULT hr = entry.wrapper->GetSection(section);
  if (FAILED(hr)) return Error().TakeOver(hr, entry.wrapper.Get());
  if (!entry.finished) return S_OK;
  hr = (*section)->AttachCooperatingSectionsList(static_cast<IKSCooperatingSectionsList*>(this));
  if (FAILED(hr)) {
    Error().TakeOver(hr, *section);
    (*section)->Release();
    *section = nullptr;
    return hr;
  }
  entry.finished = false;
  return S_OK;
}

HRESULT CKSCooperatingSectionsList::GetSectionById(REFGUID sessionId, IKSCooperatingSection** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  for (Entry& entry : entries_) {
    if (entry.sessionId == sessionId) return SectionOfEntry(entry, section);
  }
  return Error().Raise(KSOM_E_OBJECTNOTFOUND);
}

HRESULT CKSCooperatingSectionsList::GetSectionByNumber(SHORT sectionNumber, const BYTE* dataStoreId,
                                                       IKSCooperatingSection** section) {
  if (!section || !dataStoreId) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  for (Entry& entry : entries_) {
    if (entry.sectionNumber == sectionNumber && std::memcmp(entry.dataStoreId, dataStoreId, 6) == 0) {
      return SectionOfEntry(entry, section);
    }
  }
  return Error().Raise(KSOM_E_OBJECTNOTFOUND);
}

HRESULT CKSCooperatingSectionsList::get_Count(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = static_cast<LONG>(entries_.size());
  return S_OK;
}

HRESULT CKSCooperatingSectionsList::GetItem(LONG index, KSCooperatingSectionEntry* entry) {
  if (!entry) return Error().Raise(E_INVALIDARG);
  if (index < 0 || index >= static_cast<LONG>(entries_.size())) return Error().Raise(E_FAIL);
  const Entry& own = entries_[index];
  entry->sessionId = own.sessionId;
  entry->sectionNumber = own.sectionNumber;
  std::memcpy(entry->dataStoreId, own.dataStoreId, 6);
  entry->finished = own.finished ? 1 : 0;
  entry->wrapper = own.wrapper.Get();
  entry->wrapper->AddRef();
  return S_OK;
}

HRESULT CKSCooperatingSectionsList::SectionFinished(IUnknown* section, LONG revoked) {
  if (!section) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSSection> member;
  HRESULT hr = Error().Ask(section, IID_IKSSection, &member);
  if (FAILED(hr)) return hr;
  GUID sessionId{};
  if (FAILED(hr = member->get_SessionId(&sessionId))) return Error().TakeOver(hr, member.Get());
  for (Entry& entry : entries_) {
    if (entry.sessionId != sessionId) continue;
    entry.finished = true;
    if (revoked) revoked_ = true;
    return S_OK;
  }
  return Error().Raise(E_UNEXPECTED);
}

// Either every new member is pointed at this list, or none is: a failure points the ones done back.
HRESULT CKSCooperatingSectionsList::MergeList(IKSCooperatingSectionsList* other) {
  if (!other) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IKSCooperatingSectionsList> held(other);
    LONG count = 0;
    HRESULT hr = other->get_Count(&count);
    if (FAILED(hr)) return Error().TakeOver(hr, other);
    LONG otherRevoked = 0;
    if (!revoked_ && FAILED(hr = other->get_ListRevoked(&otherRevoked))) return Error().TakeOver(hr, other);
    if (count == 0) return S_OK;
    const size_t before = entries_.size();
    std::vector<Entry> added;
    for (LONG i = 0; i < count; ++i) {
      KSCooperatingSectionEntry item{};
      if (FAILED(hr = other->GetItem(i, &item))) return Error().TakeOver(hr, other);
      ComPtr<IKSCooperatingSectionWrapper> wrapper;
      hr = item.wrapper->QueryInterface(IID_IKSCooperatingSectionWrapper, reinterpret_cast<void**>(&wrapper));
      item.wrapper->Release();
      if (FAILED(hr)) return Error().Raise(hr);
      bool present = false;
      for (size_t at = 0; at < before; ++at) present = present || entries_[at].sessionId == item.sessionId;
      if (present) continue;
      Entry entry{};
      entry.sessionId = item.sessionId;
      entry.sectionNumber = item.sectionNumber;
      std::memcpy(entry.dataStoreId, item.dataStoreId, 6);
      entry.wrapper = std::move(wrapper);
      entry.finished = item.finished != 0;
      added.push_back(std::move(entry));
    }
    for (size_t at = 0; at < added.size(); ++at) {
      ComPtr<IKSCooperatingSection> section;
      hr = added[at].wrapper->GetSection(&section);
      if (SUCCEEDED(hr)) hr = section->SetCooperatingSectionsList(static_cast<IKSCooperatingSectionsList*>(this));
      if (FAILED(hr)) {
        Error().TakeOver(hr, section ? static_cast<IUnknown*>(section.Get()) : added[at].wrapper.Get());
        for (size_t back = 0; back < at; ++back) {
          ComPtr<IKSCooperatingSection> done;
          if (SUCCEEDED(added[back].wrapper->GetSection(&done))) done->SetCooperatingSectionsList(other);
        }
        return hr;
      }
    }
    if (FAILED(hr = other->ClearSections())) Error().TakeOver(hr, other);
    for (Entry& entry : added) entries_.push_back(std::move(entry));
    if (!revoked_) revoked_ = otherRevoked != 0;
    return S_OK;
  }, E_OUTOFMEMORY);
}

HRESULT CKSCooperatingSectionsList::get_ListRevoked(LONG* revoked) {
  if (!revoked) return Error().Raise(E_INVALIDARG);
  *revoked = revoked_ ? 1 : 0;
  return S_OK;
}
