// CKSDocumentReferences: the reference operations of one document (CKSDocument): making and deleting its
// outgoing references, the rules a new reference must pass, its reference listings, and the vault's system
// reference types made on demand. It works on the document's section, persistent object and error object, and
// lives for one call of the document.
//
// The rules of a new reference, in order (the first failure ends them): neither end a waiting project copy
// (0x8004212D) or a project copy for information (0x80042130); the source in the section's current work area and
// the destination seen in the section (KSOM_E_NOTINTHISCONTEXT); neither end a hybrid part
// (KSEDM_E_NOTON_SUBPARTS); no cycle (KSEDM_E_CIRCULAR_REFERENCE); one incoming reference of kind 2 per
// destination (KSEDM_E_TOOMANYREFS); one reference of kind 4 per document in either direction
// (KSEDM_E_TOOMANYBOMREFS), between documents in the same state and context (KSEDM_E_BOMREFDESTWRONG); the
// type's allowed source and destination document types (KSEDM_E_REFERENCEDOCTYPENOTALLOWED).
//
// Threads: the document's apartment.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsReference.h>

#include "reference/KsReferenceMakers.h"

#include <vector>

namespace edm {

class CKSDocument;
class CKSEDMBase;
struct KsDocRefWalk;

class CKSDocumentReferences {
 public:
  explicit CKSDocumentReferences(CKSDocument& document) : document_(document) {}

  HRESULT NewDocRef(const VARIANT& destination, IDispatch* type, IDispatch** reference);
  HRESULT DeleteOutgoingDocRefWithId(BSTR id);
  // Deletes reference (a reference model object or reference object) from this document's outgoing references.
  HRESULT DeleteDocRef(IUnknown* reference);

  // The six incoming / outgoing listings (reference views, or documents views with documents). columns: the
  // caller's extra columns (null: none).
  HRESULT GetDocRefView(IDispatch* type, bool incoming, bool recursive, bool documents, const VARIANT* columns,
                        IDispatch** view);
  // GetDocReferences (documents false) and GetReferencedDocuments (documents true).
  HRESULT GetByKind(IDispatch* type, bool recursive, LONG kindMask, bool incoming, bool documents, IDispatch** view);

  // ---- Steps at the end of a revision step of the document
  // Removes the document's outgoing references whose destination has no version in the context it was last in
  // (a destination dropped from there, as a revoked new document is): nothing there is left to point at. The
  // other references stay.
  HRESULT PruneDanglingDocRefs();
  // A document of a hybrid document type becomes a hybrid main document ("_ISHYBRID" 1).
  HRESULT ApplyHybridDocType();
  // The one pending "derived from" (kind 32) or "replacement for" (kind 64) reference of the document becomes the
  // predecessor's "derived to" or "replaced by" reference to it. Nothing with none or several, or when the
  // predecessor is not seen here.
  HRESULT PromotePendingDocRef();

  // The system reference type (made below the vault's meta store object, with its kind, when it is missing).
  static HRESULT GetSystemDocRefType(CKSEDMBase& wrapper, KsSystemDocRefType which, IKSDocRefType** type);

  // The eleven fixed columns of a reference listing followed by the extra columns (a one-dimensional array of
  // BSTR or of VARIANT holding BSTR; null or a missing argument: none). E_INVALIDARG for another value, an empty
  // array or an element that is no text.
  static HRESULT BuildDocRefColumns(bool incoming, const VARIANT* extra, std::vector<BSTR>* columns);

 private:
  HRESULT NeedBound();
  HRESULT ValidateNewDocRef(IKSDocRefType* type, IKSObject* source, IKSObject* destination);
  HRESULT CheckNotWaitingOrInfoCopy(IKSObject* other);
  HRESULT CheckNotHybridPart(IKSObject* document);
  HRESULT CheckNoCycle(IKSObject* source, IKSObject* destination);
  HRESULT CheckDocRefCount(IKSObject* document, bool outgoing, bool incoming, LONG mask, HRESULT refused,
                           const OLECHAR* typeName, const OLECHAR* documentName);
  HRESULT CheckSameStateAndContext(IKSObject* source, IKSObject* destination, const OLECHAR* typeName);
  HRESULT CheckDocumentType(IDispatch* allowed, IKSObject* document);
  HRESULT DeleteDocRefObject(IKSObject* reference);
  HRESULT DeleteDocRefLink(IKSObject* reference, IKSObject* destination);
  HRESULT ThisDocumentQuery(IKSObjectQuery** query);
  HRESULT ReferenceView(IKSObjectQuery* query, bool incoming, bool readOnly, const VARIANT* columns, IDispatch** view);
  HRESULT DocumentsView(IKSObjectQuery* query, IDispatch** view);

  CKSDocument& document_;
};

}  // namespace edm
