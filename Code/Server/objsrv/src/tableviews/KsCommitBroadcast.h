// KsCommitBroadcast: how a commit in one section reaches the live table views of the other sections of the same
// data store in this process. A section's live rows follow the property events of its own objects; what another
// section commits never passes through those objects, so the committing section announces its commit here and
// every subscriber of another section of that data store is told.
//
// Delivery: a subscriber is told on its own apartment, never on the committing thread when that is another
// apartment: in the committer's apartment at once (after the commit, before Announce returns), elsewhere as a
// call queued to the subscriber's apartment. Commits that come while such a call is still queued are told by
// that one call. A subscriber outside every apartment is told only of commits made on its own thread.
//
// Ownership: the subscriber holds its Subscription; dropping it (on the subscriber's apartment) ends the
// deliveries at once, also a queued one. Shared state: the table of subscriptions and each subscription's
// listener pointer are guarded by one process-wide mutex, never held while a subscriber is told.
#pragma once

#include <Com/StdInterfaces.h>

#include <memory>

struct IKSExtendedSection;

class KsCommitBroadcast {
 public:
  // What a subscriber does when another section of its data store committed. Runs on the subscriber's
  // apartment; it may subscribe, drop subscriptions and announce commits itself.
  class Listener {
   public:
    virtual void OtherSectionCommitted() = 0;

   protected:
    ~Listener() = default;
  };

  // A subscription; its destructor ends it (call it on the subscriber's apartment).
  class Subscription {
   public:
    struct Entry;
    explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    std::shared_ptr<Entry> entry_;
  };

  // Subscribes listener (not counted; it must drop the subscription before it goes) to the commits of the other
  // sections of section's data store. E_INVALIDARG for null arguments, E_OUTOFMEMORY, or the failure of reading
  // the data store's name (section's error information). *out belongs to the caller.
  static HRESULT Subscribe(IKSExtendedSection* section, Listener* listener, std::unique_ptr<Subscription>* out);

  // section committed a transaction: every subscriber of another section of its data store is told. Nothing is
  // reported back: a section that cannot name its data store announces nothing. Sections are told apart by the
  // pointer given here and to Subscribe (a section's IKSInternalSection, never queried: a section announces
  // while its last reference goes).
  static void Announce(IKSExtendedSection* section);

 private:
  static HRESULT SubscribeEntry(IKSExtendedSection* section, Listener* listener, std::unique_ptr<Subscription>* out);
};
