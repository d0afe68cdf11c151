// KsPartSlot: the embedded part (a property-assignment list, an interlock filter) that a workflow state or
// transition makes each time it is bound. The part of the latest binding is the one answered for its interface;
// those of earlier bindings stay alive until the owner goes, since clients may still hold them (their references
// count on the owner). Parts are deleted through their Destroy.
//
// Threads: the owner's apartment only.
#pragma once

#include <vector>

namespace edm {

template <class Part>
class KsPartSlot {
 public:
  KsPartSlot() = default;
  KsPartSlot(const KsPartSlot&) = delete;
  KsPartSlot& operator=(const KsPartSlot&) = delete;
  ~KsPartSlot() {
    if (current_) current_->Destroy();
    for (Part* part : retired_) part->Destroy();
  }

  Part* Get() const { return current_; }
  // Makes part (owned from now on; null when it could not be made) the current one, keeping the one before.
  Part* Replace(Part* part) {
    if (current_) retired_.push_back(current_);
    current_ = part;
    return part;
  }

 private:
  Part* current_ = nullptr;
  std::vector<Part*> retired_;
};

}  // namespace edm
