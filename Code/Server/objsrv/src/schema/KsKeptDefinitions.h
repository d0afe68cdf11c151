// KsKeptDefinitions: the definitions of the property sets a section's property collections were filled from,
// each as its internal name and typed wrapper in the set's order, kept for the section's unit of work so that
// the next collection of the same set (one per new document) does not query the set and open and type each
// definition again. A wrapper reads everything else (type, effectivity, location) from its object on each call,
// so only a set's membership, order and names are kept here, and what a collection reads of each definition for
// every owner (its type, its effectivity types and the path of its value, Facts) once a collection read it. The
// registered type library the collections' type
// information is made over is kept with them: loading it reads the registry and the library's table on every
// collection, and a registration changed within a unit of work is seen from the next one (as the section's other
// kept reads are). Each collection still makes its own type information over it.
//
// It lives in the section's keyed object cache, which is emptied when the transaction ends, when the object cache
// is flushed and when objects are purged: nothing is kept beyond the unit of work, and a section that does not
// cache objects keeps nothing. Within the unit of work a change of what is kept forgets everything: a link of the
// definition or definition-order role added or removed (ForgetOnLink), an internal name written on a kept set or
// definition (ForgetOnName). Any other attribute written on a kept definition forgets its facts (ForgetOnName),
// and a field-path parent link added or removed anywhere forgets everything: a value's path then has a
// field-path prefix, which is why a path that has one is never kept.
//
// Threads: the section's apartment; no locks.
#pragma once

#include "KsKeptInSection.h"

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <vector>

struct DKSPropertyDef2;
struct IKSExtendedSection;
struct IKSItem;
struct ITypeLib;

class KsKeptDefinitions final : public KsKeptInSection<KsKeptDefinitions> {
 public:
  // The key of its entry in the section's keyed cache.
  static constexpr GUID kKey = {0x5D1C0A3E, 0x8F2B, 0x4C61, {0x9B, 0x7A, 0x3E, 0x2F, 0x1D, 0x0C, 0x4B, 0x58}};

  // A definition's reads that are the same for every owner. The path is of the set named pathSet; it is empty
  // when it may not be kept (it has a field-path prefix).
  struct Facts {
    bool known = false;
    LONG type = 0;
    LONG effectivity = 0;
    BStr pathSet;
    BStr path;
  };
  struct Definition {
    GUID id;
    BStr name;
    ComPtr<DKSPropertyDef2> definition;
    Facts facts;
  };

  // After a link of role was added or ended in section (kept definitions or field-path parents).
  static void ForgetOnLink(IUnknown* section, REFGUID role);
  // After the attribute name was written on item in section: an internal name forgets everything when item is
  // kept, any other attribute the facts of item when it is a kept definition.
  static void ForgetOnName(IUnknown* section, IKSItem* item, const OLECHAR* name);

  // The kept definitions of the set setId, or null.
  const std::vector<Definition>* Find(REFGUID setId) const;
  // Counts what was forgotten: facts read while it stayed the same may be kept.
  unsigned long Generation() const { return generation_; }
  // Keeps facts read at generation for the definition id of the set setId, when both are still kept and nothing
  // was forgotten since.
  void KeepFacts(REFGUID setId, REFGUID id, Facts facts, unsigned long generation);
  // Keeps definitions for setId (nothing is kept without memory).
  void Keep(REFGUID setId, std::vector<Definition> definitions);
  // Forgets everything when id is a kept set or definition.
  void Forget(REFGUID id);
  // Forgets the facts of the kept definition id.
  void ForgetFacts(REFGUID id);
  // The kept registered type library (not counted), or null; KeepRegisteredLibrary keeps library (counted),
  // which a change of the sets does not forget.
  ITypeLib* RegisteredLibrary() const { return registeredLibrary_.Get(); }
  void KeepRegisteredLibrary(ITypeLib* library);

 private:
  friend class KsKeptInSection<KsKeptDefinitions>;
  KsKeptDefinitions() = default;
  ~KsKeptDefinitions() = default;

  struct Set {
    GUID id;
    std::vector<Definition> definitions;
  };

  std::vector<Set> sets_;
  unsigned long generation_ = 0;
  ComPtr<ITypeLib> registeredLibrary_;
};
