// CKSContentIndexSource: the vault server's document source for the full-text index service. The service names
// one of this server's data stores (IContentIndexSourceStore) and reads the objects a commit changed, one by one:
// a document whose current content is text gives its file name (its name in the vault), its property text (its
// document type's name and the values of its own properties) and that text; a document with other content, or
// any other object, its file name and property text only; an object the vault no longer holds is reported gone.
//
// It reads in a section of its own switched into privileged mode, so that every object is read whoever may see
// it: the index is not where rights are decided. For that reason it reads only for a client under the server's own
// account (the index service beside it); any other client is refused. The repository narrows what the index finds to the objects the
// searching user may read before anything is handed out. An object the root context does not show (a document
// still in its creator's own context) is read in a section of the context it was last used in.
//
// Content is read in chunks up to kContentCap bytes; the words past the cap are not indexed.
//
// A filter run (IContentIndexSourceFilter) gathers the objects the index may not have seen: every object of the
// data store when the index has made no run over it, else those whose content-index mark or modification time is
// later than the index's last run. Only the server's own account may run one, as only it may read.
//
// Threads: made in and called on one apartment of the server's pool; no locks.
#pragma once

#include "CKSError.h"

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <ftindex/FullTextIndex.h>

#include <memory>
#include <string>
#include <vector>

class CKSPrivilegedAccess;
struct IKSDocument;
struct IKSObject;
struct IKSSection;
struct IKSServer;

namespace edm {

class CKSContentIndexSource final : public CvObjectRoot,
                                    public IContentIndexSource,
                                    public IContentIndexSourceStore,
                                    public IContentIndexSourceFilter {
 public:
  // Bytes of a document's content read at most, and per read.
  static constexpr size_t kContentCap = 8 * 1024 * 1024;
  static constexpr size_t kChunk = 64 * 1024;
  // What ReadObject answers in *kind.
  enum Kind : LONG { kGone = 0, kTextDocument = 1, kOtherObject = 2 };

  CKSContentIndexSource();
  ~CKSContentIndexSource() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // A new source reading through server (an object layer's server, counted), asked for iid.
  static HRESULT CreateForServer(IUnknown* server, REFIID iid, void** out);

  HRESULT SetDataStore(BSTR dataStore) override;
  // E_POINTER for null arguments; E_ACCESSDENIED for a client not under the server's account; E_UNEXPECTED before
  // a data store is named; the object layer's failures.
  HRESULT ReadObject(GUID* id, LONG* kind, BSTR* fileName, BSTR* properties, BSTR* content) override;
  // E_ACCESSDENIED and E_UNEXPECTED as ReadObject; the object layer's failures.
  HRESULT BeginFilter(DATE since, DATE* started) override;
  HRESULT NextChanged(ULONG count, GUID* ids, ULONG* got) override;

 private:
  // A section switched into privileged mode for as long as it is held.
  struct PrivilegedSection;

  HRESULT Connect();
  HRESULT OpenPrivileged(IKSSection* section, std::unique_ptr<PrivilegedSection>* out);
  HRESULT FindObject(const GUID& id, std::unique_ptr<PrivilegedSection>* other, ComPtr<IKSObject>& object);
  HRESULT Gone();
  HRESULT DocumentOf(IKSObject* object, ComPtr<IKSDocument>& document);
  HRESULT ReadNames(IKSObject* object, IKSDocument* document, std::u16string* fileName, std::u16string* properties);
  HRESULT ReadContent(IKSDocument* document, bool* isText, std::u16string* text);
  HRESULT CheckServerCaller();
  HRESULT FullTextEnabled(bool* enabled);
  HRESULT GatherChangedSince(DATE since);

  CKSError error_;
  ComPtr<IKSServer> server_;
  std::u16string dataStore_;
  std::unique_ptr<PrivilegedSection> root_;  // the data store's default section, opened at the first read
  std::vector<GUID> gathered_;                // the objects of the current filter run
  size_t handedOut_ = 0;                      // how many of them NextChanged gave
};

}  // namespace edm
