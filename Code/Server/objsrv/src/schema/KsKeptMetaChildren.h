// KsKeptMetaChildren: the schema objects a section's meta objects found by internal name (a class of the meta
// store, a storage of a class, a property set, ...), kept for the section's unit of work so that asking again
// for the same name (the model asks for the document class, its log storage and a property set for every new
// document) does not query the store again. Only the persistent object is kept: each lookup still makes its
// own typed wrapper, as before.
//
// It lives in the section's keyed object cache, which is emptied when the transaction ends, when the object cache
// is flushed and when objects are purged: nothing is kept beyond the unit of work, and a section that does not
// cache objects keeps nothing. Within the unit of work a change that could give a lookup another answer forgets
// everything: a link added or ended below a parent a kept lookup was made on (ForgetOnLink), an internal name
// written on a kept object or an internal name written that equals a kept name (ForgetOnName). Failed lookups
// are not kept.
//
// Threads: the section's apartment; no locks.
#pragma once

#include "KsKeptInSection.h"

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <string>
#include <vector>

struct IKSExtendedSection;
struct IKSItem;
struct IKSObject;

class KsKeptMetaChildren final : public KsKeptInSection<KsKeptMetaChildren> {
 public:
  // The key of its entry in the section's keyed cache.
  static constexpr GUID kKey = {0x7A4E2C91, 0x3B6D, 0x4F18, {0x8C, 0x25, 0x6E, 0x1A, 0x9D, 0x47, 0xB3, 0x0F}};

  // After a link was added or ended below parent in section.
  static void ForgetOnLink(IUnknown* section, IKSItem* parent);
  // After the attribute name was written on item in section with value.
  static void ForgetOnName(IUnknown* section, IKSItem* item, const OLECHAR* name, const VARIANT& value);

  // The object kept for the lookup of name over linkClass below parent (not counted), or null.
  IKSObject* Find(REFGUID parent, REFGUID linkClass, const OLECHAR* name) const;
  // Keeps child as the answer of that lookup (nothing is kept without memory).
  void Keep(REFGUID parent, REFGUID linkClass, const OLECHAR* name, IKSObject* child);
  bool Empty() const { return lookups_.empty(); }

 private:
  friend class KsKeptInSection<KsKeptMetaChildren>;
  KsKeptMetaChildren() = default;
  ~KsKeptMetaChildren() = default;

  struct Lookup {
    GUID parent;
    GUID linkClass;
    std::u16string name;
    GUID childId;
    ComPtr<IKSObject> child;
  };

  std::vector<Lookup> lookups_;
};
