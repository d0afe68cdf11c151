// The folder names' check and repair: the findings joined to the engine's with the paths they concern, the numbered
// name a child that cannot be merged takes, and the names' claims after a mend.
#include "KsChildNameClaims.h"
#include "KsVaultFolderNames.h"
#include "ObjectModelTestSupport.h"

#include <Base/Utf.h>
#include <Com/ComBase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VaultFolderNamesTextTest, TheFindingsJoinTheEnginesAndNameTheirPathsBelowTheCount) {
  const std::u16string kind = u"a child named as an earlier one in its folder";
  std::vector<std::u16string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back(u"\\F" + Utf8ToWide(std::to_string(i)));
  const struct {
    const char* what;
    std::u16string engine;
    LONG count;
    std::vector<std::u16string> paths;
    std::u16string text;
  } cases[] = {
      {"alone", u"", 2, {u"\\Crowd", u"\\A\\B"},
       u"2 inconsistencies were found: " + kind + u" (2).\n" + kind + u": \\Crowd, \\A\\B."},
      {"after the engine's lines", u"1 inconsistency was found: content file missing (1).\ncontent file missing: {A}.",
       1, {u"\\Crowd"},
       u"2 inconsistencies were found: content file missing (1); " + kind + u" (1).\ncontent file missing: {A}.\n" +
           kind + u": \\Crowd."},
      {"many paths", u"", 12, twelve,
       u"12 inconsistencies were found: " + kind + u" (12).\n" + kind +
           u": \\F1, \\F2, \\F3, \\F4, \\F5, \\F6, \\F7, \\F8, \\F9, \\F10 and 2 more."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WideToUtf8(c.text), WideToUtf8(KsVaultFolderNames::AddFinding(c.engine, c.count, c.paths)));
  }
}

TEST(VaultFolderNamesTextTest, ANumberedNameKeepsADocumentsExtensionLast) {
  const struct {
    std::u16string name;
    bool document;
    LONG n;
    std::u16string numbered;
  } cases[] = {
      {u"Report.txt", true, 2, u"Report (2).txt"},
      {u"archive.tar.gz", true, 3, u"archive.tar (3).gz"},
      {u"Crowd", false, 2, u"Crowd (2)"},
      {u"v1.2", false, 2, u"v1.2 (2)"},  // a folder's name has no extension
      {u".profile", true, 2, u".profile (2)"},
      {u"Notes.", true, 2, u"Notes. (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(WideToUtf8(c.numbered), WideToUtf8(KsVaultFolderNames::NumberedName(c.name, c.document, c.n)));
  }
}

// Two folders of one name made one after the other (the object layer asks no name check), each with a document
// "Report": after the mend, each name a child holds in the folders it touched is claimed by that child, also the
// name whose claim the later folder had written last.
class VaultFolderNamesMendTest : public ObjectModelTest {
 protected:
  // A new object of the class named className, named name and filed under parent over role, in section.
  GUID File(IKSSection* section, IKSObject* parent, const char16_t* className, const char16_t* name, REFGUID role) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2)->GetClass(BStr(className), &cls)) << Text();
    GUID classId{};
    EXPECT_EQ(S_OK, PersistentOf(cls.Get())->GetID(&classId));
    ComPtr<IKSObject> child;
    EXPECT_EQ(S_OK, As<IKSExtendedSection>(section, IID_IKSExtendedSection)->CreateObjectEx(classId, 0, &child))
        << Text();
    if (!child) return GUID{};
    EXPECT_EQ(S_OK, child->PutDisplayName(BStr(name))) << Text();
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, child.Get(), role, 0)) << Text();
    return IdOf(child.Get());
  }
};

// Two folders of one name made one after the other (the object layer asks no name check), each with a document
// "Report": after the mend, each name a child holds in the folders it touched is claimed by that child, also the
// name whose claim the later folder wrote last.
TEST_F(VaultFolderNamesMendTest, AfterTheMendEachNameIsClaimedByTheChildThatHoldsIt) {
  GUID topId{};
  {
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ComPtr<IKSObject> top = NewFolder(u"");
    ASSERT_TRUE(top);
    ASSERT_EQ(S_OK, root->AddRelation(nullptr, top.Get(), kKsRootFolderLink, 0)) << Text();
    topId = IdOf(top.Get());
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
  }
  // A section's transaction ends when the section goes.
  folderClass_.Reset();
  documentClass_.Reset();
  metaStore_.Reset();
  extended_.Reset();
  section_.Reset();
  GUID crowd[2] = {}, report[2] = {};
  const char16_t* names[2] = {u"Crowd", u"CROWD"};
  for (int i = 0; i < 2; ++i) {  // one after the other: the later folder's claim of the name is written last
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> top, folder;
    ASSERT_EQ(S_OK, section->OpenObject(topId, &top)) << Text();
    crowd[i] = File(section.Get(), top.Get(), u"KSFolder", names[i], kKsFolderContainmentLink);
    ASSERT_EQ(S_OK, section->OpenObject(crowd[i], &folder)) << Text();
    report[i] = File(section.Get(), folder.Get(), u"KSDocument", u"Report", kKsDocumentContainmentLink);
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }

  CKSError error;
  LONG mended = 0;
  ASSERT_EQ(S_OK, KsVaultFolderNames::Mend(error, store_.Get(), &mended)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(2, mended);  // the folders merged, the documents' names made apart

  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  const struct {
    GUID folder;
    const char16_t* name;
    GUID holder;
  } claims[] = {
      {topId, u"crowd", crowd[0]},
      {crowd[0], u"Report", report[0]},
      {crowd[0], u"Report (2)", report[1]},
  };
  for (const auto& c : claims) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section->OpenObject(c.folder, &folder)) << Text();
    const VariantValue claim = Attribute(folder.Get(), KsChildNameClaims::ClaimOf(c.name).c_str());
    ASSERT_EQ(VT_BSTR, claim.Type());
    EXPECT_EQ(WideToUtf8(CvGuidToString(c.holder)), WideToUtf8(claim.Get().bstrVal));
  }
}

}  // namespace
