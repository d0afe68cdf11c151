// The content-indexing service: told which objects of a data store changed, it reads each one from the data
// store's document source and puts it into the index in one transaction of its own (a document with text
// content: its file name, properties and text; any other object: its file name and properties only; a
// gone object leaves the index). The document source is the class registered for the data store under
// kFtIndexSourcesKey, reached on the vault server's computer when the notification names one, and told the data
// store when it asks (IContentIndexSourceStore).
#pragma once

#include <ftindex/FullTextIndex.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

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

 private:
  HRESULT ConnectSource(IContentIndexSource** source);
  HRESULT NameDataStore(IContentIndexSource* source);
  HRESULT IndexObject(IContentIndexSource* source, const GUID& id);

  std::mutex mutex_;
  bool sourceSet_ = false;
  std::u16string dataStore_;
  std::u16string vaultComputer_;
};
