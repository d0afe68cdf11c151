// Two sections of one vault at work at once, each a transaction of its own until it ends: the engine lets the
// first to commit win where both change one value, so the bookkeeping the object layer writes on objects that
// many sections touch (a folder that gets children) must not make their commits clash.
#include "ObjectModelTestSupport.h"

#include <Registry/Registry.h>
#include <TestSupport/ComOut.h>

#include <functional>

namespace {

class ConcurrentSectionsTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    ComPtr<IKSObject> folder = NewFolder(u"Shared");
    ComPtr<IKSObject> document = NewDocument(u"Named");
    ASSERT_TRUE(folder && document);
    // Written without context, where the object reads what it is.
    VariantValue yes;
    yes.Ptr()->vt = VT_BOOL;
    yes.Ptr()->boolVal = VARIANT_TRUE;
    ASSERT_EQ(S_OK, As<IKSExtendedObject>(folder.Get(), IID_IKSExtendedObject)
                        ->SetAttribute(1, 0, BStr(u"KSFSOBJECTPROPERTYSET._ISFOLDER"), yes.Get()))
        << Text();
    ASSERT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0)) << Text();
    folderId_ = IdOf(folder.Get());
    documentId_ = IdOf(document.Get());
    ASSERT_EQ(S_OK, ObjectModelTest::section_->Commit()) << Text();
    folder.Reset();
    document.Reset();
    folderClass_.Reset();
    documentClass_.Reset();
    metaStore_.Reset();
    extended_.Reset();
    section_.Reset();
  }

  // A section at work: its own transaction, the shared folder and document opened in it.
  struct Worker {
    ComPtr<IKSSection> section;
    ComPtr<IKSObject> folder, document;
  };
  void Open(Worker* w) {
    ASSERT_EQ(S_OK, OpenSection(w->section)) << Text();
    ASSERT_EQ(S_OK, w->section->OpenObject(folderId_, &w->folder)) << Text();
    ASSERT_EQ(S_OK, w->section->OpenObject(documentId_, &w->document)) << Text();
  }
  // A new object of the class below the folder.
  GUID AddBelow(Worker& w, const char16_t* className, REFGUID role, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, w.section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> meta = As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2);
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, meta->GetClass(BStr(className), &cls)) << Text();
    GUID classId{};
    EXPECT_EQ(S_OK, PersistentOf(cls.Get())->GetID(&classId));
    ComPtr<IKSObject> child;
    EXPECT_EQ(S_OK, As<IKSExtendedSection>(w.section.Get(), IID_IKSExtendedSection)->CreateObjectEx(classId, 0, &child))
        << Text();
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
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> object;
    return section && section->OpenObject(id, &object) == S_OK;
  }

  GUID folderId_{}, documentId_{};
};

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

}  // namespace
