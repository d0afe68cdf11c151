// The vault's file-system service path through the real section: the share path, the connection text with its
// vault, context and moment parts, the share-path prefix with and without the remote option, and the refusal of
// a name that would change how the service parses the text.
#include "CKSSection.h"
#include "KsPreciseTime.h"
#include "KsProductRoot.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomSchema.h>

#include <Registry/Registry.h>
#include <TestSupport/ComOut.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class SectionFileSystemPath : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    BStr computer;
    ASSERT_EQ(S_OK, server_->get_ComputerName(&computer));
    computer_ = WideToUtf8(computer.View());
    ASSERT_EQ(S_OK, OpenSection(section_)) << Why();
    BStr name;
    ASSERT_EQ(S_OK, section_->get_Name(&name));
    vault_ = WideToUtf8(name.View());
  }
  void TearDown() override {
    section_.Reset();
    CKSSection::ForgetRemoteFileSystemOption();
    SectionTest::TearDown();
  }
  static std::string PathOf(IKSSection* section, LONG flags, HRESULT expected = S_OK) {
    ComPtr<IKSInternalSection> internal;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
    BStr path;
    EXPECT_EQ(expected, internal->GetFileSystemServicePath(flags, &path)) << Why();
    return path.Get() ? WideToUtf8(path.View()) : std::string("<null>");
  }
  void SetRemote(DWORD remote) {
    HKEY key = nullptr;
    ASSERT_EQ(S_OK, KsCreateProductKey(u"\\OML\\KSFSSharePath", KEY_ALL_ACCESS, &key));
    RegSetValueExW(key, u"RemoteKSFS", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&remote), sizeof remote);
    const std::u16string share = u"\\\\fileserver\\vaults";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(share.c_str()),
                   static_cast<DWORD>((share.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    CKSSection::ForgetRemoteFileSystemOption();
  }
  // A section in a new sub-context of the root context named name (made and committed by the fixture's
  // section, which is gone afterwards).
  void OpenInSubContext(const char16_t* name, ComPtr<IKSSection>& section) {
    BStr id;
    {
      ComPtr<IKSContext> root, made;
      ASSERT_EQ(S_OK, section_->get_Context(&root)) << Why();
      ASSERT_EQ(S_OK, root->CreateSubContext(BStr(name).Get(), 0, nullptr, &made)) << Why();
      ASSERT_EQ(S_OK, made->get_ID(&id));
      ASSERT_EQ(S_OK, section_->Commit());
    }
    section_.Reset();
    ComPtr<IKSSection> atRoot;
    ASSERT_EQ(S_OK, OpenSection(atRoot)) << Why();
    ComPtr<IKSContext> root, context;
    ASSERT_EQ(S_OK, atRoot->get_Context(&root)) << Why();
    ASSERT_EQ(S_OK, root->GetContextByID(id.Get(), &context)) << Why();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), context.Get(), 0, nullptr, 2, nullptr, &section)) << Why();
  }
  std::string Share() {
    BStr share;
    EXPECT_EQ(S_OK, server_->get_KSFSSharePath(&share));
    return WideToUtf8(share.View());
  }

  ComPtr<IKSSection> section_;
  std::string computer_, vault_;
};

TEST_F(SectionFileSystemPath, ThePathsOfAVaultInItsRootContext) {
  ASSERT_EQ("Main", vault_);  // the default vault is named like its data store: no ",S-" part
  EXPECT_EQ("\\\\" + computer_ + "\\Main\\Main", PathOf(section_.Get(), 0));
  EXPECT_EQ("M-" + computer_ + ",D-Main,W-0", PathOf(section_.Get(), 0x1));
  EXPECT_EQ("\\\\" + computer_ + "\\Main\\Main", PathOf(section_.Get(), 0x4));  // 0x4 alone changes nothing
  ASSERT_NO_FATAL_FAILURE(SetRemote(0));
  EXPECT_EQ(Share() + "\\Vault,D-Main,W-0", PathOf(section_.Get(), 0x5));
  ASSERT_NO_FATAL_FAILURE(SetRemote(1));
  EXPECT_EQ(Share() + "\\Vault,M-" + computer_ + ",D-Main,W-0", PathOf(section_.Get(), 0x5));
}

TEST_F(SectionFileSystemPath, ASubContextIsNamedAndAPastMomentIsWrittenByteByByte) {
  const DATE past = KsGetPreciseSystemDate();
  ComPtr<IKSSection> atPast;
  ASSERT_EQ(S_OK, section_->OpenSectionAtMoment(past, &atPast)) << Why();
  ComPtr<IKSSection> inProject;
  ASSERT_NO_FATAL_FAILURE(OpenInSubContext(u"Proj", inProject));
  EXPECT_EQ("M-" + computer_ + ",D-Main,P-Proj,W-0", PathOf(inProject.Get(), 0x1));

  unsigned char bytes[sizeof(DATE)];
  std::memcpy(bytes, &past, sizeof bytes);
  std::string hex;
  for (unsigned char byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    hex += digits;
  }
  EXPECT_EQ("M-" + computer_ + ",D-Main,W-b" + hex, PathOf(atPast.Get(), 0x1));
}

TEST_F(SectionFileSystemPath, AContextNameWithACommaIsRefusedInTheConnectionText) {
  ComPtr<IKSSection> inOdd;
  ASSERT_NO_FATAL_FAILURE(OpenInSubContext(u"A,S-Other", inOdd));
  EXPECT_EQ("<null>", PathOf(inOdd.Get(), 0x1, E_INVALIDARG));
  EXPECT_EQ("\\\\" + computer_ + "\\Main\\Main", PathOf(inOdd.Get(), 0));  // the share path names no context
}

}  // namespace
