// What every progress sink that a vault server calls back has in common, whatever it does with the reports: an
// atomic reference count (the server's calls may arrive on any thread), QueryInterface for IUnknown, IKSProgress
// and the sink's own face, and no late binding (the four IDispatch members answer E_NOTIMPL). A sink derives from
// KsProgressSink<Face> with Face IKSProgress or an interface derived from it, and writes only its reports.
#pragma once

#include <Com/InterfaceTraits.h>
#include <Engine/EngineServer.h>

#include <atomic>
#include <type_traits>

template <class Face>
class KsProgressSink : public Face {
  static_assert(std::is_base_of_v<IKSProgress, Face>, "a progress sink answers IKSProgress");

 public:
  KsProgressSink() = default;
  KsProgressSink(const KsProgressSink&) = delete;
  KsProgressSink& operator=(const KsProgressSink&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IKSProgress) && !AnswersOwnFace(iid))
      return E_NOINTERFACE;
    *out = static_cast<Face*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

 protected:
  // Only Release ends a sink.
  virtual ~KsProgressSink() = default;

 private:
  static bool AnswersOwnFace(REFIID iid) {
    if constexpr (std::is_same_v<Face, IKSProgress>)
      return false;
    else
      return IsEqualGUID(iid, CvIidOf<Face>());
  }

  std::atomic<ULONG> references_{0};
};
