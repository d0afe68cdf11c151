#include "TransactionObject.h"

#include "CopyService.h"
#include "DataServer.h"
#include "IdService.h"
#include "ItemService.h"
#include "StoreCall.h"
#include "StreamService.h"
#include "StreamStaging.h"

#include <map>
#include <mutex>

namespace {

// {B34AA9AE-B4A7-11D0-A75B-002018345407}: the item copy service asked of the transaction by QueryInterface.
constexpr IID kCopyService = {0xB34AA9AE, 0xB4A7, 0x11D0, {0xA7, 0x5B, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// {164E69E1-45D2-11D3-BBFD-008048C2A9C2}: the stream service.
constexpr GUID kStreamService = {0x164E69E1, 0x45D2, 0x11D3, {0xBB, 0xFD, 0x00, 0x80, 0x48, 0xC2, 0xA9, 0xC2}};

// Live transaction objects by their transaction, to find a joined transaction's coordinator.
std::mutex g_tableMutex;
std::map<StoreTransaction*, TransactionObject*>& Table() {
  static auto* table = new std::map<StoreTransaction*, TransactionObject*>();
  return *table;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// The data server's side of the contract (DataServer.h).
HRESULT EngineWrapTransaction(std::unique_ptr<StoreTransaction> transaction, const std::string& streamRoot,
                              IUnknown** out) {
  return TransactionObject::Create(std::move(transaction), streamRoot, out);
}

StoreTransaction* EngineTransactionOf(IUnknown* transactionObject) {
  TransactionObject* t = TransactionObject::From(transactionObject);
  return t ? &t->Transaction() : nullptr;
}

const CvInterfaceEntry* TransactionObject::GetInterfaceTable() const {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<TransactionObject, IKSTransaction>(IID_IUnknown), CvEntry<TransactionObject, IKSTransaction>(),
      CvEntry<TransactionObject, IKSServiceProvider>(), CvEntry<TransactionObject, ISupportErrorInfo>(),
      CvHookEntry(&kCopyService, &CopyServiceHook), CvEndEntry()};
  return table;
}

HRESULT TransactionObject::Create(std::unique_ptr<StoreTransaction> transaction, const std::string& streamRoot,
                                  IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!transaction) return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"No transaction was given.");
  return StoreCall([&] {
    auto* t = new TransactionObject();
    std::lock_guard<std::mutex> guard(g_tableMutex);
    if (StoreTransaction* c = transaction->Coordinator()) {
      auto it = Table().find(c);
      if (it != Table().end()) t->coordinator_ = it->second->GetControllingUnknown();
    }
    Table()[transaction.get()] = t;
    t->transaction_ = std::move(transaction);
    t->streamRoot_ = streamRoot;
    return CvFinishCreation(t, IID_IUnknown, reinterpret_cast<void**>(out));
  });
}

TransactionObject* TransactionObject::From(IUnknown* object) {
  if (!object) return nullptr;
  ComPtr<IKSTransaction> t;
  if (FAILED(object->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&t)))) {
    return nullptr;
  }
  return dynamic_cast<TransactionObject*>(t.Get());
}

TransactionObject::~TransactionObject() {
  std::lock_guard<std::mutex> guard(g_tableMutex);
  Table().erase(transaction_.get());
}

void TransactionObject::FinalRelease() {
  if (transaction_ && !transaction_->IsEnded()) transaction_->Abort();
}

HRESULT TransactionObject::Start() { return transaction_->Start(); }

HRESULT TransactionObject::Complete() { return Commit(); }

HRESULT TransactionObject::Commit() {
  return StoreCall([&] { return transaction_->Commit(); });
}

HRESULT TransactionObject::Abort() {
  return StoreCall([&] { return transaction_->Abort(); });
}

void TransactionObject::RemoveStreamsOnCommit(const std::vector<GUID>& ids) {
  if (streamRoot_.empty() || ids.empty()) return;
  // The staging belongs to the coordinating transaction, whose commit records the removals with the rows.
  StreamStaging& staging = StreamStaging::Of(*transaction_, streamRoot_);
  for (const GUID& id : ids) staging.RemoveFolder(id);
}

HRESULT TransactionObject::GetService(REFGUID serviceId, IUnknown** service) {
  if (!service) return E_POINTER;
  *service = nullptr;
  return StoreCall([&]() -> HRESULT {
    IUnknown* self = GetControllingUnknown();
    if (serviceId == IID_IKSCompoundItemService) {
      if (itemService_) {
        itemService_->AddRef();
        *service = itemService_;
        return S_OK;
      }
      HRESULT hr = ItemService::Create(self, this, transaction_.get(), service);
      if (SUCCEEDED(hr)) itemService_ = *service;
      return hr;
    }
    if (serviceId == IID_IKSIdService) return IdService::Create(self, transaction_.get(), service);
    if (serviceId == kStreamService) {
      return StreamServiceCreate(streamRoot_, FolderOf(transaction_->GetStore().Path()), IID_IUnknown,
                                 reinterpret_cast<void**>(service), transaction_.get());
    }
    return CvSetErrorInfo(E_NOINTERFACE, u"Engine", u"The transaction offers no such service.");
  });
}

HRESULT TransactionObject::CopyServiceHook(CvObjectRoot* self, REFIID iid, void** ppv) {
  auto* t = static_cast<TransactionObject*>(self);
  return StoreCall([&] {
    return CopyServiceCreate(t->GetControllingUnknown(), t->transaction_.get(), t->streamRoot_, iid, ppv);
  });
}
