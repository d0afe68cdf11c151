// The content-indexing service: told which objects of a data store changed, it reads each one from the data
// store's document source and puts it into the index in one transaction of its own (a document with text
// content: its file name, properties and text; any other object: its file name and properties only; a
// gone object leaves the index). The document source is the class registered for the data store under
// kFtIndexSourcesKey, reached on the vault server's computer when the notification names one, and told the data
// store when it asks (IContentIndexSourceStore).
//
// Once for every data store when the service starts (CatchUp), and after a notification while the index is behind
// on the data store (FtIndexCatchUpState), a source that offers IContentIndexSourceFilter is asked for the objects
// changed since the index's last run over the data store (all of them when it made none: documents committed
// before the service was registered or the search switched on) and they are indexed the same way. The run's start
// is recorded in the index only when every one of them was indexed, so a failed run is repeated by the next; a
// data store whose search is off forgets its last run, so that switched on again it is read whole. A data store
// the index caught up with is kept current by its notifications alone.
#pragma once

#include <ftindex/FullTextIndex.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Sync/Sync.h>

#include <mutex>
#include <string>

class CContentIndexingService final : public CvObjectRoot, public IContentIndexingService {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT SetSource(BSTR dataStore, BSTR vaultComputer) override;
  HRESULT NotifyObject(GUID* id, LONG first, LONG second) override;
  HRESULT NotifyObjects(ULONG count, GUID* ids) override;

  // After SetSource: a filter run over the data store, when its source offers one (S_FALSE when it does not).
  // Stops between objects, unrecorded, once stop is signalled (stop may be null).
  HRESULT CatchUp(HANDLE stop);

 private:
  HRESULT ConnectSource(IContentIndexSource** source);
  HRESULT CreateSource(IContentIndexSource** source);
  HRESULT RunFilter(IContentIndexSource* source, HANDLE stop);
  HRESULT NameDataStore(IContentIndexSource* source);
  HRESULT IndexObject(IContentIndexSource* source, const GUID& id);
  std::u16string DataStore();

  std::mutex mutex_;
  bool sourceSet_ = false;
  std::u16string dataStore_;
  std::u16string vaultComputer_;
};
