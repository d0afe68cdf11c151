// A vault whose root folder holds two folders of one name (written through the object layer, which asks no name
// check of the folder layer), each with documents and a sub-folder of one name: mendtool's check names the clash
// with its count and path, its repair leaves one folder holding every document (a document name met twice is
// numbered, the sub-folders merged), the repository finds the folder by its path, and the next check is clean.
#include "VaultSecondStoreTest.h"

#include <vaultsvc/KsedmRepository.h>

#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const BStr kRootFolderLink(u"{C4800884-716F-11D1-B47B-000000000000}");
const BStr kFolderLink(u"{C4800880-716F-11D1-B47B-000000000000}");
const BStr kDocumentLink(u"{C4800881-716F-11D1-B47B-000000000000}");

class VaultFolderNamesTest : public VaultSecondStoreTest {
 protected:
  // A new object of class, named name, filed under parent over link (none without a parent).
  static ComPtr<DKSObject> File(DKSSection* section, const char16_t* cls, const char16_t* name, DKSObject* parent,
                                const BStr& link) {
    ComPtr<IDispatch> metaFace, made;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaFace));
    ComPtr<IKSClass> found;
    ComPtr<IKSMetaStore> meta = metaFace ? As<IKSMetaStore>(metaFace.Get(), IID_IKSMetaStore) : nullptr;
    if (meta) EXPECT_EQ(S_OK, meta->GetClass(BStr(cls), &found));
    if (found) {
      EXPECT_EQ(S_OK, section->CreateObject(As<IDispatch>(found.Get(), IID_IDispatch).Get(), VARIANT_FALSE, &made))
          << ThreadError();
    }
    ComPtr<DKSObject> object = made ? As<DKSObject>(made.Get(), IID_DKSObject) : nullptr;
    if (!object) return nullptr;
    EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name).Get()));
    if (parent) EXPECT_EQ(S_OK, parent->AddRelation(nullptr, object.Get(), link.Get(), VARIANT_TRUE)) << ThreadError();
    return object;
  }
  // A folder named name below parent holding the documents named, and a sub-folder "Inner" holding inner.
  static void FileCrowd(DKSSection* section, DKSObject* parent, const char16_t* name,
                        std::vector<const char16_t*> documents, const char16_t* inner) {
    ComPtr<DKSObject> crowd = File(section, u"KSFolder", name, parent, kFolderLink);
    ASSERT_TRUE(crowd);
    for (const char16_t* document : documents) ASSERT_TRUE(File(section, u"KSDocument", document, crowd.Get(), kDocumentLink));
    ComPtr<DKSObject> folder = File(section, u"KSFolder", u"Inner", crowd.Get(), kFolderLink);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(File(section, u"KSDocument", inner, folder.Get(), kDocumentLink));
  }
  // Whether parent holds over link exactly the children named (each name compared as path look-ups compare it).
  static void ExpectChildren(DKSObject* parent, const BStr& link, std::vector<const char16_t*> names) {
    LONG count = -1;
    EXPECT_EQ(S_OK, parent->GetChildCount(link.Get(), &count));
    EXPECT_EQ(static_cast<LONG>(names.size()), count);
    for (const char16_t* name : names) {
      VARIANT_BOOL has = VARIANT_FALSE;
      EXPECT_EQ(S_OK, parent->HasChildWithDisplayName(link.Get(), BStr(name).Get(), VARIANT_FALSE, &has));
      EXPECT_TRUE(has) << WideToUtf8(name);
    }
  }
  // The unique child of parent over link.
  static ComPtr<DKSObject> Only(DKSObject* parent, const BStr& link) {
    ComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, parent->GetUniqueChild(link.Get(), &found)) << ThreadError();
    return found ? As<DKSObject>(found.Get(), IID_DKSObject) : nullptr;
  }
  static int Mendtool(std::vector<std::string> arguments, std::string* output) {
    output->clear();
    return RunCommandOutput(MENDTOOL_PROGRAM, std::move(arguments), output);
  }
  // The ID the repository finds for path in the vault's main area; the failure code when it finds none.
  static std::string PathToId(const char16_t* path) {
    ComPtr<IKSDocumentRepository31> repository;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                     IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
    if (!repository) return "no repository";
    EXPECT_EQ(S_OK, repository->OpenRepository(BStr(u"Second").Get(), BStr(u"").Get(), nullptr, nullptr,
                                               VARIANT_FALSE, nullptr, 2, nullptr))
        << ThreadError();
    BStr id;
    const HRESULT hr = repository->PathToID(BStr(path).Get(), &id);
    EXPECT_EQ(S_OK, repository->CloseRepository(VARIANT_FALSE));
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return SUCCEEDED(hr) && id.Get() ? WideToUtf8(id.Get()) : code;
  }
};

TEST_F(VaultFolderNamesTest, TheCheckFindsTwoFoldersOfOneNameAndTheRepairMergesThemKeepingEveryDocument) {
  std::string crowdId;
  {
    ComPtr<DKSSection> section = OpenSection();
    ASSERT_TRUE(section);
    ComPtr<IDispatch> rootFace;
    ASSERT_EQ(S_OK, section->get_RootObject(&rootFace));
    ComPtr<DKSObject> root = As<DKSObject>(rootFace.Get(), IID_DKSObject);
    ComPtr<DKSObject> top = File(section.Get(), u"KSFolder", u"", root.Get(), kRootFolderLink);
    ASSERT_TRUE(top);
    // One folder made twice (names compare without regard to case), each time with its own documents.
    ASSERT_NO_FATAL_FAILURE(FileCrowd(section.Get(), top.Get(), u"Crowd", {u"Plan A", u"Report.txt"}, u"In A"));
    ASSERT_NO_FATAL_FAILURE(FileCrowd(section.Get(), top.Get(), u"CROWD", {u"Plan B", u"Report.txt"}, u"In B"));
    ASSERT_EQ(S_OK, section->Commit()) << ThreadError();
  }

  std::string output;
  EXPECT_EQ(2, Mendtool({"Second", "/flags:0x10000000"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("a child named as an earlier one in its folder (1)")) << output;
  EXPECT_NE(std::string::npos, output.find("a child named as an earlier one in its folder: \\Crowd.")) << output;
  EXPECT_EQ(0, Mendtool({"Second"}, &output)) << output << process_->Log();
  EXPECT_NE(std::string::npos, output.find("Mended: a child named as an earlier one in its folder (1).")) << output;

  {
    ComPtr<DKSSection> section = OpenSection();
    ASSERT_TRUE(section);
    ComPtr<IDispatch> rootFace;
    ASSERT_EQ(S_OK, section->get_RootObject(&rootFace));
    ComPtr<DKSObject> top = Only(As<DKSObject>(rootFace.Get(), IID_DKSObject).Get(), kRootFolderLink);
    ASSERT_TRUE(top);
    ComPtr<DKSObject> crowd = Only(top.Get(), kFolderLink);
    ASSERT_TRUE(crowd);
    ExpectChildren(crowd.Get(), kDocumentLink, {u"Plan A", u"Plan B", u"Report.txt", u"Report (2).txt"});
    ComPtr<DKSObject> inner = Only(crowd.Get(), kFolderLink);
    ASSERT_TRUE(inner);
    ExpectChildren(inner.Get(), kDocumentLink, {u"In A", u"In B"});
  }  // the objects go with their section, so that the server can let go of the data store
  EXPECT_EQ(0, Mendtool({"Second", "/flags:0x10000000"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("No inconsistencies were found.")) << output;
  EXPECT_EQ('{', PathToId(u"\\Crowd\\Inner").front());
}

}  // namespace
