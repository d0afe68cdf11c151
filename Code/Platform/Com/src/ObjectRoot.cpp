#include <Base/Boundary.h>
#include <Com/ComBase.h>
#include <Com/Module.h>
#include <Com/ObjectRoot.h>

namespace {

// Set while FinalRelease and the destructor run, so that AddRef/Release pairs inside them cannot reach zero
// a second time.
constexpr ULONG kDestroying = 1u << 30;

void* PartAt(CvObjectRoot* root, ptrdiff_t offset) { return reinterpret_cast<char*>(root) + offset; }

HRESULT AnswerPart(void* part, void** ppv) {
  static_cast<IUnknown*>(part)->AddRef();
  *ppv = part;
  return S_OK;
}

// S_FALSE: this entry does not answer, go on.
HRESULT QueryEntry(CvObjectRoot* root, const CvInterfaceEntry& e, REFIID iid, void** ppv) {
  switch (e.kind) {
    case CvEntryKind::Offset:
      return *e.iid == iid ? AnswerPart(PartAt(root, e.offset), ppv) : S_FALSE;
    case CvEntryKind::Hook: {
      if (e.iid && *e.iid != iid) return S_FALSE;
      HRESULT hr = e.hook(root, iid, ppv);
      if (hr == S_OK && *ppv) return S_OK;
      *ppv = nullptr;
      return (hr == E_NOINTERFACE || SUCCEEDED(hr)) ? S_FALSE : hr;
    }
    case CvEntryKind::Delegate: {
      // The inner object's IUnknown is never ours: it would break the identity of the aggregate.
      if ((e.iid && *e.iid != iid) || iid == IID_IUnknown) return S_FALSE;
      IUnknown* inner = *static_cast<IUnknown**>(PartAt(root, e.offset));
      if (!inner) return S_FALSE;
      HRESULT hr = inner->QueryInterface(iid, ppv);
      if (SUCCEEDED(hr) && *ppv) return S_OK;
      *ppv = nullptr;
      return hr == E_NOINTERFACE || SUCCEEDED(hr) ? S_FALSE : hr;
    }
    case CvEntryKind::Chain: {
      HRESULT hr = CvQueryTable(root, e.chain(), iid, ppv);
      return hr == E_NOINTERFACE ? S_FALSE : hr;
    }
    case CvEntryKind::End:
      break;
  }
  return S_FALSE;
}

}  // namespace

HRESULT CvQueryTable(CvObjectRoot* root, const CvInterfaceEntry* table, REFIID iid, void** ppv) {
  *ppv = nullptr;
  for (const CvInterfaceEntry* e = table; e && e->kind != CvEntryKind::End; ++e) {
    HRESULT hr = QueryEntry(root, *e, iid, ppv);
    if (hr != S_FALSE) return hr;
  }
  return E_NOINTERFACE;
}

CvObjectRoot::CvObjectRoot(bool countsModuleLock) : countsModuleLock_(countsModuleLock) {
  inner_.root = this;
  if (countsModuleLock_) CvModuleLock();
}

CvObjectRoot::~CvObjectRoot() {
  if (countsModuleLock_) CvModuleUnlock();
}

HRESULT CvObjectRoot::InternalQueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  bool identity = iid == IID_IUnknown;
  if (identity && outer_) return AnswerPart(&inner_, ppv);
  HRESULT hr = CvComBoundary([&] { return CvQueryTable(this, GetInterfaceTable(), iid, ppv); });
  if (FAILED(hr)) *ppv = nullptr;
  if (hr == E_NOINTERFACE && identity) return AnswerPart(&inner_, ppv);
  return hr;
}

ULONG CvObjectRoot::InternalAddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CvObjectRoot::InternalRelease() {
  ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    refs_.store(kDestroying, std::memory_order_relaxed);
    if (constructed_) {
      // Release cannot report a failure; the object goes all the same.
      CvSilentBoundary([this] { FinalRelease(); });
    }
    delete this;
  }
  return left;
}

HRESULT CvObjectRoot::ExternalQueryInterface(REFIID iid, void** ppv) {
  return outer_ ? outer_->QueryInterface(iid, ppv) : InternalQueryInterface(iid, ppv);
}

ULONG CvObjectRoot::ExternalAddRef() { return outer_ ? outer_->AddRef() : InternalAddRef(); }

ULONG CvObjectRoot::ExternalRelease() { return outer_ ? outer_->Release() : InternalRelease(); }

IUnknown* CvObjectRoot::GetControllingUnknown() { return outer_ ? outer_ : &inner_; }

HRESULT CvObjectRoot::InnerUnknown::QueryInterface(REFIID iid, void** ppv) {
  return root->InternalQueryInterface(iid, ppv);
}
ULONG CvObjectRoot::InnerUnknown::AddRef() { return root->InternalAddRef(); }
ULONG CvObjectRoot::InnerUnknown::Release() { return root->InternalRelease(); }

HRESULT CvFinishCreation(CvObjectRoot* fresh, REFIID iid, void** ppv) {
  if (!ppv) {
    delete fresh;
    return E_POINTER;
  }
  *ppv = nullptr;
  fresh->InternalAddRef();
  HRESULT hr = CvComBoundary([&] { return fresh->FinalConstruct(); });
  if (SUCCEEDED(hr)) {
    fresh->constructed_ = true;
    hr = fresh->InternalQueryInterface(iid, ppv);
  }
  fresh->InternalRelease();
  return hr;
}

HRESULT CvInterfaceSupportsErrorInfo(REFIID iid, const IID* const* iids, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (iids[i] && *iids[i] == iid) return S_OK;
  }
  return S_FALSE;
}
