// KsKeptInSection: what a section keeps for its unit of work in its keyed object cache (Kept names the class and
// gives its key, Kept::kKey, both the cache entry's object ID and the interface ID that finds the class behind the
// IUnknown the cache gives back). The cache is emptied when the transaction ends, when the object cache is
// flushed and when objects are purged, so nothing outlives the unit of work; a section that does not cache
// objects keeps nothing.
//
// Threads: the section's apartment; the count is atomic because the cache may release from another thread.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>
#include <objsrv/KsomSection.h>

#include <atomic>
#include <new>

template <class Kept>
class KsKeptInSection : public IUnknown {
 public:
  // The section's kept object (counted); made and entered in its cache when absent. Null when the section gives
  // no cache or keeps nothing (object caching off, no memory).
  static ComPtr<Kept> Of(IKSExtendedSection* section) {
    if (!section) return {};
    if (ComPtr<Kept> kept = Found(section)) return kept;
    ComPtr<Kept> made;
    made.Attach(new (std::nothrow) Kept());
    if (!made) return {};
    // Entered only while the section caches objects; found again only then.
    if (FAILED(section->CacheKeyedObject(Kept::kKey, Kept::kKey, made.Get()))) {
      SetErrorInfo(0, nullptr);
      return {};
    }
    return Found(section);
  }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != Kept::kKey) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete static_cast<Kept*>(this);
    return left;
  }

 protected:
  KsKeptInSection() = default;
  ~KsKeptInSection() = default;

  // The kept object of the section given as any of its interfaces, or null; never makes one.
  static ComPtr<Kept> FoundIn(IUnknown* section) {
    ComPtr<IKSExtendedSection> extended;
    if (!section ||
        FAILED(section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)))) {
      return {};
    }
    return Found(extended.Get());
  }

 private:
  static ComPtr<Kept> Found(IKSExtendedSection* section) {
    ComPtr<IUnknown> entry;
    if (section->FindKeyedObject(Kept::kKey, Kept::kKey, &entry) != S_OK || !entry) return {};
    ComPtr<Kept> kept;
    entry->QueryInterface(Kept::kKey, reinterpret_cast<void**>(&kept));
    return kept;
  }

  std::atomic<ULONG> refs_{1};
};
