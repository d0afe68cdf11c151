// References between documents on a vault with the document model's schema: making a reference and reading its
// ends and type, the rules a new reference must pass (cycles, single incoming references, bills of material,
// allowed document types), deleting references (by ID and by removal from the outgoing listing), the listings
// by type, direction, depth and kind mask, and the system reference types made on demand.
#include "reference/CKSDocumentReferences.h"
#include "DocRefTestModel.h"

#include <objsrv/KsomErrors.h>

#include <algorithm>

namespace {

using edm::CKSDocumentReferences;
using edm::KsSystemDocRefType;

class DocumentReferences : public DocRefModelTest {
 protected:
  using Listing = HRESULT (IKSDocument::*)(IDispatch*, VARIANT_BOOL, IDispatch**);
  // The display names of the documents a documents listing holds, sorted.
  std::vector<std::u16string> Listed(IKSDocument* document, Listing listing, IKSDocRefType5* type, bool recursive) {
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, (document->*listing)(type, recursive ? VARIANT_TRUE : VARIANT_FALSE, &view)) << Text();
    std::vector<std::u16string> names = view ? Names(view.Get()) : std::vector<std::u16string>{};
    std::sort(names.begin(), names.end());
    return names;
  }
  LONG Count(IDispatch* view) {
    ComPtr<IKSTableViewCollectionBase> base;
    EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&base)));
    LONG count = -1;
    if (base) { EXPECT_EQ(S_OK, base->get_Count(&count)); }
    return count;
  }
  LONG Outgoing(IKSDocument* document) {
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, document->OutgoingDocRefs(nullptr, VARIANT_FALSE, &view)) << Text();
    return view ? Count(view.Get()) : -1;
  }
  static std::u16string NameOfEnd(const VariantValue& end) {
    if (end.Type() != VT_DISPATCH || !end.Get().pdispVal) return u"?";
    ComPtr<IKSDocument> document;
    if (FAILED(end.Get().pdispVal->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document)))) return u"?";
    BStr name;
    document->get_DisplayName(&name);
    return Str(name);
  }
};

TEST(DocRefUnbound, FailsWithItsOwnCode) {
  ComPtr<IKSDocRef> reference;
  ASSERT_EQ(S_OK, edm::CKSDocRef::CreateClassInstance(nullptr, IID_IKSDocRef, reinterpret_cast<void**>(&reference)));
  BStr name;
  EXPECT_EQ(KSEDM_E_DOCREFNOTINITIALIZED, reference->get_Name(&name));
  VARIANT end;
  EXPECT_EQ(KSEDM_E_DOCREFNOTINITIALIZED, reference->get_Destination(&end));
  EXPECT_EQ(E_INVALIDARG, reference->get_Source(nullptr));
}

TEST_F(DocumentReferences, AReferenceKnowsItsEndsAndItsType) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ComPtr<IKSDocument> assembly = Doc(u"Assembly"), part = Doc(u"Part");
  ComPtr<IKSDocRef> reference;
  ASSERT_EQ(S_OK, Link(assembly.Get(), part.Get(), uses.Get(), &reference)) << Text();
  BStr name, display;
  EXPECT_EQ(S_OK, reference->get_Name(&name));
  EXPECT_EQ(u"DocRef", Str(name));
  EXPECT_EQ(S_OK, reference->get_DisplayName(&display));
  EXPECT_EQ(u"Uses", Str(display));
  VariantValue source, destination;
  ASSERT_EQ(S_OK, reference->get_Source(source.Ptr())) << Text();
  ASSERT_EQ(S_OK, reference->get_Destination(destination.Ptr())) << Text();
  EXPECT_EQ(u"Assembly", NameOfEnd(source));
  EXPECT_EQ(u"Part", NameOfEnd(destination));
  ComPtr<IDispatch> type;
  ASSERT_EQ(S_OK, reference->get_DocRefType(&type)) << Text();
  ComPtr<IKSDocRefType> typed;
  ASSERT_EQ(S_OK, type->QueryInterface(IID_IKSDocRefType, reinterpret_cast<void**>(&typed)));
  BStr typeName;
  EXPECT_EQ(S_OK, typed->get_Name(&typeName));
  EXPECT_EQ(u"Uses", Str(typeName));
  // Missing arguments.
  ComPtr<IDispatch> none;
  VariantValue empty;
  EXPECT_EQ(E_INVALIDARG, assembly->NewDocRef(empty.Get(), uses.Get(), &none));
  EXPECT_EQ(E_INVALIDARG, assembly->NewDocRef(AsVariant(part.Get()).Get(), nullptr, &none));
  EXPECT_EQ(E_POINTER, assembly->NewDocRef(AsVariant(part.Get()).Get(), uses.Get(), nullptr));
}

// The rules a new reference must pass, each shown by a second reference that breaks it.
TEST_F(DocumentReferences, NewReferencesFollowTheRulesOfTheirKind) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses"), single = Type(u"Single", 2), otherSingle = Type(u"Sole", 2);
  ComPtr<IKSDocRefType5> bom = Type(u"Bom", 4);
  ComPtr<IKSDocument> a = Doc(u"A"), b = Doc(u"B"), c = Doc(u"C"), d = Doc(u"D"), e = Doc(u"E");
  // Cycles: a -> b -> c, so c -> a closes a loop; a document referring to itself is no loop until it is one.
  ASSERT_EQ(S_OK, Link(a.Get(), b.Get(), uses.Get())) << Text();
  ASSERT_EQ(S_OK, Link(b.Get(), c.Get(), uses.Get())) << Text();
  EXPECT_EQ(KSEDM_E_CIRCULAR_REFERENCE, Link(c.Get(), a.Get(), uses.Get()));
  EXPECT_EQ(S_OK, Link(d.Get(), d.Get(), uses.Get())) << Text();
  EXPECT_EQ(KSEDM_E_CIRCULAR_REFERENCE, Link(d.Get(), d.Get(), uses.Get()));
  // One incoming reference of kind 2, whatever its source and kind-2 type.
  ASSERT_EQ(S_OK, Link(a.Get(), e.Get(), single.Get())) << Text();
  EXPECT_EQ(KSEDM_E_TOOMANYREFS, Link(b.Get(), e.Get(), otherSingle.Get()));
  EXPECT_EQ(S_OK, Link(b.Get(), e.Get(), uses.Get())) << Text();
  // One reference of kind 4 per document, in either direction.
  ComPtr<IKSDocument> f = Doc(u"F"), g = Doc(u"G"), h = Doc(u"H");
  ASSERT_EQ(S_OK, Link(f.Get(), g.Get(), bom.Get())) << Text();
  EXPECT_EQ(KSEDM_E_TOOMANYBOMREFS, Link(h.Get(), g.Get(), bom.Get()));
  EXPECT_EQ(KSEDM_E_TOOMANYBOMREFS, Link(f.Get(), h.Get(), bom.Get()));
}

// A type that allows one document type as destination compares its name with the destination's type without
// case.
TEST_F(DocumentReferences, AllowedDocumentTypesCompareWithoutCase) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ComPtr<IKSDocument> a = Doc(u"A"), b = Doc(u"B");
  // The documents here are of the document class itself ("KSDocument").
  for (const char16_t* allowed : {u"ksDOCUMENT", u"Drawing"}) {
    ComPtr<IKSObject> typeObject = NewObject(u"KSDocumentType", allowed);
    ASSERT_EQ(S_OK, typeObject->PutInternalName(BStr(allowed))) << Text();
    ComPtr<IDispatch> documentType;
    ASSERT_EQ(S_OK, typeObject->GetTypedObject(&documentType)) << Text();
    ASSERT_EQ(S_OK, uses->putref_DestinationDocumentType(documentType.Get())) << Text();
  }
  EXPECT_EQ(KSEDM_E_REFERENCEDOCTYPENOTALLOWED, Link(a.Get(), b.Get(), uses.Get()));
  ComPtr<IKSObject> typeObject = NewObject(u"KSDocumentType", u"Same");
  ASSERT_EQ(S_OK, typeObject->PutInternalName(BStr(u"ksDOCUMENT"))) << Text();
  ComPtr<IDispatch> documentType;
  ASSERT_EQ(S_OK, typeObject->GetTypedObject(&documentType)) << Text();
  ASSERT_EQ(S_OK, uses->putref_DestinationDocumentType(documentType.Get())) << Text();
  EXPECT_EQ(S_OK, Link(a.Get(), b.Get(), uses.Get())) << Text();
}

TEST_F(DocumentReferences, ListingsFollowTypeDirectionAndDepth) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses"), shows = Type(u"Shows");
  ComPtr<IKSDocument> a = Doc(u"A"), b = Doc(u"B"), c = Doc(u"C"), d = Doc(u"D");
  ASSERT_EQ(S_OK, Link(a.Get(), b.Get(), uses.Get())) << Text();
  ASSERT_EQ(S_OK, Link(b.Get(), c.Get(), uses.Get())) << Text();
  ASSERT_EQ(S_OK, Link(a.Get(), d.Get(), shows.Get())) << Text();
  using V = std::vector<std::u16string>;
  EXPECT_EQ((V{u"B", u"D"}), Listed(a.Get(), &IKSDocument::OutgoingDocuments, nullptr, false));
  EXPECT_EQ((V{u"B", u"C", u"D"}), Listed(a.Get(), &IKSDocument::OutgoingDocuments, nullptr, true));
  EXPECT_EQ((V{u"B", u"C"}), Listed(a.Get(), &IKSDocument::OutgoingDocuments, uses.Get(), true));
  EXPECT_EQ((V{u"D"}), Listed(a.Get(), &IKSDocument::OutgoingDocuments, shows.Get(), false));
  EXPECT_EQ((V{u"B"}), Listed(c.Get(), &IKSDocument::IncomingDocuments, nullptr, false));
  EXPECT_EQ((V{u"A", u"B"}), Listed(c.Get(), &IKSDocument::IncomingDocuments, uses.Get(), true));
  EXPECT_EQ((V{}), Listed(c.Get(), &IKSDocument::IncomingDocuments, shows.Get(), true));
  // Reference listings: one row per reference, named as its type.
  EXPECT_EQ((V{u"Shows", u"Uses"}), Listed(a.Get(), &IKSDocument::OutgoingDocRefs, nullptr, false));
  EXPECT_EQ((V{u"Shows", u"Uses", u"Uses"}), Listed(a.Get(), &IKSDocument::OutgoingDocRefs, nullptr, true));
  EXPECT_EQ((V{u"Uses", u"Uses"}), Listed(c.Get(), &IKSDocument::IncomingDocRefs, nullptr, true));
}

TEST_F(DocumentReferences, KindMasksSelectReferences) {
  ComPtr<IKSDocRefType5> plain = Type(u"Plain"), single = Type(u"Single", 2), part = Type(u"Part", 1);
  ComPtr<IKSDocRefType5> replacement = Type(u"Replacement", 64);
  ComPtr<IKSDocument> a = Doc(u"A"), b = Doc(u"B"), c = Doc(u"C"), d = Doc(u"D"), e = Doc(u"E");
  ASSERT_EQ(S_OK, Link(a.Get(), b.Get(), plain.Get())) << Text();
  ASSERT_EQ(S_OK, Link(a.Get(), c.Get(), single.Get())) << Text();
  ASSERT_EQ(S_OK, Link(a.Get(), d.Get(), part.Get())) << Text();
  ASSERT_EQ(S_OK, Link(a.Get(), e.Get(), replacement.Get())) << Text();
  using V = std::vector<std::u16string>;
  const struct {
    LONG mask;
    V references;  // GetDocReferences, outgoing, one step
    V documents;   // GetReferencedDocuments, the same
  } cases[] = {
      {0, {u"Part", u"Plain", u"Replacement", u"Single"}, {u"B", u"C", u"D", u"E"}},
      {2, {u"Single"}, {u"C"}},
      {2 | 64, {u"Replacement", u"Single"}, {u"C", u"E"}},
      {-3, {u"Part", u"Plain", u"Replacement"}, {u"B", u"D", u"E"}},  // all kinds but 2
      {-67, {u"Part", u"Plain"}, {u"B", u"D"}},                       // all kinds but 2 and 64
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    ComPtr<IDispatch> references, documents;
    ASSERT_EQ(S_OK, a->GetDocReferences(nullptr, VARIANT_FALSE, c.mask, VARIANT_FALSE, &references)) << Text();
    ASSERT_EQ(S_OK, a->GetReferencedDocuments(nullptr, VARIANT_FALSE, c.mask, VARIANT_FALSE, &documents)) << Text();
    V refNames = Names(references.Get()), docNames = Names(documents.Get());
    std::sort(refNames.begin(), refNames.end());
    std::sort(docNames.begin(), docNames.end());
    EXPECT_EQ(c.references, refNames);
    EXPECT_EQ(c.documents, docNames);
  }
  // A type takes precedence over the mask.
  ComPtr<IDispatch> typed;
  ASSERT_EQ(S_OK, a->GetDocReferences(plain.Get(), VARIANT_FALSE, 2, VARIANT_FALSE, &typed)) << Text();
  EXPECT_EQ((V{u"Plain"}), Names(typed.Get()));
}

TEST_F(DocumentReferences, DeletingAReferenceRemovesItsLinkOnly) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ComPtr<IKSDocument> a = Doc(u"A"), b = Doc(u"B"), c = Doc(u"C");
  ComPtr<IKSDocRef> ab, bc;
  ASSERT_EQ(S_OK, Link(a.Get(), b.Get(), uses.Get(), &ab)) << Text();
  ASSERT_EQ(S_OK, Link(b.Get(), c.Get(), uses.Get(), &bc)) << Text();
  BStr abId, bcId;
  ASSERT_EQ(S_OK, ab->get_ID(&abId));
  ASSERT_EQ(S_OK, bc->get_ID(&bcId));
  // Another document's reference is not this document's to delete.
  EXPECT_TRUE(FAILED(a->DeleteOutGoingDocRefWithID(bcId.Get())));
  EXPECT_EQ(1, Outgoing(b.Get()));
  ASSERT_EQ(S_OK, a->DeleteOutGoingDocRefWithID(abId.Get())) << Text();
  EXPECT_EQ(0, Outgoing(a.Get()));
  EXPECT_EQ(1, Outgoing(b.Get()));
  // Removed from the outgoing listing, a reference is deleted.
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, b->OutgoingDocRefs(nullptr, VARIANT_FALSE, &view)) << Text();
  ComPtr<IKSTableViewCollection> collection;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&collection)));
  VariantValue first(static_cast<LONG>(0));
  ASSERT_EQ(S_OK, collection->Remove(first.Get())) << Text();
  EXPECT_EQ(0, Outgoing(b.Get()));
  // Once a is free of references again, c -> a closes no loop.
  EXPECT_EQ(S_OK, Link(c.Get(), a.Get(), uses.Get())) << Text();
}

TEST_F(DocumentReferences, ExtraColumnsAreThePropertiesOfTheReference) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ComPtr<IKSDocument> a = Doc(u"A"), b = Doc(u"B");
  ASSERT_EQ(S_OK, Link(a.Get(), b.Get(), uses.Get())) << Text();
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  ComPtr<IDispatch> view;
  EXPECT_EQ(S_OK, a->OutgoingDocRefsEx(nullptr, VARIANT_FALSE, missing, &view)) << Text();
  auto columnsOf = [](std::initializer_list<const char16_t*> texts) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    LONG i = 0;
    for (const char16_t* text : texts) {
      BStr held(text);
      SafeArrayPutElement(array, &i, held.Get());
      ++i;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = array;
    VariantValue owned;
    owned.Attach(&value);
    return owned;
  };
  const struct {
    VariantValue columns;
    HRESULT expected;
  } cases[] = {{columnsOf({u"CommonPropertySet._CREATEDBY"}), S_OK},
               {columnsOf({}), E_INVALIDARG},
               // A path to another object would read past the rights that listed the reference.
               {columnsOf({u"&XC4900001716F11D1B47B000000000000*.CommonPropertySet._DISPLAYNAME"}), E_INVALIDARG}};
  for (const auto& c : cases) {
    view.Reset();
    EXPECT_EQ(c.expected, a->OutgoingDocRefsEx(nullptr, VARIANT_FALSE, c.columns.Get(), &view)) << Text();
  }
}

// The vault's system types are made when missing, with the kind that marks them.
TEST_F(DocumentReferences, SystemTypesAreMadeOnDemandWithTheirKind) {
  ComPtr<IKSDocument> a = Doc(u"A");
  edm::CKSDocument* document = static_cast<edm::CKSDocument*>(static_cast<IKSDocument17*>(a.Get()));
  ComPtr<IKSDocRefType> first, again;
  ASSERT_EQ(S_OK, CKSDocumentReferences::GetSystemDocRefType(*document, KsSystemDocRefType::kDerivedTo, &first))
      << Text();
  ASSERT_EQ(S_OK, CKSDocumentReferences::GetSystemDocRefType(*document, KsSystemDocRefType::kDerivedTo, &again))
      << Text();
  BStr firstId, againId, name;
  EXPECT_EQ(S_OK, first->get_ID(&firstId));
  EXPECT_EQ(S_OK, again->get_ID(&againId));
  EXPECT_EQ(Str(firstId), Str(againId));
  EXPECT_EQ(S_OK, again->get_DisplayName(&name));
  EXPECT_EQ(u"Derived To", Str(name));
  LONG kind = 0;
  EXPECT_EQ(S_OK, again->get_TypeOfDocRefType(&kind));
  EXPECT_EQ(16, kind);
}

}  // namespace

namespace {

// At the end of a revision step a derived document's pending "derived from" reference becomes the predecessor's
// "derived to" reference; with two pending references nothing is changed.
TEST_F(DocumentReferences, APendingDerivationBecomesThePredecessorsReference) {
  ComPtr<IKSDocument> older = Doc(u"Older"), derived = Doc(u"Derived"), twice = Doc(u"Twice"), other = Doc(u"Other");
  edm::CKSDocument* derivedDocument = static_cast<edm::CKSDocument*>(static_cast<IKSDocument17*>(derived.Get()));
  ComPtr<IKSDocRefType> derivedFrom;
  ASSERT_EQ(S_OK, CKSDocumentReferences::GetSystemDocRefType(*derivedDocument, KsSystemDocRefType::kDerivedFrom,
                                                             &derivedFrom))
      << Text();
  ComPtr<IKSDocRefType5> pending;
  ASSERT_EQ(S_OK, derivedFrom->QueryInterface(IID_IKSDocRefType5, reinterpret_cast<void**>(&pending)));
  ASSERT_EQ(S_OK, Link(derived.Get(), older.Get(), pending.Get())) << Text();
  ASSERT_EQ(S_OK, Link(twice.Get(), older.Get(), pending.Get())) << Text();
  ASSERT_EQ(S_OK, Link(twice.Get(), other.Get(), pending.Get())) << Text();
  ASSERT_EQ(S_OK, CKSDocumentReferences(*derivedDocument).PromotePendingDocRef()) << Text();
  EXPECT_EQ(0, Outgoing(derived.Get()));
  using V = std::vector<std::u16string>;
  EXPECT_EQ((V{u"Derived"}), Listed(older.Get(), &IKSDocument::OutgoingDocuments, nullptr, false));
  ComPtr<IDispatch> promoted;
  ASSERT_EQ(S_OK, older->GetDocReferences(nullptr, VARIANT_FALSE, 16, VARIANT_FALSE, &promoted)) << Text();
  EXPECT_EQ((V{u"Derived To"}), Names(promoted.Get()));
  edm::CKSDocument* twiceDocument = static_cast<edm::CKSDocument*>(static_cast<IKSDocument17*>(twice.Get()));
  ASSERT_EQ(S_OK, CKSDocumentReferences(*twiceDocument).PromotePendingDocRef()) << Text();
  EXPECT_EQ(2, Outgoing(twice.Get()));
}

// A document whose type is a hybrid type becomes a hybrid main document; another stays as it is.
TEST_F(DocumentReferences, ADocumentOfAHybridTypeBecomesAMainDocument) {
  for (bool hybrid : {false, true}) {
    SCOPED_TRACE(hybrid);
    const char16_t* name = hybrid ? u"Assembly" : u"Sheet";
    ComPtr<IKSObject> typeObject = NewObject(u"KSDocumentType", nullptr);
    CKSError creator;
    ComPtr<IKSDocumentType> type;
    ASSERT_EQ(S_OK,
              edm::CKSDocumentType::CreateNew(creator, nullptr, typeObject.Get(), MetaStoreObject().Get(), name, &type))
        << Text();
    ASSERT_EQ(S_OK, MetaStoreObject()->AddRelation(nullptr, typeObject.Get(), kKsDocumentTypesLink, 1)) << Text();
    ComPtr<IKSDocumentType15> typed;
    ASSERT_EQ(S_OK, type->QueryInterface(IID_IKSDocumentType15, reinterpret_cast<void**>(&typed)));
    ASSERT_EQ(S_OK, typed->put_IsHybridDocumentType(hybrid ? VARIANT_TRUE : VARIANT_FALSE)) << Text();
    ComPtr<IKSObject> object = NewObject(name, u"Doc");
    ASSERT_TRUE(object);
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    edm::CKSDocument* model = static_cast<edm::CKSDocument*>(static_cast<IKSDocument17*>(document.Get()));
    ASSERT_EQ(S_OK, CKSDocumentReferences(*model).ApplyHybridDocType()) << Text();
    ComPtr<IInternalKSObject2> internal;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)));
    VariantValue kind;
    ASSERT_EQ(S_OK, internal->GetAttribute(BStr(u"KSDocumentPropertySet._ISHYBRID"), kind.Ptr())) << Text();
    if (hybrid) {
      ASSERT_EQ(VT_I4, kind.Type());
      EXPECT_EQ(1, kind.Get().lVal);
    } else {
      EXPECT_NE(VT_I4, kind.Type());
    }
  }
}

}  // namespace
