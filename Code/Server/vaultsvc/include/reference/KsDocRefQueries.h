// The reference queries of the document model: the references (reference objects) or the documents reached from
// a start set of documents over reference links, one step or recursively, outgoing or incoming, for one reference
// type, for the part-of types or for reference kinds. They are object queries of the section, evaluated by the
// engine; a recursive query grows set by set and stops when a pass adds nothing.
//
// Failures are raised on the wrapper's error object (the object layer's taken over).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>

#include <vector>

namespace edm {

class CKSEDMBase;

// One reference type of the vault as the queries select them.
struct KsDocRefTypeInfo {
  GUID typeId{};
  GUID classId{};  // the class whose instances are the type's references
  LONG kind = 0;
  bool isPart = false;
};

// The classes whose instances count as references of a query; every reference when all is set.
struct KsDocRefFilter {
  bool all = true;
  std::vector<GUID> classes;
};

// What to expand: the direction, whether to go on until nothing is added, and whether the result is the
// documents at the far ends instead of the reference objects.
struct KsDocRefWalk {
  bool incoming = false;
  bool recursive = false;
  bool documents = false;
};

// Every reference type of the section's vault (the meta store object's children over the reference types'
// link), with its class, kind and part flag.
HRESULT KsReadDocRefTypes(CKSEDMBase& wrapper, std::vector<KsDocRefTypeInfo>* types);
// The class of the reference type type (any face of its model object or persistent object).
HRESULT KsDocRefTypeClassId(CKSEDMBase& wrapper, IUnknown* type, GUID* classId);

// The references or documents reached from start (an object query of documents) over the references filter
// lets through. The vault's root object (an end outside the vault) is never among the documents.
HRESULT KsExpandDocRefLinks(CKSEDMBase& wrapper, IKSObjectQuery* start, const KsDocRefFilter& filter,
                            const KsDocRefWalk& walk, IKSObjectQuery** result);

// The reference query of a type (null: none), of the part-of types (partsOnly, without a type), or of a kind
// mask (kindMask other than -1, without a type and not partsOnly): the types whose kinds the mask takes (with a
// negative mask also the kinds outside 1..256, and 1 to 4 where the mask has their bits). A mask that takes no
// kind of the vault selects no reference.
HRESULT KsBuildDocRefQuery(CKSEDMBase& wrapper, IUnknown* type, bool partsOnly, const KsDocRefWalk& walk,
                           IKSObjectQuery* start, LONG kindMask, IKSObjectQuery** result);

// The references of the types whose kind is one of the bits 1 .. 256 set in mask. mode: bit 0 documents, bit 1
// recursive, bit 2 incoming.
HRESULT KsSelectDocRefsByKind(CKSEDMBase& wrapper, IKSObjectQuery* start, LONG mode, LONG mask,
                              IKSObjectQuery** result);

// The references entering the documents of documents (incoming) or leaving them.
HRESULT KsDocRefLinksOf(CKSEDMBase& wrapper, IKSObjectQuery* documents, bool incoming, IKSObjectQuery** result);
// The references of links that filter lets through.
HRESULT KsFilterDocRefs(CKSEDMBase& wrapper, IKSObjectQuery* links, const KsDocRefFilter& filter,
                        IKSObjectQuery** result);
// The sources (incoming: true) or destinations of the references of links.
HRESULT KsDocRefEnds(CKSEDMBase& wrapper, IKSObjectQuery* links, bool sources, IKSObjectQuery** result);
// The objects held by either query.
HRESULT KsUniteQueries(CKSEDMBase& wrapper, IKSObjectQuery* left, IKSObjectQuery* right, IKSObjectQuery** result);

// The query that holds object (a persistent object) alone.
HRESULT KsQueryOfObject(CKSEDMBase& wrapper, IUnknown* object, IKSObjectQuery** result);

}  // namespace edm
