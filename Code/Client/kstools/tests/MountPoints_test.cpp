// Vault mount points: the reparse buffer and the native folder name, and folders of the test's state root turned
// into mount points, refused, and cleaned up again when this call made them.
#include <KsTools/KsToolsMountPoints.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Directory/Drives.h>
#include <Directory/NativeFiles.h>
#include <Sync/KernelObject.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::u16string NameOf(const std::vector<BYTE>& buffer, size_t offset, size_t bytes) {
  std::u16string name(bytes / 2, u'\0');
  std::memcpy(name.data(), buffer.data() + 16 + offset, bytes);
  return name;
}

USHORT Word(const std::vector<BYTE>& buffer, size_t offset) {
  USHORT value = 0;
  std::memcpy(&value, buffer.data() + offset, sizeof value);
  return value;
}

TEST(MountPointBuffer, TheTargetEndsInABackslashWithOrWithoutOne) {
  const std::vector<BYTE> plain = KsMountPointBuffer(u"\\Device\\Ksfs\\Vault\\D-Main");
  EXPECT_EQ(plain, KsMountPointBuffer(u"\\Device\\Ksfs\\Vault\\D-Main\\"));
  const std::u16string substitute = u"\\Device\\Ksfs\\Vault\\D-Main\\";
  const size_t bytes = substitute.size() * 2;
  ASSERT_EQ(bytes + 12 + 8, plain.size());
  EXPECT_EQ(0xA0000003u, Word(plain, 0) | (static_cast<ULONG>(Word(plain, 2)) << 16));
  EXPECT_EQ(bytes + 12, Word(plain, 4));
  EXPECT_EQ(0, Word(plain, 8));
  EXPECT_EQ(bytes, Word(plain, 10));
  EXPECT_EQ(bytes + 2, Word(plain, 12));
  EXPECT_EQ(0, Word(plain, 14));
  EXPECT_EQ(substitute, NameOf(plain, 0, bytes));
  EXPECT_EQ(0, Word(plain, 16 + bytes));
  EXPECT_EQ(0, Word(plain, 18 + bytes));
}

TEST(MountPointBuffer, ANetworkFolderIsOpenedUnderTheUncPrefix) {
  EXPECT_EQ(u"\\??\\UNC\\srv1\\share\\vault", KsNativeFolderName(u"\\\\srv1\\share\\vault"));
  EXPECT_EQ(u"\\??\\D:\\mounts\\vault", KsNativeFolderName(u"D:\\mounts\\vault"));
}

// Drive D: is a folder of the state root.
class MountPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = root_.path() + "/d";
    std::filesystem::create_directories(d_);
    ASSERT_TRUE(DefineDosDeviceW(0, u"D:", Utf8ToWide(d_).c_str()));
  }
  // The reparse buffer stored for the folder, empty when there is none.
  std::vector<BYTE> Stored(const char16_t* folder) {
    HANDLE handle = nullptr;
    BOOL created = FALSE;
    EXPECT_EQ(S_OK, KsOpenMountFolder(&handle, folder, &created));
    EXPECT_FALSE(created);
    std::vector<BYTE> buffer(1024);
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = NtFsControlFile(handle, nullptr, nullptr, nullptr, &status, FSCTL_GET_REPARSE_POINT,
                                            nullptr, 0, buffer.data(), static_cast<ULONG>(buffer.size()));
    CloseHandle(handle);
    buffer.resize(result >= 0 ? status.Information : 0);
    return buffer;
  }

  CvTempStateRoot root_;
  std::string d_;
};

TEST_F(MountPointsTest, AFolderBecomesAMountPointToTheVaultDevice) {
  // Success is S_OK, whatever success status the native call gave.
  EXPECT_EQ(S_OK, KsCreateMountPoint(u"D:\\mounts", u"\\Device\\Ksfs\\Vault\\D-Main"));
  EXPECT_TRUE(std::filesystem::is_directory(d_ + "/mounts"));
  EXPECT_EQ(KsMountPointBuffer(u"\\Device\\Ksfs\\Vault\\D-Main"), Stored(u"D:\\mounts"));
  EXPECT_EQ(E_INVALIDARG, KsCreateMountPoint(u"D:\\mounts", u""));
  EXPECT_EQ(E_INVALIDARG, KsCreateMountPoint(nullptr, u"\\Device\\Ksfs\\Vault\\D-Main"));
}

TEST_F(MountPointsTest, AFolderThatCannotTakeTheMountPointIsLeftAsItWasOrRemovedWhenNew) {
  // An existing folder with a file in it stays, with its file.
  std::filesystem::create_directories(d_ + "/full");
  std::ofstream(d_ + "/full/note.txt") << "kept";
  EXPECT_EQ(static_cast<HRESULT>(STATUS_DIRECTORY_NOT_EMPTY | 0x10000000),
            KsCreateMountPoint(u"D:\\full", u"\\Device\\Ksfs\\Vault\\D-Main"));
  EXPECT_TRUE(std::filesystem::exists(d_ + "/full/note.txt"));
  EXPECT_TRUE(Stored(u"D:\\full").empty());

  // A folder made for a target that is no device path goes again; an existing empty one stays.
  std::filesystem::create_directories(d_ + "/empty");
  for (const char16_t* folder : {u"D:\\new", u"D:\\empty"}) {
    EXPECT_EQ(static_cast<HRESULT>(STATUS_IO_REPARSE_DATA_INVALID | 0x10000000),
              KsCreateMountPoint(folder, u"relative\\target"));
  }
  EXPECT_FALSE(std::filesystem::exists(d_ + "/new"));
  EXPECT_TRUE(std::filesystem::is_directory(d_ + "/empty"));

  // A network folder is opened as one, and no share serves it here.
  EXPECT_EQ(static_cast<HRESULT>(STATUS_BAD_NETWORK_PATH | 0x10000000),
            KsCreateMountPoint(u"\\\\srv1\\share\\vault", u"\\Device\\Ksfs\\Vault\\D-Main"));
}

}  // namespace
