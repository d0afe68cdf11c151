// Two sections of one vault at work at once, each a transaction of its own until it ends: the engine lets the
// first to commit win where both change one value, so the bookkeeping the object layer writes on objects that
// many sections touch (a folder that gets children) must not make their commits clash. Two sections that give one
// name to children of one folder at once do clash, on the embedded store and on the database server's: the later
// commit fails whole and says which name was taken.
#include "KsTestErrorSink.h"
#include "ObjectModelTestSupport.h"
#include "SqlDataStoreTestSupport.h"

#include <Registry/Registry.h>
#include <TestSupport/ComOut.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The vault of the object-model tests on the tests' private database server instead of the embedded store.
class ServerStoreSectionTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    static int made = 0;
    const std::u16string name = u"Names_" + Utf8ToWide(std::to_string(getpid()) + "_" + std::to_string(++made));
    ASSERT_EQ(S_OK, KsTestPgCreateDataStore(server_.Get(), name, folder_ + u"/" + name))
        << WideToUtf8(KsTestThreadErrorText());
    store_.Reset();
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(name).Get(), &store_)) << WideToUtf8(KsTestThreadErrorText());
  }
};

template <class Vault>
class ConcurrentSections : public KsObjectModelFixture<Vault> {
 protected:
  using Fixture = KsObjectModelFixture<Vault>;
  using Fixture::IdOf;
  using Fixture::NewDocument;
  using Fixture::NewFolder;
  using Fixture::PersistentOf;
  using Fixture::Text;

  void SetUp() override {
    Fixture::SetUp();
    if (this->HasFatalFailure()) return;
    ComPtr<IKSObject> folder = NewFolder(u"Shared");
    ComPtr<IKSObject> document = NewDocument(u"Named");
    ASSERT_TRUE(folder && document);
    // Written without context, where the object reads what it is.
    VariantValue yes;
    yes.Ptr()->vt = VT_BOOL;
    yes.Ptr()->boolVal = VARIANT_TRUE;
    ASSERT_EQ(S_OK, Fixture::template As<IKSExtendedObject>(folder.Get(), IID_IKSExtendedObject)
                        ->SetAttribute(1, 0, BStr(u"KSFSOBJECTPROPERTYSET._ISFOLDER"), yes.Get()))
        << Text();
    ASSERT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0)) << Text();
    folderId_ = IdOf(folder.Get());
    documentId_ = IdOf(document.Get());
    ASSERT_EQ(S_OK, this->section_->Commit()) << Text();
    folder.Reset();
    document.Reset();
    this->folderClass_.Reset();
    this->documentClass_.Reset();
    this->metaStore_.Reset();
    this->extended_.Reset();
    this->section_.Reset();
  }

  // A section at work: its own transaction, the shared folder and document opened in it, and what it reports when
  // its transaction ends.
  struct Worker {
    KsTestErrorSink end;
    ComPtr<IKSSection> section;
    ComPtr<IKSObject> folder, document;
  };
  void Open(Worker* w) {
    ASSERT_EQ(S_OK, this->store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, &w->end, &w->section))
        << Text();
    ASSERT_EQ(S_OK, w->section->OpenObject(folderId_, &w->folder)) << Text();
    ASSERT_EQ(S_OK, w->section->OpenObject(documentId_, &w->document)) << Text();
  }
  // A new object of the class below the folder.
  GUID AddBelow(Worker& w, const char16_t* className, REFGUID role, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, w.section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> meta = Fixture::template As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2);
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, meta->GetClass(BStr(className), &cls)) << Text();
    GUID classId{};
    EXPECT_EQ(S_OK, PersistentOf(cls.Get())->GetID(&classId));
    ComPtr<IKSObject> child;
    ComPtr<IKSExtendedSection> extended =
        Fixture::template As<IKSExtendedSection>(w.section.Get(), IID_IKSExtendedSection);
    EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &child)) << Text();
    if (!child) return GUID{};
    EXPECT_EQ(S_OK, child->PutDisplayName(BStr(name))) << Text();
    EXPECT_EQ(S_OK, w.folder->AddRelation(nullptr, child.Get(), role, 0)) << Text();
    return IdOf(child.Get());
  }
  // Commits the worker's section: its transaction ends when the section goes.
  static void End(Worker* w) {
    ASSERT_EQ(S_OK, w->section->Commit()) << Text();
    w->folder.Reset();
    w->document.Reset();
    w->section.Reset();
  }
  // Whether a later section finds the object (so the commit that made it went through).
  bool Committed(const GUID& id) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, this->OpenSection(section)) << Text();
    ComPtr<IKSObject> object;
    return section && section->OpenObject(id, &object) == S_OK;
  }

  GUID folderId_{}, documentId_{};
};

using ConcurrentSectionsTest = ConcurrentSections<SectionTest>;

// Both sections add documents and sub-folders to one folder: both commits go through.
TEST_F(ConcurrentSectionsTest, AddsToOneFolderDoNotClash) {
  Worker a, b;
  ASSERT_NO_FATAL_FAILURE(Open(&a));
  ASSERT_NO_FATAL_FAILURE(Open(&b));
  const GUID docA = AddBelow(a, u"KSDocument", kKsDocumentContainmentLink, u"From A");
  const GUID docB = AddBelow(b, u"KSDocument", kKsDocumentContainmentLink, u"From B");
  const GUID subA = AddBelow(a, u"KSFolder", kKsFolderContainmentLink, u"Sub A");
  const GUID subB = AddBelow(b, u"KSFolder", kKsFolderContainmentLink, u"Sub B");
  ASSERT_NO_FATAL_FAILURE(End(&a));
  ASSERT_NO_FATAL_FAILURE(End(&b));
  for (const GUID& id : {docA, docB, subA, subB}) EXPECT_TRUE(Committed(id)) << WideToUtf8(CvGuidToString(id));
}

// With full-text indexing on, every attribute write of a folder stamps it for the index ("_FTUPDATED"): two
// sections that change different properties of one folder both commit, and the folder keeps both values.
TEST_F(ConcurrentSectionsTest, DifferentPropertiesOfOneFolderDoNotClash) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main").c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const DWORD on = 1;
  RegSetValueExW(key, u"EnableFullTextSearch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  Worker a, b;
  ASSERT_NO_FATAL_FAILURE(Open(&a));
  ASSERT_NO_FATAL_FAILURE(Open(&b));
  ASSERT_EQ(S_OK, SetAttribute(a.folder.Get(), u"Remark", VariantValue(u"from A").Get())) << Text();
  ASSERT_EQ(S_OK, SetAttribute(b.folder.Get(), u"Note", VariantValue(u"from B").Get())) << Text();
  ASSERT_NO_FATAL_FAILURE(End(&a));
  ASSERT_NO_FATAL_FAILURE(End(&b));
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<IKSObject> folder;
  ASSERT_EQ(S_OK, section->OpenObject(folderId_, &folder)) << Text();
  EXPECT_EQ(VT_DATE, Attribute(folder.Get(), u"_FTUPDATED").Type()) << "the folder was not stamped";
  EXPECT_EQ(u"from A", std::u16string(Attribute(folder.Get(), u"Remark").Get().bstrVal));
  const VariantValue note = Attribute(folder.Get(), u"Note");
  ASSERT_EQ(VT_BSTR, note.Type()) << "the later section's commit failed";
  EXPECT_EQ(u"from B", std::u16string(note.Get().bstrVal));
}

// Both sections rename one document: the later commit fails whole, the earlier name stays and nothing else of the
// later section is applied.
TEST_F(ConcurrentSectionsTest, TheLaterOfTwoRenamesFailsWhole) {
  Worker a, b;
  ASSERT_NO_FATAL_FAILURE(Open(&a));
  ASSERT_NO_FATAL_FAILURE(Open(&b));
  ASSERT_EQ(S_OK, a.document->PutDisplayName(BStr(u"Name A"))) << Text();
  ASSERT_EQ(S_OK, b.document->PutDisplayName(BStr(u"Name B"))) << Text();
  const GUID docB = AddBelow(b, u"KSDocument", kKsDocumentContainmentLink, u"Also from B");
  ASSERT_NO_FATAL_FAILURE(End(&a));
  ASSERT_NO_FATAL_FAILURE(End(&b));
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<IKSObject> document;
  ASSERT_EQ(S_OK, section->OpenObject(documentId_, &document)) << Text();
  EXPECT_EQ(u"Name A", DisplayName(document.Get()));
  section.Reset();
  EXPECT_FALSE(Committed(docB)) << "part of the failed commit was applied";
}

// The same on both back ends: the embedded store and the database server's.
template <class Vault>
class ChildNamesAtOnce : public ConcurrentSections<Vault> {};

struct BackEndName {
  template <class Vault>
  static std::string GetName(int) {
    return std::is_same_v<Vault, SectionTest> ? "Embedded" : "Server";
  }
};
using BackEnds = ::testing::Types<SectionTest, ServerStoreSectionTest>;
TYPED_TEST_SUITE(ChildNamesAtOnce, BackEnds, BackEndName);

// Two sections give one name (compared without case) to children of the shared folder at once: the first to commit
// keeps its child, the later commit fails whole with the engine's conflict and a text that names the name, and the
// folder holds the name once. Names a transaction gave only on the way (each new document starts as "New Document")
// claim nothing.
TYPED_TEST(ChildNamesAtOnce, TheLaterOfTwoSectionsGivingOneNameInOneFolderFailsWhole) {
  using Worker = typename ConcurrentSections<TypeParam>::Worker;
  const auto rename = [this](Worker& w, const char16_t* name) {
    EXPECT_EQ(S_OK, w.document->PutDisplayName(BStr(name))) << this->Text();
    return this->documentId_;
  };
  const auto newThenNamed = [this](Worker& w, const char16_t* name) {
    const GUID id = this->AddBelow(w, u"KSDocument", kKsDocumentContainmentLink, u"New Document");
    ComPtr<IKSObject> made;
    EXPECT_EQ(S_OK, w.section->OpenObject(id, &made)) << this->Text();
    if (made) {
      EXPECT_EQ(S_OK, made->PutDisplayName(BStr(name))) << this->Text();
    }
    return id;
  };
  const auto newFolder = [this](Worker& w, const char16_t* name) {
    return this->AddBelow(w, u"KSFolder", kKsFolderContainmentLink, name);
  };
  const auto newDocument = [this](Worker& w, const char16_t* name) {
    return this->AddBelow(w, u"KSDocument", kKsDocumentContainmentLink, name);
  };
  const struct Case {
    const char* what;
    std::function<GUID(Worker&)> first, later;
    const char16_t* taken;  // the name the later one loses; null: both commit
    GUID role;              // the role the first one's child is filed under
  } cases[] = {
      {"two new folders", [&](Worker& w) { return newFolder(w, u"Crowd"); },
       [&](Worker& w) { return newFolder(w, u"CROWD"); }, u"CROWD", kKsFolderContainmentLink},
      {"two new documents of a name no attribute may have", [&](Worker& w) { return newDocument(w, u"%a; *b"); },
       [&](Worker& w) { return newDocument(w, u"%A; *B"); }, u"%A; *B", kKsDocumentContainmentLink},
      {"a new document and a rename into its name", [&](Worker& w) { return newDocument(w, u"Report"); },
       [&](Worker& w) { return rename(w, u"Report"); }, u"Report", kKsDocumentContainmentLink},
      {"new documents named apart", [&](Worker& w) { return newThenNamed(w, u"Alpha"); },
       [&](Worker& w) { return newThenNamed(w, u"Beta"); }, nullptr, kKsDocumentContainmentLink},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Worker a, b;
    ASSERT_NO_FATAL_FAILURE(this->Open(&a));
    ASSERT_NO_FATAL_FAILURE(this->Open(&b));
    const GUID first = c.first(a), later = c.later(b);
    ASSERT_NO_FATAL_FAILURE(this->End(&a));
    ASSERT_NO_FATAL_FAILURE(this->End(&b));
    EXPECT_TRUE(a.end.reports.empty()) << WideToUtf8(a.end.lastText);
    EXPECT_TRUE(this->Committed(first));
    if (!c.taken) {
      EXPECT_TRUE(b.end.reports.empty()) << WideToUtf8(b.end.lastText);
      EXPECT_TRUE(this->Committed(later));
      continue;
    }
    EXPECT_EQ(std::vector<HRESULT>{KSCI_E_NEWER_VALUE_EXIST}, b.end.reports) << WideToUtf8(b.end.lastText);
    EXPECT_NE(std::u16string::npos, b.end.lastText.find(u"'" + std::u16string(c.taken) + u"'"))
        << WideToUtf8(b.end.lastText);
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, this->OpenSection(section)) << this->Text();
    ComPtr<IKSObject> folder, holder;
    ASSERT_EQ(S_OK, section->OpenObject(this->folderId_, &folder)) << this->Text();
    ASSERT_EQ(S_OK, folder->FindChildByDisplayName(c.role, BStr(c.taken), &holder)) << this->Text();
    EXPECT_EQ(first, this->IdOf(holder.Get()));
    if (later == this->documentId_) {
      ComPtr<IKSObject> document;
      ASSERT_EQ(S_OK, section->OpenObject(this->documentId_, &document)) << this->Text();
      EXPECT_EQ(u"Named", this->DisplayName(document.Get()));
    } else {
      EXPECT_FALSE(this->Committed(later));
    }
    ++round;
  }
  EXPECT_EQ(3, round);
}

}  // namespace
