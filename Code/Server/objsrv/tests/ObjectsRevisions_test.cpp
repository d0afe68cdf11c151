// Revisions of persistent objects through the real section and engine: a revision begun in a work area, changed,
// submitted or revoked, each change seen in the work area and in the root context at the right moments; the
// refusals of each state; the revision history the context path sees; the checks of a revert.
#include "KsModelIds.h"
#include "KsPreciseTime.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Base/Time.h>

#include <functional>

#include <vector>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr LONG kInContext = 1;
constexpr char16_t kClassName[] = u"RevisedItem";

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class ObjectRevisions : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    {
      ComPtr<IKSSection> atRoot;
      ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
      ComPtr<IKSContext> root;
      ASSERT_EQ(S_OK, atRoot->get_Context(&root)) << Why();
      ComPtr<IKSContext> work;
      ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &work)) << Why();
      ASSERT_EQ(S_OK, work->get_ID(&work_));
      plainId_ = MakeObject(atRoot.Get(), 0, u"grey");
      ASSERT_EQ(S_OK, atRoot->Commit());
    }
    // A revisable object is made in the work area and released to the root context from there.
    {
      ComPtr<IKSSection> inWork;
      ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
      id_ = MakeObject(inWork.Get(), kInContext, u"red");
      ASSERT_EQ(S_OK, inWork->Commit());
    }
    ASSERT_EQ(u"<cannot open>", SeenAtRoot(id_));
    {
      ComPtr<IKSSection> inWork;
      ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
      ComPtr<IInternalKSObject2> made = Open(inWork.Get(), id_);
      ASSERT_TRUE(made);
      ASSERT_EQ(S_OK, made->SubmitRevision(0)) << Why();
      ASSERT_EQ(S_OK, inWork->Commit());
    }
    ASSERT_EQ(u"red", SeenAtRoot(id_));
  }

  HRESULT OpenIn(IKSContext* context, ComPtr<IKSSection>& section) {
    return store_->OpenSection(BStr(u"").Get(), context, 0, nullptr, 2, nullptr, &section);
  }
  // A section in the work area, found through a section of the root context.
  HRESULT OpenInWork(ComPtr<IKSSection>& section) {
    ComPtr<IKSSection> atRoot;
    HRESULT hr = OpenIn(nullptr, atRoot);
    ComPtr<IKSContext> root;
    if (SUCCEEDED(hr)) hr = atRoot->get_Context(&root);
    ComPtr<IKSContext> context;
    if (SUCCEEDED(hr)) hr = root->GetContextByID(work_.Get(), &context);
    if (SUCCEEDED(hr)) hr = OpenIn(context.Get(), section);
    return hr;
  }
  // A new object of the test's class with "Colour" written; inContext: made in the current context only (and
  // revisable), else in the root context.
  GUID MakeObject(IKSSection* section, LONG inContext, const char16_t* colour) {
    ComPtr<IKSMetaStore> store;
    EXPECT_EQ(S_OK, section->get_MetaStore(&store)) << Why();
    ComPtr<IKSClass> cls;
    if (store && FAILED(store->GetClass(BStr(kClassName).Get(), &cls))) {
      EXPECT_EQ(S_OK, store->AddClass(BStr(kClassName).Get(), &cls)) << Why();
    }
    ComPtr<IDispatch> wrapper;
    if (cls) {
      EXPECT_EQ(S_OK, cls.As(&wrapper));
    }
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->CreateObject(wrapper.Get(), inContext, &object)) << Why();
    GUID id{};
    if (!object) return id;
    EXPECT_EQ(S_OK, object->GetID(&id));
    Paint(object.Get(), colour);
    return id;
  }
  static void Paint(IKSObject* object, const char16_t* colour) {
    ComPtr<IKSExtendedObject> writable;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&writable)));
    EXPECT_EQ(S_OK, writable->SetAttribute(1, 2, BStr(u"Colour").Get(), VariantValue(colour).Get())) << Why();
  }
  static std::u16string ColourSeenBy(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    if (FAILED(section->OpenObject(id, &object))) return u"<cannot open>";
    ComPtr<IKSExtendedObject> readable;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&readable)));
    VariantValue value;
    EXPECT_EQ(S_OK, readable->GetAttribute(BStr(u"Colour").Get(), value.Ptr())) << Why();
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : u"<none>";
  }
  std::u16string SeenAtRoot(const GUID& id) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
    return section ? ColourSeenBy(section.Get(), id) : u"<no section>";
  }
  std::u16string SeenInWork(const GUID& id) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenInWork(section)) << Why();
    return section ? ColourSeenBy(section.Get(), id) : u"<no section>";
  }
  static ComPtr<IInternalKSObject2> Open(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Why();
    ComPtr<IInternalKSObject2> internal;
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)));
    }
    return internal;
  }
  static std::vector<KSLINK> Revisions(IKSObject* object) {
    ComPtr<IEnumKSLINK> links;
    EXPECT_EQ(S_OK, object->EnumRevisions(&links)) << Why();
    std::vector<KSLINK> records;
    KSLINK record{};
    ULONG fetched = 0;
    while (links && links->Next(1, &record, &fetched) == S_OK && fetched == 1) records.push_back(record);
    return records;
  }

  BStr work_;
  GUID id_{};
  GUID plainId_{};
};

TEST_F(ObjectRevisions, ARevisionIsSeenInItsWorkAreaUntilSubmittedAndDroppedWhenRevoked) {
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(object);
    VARIANT_BOOL may = VARIANT_FALSE;
    ASSERT_EQ(S_OK, object->CanCreateRevision(&may)) << Why();
    EXPECT_EQ(VARIANT_TRUE, may);
    GUID revision{};
    ASSERT_EQ(S_OK, object->CreateRevision(&revision)) << Why();
    EXPECT_NE(GUID{}, revision);
    // A revision in progress cannot be begun again.
    ASSERT_EQ(S_OK, object->CanCreateRevision(&may));
    EXPECT_EQ(VARIANT_FALSE, may);
    Paint(object.Get(), u"blue");
    EXPECT_EQ(u"blue", ColourSeenBy(inWork.Get(), id_));
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  EXPECT_EQ(u"blue", SeenInWork(id_));
  EXPECT_EQ(u"red", SeenAtRoot(id_));
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SubmitRevision(0)) << Why();
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  EXPECT_EQ(u"blue", SeenAtRoot(id_));
  EXPECT_EQ(u"blue", SeenInWork(id_));
  {
    // A second revision, changed and revoked: the work area shows the released value again.
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Why();
    Paint(object.Get(), u"green");
    EXPECT_EQ(u"green", ColourSeenBy(inWork.Get(), id_));
    ASSERT_EQ(S_OK, object->SubmitRevision(1)) << Why();
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  EXPECT_EQ(u"blue", SeenInWork(id_));
  EXPECT_EQ(u"blue", SeenAtRoot(id_));
}

// Each state refuses what it does not allow; CanCreateRevision with an out pointer answers instead of raising.
TEST_F(ObjectRevisions, EachStateRefusesWhatItDoesNotAllow) {
  ComPtr<IKSSection> atRoot;
  ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
  ComPtr<IKSSection> inWork;
  ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
  const struct Case {
    const char* name;
    IKSSection* section;
    GUID id;
    HRESULT create;
    HRESULT submit;
  } cases[] = {
      {"root context alone", atRoot.Get(), id_, KSOM_E_NOTINTHISCONTEXT, KSOM_E_NOTINTHISCONTEXT},
      {"no revisions allowed", inWork.Get(), plainId_, KSOM_E_NONEWVERSIONSALLOWED, KSOM_E_NONEWVERSIONINPROGRESS},
      {"released in the parent, none in progress", inWork.Get(), id_, S_OK, KSOM_E_NONEWVERSIONINPROGRESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IInternalKSObject2> object = Open(c.section, c.id);
    ASSERT_TRUE(object);
    VARIANT_BOOL may = VARIANT_TRUE;
    EXPECT_EQ(S_OK, object->CanCreateRevision(&may));
    EXPECT_EQ(c.create == S_OK ? VARIANT_TRUE : VARIANT_FALSE, may);
    EXPECT_EQ(c.create, object->CanCreateRevision(nullptr));
    EXPECT_EQ(c.submit, object->SubmitRevision(0));
    EXPECT_EQ(c.submit, object->SubmitRevision(1));
  }
}

// The history the path sees: in the work area the released revision and the one begun there, oldest first; the
// root context does not see the one begun in the work area.
TEST_F(ObjectRevisions, TheRevisionHistoryIsWhatThePathSees) {
  GUID revision{};
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(object);
    const std::vector<KSLINK> before = Revisions(object.Get());
    ASSERT_EQ(1u, before.size());
    ASSERT_EQ(S_OK, object->CreateRevision(&revision)) << Why();
    const std::vector<KSLINK> during = Revisions(object.Get());
    ASSERT_EQ(2u, during.size());
    EXPECT_EQ(before[0].childId, during[0].childId);
    EXPECT_EQ(revision, during[1].childId);
    EXPECT_LE(during[0].created, during[1].created);
    LONG inProgress = -1;
    EXPECT_EQ(S_OK, object->IsRevisionInProgress(&inProgress)) << Why();
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  ComPtr<IKSSection> atRoot;
  ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
  ComPtr<IInternalKSObject2> object = Open(atRoot.Get(), id_);
  ASSERT_TRUE(object);
  for (const KSLINK& seen : Revisions(object.Get())) EXPECT_NE(revision, seen.childId);
  EXPECT_EQ(E_INVALIDARG, object->EnumRevisions(nullptr));
}

// A submitted revision keeps the context it was made in, yet it is the parent's from then on: the root context
// lists the revisions released to it from the work area, as the work area does; a revision still in progress
// there is not listed at the root.
TEST_F(ObjectRevisions, TheRootSeesTheRevisionsReleasedToIt) {
  const auto children = [](const std::vector<KSLINK>& records) {
    std::vector<GUID> ids;
    for (const KSLINK& record : records) ids.push_back(record.childId);
    return ids;
  };
  const auto listed = [&](bool inWork) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, inWork ? OpenInWork(section) : OpenIn(nullptr, section)) << Why();
    if (!section) return std::vector<GUID>{};
    ComPtr<IInternalKSObject2> object = Open(section.Get(), id_);
    return object ? children(Revisions(object.Get())) : std::vector<GUID>{};
  };
  const std::vector<GUID> released = listed(true);
  ASSERT_EQ(1u, released.size());
  EXPECT_EQ(released, listed(false));
  GUID second{}, third{};
  for (GUID* made : {&second, &third}) {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->CreateRevision(made)) << Why();
    if (made == &second) {
      ASSERT_EQ(S_OK, object->SubmitRevision(0)) << Why();
    }
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  const std::vector<GUID> atRoot = {released[0], second};
  EXPECT_EQ(atRoot, listed(false));
  EXPECT_EQ((std::vector<GUID>{released[0], second, third}), listed(true));
}

// A revert takes an earlier revision of the same object only: not another object's, not the one shown now.
TEST_F(ObjectRevisions, ARevertRefusesAnotherObjectAndTheRevisionShownNow) {
  ComPtr<IKSSection> inWork;
  ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
  ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
  ComPtr<IInternalKSObject2> other = Open(inWork.Get(), plainId_);
  ASSERT_TRUE(object && other);
  EXPECT_EQ(KSOM_E_DIFFERENTOBJECTVERSIONS, object->RevertToRevision(other.Get()));
  EXPECT_EQ(KSOM_E_CANNOTRESTOREACTIVEVER, object->RevertToRevision(object.Get()));
  EXPECT_EQ(E_INVALIDARG, object->RevertToRevision(static_cast<IKSObject*>(nullptr)));
}

// A revert in progress: the revision begun in the work area takes the values of the earlier revision (as a
// section at that moment shows it); submitted, the root context shows them too.
TEST_F(ObjectRevisions, ARevertBringsBackTheValuesOfAnEarlierRevision) {
  const DATE whileRed = KsGetPreciseSystemDate();
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Why();
    Paint(object.Get(), u"blue");
    ASSERT_EQ(S_OK, object->SubmitRevision(0)) << Why();
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  ASSERT_EQ(u"blue", SeenAtRoot(id_));
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    ComPtr<IKSSection> then;
    ASSERT_EQ(S_OK, inWork->OpenSectionAtMoment(whileRed, &then)) << Why();
    ComPtr<IInternalKSObject2> earlier = Open(then.Get(), id_);
    ASSERT_TRUE(earlier);
    EXPECT_EQ(u"red", ColourSeenBy(then.Get(), id_));
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Why();
    ASSERT_EQ(S_OK, object->RevertToRevision(earlier.Get())) << Why();
    EXPECT_EQ(u"red", ColourSeenBy(inWork.Get(), id_));
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  EXPECT_EQ(u"red", SeenInWork(id_));
  EXPECT_EQ(u"blue", SeenAtRoot(id_));
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SubmitRevision(0)) << Why();
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  EXPECT_EQ(u"red", SeenAtRoot(id_));
}

// A document filed in a folder of the work area is reverted there and stays in the folder.
TEST_F(ObjectRevisions, AFiledDocumentIsRevertedInItsFolder) {
  const DATE whileRed = KsGetPreciseSystemDate();
  GUID folderId{};
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
    folderId = MakeObject(inWork.Get(), 0, u"none");
    ComPtr<IInternalKSObject2> folder = Open(inWork.Get(), folderId);
    ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
    ASSERT_TRUE(folder && object);
    ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Why();
    ASSERT_EQ(S_OK, folder->AddRelation(nullptr, object.Get(), kKsDocumentContainmentLink, 0)) << Why();
    Paint(object.Get(), u"blue");
    ASSERT_EQ(S_OK, object->SubmitRevision(0)) << Why();
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  ComPtr<IKSSection> inWork;
  ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
  ComPtr<IKSSection> then;
  ASSERT_EQ(S_OK, inWork->OpenSectionAtMoment(whileRed, &then)) << Why();
  ComPtr<IInternalKSObject2> earlier = Open(then.Get(), id_);
  ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
  ASSERT_TRUE(earlier && object);
  ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Why();
  ASSERT_EQ(S_OK, object->RevertToRevision(earlier.Get())) << Why();
  EXPECT_EQ(u"red", ColourSeenBy(inWork.Get(), id_));
  LONG filed = 0;
  ASSERT_EQ(S_OK, Open(inWork.Get(), folderId)->HasChild(object.Get(), kKsDocumentContainmentLink, &filed));
  EXPECT_TRUE(filed);
}

// A revert brings back the earlier revision's name, unless another document of the folder has taken that name
// since: then it is refused (0x800410D6, naming it). Each step runs at a moment of its own: the clock is moved
// a second on between them, so the moment read between two steps lies strictly between them however fast they run.
TEST_F(ObjectRevisions, ARevertToANameAnotherDocumentOfTheFolderTookSinceIsRefused) {
  struct ClockSteps {
    int64_t offset = 0;
    void Next() { CvSetClockOffsetForTests(offset += 10'000'000); }
    ~ClockSteps() { CvSetClockOffsetForTests(0); }
  } clock;
  const auto inWork = [&](const std::function<void(IKSSection*)>& step) {
    clock.Next();
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenInWork(section)) << Why();
    ASSERT_NO_FATAL_FAILURE(step(section.Get()));
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  };
  const auto rename = [&](IKSSection* section, const GUID& id, const char16_t* name, bool revise) {
    ComPtr<IInternalKSObject2> object = Open(section, id);
    ASSERT_TRUE(object);
    if (revise) {
      ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Why();
    }
    ASSERT_EQ(S_OK, object->PutDisplayName(BStr(name).Get())) << Why();
    if (revise) {
      ASSERT_EQ(S_OK, object->SubmitRevision(0)) << Why();
    }
  };
  GUID folderId{}, otherId{};
  const auto file = [&](IKSSection* section, const GUID& id) {
    ComPtr<IInternalKSObject2> folder = Open(section, folderId);
    EXPECT_EQ(S_OK, folder->AddRelation(nullptr, Open(section, id).Get(), kKsDocumentContainmentLink, 0)) << Why();
  };
  ASSERT_NO_FATAL_FAILURE(inWork([&](IKSSection* section) {
    folderId = MakeObject(section, 0, u"none");
    file(section, id_);
    rename(section, id_, u"Alpha", true);
  }));
  clock.Next();
  const DATE whileAlpha = KsGetPreciseSystemDate();
  ASSERT_NO_FATAL_FAILURE(inWork([&](IKSSection* section) { rename(section, id_, u"Beta", true); }));
  ASSERT_NO_FATAL_FAILURE(inWork([&](IKSSection* section) {
    otherId = MakeObject(section, 0, u"green");
    file(section, otherId);
    rename(section, otherId, u"Alpha", false);
  }));
  const auto revert = [&](std::u16string* nameAfter) {
    clock.Next();
    ComPtr<IKSSection> section, then;
    EXPECT_EQ(S_OK, OpenInWork(section)) << Why();
    EXPECT_EQ(S_OK, section->OpenSectionAtMoment(whileAlpha, &then)) << Why();
    ComPtr<IInternalKSObject2> earlier = Open(then.Get(), id_), object = Open(section.Get(), id_);
    if (!earlier || !object) return E_UNEXPECTED;
    EXPECT_EQ(S_OK, object->CreateRevision(nullptr)) << Why();
    const HRESULT hr = object->RevertToRevision(earlier.Get());
    *nameAfter = KsTestThreadErrorText();
    BStr name;
    if (SUCCEEDED(hr) && SUCCEEDED(object->GetDisplayName(&name))) *nameAfter = name.View();
    return hr;
  };
  std::u16string seen;
  EXPECT_EQ(KSOM_E_CANNOTRESTOREHYBRIDVER, revert(&seen));
  EXPECT_NE(std::u16string::npos, seen.find(u"'Alpha'")) << WideToUtf8(seen);
  // Once the other document is called otherwise, the same revert goes through and brings the name back.
  ASSERT_NO_FATAL_FAILURE(inWork([&](IKSSection* section) { rename(section, otherId, u"Gamma", false); }));
  EXPECT_EQ(S_OK, revert(&seen)) << WideToUtf8(seen);
  EXPECT_EQ(u"Alpha", seen);
}

// The automation twins convert and pass on.
TEST_F(ObjectRevisions, TheAutomationTwinsConvertAndPassOn) {
  ComPtr<IKSSection> inWork;
  ASSERT_EQ(S_OK, OpenInWork(inWork)) << Why();
  ComPtr<IInternalKSObject2> object = Open(inWork.Get(), id_);
  ASSERT_TRUE(object);
  ComPtr<DKSObject2> face;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_DKSObject2, reinterpret_cast<void**>(&face)));
  BStr text;
  ASSERT_EQ(S_OK, face->CreateRevision(&text)) << Why();
  ASSERT_EQ(38u, text.Length());
  GUID fromText{};
  ASSERT_EQ(S_OK, CLSIDFromString(text.Get(), &fromText));
  const std::vector<KSLINK> seen = Revisions(object.Get());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(fromText, seen.back().childId);
  EXPECT_EQ(E_INVALIDARG, face->CreateRevision(nullptr));
  EXPECT_EQ(E_INVALIDARG, face->IsRevisionInProgress(nullptr));
  EXPECT_EQ(E_INVALIDARG, face->RevertToRevision(nullptr));
  EXPECT_EQ(S_OK, face->SubmitRevision(VARIANT_TRUE)) << Why();
  VARIANT_BOOL may = VARIANT_FALSE;
  EXPECT_EQ(S_OK, face->CanCreateRevision(&may));
  EXPECT_EQ(VARIANT_TRUE, may);
}

}  // namespace
