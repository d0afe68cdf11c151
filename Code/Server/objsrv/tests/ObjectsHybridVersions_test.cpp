// The version relation between hybrid documents through the section: linking a newer version to an older one
// (with the older one's changed properties copied by their location), the count of newer versions, the version an
// object came from, and the removal of one relation, which only a versioned object may do; history versions and
// the return to one of them.
#include "CKSObject.h"
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <functional>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <TestSupport/ComOut.h>

namespace {

// An ordinary link role of the tests' own: a drawing filed below another.
constexpr GUID kFiling = {0x5EC71E57, 0x0003, 0x0004, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class HybridVersions : public SectionTest {
 protected:
  // A section working in a new sub-context "Work" of the root, where objects made are versioned.
  void OpenWork(ComPtr<IKSSection>& work) {
    BStr& workId = workId_;
    {
      ComPtr<IKSSection> root;
      ASSERT_EQ(S_OK, OpenSection(root)) << WideToUtf8(KsTestThreadErrorText());
      ComPtr<IKSContext> context, sub;
      ASSERT_EQ(S_OK, root->get_Context(&context)) << WideToUtf8(KsTestThreadErrorText());
      ASSERT_EQ(S_OK, context->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &sub))
          << WideToUtf8(KsTestThreadErrorText());
      ASSERT_EQ(S_OK, sub->get_ID(&workId));
      ASSERT_EQ(S_OK, root->Commit());
    }
    ComPtr<IKSSection> root;
    ASSERT_EQ(S_OK, OpenSection(root)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSContext> context, sub;
    ASSERT_EQ(S_OK, root->get_Context(&context)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, context->GetContextByID(workId.Get(), &sub)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), sub.Get(), 0, nullptr, 2, nullptr, &work))
        << WideToUtf8(KsTestThreadErrorText());
  }
  // Another section in the "Work" context OpenWork made.
  void JoinWork(ComPtr<IKSSection>& work) {
    ComPtr<IKSSection> root;
    ASSERT_EQ(S_OK, OpenSection(root)) << Why();
    ComPtr<IKSContext> context, sub;
    ASSERT_EQ(S_OK, root->get_Context(&context)) << Why();
    ASSERT_EQ(S_OK, context->GetContextByID(workId_.Get(), &sub)) << Why();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), sub.Get(), 0, nullptr, 2, nullptr, &work)) << Why();
  }
  // Makes "Deeper", a context below the "Work" context OpenWork made, committed.
  void MakeDeeper() {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(JoinWork(work));
    ComPtr<IKSContext> context, sub;
    ASSERT_EQ(S_OK, work->get_Context(&context)) << Why();
    ASSERT_EQ(S_OK, context->CreateSubContext(BStr(u"Deeper").Get(), 0, nullptr, &sub)) << Why();
    ASSERT_EQ(S_OK, sub->get_ID(&deeperId_));
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }
  // A section in the "Deeper" context MakeDeeper made.
  void JoinDeeper(ComPtr<IKSSection>& deeper) {
    ComPtr<IKSSection> root;
    ASSERT_EQ(S_OK, OpenSection(root)) << Why();
    ComPtr<IKSContext> context, sub;
    ASSERT_EQ(S_OK, root->get_Context(&context)) << Why();
    ASSERT_EQ(S_OK, context->GetContextByID(deeperId_.Get(), &sub)) << Why();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), sub.Get(), 0, nullptr, 2, nullptr, &deeper)) << Why();
  }
  static ComPtr<IInternalKSObject2> OpenIn(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    ComPtr<IInternalKSObject2> internal;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Why();
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    }
    return internal;
  }
  static std::string Read(IInternalKSObject2* object, const char16_t* name) {
    VariantValue value;
    EXPECT_EQ(S_OK, object->GetAttribute(BStr(name).Get(), value.Ptr())) << Why();
    return value.Type() == VT_BSTR ? WideToUtf8(value.Get().bstrVal) : "<none>";
  }
  static void Write(IInternalKSObject2* object, const char16_t* name, const char16_t* text) {
    VariantValue value(text);
    ASSERT_EQ(S_OK, object->SetAttribute(1, 2, BStr(name).Get(), value.Get())) << Why();
  }
  // A property set "Drawing" with a local property "Title" and a shared one "Note", committed.
  void DefineDrawingSet() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Drawing"), &set)) << Why();
    ComPtr<IKSPropertySet2> typed;
    ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSPropertySet2, Out(typed)));
    for (const auto& [name, local] : {std::pair{u"Title", true}, std::pair{u"Note", false}}) {
      ComPtr<DKSPropertyDef2> def;
      ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(name), 2, 1, &def)) << Why();
      if (local) {
        ASSERT_EQ(S_OK, def->put_PropertyLocation(1)) << Why();
      }
    }
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Drawing"), &cls)) << Why();
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  }

  // One step per transaction in "Work" (or with atRoot in the root context): a history version of the document
  // (after check, when given), the document entering its context, a later change of "Drawing.Note" to "second"
  // at *entered.
  void MakeHistoryThenChange(const GUID& id, DATE* entered,
                             const std::function<void(IKSSection*, IInternalKSObject2*)>& check = {},
                             bool atRoot = false) {
    const std::function<void(IKSSection*, IInternalKSObject2*)> steps[] = {
        [&](IKSSection* section, IInternalKSObject2* document) {
          ASSERT_EQ(S_OK, document->SetHistoryMoment(0, 0)) << Why();
          if (check) check(section, document);
        },
        [&](IKSSection*, IInternalKSObject2* document) {
          ASSERT_NO_FATAL_FAILURE(Write(document, u"KSVersionablePropertySet._CONTEXTPATH", u"Work"));
        },
        [&](IKSSection* section, IInternalKSObject2* document) {
          ASSERT_EQ(S_OK, section->get_MomentDate(entered));
          ASSERT_NO_FATAL_FAILURE(Write(document, u"Drawing.Note", u"second"));
        },
    };
    for (const auto& step : steps) {
      ComPtr<IKSSection> work;
      if (atRoot) {
        ASSERT_EQ(S_OK, OpenSection(work)) << Why();
      } else {
        ASSERT_NO_FATAL_FAILURE(JoinWork(work));
      }
      ComPtr<IInternalKSObject2> document = OpenIn(work.Get(), id);
      ASSERT_TRUE(document);
      ASSERT_NO_FATAL_FAILURE(step(work.Get(), document.Get()));
      document.Reset();
      ASSERT_EQ(S_OK, work->Commit()) << Why();
    }
  }

  BStr workId_;
  BStr deeperId_;

  static ComPtr<IInternalKSObject2> Make(IKSSection* section, IKSClass* cls, LONG currentOnly) {
    ComPtr<IDispatch> wrapper;
    EXPECT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, Out(wrapper)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->CreateObject(wrapper.Get(), currentOnly, &object)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IInternalKSObject2> internal;
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    }
    return internal;
  }
};

TEST_F(HybridVersions, AnObjectCountsItsNewerVersionsAndKnowsItsOlderOne) {
  ComPtr<IKSSection> work;
  ASSERT_NO_FATAL_FAILURE(OpenWork(work));
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, work->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Drawing"), &cls)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IInternalKSObject2> plain = Make(work.Get(), cls.Get(), 0);
  ComPtr<IInternalKSObject2> versioned = Make(work.Get(), cls.Get(), 1);
  ComPtr<IInternalKSObject2> newer[2] = {Make(work.Get(), cls.Get(), 0), Make(work.Get(), cls.Get(), 0)};
  ASSERT_TRUE(plain && versioned && newer[0] && newer[1]);
  BStr newerText[2];
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(S_OK, versioned->AddRelation(nullptr, newer[n].Get(), kKsRelatedItemLink, 0))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, newer[n]->GetIDText(&newerText[n]));
  }
  ASSERT_EQ(S_OK, plain->AddRelation(nullptr, newer[0].Get(), kKsRelatedItemLink, 0));

  struct Case {
    const char* name;
    IInternalKSObject2* object;
    LONG count;
  };
  const Case counts[] = {{"versioned", versioned.Get(), 2}, {"plain", plain.Get(), 1}, {"newest", newer[1].Get(), 0}};
  for (const Case& c : counts) {
    SCOPED_TRACE(c.name);
    LONG count = -1;
    ASSERT_EQ(S_OK, c.object->GetHybridPartCount(&count)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(c.count, count);
  }
  BStr older, versionedText;
  ASSERT_EQ(S_OK, versioned->GetIDText(&versionedText));
  ASSERT_EQ(S_OK, newer[1]->GetUniqueParentID(&older)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(versionedText.View(), older.View());
  BStr none;
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUEPARENT, versioned->GetUniqueParentID(&none));

  // Only a versioned object gives a version up; the other relation stays.
  EXPECT_EQ(E_UNEXPECTED, plain->DetachHybridPart(newerText[0].Get()));
  ASSERT_EQ(S_OK, versioned->DetachHybridPart(newerText[0].Get())) << WideToUtf8(KsTestThreadErrorText());
  LONG count = -1;
  ASSERT_EQ(S_OK, versioned->GetHybridPartCount(&count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(KSOM_E_CANNOTDELETERELATION, versioned->DetachHybridPart(newerText[0].Get()));
  ASSERT_EQ(S_OK, plain->GetHybridPartCount(&count));
  EXPECT_EQ(1, count);
}

// Linking versions: the value's form is checked first, both must be versioned and distinct; the older version's
// changed local properties reach the newer one (the display name only in the object form), the relation and the
// links both ways are written, and another section sees all of it once the linking section commits.
TEST_F(HybridVersions, LinkingCopiesTheOlderVersionsLocalPropertiesAndRelatesTheTwo) {
  ASSERT_NO_FATAL_FAILURE(DefineDrawingSet());
  ComPtr<IKSSection> work;
  ASSERT_NO_FATAL_FAILURE(OpenWork(work));
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, work->get_MetaStore(&metaStore)) << Why();
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Drawing").Get(), &cls)) << Why();
  ComPtr<IInternalKSObject2> plain = Make(work.Get(), cls.Get(), 0);
  ComPtr<IInternalKSObject2> older = Make(work.Get(), cls.Get(), 1);
  ComPtr<IInternalKSObject2> newer = Make(work.Get(), cls.Get(), 1);
  ComPtr<IInternalKSObject2> newest = Make(work.Get(), cls.Get(), 1);
  ASSERT_TRUE(plain && older && newer && newest);
  ASSERT_NO_FATAL_FAILURE(Write(older.Get(), u"Drawing.Title", u"Bridge"));
  ASSERT_NO_FATAL_FAILURE(Write(older.Get(), u"Drawing.Note", u"draft"));
  ASSERT_EQ(S_OK, older->PutDisplayName(BStr(u"Bridge A").Get())) << Why();
  ASSERT_EQ(S_OK, newer->PutDisplayName(BStr(u"Bridge B").Get())) << Why();
  GUID ids[3];
  BStr olderText;
  ASSERT_EQ(S_OK, older->GetID(&ids[0]));
  ASSERT_EQ(S_OK, newer->GetID(&ids[1]));
  ASSERT_EQ(S_OK, newest->GetID(&ids[2]));
  ASSERT_EQ(S_OK, older->GetIDText(&olderText));
  GUID plainId{};
  ASSERT_EQ(S_OK, plain->GetID(&plainId));
  ASSERT_EQ(S_OK, work->Commit()) << Why();
  // The work is stored when its last holder lets the section go.
  plain.Reset(), older.Reset(), newer.Reset(), newest.Reset(), cls.Reset(), metaStore.Reset(), work.Reset();

  ComPtr<IKSSection> linking, watching;
  ASSERT_NO_FATAL_FAILURE(JoinWork(linking));
  older = OpenIn(linking.Get(), ids[0]);
  newer = OpenIn(linking.Get(), ids[1]);
  newest = OpenIn(linking.Get(), ids[2]);
  ASSERT_TRUE(older && newer && newest);
  VariantValue text(olderText.Get()), object;
  object.Ptr()->vt = VT_UNKNOWN;
  object.Ptr()->punkVal = newest.Get();
  newest->AddRef();
  struct Refusal {
    const char* what;
    IInternalKSObject2* self;
    const VARIANT* value;
    IInternalKSObject2* document;
    LONG direction;
    HRESULT expected;
  };
  const Refusal refusals[] = {
      {"an object where the text form is asked", older.Get(), &object.Get(), newer.Get(), 0, E_INVALIDARG},
      {"a text where the object form is asked", older.Get(), &text.Get(), newer.Get(), 1, E_INVALIDARG},
      {"one object as both versions", older.Get(), &text.Get(), older.Get(), 0, E_INVALIDARG},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.expected, r.self->AttachHybridPart(r.value ? *r.value : VARIANT{}, r.document, r.direction));
  }
  ComPtr<IInternalKSObject2> plainHere = OpenIn(linking.Get(), plainId);
  ASSERT_TRUE(plainHere);
  EXPECT_EQ(E_UNEXPECTED, older->AttachHybridPart(text.Get(), plainHere.Get(), 0)) << "an unversioned newer one";
  EXPECT_EQ("<none>", Read(newer.Get(), u"Drawing.Title")) << "nothing was written by a refusal";

  ASSERT_EQ(S_OK, older->AttachHybridPart(text.Get(), newer.Get(), 0)) << Why();
  EXPECT_EQ("Bridge", Read(newer.Get(), u"Drawing.Title"));
  EXPECT_EQ("<none>", Read(newer.Get(), u"Drawing.Note")) << "a shared property stays with its version";
  BStr name;
  ASSERT_EQ(S_OK, newer->GetDisplayName(&name));
  EXPECT_EQ(u"Bridge B", name.View()) << "the text form keeps the newer version's name";
  // The object form: newer is now the older one of newest, which takes its name too.
  ASSERT_EQ(S_OK, newer->AttachHybridPart(object.Get(), newer.Get(), 1)) << Why();
  ASSERT_EQ(S_OK, newest->GetDisplayName(&name));
  EXPECT_EQ(u"Bridge B", name.View());
  EXPECT_EQ(KSOM_E_CANNOTATTACHHYBRID, newest->AttachHybridPart(object.Get(), older.Get(), 1))
      << "an older version that has a newer one already";

  // Until the linking section commits, another section sees no relation.
  ASSERT_NO_FATAL_FAILURE(JoinWork(watching));
  LONG count = -1;
  ASSERT_EQ(S_OK, OpenIn(watching.Get(), ids[0])->GetHybridPartCount(&count)) << Why();
  EXPECT_EQ(0, count);
  watching.Reset();
  ASSERT_EQ(S_OK, linking->Commit()) << Why();
  linking.Reset();
  older.Reset(), newer.Reset(), newest.Reset(), plainHere.Reset();
  object.Clear();

  ASSERT_NO_FATAL_FAILURE(JoinWork(watching));
  ComPtr<IInternalKSObject2> seen[3] = {OpenIn(watching.Get(), ids[0]), OpenIn(watching.Get(), ids[1]),
                                        OpenIn(watching.Get(), ids[2])};
  ASSERT_TRUE(seen[0] && seen[1] && seen[2]);
  ASSERT_EQ(S_OK, seen[0]->GetHybridPartCount(&count)) << Why();
  EXPECT_EQ(1, count);
  BStr parent;
  ASSERT_EQ(S_OK, seen[1]->GetUniqueParentID(&parent)) << Why();
  EXPECT_EQ(olderText.View(), parent.View());
  EXPECT_EQ("Bridge", Read(seen[2].Get(), u"Drawing.Title"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ComPtr<IKSItem> item, next;
    GUID linked{};
    ASSERT_EQ(S_OK, seen[i]->GetOwnItem(&item));
    CKSObject* object = KsObjectOf(seen[i].Get());
    ASSERT_NE(nullptr, object);
    CKSError error;
    ASSERT_EQ(S_OK, CKSObject::GetHybridVersionLink(error, item.Get(), object->ContextPath().GetLevelIds()[0],
                                                    &linked, true));
    EXPECT_EQ(ids[i + 1], linked);
  }
}

// Going back to an earlier version: the document's values become those of its history version made before that
// version entered its context; other sections see the change once it is committed.
TEST_F(HybridVersions, ReturningToAnEarlierVersionRestoresItsHistoryValues) {
  ASSERT_NO_FATAL_FAILURE(DefineDrawingSet());
  GUID id{}, otherId{}, plainId{};
  {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(OpenWork(work));
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, work->get_MetaStore(&metaStore)) << Why();
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Drawing").Get(), &cls)) << Why();
    ComPtr<IInternalKSObject2> document = Make(work.Get(), cls.Get(), 1), other = Make(work.Get(), cls.Get(), 1),
                               plain = Make(work.Get(), cls.Get(), 0);
    ASSERT_TRUE(document && other && plain);
    ASSERT_NO_FATAL_FAILURE(Write(document.Get(), u"Drawing.Note", u"first"));
    ASSERT_EQ(S_OK, document->GetID(&id));
    ASSERT_EQ(S_OK, other->GetID(&otherId));
    ASSERT_EQ(S_OK, plain->GetID(&plainId));
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }
  ASSERT_NO_FATAL_FAILURE(MakeDeeper());
  DATE entered = 0;
  ASSERT_NO_FATAL_FAILURE(MakeHistoryThenChange(id, &entered, [&](IKSSection* section, IInternalKSObject2* document) {
    EXPECT_EQ(E_UNEXPECTED, OpenIn(section, plainId)->SetHistoryMoment(0, 0)) << "an unversioned document";
    // The history version keeps its streams as they were: the stream service refuses to write them, while the
    // document's own stay writable.
    ComPtr<IKSItem> item, history;
    ASSERT_EQ(S_OK, document->GetOwnItem(&item)) << Why();
    ASSERT_EQ(S_OK, item->HistoryVersion(&history)) << Why();
    GUID historyId{};
    ASSERT_EQ(S_OK, history->GetID(&historyId));
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
    ComPtr<IKSStreamService> streams;
    ASSERT_EQ(S_OK, internal->get_StreamService(&streams)) << Why();
    ComPtr<IStream> stream;
    EXPECT_EQ(STG_E_ACCESSDENIED, streams->Open(historyId, u"CONT", 2, IID_IStream, Out(stream)));
    EXPECT_EQ(S_OK, streams->Open(id, u"CONT", 2, IID_IStream, Out(stream)));
  }));

  ComPtr<IKSSection> present, past;
  ASSERT_NO_FATAL_FAILURE(JoinWork(present));
  ASSERT_EQ(S_OK, present->OpenSectionAtMoment(entered, &past)) << Why();
  ComPtr<IInternalKSObject2> document = OpenIn(present.Get(), id), version = OpenIn(past.Get(), id),
                             otherVersion = OpenIn(past.Get(), otherId);
  ASSERT_TRUE(document && version && otherVersion);
  ASSERT_EQ("second", Read(document.Get(), u"Drawing.Note"));
  ComPtr<IKSSection> deeper;
  ASSERT_NO_FATAL_FAILURE(JoinDeeper(deeper));
  ComPtr<IInternalKSObject2> nested = OpenIn(deeper.Get(), id);
  ASSERT_TRUE(nested);
  struct Refusal {
    const char* what;
    IInternalKSObject2* self;
    IInternalKSObject2* version;
    HRESULT expected;
  };
  const Refusal refusals[] = {
      {"no version", document.Get(), nullptr, E_INVALIDARG},
      {"the present version", document.Get(), document.Get(), KSOM_E_CANNOTRETURNTOACTIVEVER},
      {"a version of another object", document.Get(), otherVersion.Get(), KSOM_E_DIFFERENTOBJECTVERSIONS},
      {"from the past itself", version.Get(), version.Get(), KSOM_E_HISTORYMODE},
      {"from a context below the work area", nested.Get(), version.Get(), KSOM_E_NOTINTHISCONTEXT},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.expected, r.self->ReturnToLatestRevision(r.version));
  }
  EXPECT_EQ("second", Read(document.Get(), u"Drawing.Note")) << "a refusal changes nothing";
  EXPECT_EQ("second", Read(nested.Get(), u"Drawing.Note")) << "a refusal changes nothing";
  nested.Reset(), deeper.Reset();

  ASSERT_EQ(S_OK, document->ReturnToLatestRevision(version.Get())) << Why();
  EXPECT_EQ("first", Read(document.Get(), u"Drawing.Note"));
  {
    ComPtr<IKSSection> watching;
    ASSERT_NO_FATAL_FAILURE(JoinWork(watching));
    EXPECT_EQ("second", Read(OpenIn(watching.Get(), id).Get(), u"Drawing.Note")) << "not before the commit";
  }
  ASSERT_EQ(S_OK, present->Commit()) << Why();
  document.Reset(), version.Reset(), otherVersion.Reset(), past.Reset(), present.Reset();
  ComPtr<IKSSection> later;
  ASSERT_NO_FATAL_FAILURE(JoinWork(later));
  EXPECT_EQ("first", Read(OpenIn(later.Get(), id).Get(), u"Drawing.Note"));
}

// A document released to the root context goes back from a work area as it stands in the root context: the
// return cuts its context back there before its values go back, and a root-context section sees the earlier
// values once the return is committed.
TEST_F(HybridVersions, ReturningWorksInTheContextTheDocumentWasLastUsedIn) {
  ASSERT_NO_FATAL_FAILURE(DefineDrawingSet());
  GUID id{};
  {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(OpenWork(work));
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, work->get_MetaStore(&metaStore)) << Why();
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Drawing").Get(), &cls)) << Why();
    ComPtr<IInternalKSObject2> document = Make(work.Get(), cls.Get(), 1);
    ASSERT_TRUE(document);
    ASSERT_NO_FATAL_FAILURE(Write(document.Get(), u"Drawing.Note", u"first"));
    ASSERT_EQ(S_OK, document->GetID(&id));
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }
  {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(JoinWork(work));
    ASSERT_EQ(S_OK, OpenIn(work.Get(), id)->SubmitRevision(0)) << Why();
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }
  DATE entered = 0;
  ASSERT_NO_FATAL_FAILURE(MakeHistoryThenChange(id, &entered, {}, true));

  ComPtr<IKSSection> present, past;
  ASSERT_NO_FATAL_FAILURE(JoinWork(present));
  ASSERT_EQ(S_OK, present->OpenSectionAtMoment(entered, &past)) << Why();
  ComPtr<IInternalKSObject2> document = OpenIn(present.Get(), id), version = OpenIn(past.Get(), id);
  ASSERT_TRUE(document && version);
  CKSObject* object = KsObjectOf(document.Get());
  ASSERT_NE(nullptr, object);
  ASSERT_EQ(2, object->ContextPath().GetLevelCount());
  ASSERT_EQ(S_OK, document->ReturnToLatestRevision(version.Get())) << Why();
  ASSERT_EQ(1, object->ContextPath().GetLevelCount()) << "the path is cut back to the root context";
  EXPECT_EQ("first", Read(document.Get(), u"Drawing.Note"));
  // The document goes on in the root context: a change made through it now is the root context's.
  ASSERT_NO_FATAL_FAILURE(Write(document.Get(), u"Drawing.Title", u"Tower"));
  ASSERT_EQ(S_OK, present->Commit()) << Why();
  document.Reset(), version.Reset(), past.Reset(), present.Reset();
  ComPtr<IKSSection> root;
  ASSERT_EQ(S_OK, OpenSection(root)) << Why();
  ComPtr<IInternalKSObject2> seen = OpenIn(root.Get(), id);
  ASSERT_TRUE(seen);
  EXPECT_EQ("first", Read(seen.Get(), u"Drawing.Note"));
  EXPECT_EQ("Tower", Read(seen.Get(), u"Drawing.Title"));
}

// The older version linked from a context must be that context's: a drawing owned by another one in the work area
// above (its owning link is a revision in progress there) is refused from the context below it before anything
// is copied, while a drawing of its own there is linked.
TEST_F(HybridVersions, LinkingFromBelowRefusesAVersionInProgressAbove) {
  ASSERT_NO_FATAL_FAILURE(DefineDrawingSet());
  GUID owned{}, free{};
  {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(OpenWork(work));
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, work->get_MetaStore(&metaStore)) << Why();
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Drawing").Get(), &cls)) << Why();
    ComPtr<IInternalKSObject2> ownedHere = Make(work.Get(), cls.Get(), 1), freeHere = Make(work.Get(), cls.Get(), 1),
                               owner = Make(work.Get(), cls.Get(), 0);
    ASSERT_TRUE(ownedHere && freeHere && owner);
    ASSERT_EQ(S_OK, owner->AddRelation(nullptr, ownedHere.Get(), kFiling, 1)) << Why();
    ASSERT_NO_FATAL_FAILURE(Write(ownedHere.Get(), u"Drawing.Title", u"Owned"));
    ASSERT_NO_FATAL_FAILURE(Write(freeHere.Get(), u"Drawing.Title", u"Free"));
    ASSERT_EQ(S_OK, ownedHere->GetID(&owned));
    ASSERT_EQ(S_OK, freeHere->GetID(&free));
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }
  ASSERT_NO_FATAL_FAILURE(MakeDeeper());
  ComPtr<IKSSection> deeper;
  ASSERT_NO_FATAL_FAILURE(JoinDeeper(deeper));
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, deeper->get_MetaStore(&metaStore)) << Why();
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"Drawing").Get(), &cls)) << Why();
  const struct Case {
    const char* what;
    GUID older;
    HRESULT expected;
    const char* title;  // the newer version's after the attempt
  } cases[] = {
      {"owned in the work area", owned, KSOM_E_NOTINTHISCONTEXT, "<none>"},
      {"of its own there", free, S_OK, "Free"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IInternalKSObject2> older = OpenIn(deeper.Get(), c.older), newer = Make(deeper.Get(), cls.Get(), 1);
    ASSERT_TRUE(older && newer);
    // Both versions are revised here, so that their levels allow the link.
    ASSERT_EQ(S_OK, older->CreateRevision(static_cast<GUID*>(nullptr))) << Why();
    VariantValue object;
    object.Ptr()->vt = VT_UNKNOWN;
    object.Ptr()->punkVal = newer.Get();
    newer->AddRef();
    EXPECT_EQ(c.expected, newer->AttachHybridPart(object.Get(), older.Get(), 1)) << Why();
    EXPECT_EQ(c.title, Read(newer.Get(), u"Drawing.Title"));
  }
}

}  // namespace
