#include "CopyService.h"

#include "EngineErrorSupport.h"
#include "Library.h"
#include "Store.h"
#include "StreamFolder.h"
#include "StreamStaging.h"

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Engine/EngineServer.h>

#include <vector>

namespace {

constexpr char16_t kSource[] = u"Engine item copy service";

}  // namespace

class CopyService : public CvObjectRoot, public IKSItemCopyService, public EngineErrorSupport {
 public:
  CopyService(IUnknown* owner, StoreTransaction* transaction, const std::string& streamRoot)
      : owner_(owner), transaction_(transaction), streams_(streamRoot) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<CopyService, IKSItemCopyService>(),
                                             CvEntry<CopyService, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT Copy(REFGUID source, REFGUID newId, DATE baseMoment, LONG levelCount, GUID* levelIds, DATE,
               REFGUID targetLevel) override {
    if (levelCount > 0 && !levelIds) return CvSetErrorInfo(E_INVALIDARG, kSource, u"Level IDs are missing.");
    return CvComBoundary([&] {
      StoreItem item;
      HRESULT hr = transaction_->GetItem(source, &item);
      if (FAILED(hr)) return hr;
      std::vector<StoreAttribute> attributes;
      hr = transaction_->ListAttributes(source, StoreMakePath(levelCount, levelIds), baseMoment, &attributes);
      if (FAILED(hr)) return hr;
      if (transaction_->IsHistory())
        return CvSetErrorInfo(E_ACCESSDENIED, kSource, u"A transaction at a past moment cannot copy items.");
      // In a work bracket, so that a copy that fails part way leaves nothing of itself in the transaction.
      hr = transaction_->BeginWork();
      if (FAILED(hr)) return hr;
      hr = WriteCopy(item, newId, attributes, targetLevel);
      if (SUCCEEDED(hr)) hr = CopyStreams(source, newId);
      if (FAILED(hr)) {
        transaction_->AbortWork();
        return hr;
      }
      hr = transaction_->EndWork();
      if (SUCCEEDED(hr)) LibraryCount(LibraryCounter::Copies);
      return hr;
    });
  }

  // The copies are staged with the transaction: an abort leaves no streams of the new ID behind, and a failure
  // drops the ones already staged.
  HRESULT CopyStreams(const GUID& source, const GUID& newId) {
    if (streams_.Root().empty()) return S_OK;
    StreamStaging& staging = StreamStaging::Of(*transaction_, streams_.Root());
    for (const std::u16string& name : staging.Names(source)) {
      std::string from, to;
      HRESULT hr = staging.ReadPath(source, name, &from);
      if (SUCCEEDED(hr)) hr = staging.StagedPath(newId, name, &to, &from);
      if (FAILED(hr)) {
        staging.RemoveAll(newId);
        return hr;
      }
      int16_t value = 0;
      if (streams_.Compression(source, name, &value)) streams_.SetCompression(newId, name, value);
    }
    return S_OK;
  }

  HRESULT RemoveStreams(REFGUID) override { return NotHere(); }
  HRESULT TakeVersionItem(REFGUID) override { return NotHere(); }
  HRESULT RecordVersionPair(REFGUID, REFGUID, DATE, DATE) override { return NotHere(); }
  HRESULT SetMoment(DATE) override { return NotHere(); }

 private:
  HRESULT WriteCopy(const StoreItem& item, REFGUID newId, const std::vector<StoreAttribute>& attributes,
                    REFGUID targetLevel) {
    HRESULT hr = transaction_->CreateItem(newId, item.classId);
    if (SUCCEEDED(hr) && item.state != 0) hr = transaction_->SetItemState(newId, item.state);
    StorePath target;
    if (targetLevel != GUID_NULL) target.push_back(targetLevel);
    for (size_t i = 0; SUCCEEDED(hr) && i < attributes.size(); ++i)
      hr = transaction_->WriteAttribute(newId, attributes[i].name, attributes[i].mode, target, attributes[i].value);
    return hr;
  }
  static HRESULT NotHere() {
    return CvSetErrorInfo(E_NOTIMPL, kSource, u"Stream versions are the stream service's operations.");
  }

  ComPtr<IUnknown> owner_;  // keeps transaction_ alive
  StoreTransaction* transaction_;
  StreamFolder streams_;
};

HRESULT CopyServiceCreate(IUnknown* owner, StoreTransaction* transaction, const std::string& streamRoot,
                          REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!transaction) return E_INVALIDARG;
  return CvComBoundary([&] { return CvFinishCreation(new CopyService(owner, transaction, streamRoot), iid, ppv); });
}
