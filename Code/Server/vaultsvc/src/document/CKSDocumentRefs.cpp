// The reference methods of the document table: each passes the call to the document's reference operations.
#include "document/CKSDocument.h"
#include "reference/CKSDocumentReferences.h"

namespace edm {

HRESULT CKSDocument::NewDocRef(VARIANT destination, IDispatch* referenceType, IDispatch** reference) {
  return Error().Guard([&] { return CKSDocumentReferences(*this).NewDocRef(destination, referenceType, reference); });
}

HRESULT CKSDocument::DeleteOutGoingDocRefWithID(BSTR referenceId) {
  return Error().Guard([&] { return CKSDocumentReferences(*this).DeleteOutgoingDocRefWithId(referenceId); });
}

HRESULT CKSDocument::IncomingDocRefs(IDispatch* referenceType, VARIANT_BOOL recursive, IDispatch** references) {
  return Error().Guard([&] {
    return CKSDocumentReferences(*this).GetDocRefView(referenceType, true, recursive != 0, false, nullptr, references);
  });
}

HRESULT CKSDocument::OutgoingDocRefs(IDispatch* referenceType, VARIANT_BOOL recursive, IDispatch** references) {
  return Error().Guard([&] {
    return CKSDocumentReferences(*this).GetDocRefView(referenceType, false, recursive != 0, false, nullptr, references);
  });
}

HRESULT CKSDocument::IncomingDocuments(IDispatch* referenceType, VARIANT_BOOL recursive, IDispatch** documents) {
  return Error().Guard([&] {
    return CKSDocumentReferences(*this).GetDocRefView(referenceType, true, recursive != 0, true, nullptr, documents);
  });
}

HRESULT CKSDocument::OutgoingDocuments(IDispatch* referenceType, VARIANT_BOOL recursive, IDispatch** documents) {
  return Error().Guard([&] {
    return CKSDocumentReferences(*this).GetDocRefView(referenceType, false, recursive != 0, true, nullptr, documents);
  });
}

HRESULT CKSDocument::IncomingDocRefsEx(IDispatch* referenceType, VARIANT_BOOL recursive, VARIANT columns,
                                       IDispatch** references) {
  return Error().Guard([&] {
    return CKSDocumentReferences(*this).GetDocRefView(referenceType, true, recursive != 0, false, &columns, references);
  });
}

HRESULT CKSDocument::OutgoingDocRefsEx(IDispatch* referenceType, VARIANT_BOOL recursive, VARIANT columns,
                                       IDispatch** references) {
  return Error().Guard([&] {
    return CKSDocumentReferences(*this).GetDocRefView(referenceType, false, recursive != 0, false, &columns,
                                                      references);
  });
}

HRESULT CKSDocument::GetReferencedDocuments(IDispatch* referenceType, VARIANT_BOOL recursive, LONG kindMask,
                                            VARIANT_BOOL incoming, IDispatch** documents) {
  return Error().Guard([&] {
    return CKSDocumentReferences(*this).GetByKind(referenceType, recursive != 0, kindMask, incoming != 0, true,
                                                  documents);
  });
}

HRESULT CKSDocument::GetDocReferences(IDispatch* referenceType, VARIANT_BOOL recursive, LONG kindMask,
                                      VARIANT_BOOL incoming, IDispatch** references) {
  return Error().Guard([&] {
    return CKSDocumentReferences(*this).GetByKind(referenceType, recursive != 0, kindMask, incoming != 0, false,
                                                  references);
  });
}

// A row removed from an outgoing reference listing (tag 3) is that reference deleted.
HRESULT CKSDocument::ItemRemoved(LONG tag, REFIID, IUnknown* item) {
  if (tag != 3) return Error().Raise(E_UNEXPECTED);
  return Error().Guard([&] { return CKSDocumentReferences(*this).DeleteDocRef(item); });
}

}  // namespace edm
