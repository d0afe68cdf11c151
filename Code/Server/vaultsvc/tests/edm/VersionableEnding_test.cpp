// Ending revisions of documents, as they touch their surroundings: a work area's current state decides whether its
// revisions may be released or revoked there, and a derivative's or successor's pending reference back to its
// predecessor becomes the predecessor's reference to it when its revision is submitted; a revoke takes along what
// points at a dropped new document and what the document points at that is gone.
#include "EdmTestClassObjects.h"
#include "VersionableRevisionsTestModel.h"

#include "EdmAccountsTest.h"

#include "reference/CKSDocRef.h"
#include "reference/CKSDocRefType.h"
#include "document/CKSDocument.h"
#include "reference/CKSDocumentReferences.h"
#include "worktemplate/CKSWorkPackageState.h"

#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsReference.h>
#include <vaultsvc/KsWorkTemplate.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using edm::CKSDocument;
using edm::CKSDocumentReferences;
using edm::CKSVersionable;
using edm::KsSystemDocRefType;

// The vault's root is alice's; "Design" is in a state whose release and revoke items the tests set.
class EndingStateTest : public EdmAccountsTest<RevisionTest> {
 protected:
  static constexpr char16_t kAliceAll[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})";
  static constexpr char16_t kMayEnd[] = u"O:S-1-22-1-{0}G:SYD:(A;;0x8000;;;S-1-22-1-{0})";
  static constexpr char16_t kMayNot[] = u"O:S-1-22-1-{0}G:SYD:(A;;0x1;;;S-1-22-1-{0})";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    StructuredNumbering(3, 0);
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAll));
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, root->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> stateClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSWorkPackageState").Get(), &stateClass)) << Text();
    ComPtr<IUnknown> classObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, stateClass.Get(), &classObject));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> state, design;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(classObject.Get()), 0, &state)) << Text();
    stateId_ = IdOfObject(state.Get());
    ASSERT_EQ(S_OK, root->OpenObject(designId_, &design)) << Text();
    ASSERT_EQ(S_OK, design->AddRelation(nullptr, state.Get(), kKsLinkWorkPackageCurrentState, 0)) << Text();
    ASSERT_EQ(S_OK, root->Commit()) << Text();
  }
  // The descriptors of the state's release (1) and revoke (2) items, committed.
  void SetEndingItems(const char16_t* release, const char16_t* revoke) {
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSObject> state;
    ASSERT_EQ(S_OK, root->OpenObject(stateId_, &state)) << Text();
    CKSError creator;
    ComPtr<IKSWorkPackageState> current;
    ASSERT_EQ(S_OK, edm::CKSWorkPackageState::CreateAndInitialize(creator, nullptr, state.Get(), &current));
    VariantValue releasing = KsTestDescriptor(KsTestIds(release));
    VariantValue revoking = KsTestDescriptor(KsTestIds(revoke));
    ASSERT_EQ(S_OK, current->put_SecurityData1(releasing.Get())) << Text();
    ASSERT_EQ(S_OK, current->put_SecurityData2(revoking.Get())) << Text();
    ASSERT_EQ(S_OK, root->Commit()) << Text();
    KsTestForgetSecurityCaches();
  }

  GUID stateId_{};
};

// Releasing asks the state's release item, revoking its revoke item, for the right 0x8000; a refusal changes
// nothing.
TEST_F(EndingStateTest, TheWorkAreasStateDecidesWhetherItsRevisionsMayBeReleasedOrRevoked) {
  const struct {
    const char* what;
    const char16_t* release;
    const char16_t* revoke;
    bool revoking;
    HRESULT result;
  } cases[] = {
      {"release allowed", kMayEnd, kMayNot, false, S_OK},
      {"release refused", kMayNot, kMayEnd, false, E_ACCESSDENIED},
      {"revoke allowed", kMayNot, kMayEnd, true, S_OK},
      {"revoke refused", kMayEnd, kMayNot, true, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GUID id = ReleasedDocument();
    ASSERT_NO_FATAL_FAILURE(SetEndingItems(c.release, c.revoke));
    ComPtr<IKSSection> root = SectionIn(GUID{}, false);
    ComPtr<IKSContext> top, design;
    ASSERT_EQ(S_OK, root->get_Context(&top));
    ASSERT_EQ(S_OK, top->GetContextByID(BStr(CvGuidToString(designId_).c_str()).Get(), &design)) << Text();
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), design.Get(), 0, nullptr, 2, nullptr, &section);
    })) << Text();
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    ASSERT_TRUE(document);
    CKSVersionable* part = document->Part();
    const std::u16string before = Read(&CKSVersionable::get_SubmitReleasePerson, part);
    EXPECT_EQ(c.result, KsTestCallAs(kTestAlice, [&] {
      return part->EndWorkingCopy(c.revoking ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_FALSE);
    })) << Text();
    if (c.result == E_ACCESSDENIED) {
      EXPECT_EQ(before, Read(&CKSVersionable::get_SubmitReleasePerson, part));
      EXPECT_FALSE(Revoked(section.Get()));
    } else if (!c.revoking) {
      EXPECT_NE(before, Read(&CKSVersionable::get_SubmitReleasePerson, part));
    }
    section->Abort();
  }
}

// Documents of the vault server's own classes over the revision tests' vault, with the references' classes.
class EndingReferencesTest : public RevisionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RevisionTest::SetUp());
    Register(&edm::CKSDocRefType::CreateClassInstance, kKsDocRefTypeClassId);
    Register(&edm::CKSDocRef::CreateClassInstance, kKsDocRefClassId);
    Register(&CKSDocument::CreateClassInstance, kKsDocumentClassId);
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    RevisionTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }
  // A released document of "Design" filed in a folder there, so that a submit below "Design" finds it.
  GUID FiledDocumentInDesign() {
    const GUID id = ReleasedDocument();
    ComPtr<IKSSection> section = SectionIn(designId_, false);
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSClass> folderClass;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder").Get(), &folderClass)) << Text();
    ComPtr<IUnknown> folderClassObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, folderClass.Get(), &folderClassObject));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> folder, document;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(folderClassObject.Get()), 0, &folder)) << Text();
    EXPECT_EQ(S_OK, section->OpenObject(id, &document)) << Text();
    if (folder && document) {
      EXPECT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 1)) << Text();
    }
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return id;
  }
  static CKSDocument* Model(IKSDocument* document) {
    return static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document));
  }
  static CKSVersionable* VersionableOf(IKSDocument* document) {
    ComPtr<IKSVersionable9> face;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&face)));
    return static_cast<CKSVersionable*>(face.Get());  // the document holds its part
  }
  // The IDs of the documents document refers to over references of the kind.
  static std::vector<GUID> ReferencedOfKind(IKSDocument* document, LONG kind) {
    std::vector<GUID> ids;
    ComPtr<IDispatch> referenced;
    EXPECT_EQ(S_OK, document->GetReferencedDocuments(nullptr, VARIANT_FALSE, kind, VARIANT_FALSE, &referenced))
        << Text();
    ComPtr<IKSTableViewCollectionBase> items;
    if (!referenced ||
        FAILED(referenced->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&items)))) {
      return ids;
    }
    LONG count = 0;
    EXPECT_EQ(S_OK, items->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
      VariantValue item;
      EXPECT_EQ(S_OK, items->Item(VariantValue(i).Get(), item.Ptr()));
      ComPtr<IUnknown> bound;
      if (item.Type() == VT_DISPATCH) {
        EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, item.Get().pdispVal, &bound));
      }
      ids.push_back(bound ? IdOfObject(bound.Get()) : GUID{});
    }
    return ids;
  }

  // A new revisable document in section, bound as the vault server's document, its first revision begun.
  ComPtr<IKSDocument> NewRevision(IKSSection* section, ComPtr<IKSObject>& object) {
    object = NewDocument(section, kRevisable);
    EXPECT_TRUE(object);
    ComPtr<IKSDocument> made;
    if (!object) return made;
    EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object.Get(), &made)) << Text();
    ComPtr<IUnknown> type;
    EXPECT_EQ(S_OK, VersionableOf(made.Get())->GetDocumentType(&type)) << Text();
    EXPECT_EQ(S_OK, VersionableOf(made.Get())->InitializeNewVersioning(type.Get(), 16, 1)) << Text();
    return made;
  }
  ComPtr<IKSDocument> Document(IKSSection* section, REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IKSDocument> document;
    if (object) { EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text(); }
    return document;
  }
  // A "derived to" reference from source to destination.
  void Refer(IKSDocument* source, IKSObject* destination) {
    ComPtr<IKSDocRefType> type;
    ASSERT_EQ(S_OK, CKSDocumentReferences::GetSystemDocRefType(*Model(source), KsSystemDocRefType::kDerivedTo, &type))
        << Text();
    VARIANT to;
    VariantInit(&to);
    to.vt = VT_UNKNOWN;
    to.punkVal = destination;  // borrowed: the callee only reads it
    ComPtr<IDispatch> reference;
    ASSERT_EQ(S_OK, source->NewDocRef(to, type.Get(), &reference)) << Text();
  }
  // The far ends of object's document reference links (outgoing) or near ends (incoming), as the engine holds
  // them in object's context, sorted.
  static std::vector<GUID> LinkedOver(IKSObject* object, bool outgoing) {
    ComPtr<IEnumKSLINK> links;
    const HRESULT hr = outgoing ? object->EnumChildren(kKsDocRefLink, &links) : object->EnumParents(kKsDocRefLink, &links);
    std::vector<GUID> ids;
    if (FAILED(hr) || !links) return ids;
    KSLINK record{};
    ULONG fetched = 0;
    while (links->Next(1, &record, &fetched) == S_OK && fetched == 1) {
      ids.push_back(outgoing ? record.childId : record.parentId);
    }
    return Sorted(std::move(ids));
  }
  static std::vector<GUID> Sorted(std::vector<GUID> ids) {
    std::sort(ids.begin(), ids.end(), [](const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) < 0; });
    return ids;
  }
  ComPtr<IKSObject> NewSelection(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSClass> folderClass;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder").Get(), &folderClass)) << Text();
    ComPtr<IUnknown> classObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, folderClass.Get(), &classObject));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> selection;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(classObject.Get()), 0, &selection)) << Text();
    return selection;
  }
  static bool Member(IKSObject* selection, IKSObject* document) {
    LONG held = 0;
    EXPECT_EQ(S_OK, selection->HasChild(document, kKsSelectionMemberLink, &held)) << Text();
    return held != 0;
  }

  std::vector<DWORD> cookies_;
};

// A new document in a user context below "Design" points back at a released document of "Design" as its derivative
// (its successor); its submit turns that pending reference into the predecessor's "derived to" ("replaced by")
// reference to it.
TEST_F(EndingReferencesTest, ASubmitTurnsThePendingReferenceIntoThePredecessors) {
  const struct {
    const char* what;
    KsSystemDocRefType pending;
    LONG pendingKind, promotedKind;
  } cases[] = {{"derivative", KsSystemDocRefType::kDerivedFrom, 32, 16},
               {"successor", KsSystemDocRefType::kReplacementFor, 64, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GUID olderId = FiledDocumentInDesign();
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    ComPtr<IKSObject> object = NewDocument(section.Get(), kRevisable), olderObject;
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, section->OpenObject(olderId, &olderObject)) << Text();
    ComPtr<IKSDocument> made, older;
    ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object.Get(), &made)) << Text();
    ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, olderObject.Get(), &older)) << Text();
    CKSVersionable* part = VersionableOf(made.Get());
    ComPtr<IUnknown> type;
    ASSERT_EQ(S_OK, part->GetDocumentType(&type)) << Text();
    ASSERT_EQ(S_OK, part->InitializeNewVersioning(type.Get(), 16, 1)) << Text();
    ComPtr<IKSDocRefType> pendingType;
    ASSERT_EQ(S_OK, CKSDocumentReferences::GetSystemDocRefType(*Model(made.Get()), c.pending, &pendingType))
        << Text();
    VARIANT predecessor;
    VariantInit(&predecessor);
    predecessor.vt = VT_UNKNOWN;
    predecessor.punkVal = olderObject.Get();  // borrowed: the callee only reads it
    ComPtr<IDispatch> reference;
    ASSERT_EQ(S_OK, made->NewDocRef(predecessor, pendingType.Get(), &reference)) << Text();
    ASSERT_EQ(std::vector<GUID>{olderId}, ReferencedOfKind(made.Get(), c.pendingKind));

    ASSERT_EQ(S_OK, part->EndRevision(false, false, false, false, false)) << Text();
    EXPECT_TRUE(ReferencedOfKind(made.Get(), c.pendingKind).empty());
    EXPECT_EQ(std::vector<GUID>{IdOfObject(object.Get())}, ReferencedOfKind(older.Get(), c.promotedKind));
    EXPECT_EQ(S_OK, section->Commit()) << Text();
  }
}

// A new document's first revision revoked in a user context takes along what held it there: the references other
// documents made to it and its memberships of selections. Its own references go with the dropped revision. The
// other documents, their other references and the selections' other members stay.
TEST_F(EndingReferencesTest, ARevokedNewDocumentLeavesNoReferenceOrMembershipBehind) {
  const GUID releasedId = FiledDocumentInDesign();
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<IKSObject> revokedObject, otherObject, releasedObject;
  ComPtr<IKSDocument> revoked = NewRevision(section.Get(), revokedObject);
  ComPtr<IKSDocument> other = NewRevision(section.Get(), otherObject);
  ASSERT_TRUE(revoked && other);
  ASSERT_EQ(S_OK, section->OpenObject(releasedId, &releasedObject)) << Text();
  ASSERT_NO_FATAL_FAILURE(Refer(other.Get(), revokedObject.Get()));
  ASSERT_NO_FATAL_FAILURE(Refer(other.Get(), releasedObject.Get()));
  ASSERT_NO_FATAL_FAILURE(Refer(revoked.Get(), releasedObject.Get()));
  ComPtr<IKSObject> selection = NewSelection(section.Get());
  ASSERT_TRUE(selection);
  ASSERT_EQ(S_OK, selection->AddRelation(nullptr, revokedObject.Get(), kKsSelectionMemberLink, 0)) << Text();
  ASSERT_EQ(S_OK, selection->AddRelation(nullptr, releasedObject.Get(), kKsSelectionMemberLink, 0)) << Text();
  const GUID revokedId = IdOfObject(revokedObject.Get()), otherId = IdOfObject(otherObject.Get());
  ASSERT_EQ(Sorted({revokedId, otherId}), LinkedOver(releasedObject.Get(), false));

  ASSERT_EQ(S_OK, VersionableOf(revoked.Get())->EndRevision(true, false, false, false, false)) << Text();
  EXPECT_EQ(std::vector<GUID>{releasedId}, LinkedOver(otherObject.Get(), true));
  EXPECT_EQ(std::vector<GUID>{otherId}, LinkedOver(releasedObject.Get(), false));
  EXPECT_FALSE(Member(selection.Get(), revokedObject.Get()));
  EXPECT_TRUE(Member(selection.Get(), releasedObject.Get()));
  EXPECT_FALSE(Revoked(section.Get()));
  EXPECT_EQ(S_OK, section->Commit()) << Text();
}

// A revoked working copy of a released document gives up the references of the document to documents that are
// gone from the context they were last in (here one released into "Design" whose revision there was dropped by the
// object layer alone, after the reference was made); its references to documents still there stay.
TEST_F(EndingReferencesTest, ARevokedWorkingCopyDropsReferencesToDocumentsGoneFromTheirContext) {
  const GUID olderId = FiledDocumentInDesign(), keptId = FiledDocumentInDesign(), goneId = FiledDocumentInDesign();
  {
    ComPtr<IKSSection> area = SectionIn(designId_, false);
    ComPtr<IKSDocument> older = Document(area.Get(), olderId);
    ComPtr<IKSObject> kept, gone;
    ASSERT_TRUE(older);
    ASSERT_EQ(S_OK, area->OpenObject(keptId, &kept)) << Text();
    ASSERT_EQ(S_OK, area->OpenObject(goneId, &gone)) << Text();
    ASSERT_NO_FATAL_FAILURE(Refer(older.Get(), kept.Get()));
    ASSERT_NO_FATAL_FAILURE(Refer(older.Get(), gone.Get()));
    ComPtr<IInternalKSObject2> dropped;
    ASSERT_EQ(S_OK, gone->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&dropped)));
    ASSERT_EQ(S_OK, dropped->SubmitRevision(1)) << Text();
    ASSERT_EQ(S_OK, area->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<IKSDocument> older = Document(section.Get(), olderId);
  ASSERT_TRUE(older);
  ComPtr<IKSObject> olderObject;
  ASSERT_EQ(S_OK, section->OpenObject(olderId, &olderObject)) << Text();
  ASSERT_EQ(Sorted({keptId, goneId}), LinkedOver(olderObject.Get(), true));
  CKSVersionable* part = VersionableOf(older.Get());
  ASSERT_EQ(S_OK, part->CreateWorkingCopy(nullptr)) << Text();

  ASSERT_EQ(S_OK, part->EndRevision(true, false, false, false, false)) << Text();
  EXPECT_EQ(std::vector<GUID>{keptId}, LinkedOver(olderObject.Get(), true));
  EXPECT_FALSE(Revoked(section.Get()));
  EXPECT_EQ(S_OK, section->Commit()) << Text();
}

}  // namespace
