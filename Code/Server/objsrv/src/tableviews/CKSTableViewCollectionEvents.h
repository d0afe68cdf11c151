// CKSTableViewCollectionEvents: the one connection point of a table view, for IKSTableViewCollectionEvents, and
// the enumeration of its connections. It is a part of its view: every reference a client takes on it is one on
// the view, so a held point (or its enumeration) keeps the view alive, and the view deletes it with itself.
//
// Cookies are slot indexes: the first sink gets 0, slots are appended one at a time and a removed sink leaves an
// empty slot that is never reused. The enumeration has one cursor shared by every client (EnumConnections resets
// it); Skip counts slots, empty ones included; Clone is not offered.
//
// Threads: the view's apartment; no locks.
#pragma once

#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <vector>

class CKSError;

class CKSTableViewCollectionEvents final : public IConnectionPoint, public IEnumConnections {
 public:
  // container: the view's connection-point container (not counted; the view owns this object). error: the
  // view's error object, which takes over a sink's refusal to connect.
  CKSTableViewCollectionEvents(IConnectionPointContainer* container, CKSError& error);
  ~CKSTableViewCollectionEvents();
  CKSTableViewCollectionEvents(const CKSTableViewCollectionEvents&) = delete;
  CKSTableViewCollectionEvents& operator=(const CKSTableViewCollectionEvents&) = delete;

  // IUnknown: IUnknown and IConnectionPoint give the point, IEnumConnections the enumeration; counts are the
  // view's.
  HRESULT QueryInterface(REFIID iid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IConnectionPoint. E_INVALIDARG for null pointers. Advise: a sink without IKSTableViewCollectionEvents gives
  // CONNECT_E_CANNOTCONNECT. Unadvise: CONNECT_E_NOCONNECTION for a cookie that names no held sink.
  // EnumConnections: this object's enumeration, counted, at its start.
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  // IEnumConnections. Next: S_FALSE when fewer than count were given; entries hold counted sinks.
  HRESULT Next(ULONG count, CONNECTDATA* data, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumConnections** copy) override;

  // The held sinks in cookie order (counted copies), for firing.
  std::vector<ComPtr<IUnknown>> Sinks() const;
  bool HasSinks() const;
  // Releases every sink after the first (cookies 1 onwards).
  void ReleaseAllButFirst();
  void ReleaseAll();

 private:
  IConnectionPointContainer* const container_;
  CKSError& error_;
  std::vector<ComPtr<IUnknown>> sinks_;  // slot = cookie; null: removed
  size_t cursor_ = 0;
};
