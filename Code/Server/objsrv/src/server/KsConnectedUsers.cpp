#include "KsConnectedUsers.h"

#include "CKSCriticalSection.h"
#include "KsCallerAccount.h"
#include "KsModuleServices.h"

#include <Base/Assert.h>
#include <Base/WideString.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <algorithm>
#include <string>

namespace {

struct ThreadRecord {
  HANDLE thread = nullptr;  // owned: a duplicate of the thread's handle
  DWORD id = 0;
  LONG nesting = 0;
};

struct Entry {
  std::u16string account;
  LONGLONG cpuTime = 0;  // 100-ns units, see invariant 3
  std::vector<ThreadRecord> threads;
  LONG sectionCount = 0;
};

// Guarded by KsGetModuleLocks().server[0].
std::vector<Entry>& Entries() {
  static std::vector<Entry>* entries = new std::vector<Entry>();  // lives for the process
  return *entries;
}

CRITICAL_SECTION* ListLock() { return &KsGetModuleLocks().server[0]; }

LONGLONG FileTimeValue(const FILETIME& time) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// Kernel plus user time of thread, in 100-ns units.
HRESULT ThreadCpuTime(HANDLE thread, LONGLONG* time) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return HRESULT_FROM_WIN32(GetLastError());
  *time = FileTimeValue(kernel) + FileTimeValue(user);
  return S_OK;
}

Entry* Find(const BStr& account) {
  if (!account.Get()) return nullptr;
  for (Entry& entry : Entries()) {
    if (_wcsicmp(entry.account.c_str(), account.Get()) == 0) return &entry;
  }
  return nullptr;
}

HRESULT NewThreadRecord(ThreadRecord* record, LONGLONG* startTime) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  LONGLONG time = 0;
  if (FAILED(ThreadCpuTime(duplicate, &time))) time = 0;
  *record = ThreadRecord{duplicate, GetCurrentThreadId(), 1};
  *startTime = time;
  return S_OK;
}

HRESULT EnterThread(Entry* entry) {
  auto found = std::find_if(entry->threads.begin(), entry->threads.end(),
                            [](const ThreadRecord& r) { return r.id == GetCurrentThreadId(); });
  if (found != entry->threads.end()) {
    ++found->nesting;
    return S_OK;
  }
  ThreadRecord record;
  LONGLONG start = 0;
  const HRESULT hr = NewThreadRecord(&record, &start);
  if (FAILED(hr)) return hr;
  try {
    entry->threads.push_back(record);
  } catch (...) {
    CloseHandle(record.thread);
    return E_OUTOFMEMORY;
  }
  entry->cpuTime -= start;
  return S_OK;
}

HRESULT AddEntry(const BStr& account) {
  Entry entry;
  entry.account = std::u16string(account.View());
  const HRESULT hr = EnterThread(&entry);
  if (FAILED(hr)) return hr;
  try {
    Entries().push_back(std::move(entry));
  } catch (...) {
    CloseHandle(entry.threads.front().thread);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// An empty account becomes the caller's; filled tells whether this call filled it in.
HRESULT FillInCaller(BStr& account, bool* filled) {
  *filled = false;
  if (account.Get() && !account.Empty()) return S_OK;
  const HRESULT hr = KsGetCallerAccountName(nullptr, account);
  *filled = SUCCEEDED(hr);
  return hr;
}

HRESULT CpuTimeOf(const Entry& entry, LONGLONG* total) {
  LONGLONG sum = entry.cpuTime;
  for (const ThreadRecord& record : entry.threads) {
    LONGLONG time = 0;
    const HRESULT hr = ThreadCpuTime(record.thread, &time);
    if (FAILED(hr)) return hr;
    sum += time;
  }
  *total = sum;
  return S_OK;
}

double Milliseconds(LONGLONG time) { return static_cast<double>(time / 10000); }

// Invariants 1 and 2 of the list (a walk over it: checked builds only). Needs the list's lock.
bool EntriesAreSound() {
  for (const Entry& entry : Entries()) {
    if (entry.threads.empty()) return false;
    for (auto record = entry.threads.begin(); record != entry.threads.end(); ++record) {
      const DWORD id = record->id;
      if (record->nesting < 1) return false;
      if (std::any_of(record + 1, entry.threads.end(), [id](const ThreadRecord& r) { return r.id == id; })) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

HRESULT KsConnectedUserEnter(BStr& account) {
  bool filled = false;
  HRESULT hr = FillInCaller(account, &filled);
  if (FAILED(hr)) return hr;
  {
    CKSCriticalSection hold(ListLock());
    Entry* entry = Find(account);
    hr = entry ? EnterThread(entry) : AddEntry(account);
    CV_ASSERT(EntriesAreSound(), "each entry has its threads, each once and entered at least once");
  }
  if (FAILED(hr) && filled) account = BStr();
  return hr;
}

void KsConnectedUserLeave(const BStr& account) {
  CKSCriticalSection hold(ListLock());
  Entry* entry = Find(account);
  if (!entry) return;
  auto found = std::find_if(entry->threads.begin(), entry->threads.end(),
                            [](const ThreadRecord& r) { return r.id == GetCurrentThreadId(); });
  if (found == entry->threads.end() || --found->nesting > 0) return;
  LONGLONG time = 0;
  if (SUCCEEDED(ThreadCpuTime(found->thread, &time))) entry->cpuTime += time;
  CloseHandle(found->thread);
  entry->threads.erase(found);
  if (entry->threads.empty()) {
    Entries().erase(Entries().begin() + (entry - Entries().data()));
  }
  CV_ASSERT(EntriesAreSound(), "an entry goes with its last thread");
}

HRESULT KsConnectedUserAddRef(BStr& account) {
  bool filled = false;
  const HRESULT hr = FillInCaller(account, &filled);
  if (FAILED(hr)) return hr;
  CKSCriticalSection hold(ListLock());
  if (Entry* entry = Find(account)) ++entry->sectionCount;
  return S_OK;
}

void KsConnectedUserRelease(const BStr& account) {
  CKSCriticalSection hold(ListLock());
  if (Entry* entry = Find(account)) --entry->sectionCount;
}

HRESULT KsConnectedUserSnapshot(std::vector<KsConnectedUser>* users) {
  users->clear();
  CKSCriticalSection hold(ListLock());
  for (const Entry& entry : Entries()) {
    LONGLONG time = 0;
    const HRESULT hr = CpuTimeOf(entry, &time);
    if (FAILED(hr)) return hr;
    KsConnectedUser user;
    user.account = BStr(entry.account);
    if (!user.account.Get()) return E_OUTOFMEMORY;
    for (const ThreadRecord& record : entry.threads) user.runningCalls += record.nesting;
    user.sectionCount = entry.sectionCount;
    user.cpuMilliseconds = Milliseconds(time);
    users->push_back(std::move(user));
  }
  return S_OK;
}

HRESULT KsConnectedUserCpuTime(const BStr& account, double* milliseconds) {
  *milliseconds = 0;
  CKSCriticalSection hold(ListLock());
  const Entry* entry = Find(account);
  if (!entry) return S_FALSE;
  LONGLONG time = 0;
  const HRESULT hr = CpuTimeOf(*entry, &time);
  if (SUCCEEDED(hr)) *milliseconds = Milliseconds(time);
  return hr;
}
