// KsKeptDefinitions: the definitions of the property sets a section's property collections were filled from,
// each as its internal name and typed wrapper in the set's order, kept for the section's unit of work so that
// the next collection of the same set (one per new document) does not query the set and open and type each
// definition again. A wrapper reads everything else (type, effectivity, location) from its object on each call,
// so only a set's membership, order and names are kept here. The registered type library the collections' type
// information is made over is kept with them: loading it reads the registry and the library's table on every
// collection, and a registration changed within a unit of work is seen from the next one (as the section's other
// kept reads are). Each collection still makes its own type information over it.
//
// It lives in the section's keyed object cache, which is emptied when the transaction ends, when the object cache
// is flushed and when objects are purged: nothing is kept beyond the unit of work, and a section that does not
// cache objects keeps nothing. Within the unit of work a change of what is kept forgets everything: a link of the
// definition or definition-order role added or removed (ForgetOnLink), an internal name written on a kept set or
// definition (ForgetOnName).
//
// Threads: the section's apartment; no locks.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <atomic>
#include <vector>

struct DKSPropertyDef2;
struct IKSExtendedSection;
struct IKSItem;
struct ITypeLib;

class KsKeptDefinitions final : public IUnknown {
 public:
  struct Definition {
    GUID id;
    BStr name;
    ComPtr<DKSPropertyDef2> definition;
  };

  // The section's kept definitions (counted); made and entered in its cache when absent. Null when the section
  // gives no cache or keeps nothing (object caching off, no memory).
  static ComPtr<KsKeptDefinitions> Of(IKSExtendedSection* section);
  // After a link of role was added or ended in section.
  static void ForgetOnLink(IUnknown* section, REFGUID role);
  // After the attribute name was written on item in section.
  static void ForgetOnName(IUnknown* section, IKSItem* item, const OLECHAR* name);

  // The kept definitions of the set setId, or null.
  const std::vector<Definition>* Find(REFGUID setId) const;
  // Keeps definitions for setId (nothing is kept without memory).
  void Keep(REFGUID setId, std::vector<Definition> definitions);
  // Forgets everything when id is a kept set or definition.
  void Forget(REFGUID id);
  // The kept registered type library (not counted), or null; KeepRegisteredLibrary keeps library (counted),
  // which a change of the sets does not forget.
  ITypeLib* RegisteredLibrary() const { return registeredLibrary_.Get(); }
  void KeepRegisteredLibrary(ITypeLib* library);

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

 private:
  KsKeptDefinitions() = default;
  ~KsKeptDefinitions() = default;

  struct Set {
    GUID id;
    std::vector<Definition> definitions;
  };

  std::atomic<ULONG> refs_{1};
  std::vector<Set> sets_;
  ComPtr<ITypeLib> registeredLibrary_;
};
