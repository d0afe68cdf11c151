// CvObjectRoot: the base of COM objects written in C++ here. It gives an object an atomic reference count, a
// table of the interfaces it answers, aggregation (an inner object whose non-IUnknown interfaces forward to the
// controlling outer object), the FinalConstruct/FinalRelease hooks and the module lock count.
//
// A class derives from CvObjectRoot and its interfaces, lists them in GetInterfaceTable and takes the IUnknown
// methods from CV_IUNKNOWN_METHODS:
//
//   class Sample : public CvObjectRoot, public IFoo, public IBar {
//    public:
//     CV_IUNKNOWN_METHODS
//     static const CvInterfaceEntry* Table() {
//       static const CvInterfaceEntry table[] = {CvEntry<Sample, IFoo>(), CvEntry<Sample, IBar>(), CvEndEntry()};
//       return table;
//     }
//     const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
//   };
//
// and is made by CvCreator<Sample> or CvAggregatableCreator<Sample> (see below), which run FinalConstruct.
//
// Identity: QueryInterface for IUnknown gives the table's IUnknown entry when it has one, else the root's own
// IUnknown; an aggregated object always answers IUnknown with its non-delegating unknown. Reference counts
// change with atomic operations only, so AddRef/Release may come from any thread.
#pragma once

#include <Base/Boundary.h>
#include <Base/Export.h>
#include <Com/InterfaceTraits.h>
#include <Com/StdInterfaces.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

CV_BEGIN_EXPORTS

class CvObjectRoot;

// How one table entry answers.
enum class CvEntryKind {
  End,       // terminates a table
  Offset,    // the interface lives at `offset` bytes from the root
  Hook,      // `hook` decides; iid null = asked for every IID that reaches it
  Delegate,  // the inner aggregated object whose IUnknown* sits at `offset`; iid null = every IID but IUnknown
  Chain,     // the entries of `chain()` (a base class's table) are searched here
};

// A hook answers S_OK with *ppv filled and one reference added; E_NOINTERFACE (or S_FALSE) lets the search go
// on; any other failure ends the search and is returned by QueryInterface.
using CvInterfaceHook = HRESULT (*)(CvObjectRoot* self, REFIID iid, void** ppv);

struct CvInterfaceEntry {
  CvEntryKind kind;
  const IID* iid;
  ptrdiff_t offset;
  CvInterfaceHook hook;
  const CvInterfaceEntry* (*chain)();
};

// Distance from the CvObjectRoot part of T to its part `Part` (an interface or a member address).
template <class T, class Part>
ptrdiff_t CvOffsetFromRoot() {
  T* object = reinterpret_cast<T*>(static_cast<uintptr_t>(0x10000));
  return reinterpret_cast<char*>(static_cast<Part*>(object)) -
         reinterpret_cast<char*>(static_cast<CvObjectRoot*>(object));
}

template <class T, class I>
CvInterfaceEntry CvEntry() {
  return {CvEntryKind::Offset, &CvIidOf<I>(), CvOffsetFromRoot<T, I>(), nullptr, nullptr};
}
// Answers `iid` with T's part I (for an IID that I stands for, such as a dispatch-only interface, or when T has
// two paths to one base interface: I is then the base through which to reach it).
template <class T, class I>
CvInterfaceEntry CvEntryAs(const IID& iid) {
  return {CvEntryKind::Offset, &iid, CvOffsetFromRoot<T, I>(), nullptr, nullptr};
}
inline CvInterfaceEntry CvHookEntry(const IID* iid, CvInterfaceHook hook) {
  return {CvEntryKind::Hook, iid, 0, hook, nullptr};
}
// `inner` is a member of T holding the aggregated object's non-delegating IUnknown (owned by T).
template <class T>
CvInterfaceEntry CvDelegateEntry(const IID* iid, IUnknown* T::*inner) {
  T* object = reinterpret_cast<T*>(static_cast<uintptr_t>(0x10000));
  ptrdiff_t offset = reinterpret_cast<char*>(&(object->*inner)) -
                     reinterpret_cast<char*>(static_cast<CvObjectRoot*>(object));
  return {CvEntryKind::Delegate, iid, offset, nullptr, nullptr};
}
inline CvInterfaceEntry CvChainEntry(const CvInterfaceEntry* (*baseTable)()) {
  return {CvEntryKind::Chain, nullptr, 0, nullptr, baseTable};
}
inline CvInterfaceEntry CvEndEntry() { return {CvEntryKind::End, nullptr, 0, nullptr, nullptr}; }

// Searches `table` for iid on the object whose root is `root`. S_OK with *ppv holding one reference (taken
// through the returned interface, so an aggregated object counts on its outer object); E_NOINTERFACE with *ppv
// null when nothing answers; a hook's failure as it is. IUnknown is not special here.
HRESULT CvQueryTable(CvObjectRoot* root, const CvInterfaceEntry* table, REFIID iid, void** ppv);

class CvObjectRoot {
 public:
  CvObjectRoot(const CvObjectRoot&) = delete;
  CvObjectRoot& operator=(const CvObjectRoot&) = delete;

  // The object's own count and lookup, never forwarded to an outer object. InternalQueryInterface: E_POINTER
  // for null ppv, E_NOINTERFACE with *ppv null, or S_OK with *ppv holding a reference the caller owns.
  HRESULT InternalQueryInterface(REFIID iid, void** ppv);
  ULONG InternalAddRef();
  ULONG InternalRelease();

  // What the object's interfaces do: forwarded to the outer object when aggregated, else the Internal ones.
  HRESULT ExternalQueryInterface(REFIID iid, void** ppv);
  ULONG ExternalAddRef();
  ULONG ExternalRelease();

  // The outer object when aggregated, else the object's own IUnknown. No reference added.
  IUnknown* GetControllingUnknown();
  // The IUnknown that counts and looks up on this object alone (what an aggregating outer object holds).
  // No reference added.
  IUnknown* GetNonDelegatingUnknown() { return &inner_; }
  bool IsAggregated() const { return outer_ != nullptr; }

  // Records the controlling outer object (not owned: it owns us). Only before the object is handed out.
  void SetOuterUnknown(IUnknown* outer) { outer_ = outer; }

  // Runs after construction with one temporary reference held; a failure destroys the object (FinalRelease is
  // then not called) and is returned by the creator.
  virtual HRESULT FinalConstruct() { return S_OK; }
  // Runs once when the count reaches zero, before the destructor; the object may still call itself.
  virtual void FinalRelease() {}

  virtual const CvInterfaceEntry* GetInterfaceTable() const = 0;

 protected:
  // An object counts in the module lock count (CvModuleLockCount) while it lives unless countsModuleLock is
  // false (class factories, and objects of the runtime itself that no module's code backs).
  explicit CvObjectRoot(bool countsModuleLock = true);
  virtual ~CvObjectRoot();

 private:
  // The root's own IUnknown: non-delegating, and the object's identity when the table gives none.
  struct InnerUnknown : IUnknown {
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    CvObjectRoot* root;
  };

  friend HRESULT CvFinishCreation(CvObjectRoot* fresh, REFIID iid, void** ppv);

  InnerUnknown inner_;
  std::atomic<ULONG> refs_{0};
  IUnknown* outer_ = nullptr;  // not owned; set before the object is shared
  bool constructed_ = false;   // FinalConstruct succeeded: FinalRelease is due
  bool countsModuleLock_;
};

// The three IUnknown methods of a class derived from CvObjectRoot and its interfaces.
#define CV_IUNKNOWN_METHODS                                                      \
  HRESULT QueryInterface(REFIID iid, void** ppv) override {                      \
    return ExternalQueryInterface(iid, ppv);                                     \
  }                                                                              \
  ULONG AddRef() override { return ExternalAddRef(); }                           \
  ULONG Release() override { return ExternalRelease(); }

// Takes a freshly constructed object (count 0, outer object already recorded), runs FinalConstruct and hands
// out iid. On failure the object is destroyed (without FinalRelease when FinalConstruct failed) and *ppv is null.
// On success the caller owns the one reference in *ppv. For classes whose constructor takes arguments; the
// creators below use it too.
HRESULT CvFinishCreation(CvObjectRoot* fresh, REFIID iid, void** ppv);

template <class T>
struct CvCreatorBase {
  static HRESULT Make(IUnknown* outer, REFIID iid, void** ppv) {
    T* object = nullptr;
    HRESULT made = CvComBoundary(
        [&] {
          object = new T();
          return S_OK;
        },
        E_OUTOFMEMORY);
    if (FAILED(made)) return made;
    object->SetOuterUnknown(outer);
    return CvFinishCreation(object, iid, ppv);
  }
};

// Makes a T that cannot be aggregated: CLASS_E_NOAGGREGATION when outer is given, E_POINTER for null ppv.
template <class T>
struct CvCreator {
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CvCreatorBase<T>::Make(nullptr, iid, ppv);
  }
};

// Makes a T that may be aggregated. With an outer object only IUnknown may be asked (else
// CLASS_E_NOAGGREGATION) and *ppv receives the non-delegating unknown, owned by the outer object.
template <class T>
struct CvAggregatableCreator {
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return CvCreatorBase<T>::Make(outer, iid, ppv);
  }
};

// The answer of ISupportErrorInfo::InterfaceSupportsErrorInfo for an object whose listed interfaces publish
// error objects: S_OK when iid is one of iids[0..count), else S_FALSE.
HRESULT CvInterfaceSupportsErrorInfo(REFIID iid, const IID* const* iids, size_t count);

CV_END_EXPORTS
