#include "ProtectionKey.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Security/DataProtection.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

DATA_BLOB Blob(std::string& s) { return DATA_BLOB{static_cast<DWORD>(s.size()), reinterpret_cast<BYTE*>(s.data())}; }
DATA_BLOB Blob(std::vector<BYTE>& v) { return DATA_BLOB{static_cast<DWORD>(v.size()), v.data()}; }

// Takes a LocalAlloc'd output blob into a vector and frees it.
std::vector<BYTE> Take(DATA_BLOB& out) {
  std::vector<BYTE> bytes(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  out = DATA_BLOB{0, nullptr};
  return bytes;
}

class DataProtectionTest : public ::testing::Test {
 protected:
  std::vector<BYTE> Protect(const std::string& text, const char16_t* description, std::string* entropy,
                            DWORD flags) {
    std::string clear = text;
    DATA_BLOB in = Blob(clear), out{}, extra{};
    if (entropy) extra = Blob(*entropy);
    EXPECT_TRUE(CryptProtectData(&in, description, entropy ? &extra : nullptr, nullptr, nullptr, flags, &out))
        << GetLastError();
    return Take(out);
  }

  // The clear text, or "<error N>".
  std::string Unprotect(std::vector<BYTE> blob, std::string* entropy, std::u16string* description = nullptr) {
    DATA_BLOB in = Blob(blob), out{}, extra{};
    if (entropy) extra = Blob(*entropy);
    LPWSTR text = nullptr;
    if (!CryptUnprotectData(&in, description ? &text : nullptr, entropy ? &extra : nullptr, nullptr, nullptr, 0,
                            &out)) {
      EXPECT_EQ(out.pbData, nullptr);
      return "<error " + std::to_string(GetLastError()) + ">";
    }
    if (description) *description = text;
    LocalFree(text);
    std::vector<BYTE> clear = Take(out);
    return std::string(clear.begin(), clear.end());
  }

  CvTempStateRoot root_;
};

const std::string kBadData = "<error " + std::to_string(static_cast<DWORD>(NTE_BAD_DATA)) + ">";

}  // namespace

TEST_F(DataProtectionTest, RoundTripsInBothScopes) {
  struct Case {
    std::string text;
    const char16_t* description;
    const char* entropy;
    DWORD flags;
  } cases[] = {
      {"secret", u"vault key", nullptr, CRYPTPROTECT_LOCAL_MACHINE},
      {"", nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE},
      {std::string(100000, 'x'), u"", "salt", CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN},
      {std::string("a\0b", 3), u"user scope", "e", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 10));
    std::string entropy = c.entropy ? c.entropy : "";
    std::vector<BYTE> blob = Protect(c.text, c.description, c.entropy ? &entropy : nullptr, c.flags);
    EXPECT_EQ(std::search(blob.begin(), blob.end(), c.text.begin(), c.text.end()) == blob.begin(), c.text.empty());
    std::u16string description = u"unset";
    EXPECT_EQ(Unprotect(blob, c.entropy ? &entropy : nullptr, &description), c.text);
    EXPECT_EQ(description, c.description ? c.description : u"");
  }
  const std::string machineKey = root_.path() + "/keys/machine.key";
  struct stat st{};
  ASSERT_EQ(stat(machineKey.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  std::string userKey;
  ASSERT_EQ(ERROR_SUCCESS, cvsec::ProtectionKey::PathFor(false, &userKey));
  ASSERT_EQ(stat(userKey.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataProtectionTest, AnyChangeToTheBlobOrEntropyIsDetected) {
  std::string entropy = "entropy";
  const std::vector<BYTE> blob = Protect("the clear text", u"desc", &entropy, CRYPTPROTECT_LOCAL_MACHINE);
  Protect("", nullptr, nullptr, 0);  // the user's key exists too, so a changed scope meets a key, not a missing one
  const size_t header = 12 + 8;  // fixed header + "desc"
  struct Case {
    const char* region;
    size_t offset;
  } flips[] = {
      {"magic", 0},        {"version", 4},          {"scope", 5},
      {"reserved", 6},     {"description size", 8}, {"description", 12},
      {"nonce", header},   {"ciphertext", header + 12}, {"tag", blob.size() - 1},
  };
  for (const auto& f : flips) {
    SCOPED_TRACE(f.region);
    std::vector<BYTE> damaged = blob;
    damaged[f.offset] ^= 0x01;
    EXPECT_EQ(Unprotect(damaged, &entropy), kBadData);
  }
  std::string wrong = "entropz";
  EXPECT_EQ(Unprotect(blob, &wrong), kBadData);
  EXPECT_EQ(Unprotect(blob, nullptr), kBadData);
  EXPECT_EQ(Unprotect(std::vector<BYTE>(blob.begin(), blob.end() - 1), &entropy), kBadData);
  EXPECT_EQ(Unprotect(std::vector<BYTE>(blob.begin(), blob.begin() + 20), &entropy), kBadData);
  EXPECT_EQ(Unprotect(blob, &entropy), "the clear text");
}

TEST_F(DataProtectionTest, ForeignKeysAndUnreadableKeysFail) {
  const std::vector<BYTE> blob = Protect("secret", nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE);
  const std::string machineKey = root_.path() + "/keys/machine.key";
  {
    CvTempStateRoot other;  // another machine: no key there, and none is made for reading
    EXPECT_EQ(Unprotect(blob, nullptr), "<error 2>");
    EXPECT_FALSE(std::filesystem::exists(other.path() + "/keys/machine.key"));
    Protect("theirs", nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE);  // another key
    EXPECT_EQ(Unprotect(blob, nullptr), kBadData);
  }
  std::filesystem::remove(machineKey);
  std::filesystem::create_directory(machineKey);  // unreadable as a key, even for root
  EXPECT_EQ(Unprotect(blob, nullptr), "<error 5>");
  std::string clear = "x";
  DATA_BLOB in = Blob(clear), out{};
  EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  std::filesystem::remove(machineKey);
  std::ofstream(machineKey) << "short";
  EXPECT_EQ(Unprotect(blob, nullptr), "<error 5>");
}

TEST_F(DataProtectionTest, ConcurrentFirstUsersShareOneKey) {
  std::vector<std::vector<BYTE>> blobs(8);
  std::vector<std::thread> threads;
  for (auto& blob : blobs) {
    threads.emplace_back([&blob] {
      std::string clear = "same";
      DATA_BLOB in = Blob(clear), out{};
      if (CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out)) {
        blob = Take(out);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (auto& blob : blobs) EXPECT_EQ(Unprotect(blob, nullptr), "same");
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(root_.path() + "/keys")) {
    if (entry.is_regular_file()) files.insert(entry.path().filename());
  }
  EXPECT_EQ(files, (std::set<std::string>{"machine.key", "machine.key.issued"}));  // no temporary key left behind
}

TEST_F(DataProtectionTest, BadArgumentsAreRefused) {
  DATA_BLOB out{}, missing{4, nullptr};
  EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(CryptProtectData(&missing, nullptr, nullptr, nullptr, nullptr, 0, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  std::string clear = "x";
  DATA_BLOB in = Blob(clear);
  EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
  EXPECT_FALSE(CryptUnprotectData(&missing, nullptr, nullptr, nullptr, nullptr, 0, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
