// CKSBase: the base of every COM class of the library. It gives reference counting with optional aggregation,
// IDispatch through a standard dispatch object over the library's type library, strong external connections
// with hooks, the error object (CKSError) with ISupportErrorInfo, a word of internal flags (IKSInternalInfo)
// and registration with the outside running-objects tracker where the module installed one.
//
// The object layer and the vault server share this base; where their objects differ, the difference is a named
// form (KsBaseForm) that a class chooses in its constructor, and a type library given to InitTypeInfo.
//
// Lifetime: a new object has reference count 1, owned by its creator, who hands it out with QueryInterface and
// then drops that reference. The count falls to 0 -> OnRelease(0), then the object is deleted when MayDelete()
// is nonzero. An aggregated object (outer object given) holds one reference on its outer object for each of its
// own, the creation reference and the last one included, so its outer object's count ends where it began.
//
// Derived classes customise the base only through the virtual hooks below. GetInterface returns one of the
// object's own parts for an IID without a reference (QueryInterface adds it); GetInterfaceNoAddRef returns an
// interface that already carries the caller's reference (a tear-off or another object).
//
// Threads: counts change with interlocked operations; everything else runs on the object's apartment thread.
#pragma once

#include "CKSError.h"

#include <Com/StdInterfaces.h>
#include <objsrv/KsomCore.h>

#include <atomic>

// How an object of this base differs between the modules that use it. The object layer's form is the default.
enum class KsBaseForm {
  // Joins the running-objects tracker (when the module installed one) on its first strong connection; the last
  // strong connection released leaves the object connected.
  ObjectLayer,
  // The vault server's model objects: no tracker; a connection of another type than strong answers 0 (the object
  // layer answers the unchanged strong count); releasing the last strong connection with "last release
  // closes" set disconnects the object's remote clients.
  VaultServer,
};

// The type library an object's dispatch is built from.
struct KsTypeLibrary {
  GUID id;
  WORD major;
  WORD minor;
};

class CKSBase : public IDispatch,
                public IExternalConnection,
                public ISupportErrorInfo,
                public IKSInternalInfo {
 public:
  explicit CKSBase(IUnknown* outer = nullptr);
  CKSBase(const CKSBase&) = delete;
  CKSBase& operator=(const CKSBase&) = delete;

  // IUnknown of every part.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDispatch, forwarded to the standard dispatch (its failures, E_NOTIMPL without type information, are
  // returned). A failed Invoke with an EXCEPINFO gets this object's error information in it.
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IExternalConnection: only EXTCONN_STRONG counts; both return the strong count after the change. A strong connection is also counted in the calling thread's record when it has one
  // (KsThreadRecord.h): COM calls these in the object's apartment, so the apartment's load is counted.
  DWORD AddConnection(DWORD extconn, DWORD reserved) override;
  DWORD ReleaseConnection(DWORD extconn, DWORD reserved, BOOL fLastReleaseCloses) override;

  // ISupportErrorInfo: publishes this object's error information when it concerns riid.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // IKSInternalInfo.
  HRESULT GetInternalFlags(LONG* flags) override;
  HRESULT SetInternalFlags(LONG bits) override;
  HRESULT ClearInternalFlags(LONG bits) override;

  // Dispatch set-up. InitTypeInfo: dispatch through the library's registered type library ("ksom" 5.0) for
  // the dual interface iid, calls made on target. InitTypeInfoFrom: the same with the class's own type
  // information (a reference is held). ReleaseTypeInfo: drops both and the standard dispatch.
  void InitTypeInfo(REFIID iid, void* target);
  // The same over another registered type library (the vault server's model library).
  void InitTypeInfo(const KsTypeLibrary& library, REFIID iid, void* target);
  void InitTypeInfoFrom(ITypeInfo* typeInfo, REFIID iid, void* target);
  void ReleaseTypeInfo();
  // The standard dispatch (made on first use) with a reference for the caller; E_NOTIMPL when none can be made.
  HRESULT GetStdDispatch(IDispatch** out);

  CKSError& Error() { return error_; }
  IUnknown* Outer() const { return outer_; }
  LONG RefCount() const { return refs_.load(); }
  LONG StrongConnections() const { return strong_.load(); }
  LONG InternalFlags() const { return flags_.load(); }
  bool DispatchEnabled() const { return dispatchEnabled_; }
  KsBaseForm Form() const { return form_; }

 protected:
  virtual ~CKSBase();

  // Chosen by a class's constructor, before the object is handed out.
  void SetForm(KsBaseForm form) { form_ = form; }

  virtual void* GetInterface(REFIID iid);
  virtual void* GetInterfaceNoAddRef(REFIID iid);
  virtual bool MayDelegate(REFIID iid);
  virtual void OnAddRef(LONG count);
  virtual void OnRelease(LONG count);
  virtual int MayDelete();
  virtual void OnAddConnection(LONG count);
  virtual void OnReleaseConnection(LONG count);
  virtual void OnLastConnectionReleased();

 private:
  void RegisterWithTracker();
  DWORD WeakConnectionAnswer() const;
  void RevokeFromTracker();
  HRESULT PublishError();

  IDispatch* stdDispatch_ = nullptr;  // owned
  IID dispatchIid_{};
  KsTypeLibrary typeLibrary_;
  bool dispatchEnabled_ = false;
  ITypeInfo* ownTypeInfo_ = nullptr;  // owned
  void* dispatchTarget_ = nullptr;
  CKSError error_;
  std::atomic<LONG> refs_{1};
  std::atomic<LONG> strong_{0};
  IKSRunningObjectTracker* tracker_ = nullptr;  // owned
  ULONG ownCookie_ = 0;
  ULONG outerCookie_ = 0;
  IUnknown* outer_;  // not owned
  std::atomic<LONG> flags_{0};
  KsBaseForm form_ = KsBaseForm::ObjectLayer;
};

// The running-objects tracker of the module: a factory that answers a new tracker reference, or null when objects
// are not tracked now. Installed by a module whose objects are tracked (the object layer); without one nothing is
// registered.
using KsTrackerFactory = IKSRunningObjectTracker* (*)();
void KsSetRunningObjectTrackerFactory(KsTrackerFactory factory);

// The object layer's type library ("ksom" 5.0): the dispatch of InitTypeInfo without a library.
extern const GUID KsLibraryTypeLibId;
constexpr WORD kKsTypeLibMajor = 5;
constexpr WORD kKsTypeLibMinor = 0;
