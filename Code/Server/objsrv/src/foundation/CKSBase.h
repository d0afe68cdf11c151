// CKSBase: the base of every COM class of the library. It gives reference counting with optional aggregation,
// IDispatch through a standard dispatch object over the library's type library, strong external connections
// with hooks, the error object (CKSError) with ISupportErrorInfo, a word of internal flags (IKSInternalInfo)
// and, when "UseROT" is on, registration with the outside running-objects tracker.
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

  // IExternalConnection: only EXTCONN_STRONG counts; both return the strong count after the change.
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

 protected:
  virtual ~CKSBase();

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
  void RevokeFromTracker();
  HRESULT PublishError();

  IDispatch* stdDispatch_ = nullptr;  // owned
  IID dispatchIid_{};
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
};

// Forgets the "UseROT" option so that the next strong connection reads it again (tests).
void KsForgetUseRotOption();

// The library's type library: LIBID and version of every class's dispatch.
extern const GUID KsLibraryTypeLibId;
constexpr WORD kKsTypeLibMajor = 5;
constexpr WORD kKsTypeLibMinor = 0;
