#include "CKSObjectCounter.h"

namespace {

IKSObjectCounter* CounterOf(IUnknown* object) {
  IKSObjectCounter* counter = nullptr;
  if (object) object->QueryInterface(IID_IKSObjectCounter, reinterpret_cast<void**>(&counter));
  return counter;
}

}  // namespace

CKSObjectCounter::CKSObjectCounter(IUnknown* creator) : CKSBase(nullptr), counter_(CounterOf(creator)) {}

CKSObjectCounter::CKSObjectCounter(Aggregated, IUnknown* outer) : CKSBase(outer) {}

CKSObjectCounter::~CKSObjectCounter() {
  if (counter_) counter_->Release();
  if (parent_) parent_->Release();
}

void* CKSObjectCounter::GetInterface(REFIID iid) {
  if (iid == IID_IKSObjectCounter) return static_cast<IKSObjectCounter*>(this);
  return nullptr;
}

HRESULT CKSObjectCounter::SetParentCounter(IUnknown* parent) {
  if (!parent) return E_INVALIDARG;
  if (parent_) return E_FAIL;
  parent_ = CounterOf(parent);
  return S_OK;
}

HRESULT CKSObjectCounter::GetParentCounter(IKSObjectCounter** parent) {
  if (!parent) return E_INVALIDARG;
  *parent = nullptr;
  if (!parent_) return E_FAIL;
  parent_->AddRef();
  *parent = parent_;
  return S_OK;
}

void CKSObjectCounter::AttachSectionCounter(IUnknown* object) {
  if (counter_) counter_->Release();
  counter_ = CounterOf(object);
}
