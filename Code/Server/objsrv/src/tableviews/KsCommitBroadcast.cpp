#include "KsCommitBroadcast.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <ComRuntime/RemoteHooks.h>
#include <objsrv/KsomSection.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

// One subscriber. store, section, apartment and thread are fixed at subscription; listener is guarded by the
// registry's mutex (null once the subscription ended); queued is set while a call to the subscriber's
// apartment is on its way.
struct KsCommitBroadcast::Subscription::Entry {
  Entry() = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() { CvReleaseApartment(apartment); }

  std::u16string store;                          // the data store's name, upper case
  const IKSExtendedSection* section = nullptr;   // the subscriber's section (compared, never called)
  Listener* listener = nullptr;                  // guarded by the registry's mutex
  CvApartment* apartment = nullptr;              // one reference; null outside every apartment
  std::thread::id thread;                        // the subscriber's thread
  std::atomic<bool> queued{false};
};

namespace {

using Entry = KsCommitBroadcast::Subscription::Entry;

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Entry>> entries;  // guarded by mutex
};

// Made once and never destroyed: subscriptions may end while the process shuts down.
Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

HRESULT StoreKeyOf(IKSExtendedSection* section, std::u16string* key) {
  BStr name;
  HRESULT hr = section->get_DataStoreName(&name);
  if (FAILED(hr)) return hr;
  *key = CvToUpper(name.View());
  return S_OK;
}

// Tells the subscriber, unless its subscription ended meanwhile. Called on the subscriber's apartment, where the
// subscription can only end between calls, so the listener stays valid while it is told.
void Tell(const std::shared_ptr<Entry>& entry) {
  KsCommitBroadcast::Listener* listener = nullptr;
  {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    listener = entry->listener;
  }
  if (listener) listener->OtherSectionCommitted();
}

void TellQueued(void* context) {
  std::unique_ptr<std::shared_ptr<Entry>> entry(static_cast<std::shared_ptr<Entry>*>(context));
  (*entry)->queued = false;
  Tell(*entry);
}

void Queue(const std::shared_ptr<Entry>& entry) {
  auto* context = new (std::nothrow) std::shared_ptr<Entry>(entry);
  if (context && CvPostToApartment(entry->apartment, &TellQueued, context)) return;
  delete context;  // the apartment ended (or no memory): its subscriber goes with it
  entry->queued = false;
}

bool IsHere(const Entry& entry, CvApartment* here) {
  return entry.apartment ? entry.apartment == here : entry.thread == std::this_thread::get_id();
}

// Whether anything in the process follows commits: most commits happen with no live view anywhere, and need
// not pay for naming the data store and finding the apartment.
bool AnyoneSubscribed() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return !registry.entries.empty();
}

}  // namespace

KsCommitBroadcast::Subscription::~Subscription() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  entry_->listener = nullptr;
  std::erase(registry.entries, entry_);
}

HRESULT KsCommitBroadcast::Subscribe(IKSExtendedSection* section, Listener* listener,
                                     std::unique_ptr<Subscription>* out) {
  if (!out) return E_INVALIDARG;
  out->reset();
  if (!section || !listener) return E_INVALIDARG;
  try {
    return SubscribeEntry(section, listener, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT KsCommitBroadcast::SubscribeEntry(IKSExtendedSection* section, Listener* listener,
                                          std::unique_ptr<Subscription>* out) {
  auto entry = std::make_shared<Entry>();
  HRESULT hr = StoreKeyOf(section, &entry->store);
  if (FAILED(hr)) return hr;
  entry->section = section;
  entry->listener = listener;
  entry->apartment = CvAcquireCurrentApartment();
  entry->thread = std::this_thread::get_id();
  auto subscription = std::make_unique<Subscription>(entry);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.entries.push_back(entry);
  *out = std::move(subscription);
  return S_OK;
}

void KsCommitBroadcast::Announce(IKSExtendedSection* section) {
  if (!section || !AnyoneSubscribed()) return;
  std::u16string store;
  if (FAILED(StoreKeyOf(section, &store))) return;
  const IKSExtendedSection* committer = section;
  CvApartment* here = CvAcquireCurrentApartment();
  std::vector<std::shared_ptr<Entry>> now;
  std::vector<std::shared_ptr<Entry>> elsewhere;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const std::shared_ptr<Entry>& entry : registry.entries) {
      if (!entry->listener || entry->section == committer || entry->store != store) continue;
      if (IsHere(*entry, here)) {
        now.push_back(entry);
      } else if (entry->apartment && !entry->queued.exchange(true)) {
        elsewhere.push_back(entry);
      }
    }
  }
  CvReleaseApartment(here);
  for (const std::shared_ptr<Entry>& entry : elsewhere) Queue(entry);
  for (const std::shared_ptr<Entry>& entry : now) Tell(entry);
}
