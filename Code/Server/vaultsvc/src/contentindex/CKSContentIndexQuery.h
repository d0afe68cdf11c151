// CKSContentIndexQuery: the vault server's client of the full-text index server. A query builder collects the
// full-text criteria of a search into four term lists (one per full-text search property), connects to the index
// server configured for the data store (on this computer or on a named one, optionally under an account), sends
// the terms and reads the IDs found in batches of up to 1,024.
//
// Lives on the stack of one call in one apartment: no locks. Every failure is raised on the caller's error object.
#pragma once

#include <Base/Guid.h>
#include <Com/ComPtr.h>
#include <ftindex/FullTextIndex.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CKSError;

namespace edm {

class CKSContentIndexQuery {
 public:
  // IDs per batch, and the bytes of the one buffer they are read into.
  static constexpr ULONG kBatch = 1024;
  // IDs per call of the one-call search: most searches' IDs come back with the query itself (256 KiB at most).
  static constexpr ULONG kOneCallBatch = 16384;
  // Query-flag bits: the kind of the first term added, and the execution mode.
  static constexpr ULONG kFlagContentOrMemo = 0x4;
  static constexpr ULONG kFlagTextAndAllContent = 0x8;
  static constexpr ULONG kFlagTextAndMemo = 0x10;
  static constexpr ULONG kFlagFirstMode = 0x1;
  static constexpr ULONG kFlagSecondMode = 0x2;
  // The term flag of a marked term (the filter's operator asked for the text as one phrase).
  static constexpr ULONG kTermMarked = 0x20;

  CKSContentIndexQuery() = default;
  ~CKSContentIndexQuery() { Disconnect(); }
  CKSContentIndexQuery(const CKSContentIndexQuery&) = delete;
  CKSContentIndexQuery& operator=(const CKSContentIndexQuery&) = delete;

  // Appends a term to its list; the first term added, whatever its list, fixes the query's kind bit. S_OK, or
  // E_OUTOFMEMORY with the list unchanged.
  HRESULT AddDocumentContentTerm(const OLECHAR* text, bool marked);
  HRESULT AddMemoFieldsTerm(const OLECHAR* text, bool marked);
  HRESULT AddTextAndMemoTerm(const OLECHAR* text, bool marked);
  HRESULT AddTextAndAllContentTerm(const OLECHAR* text, bool marked);

  // Drops any earlier connection and connects to the index server: the class {10EE3762-...} with selector, else
  // {DF0C5397-...}; on this computer without a server name, else on that computer, with an account when user is
  // not empty. Creation failures are raised with their own HRESULT.
  HRESULT Connect(CKSError& error, bool selector, const OLECHAR* server, const OLECHAR* user, const OLECHAR* domain,
                  const OLECHAR* password);
  // Sends the scope (catalog and the asking computer; an empty computer when connected locally), the flags and
  // every term, starts the query and takes its results. Any failure of the index server:
  // KSEDM_E_CONTENT_INDEXING_SERVICE with the server's error information.
  HRESULT Execute(CKSError& error, bool secondMode, const OLECHAR* catalog, const OLECHAR* computer);
  // Reads the next batch into the client's buffer: *ids and *count (the buffer also on failure). S_OK while more
  // may follow, S_FALSE with the last batch; an error of the server is raised as KSEDM_E_CONTENT_INDEXING_SERVICE.
  // Valid only after a successful Execute (E_UNEXPECTED raised otherwise).
  HRESULT FetchResults(CKSError& error, const GUID** ids, ULONG* count);
  // The whole search in as few remote calls as the index server allows: connects as Connect does, runs the query
  // (first mode) and appends every ID found to *ids. With a server that offers the one-call search, the query
  // and its first batch travel in one call, and a connection without an account is kept for later searches of
  // the apartment (KsContentIndexConnections); a kept connection that turns out dead is dropped and made again
  // once. Other servers get the step-by-step calls. Failures are raised as Connect and Execute raise them.
  HRESULT Search(CKSError& error, bool selector, const OLECHAR* server, const OLECHAR* user, const OLECHAR* domain,
                 const OLECHAR* password, const OLECHAR* catalog, const OLECHAR* computer, std::vector<GUID>* ids);
  // Releases the results and both interfaces and frees the buffer.
  void Disconnect();

  ULONG QueryFlags() const { return flags_; }
  bool IsLocal() const { return local_; }

 private:
  struct Term {
    std::u16string text;
    ULONG flags = 0;
  };
  HRESULT AddTerm(std::vector<Term>& list, ULONG kindBit, const OLECHAR* text, bool marked);
  HRESULT SendTerms(IContentIndexTerms* terms);
  HRESULT ConnectSearch(CKSError& error, bool selector, const OLECHAR* server, const OLECHAR* user,
                        const OLECHAR* domain, const OLECHAR* password, IContentIndexSearch** search);
  HRESULT SearchOnce(IContentIndexSearch* search, const OLECHAR* catalog, const OLECHAR* computer,
                     std::vector<GUID>* ids, IUnknown** failing);
  HRESULT SearchStepByStep(CKSError& error, const OLECHAR* catalog, const OLECHAR* computer,
                           std::vector<GUID>* ids);

  bool local_ = false;
  bool stepwise_ = false;  // the server offers only the step-by-step calls (Search falls back to them)
  ULONG flags_ = 0;
  bool kindSet_ = false;
  std::unique_ptr<GUID[]> buffer_;
  ComPtr<IContentIndexQuery> query_;
  ComPtr<IContentIndexTerms> terms_;
  ComPtr<IContentIndexResults> results_;
  std::vector<Term> documentContent_;
  std::vector<Term> memoFields_;
  std::vector<Term> textAndMemo_;
  std::vector<Term> textAndAllContent_;
};

}  // namespace edm
