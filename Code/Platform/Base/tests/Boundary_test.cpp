#include <Base/Boundary.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// What a body throws, as a function that throws it.
struct Thrown {
  const char* name;
  std::function<void()> raise;
  bool outOfMemory;
};

const Thrown kThrown[] = {
    {"bad_alloc", [] { throw std::bad_alloc(); }, true},
    {"bad_array_new_length", [] { throw std::bad_array_new_length(); }, true},  // a kind of bad_alloc
    {"runtime_error", [] { throw std::runtime_error("x"); }, false},
    {"length_error", [] { (void)std::string().reserve(std::string().max_size() + 1); }, false},
    {"not a std::exception", [] { throw 42; }, false},
};

constexpr DWORD kModuleCode = ERROR_GEN_FAILURE;
constexpr DWORD kUntouched = 0xDEAD;

}  // namespace

TEST(Boundary, EachMemberTurnsEachExceptionIntoItsKindOfFailure) {
  for (const Thrown& thrown : kThrown) {
    SCOPED_TRACE(thrown.name);
    auto raise = [&]() -> LONG {
      thrown.raise();
      return ERROR_SUCCESS;
    };
    DWORD expectedError = thrown.outOfMemory ? ERROR_NOT_ENOUGH_MEMORY : kModuleCode;

    EXPECT_EQ(CvComBoundary([&] { return static_cast<HRESULT>(raise()); }, E_FAIL),
              thrown.outOfMemory ? E_OUTOFMEMORY : E_FAIL);
    EXPECT_EQ(CvComBoundary([&] { return static_cast<HRESULT>(raise()); }),
              thrown.outOfMemory ? E_OUTOFMEMORY : E_UNEXPECTED);
    EXPECT_EQ(CvErrorCodeBoundary(kModuleCode, raise), static_cast<LONG>(expectedError));

    SetLastError(kUntouched);
    int failure = -7;
    EXPECT_EQ(CvLastErrorBoundary(failure, kModuleCode, [&] { return static_cast<int>(raise()); }), failure);
    EXPECT_EQ(GetLastError(), expectedError);

    SetLastError(kUntouched);
    EXPECT_EQ(CvBoolBoundary(kModuleCode, [&] { return static_cast<BOOL>(raise() == 0); }), FALSE);
    EXPECT_EQ(GetLastError(), expectedError);

    SetLastError(kUntouched);
    bool ran = false;
    CvSilentBoundary([&] {
      ran = true;
      thrown.raise();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(GetLastError(), kUntouched);
  }
}

TEST(Boundary, ABodyThatReturnsPassesItsResultAndLastErrorThrough) {
  EXPECT_EQ(CvComBoundary([] { return S_FALSE; }), S_FALSE);
  EXPECT_EQ(CvComBoundary([] { return E_ACCESSDENIED; }, E_FAIL), E_ACCESSDENIED);

  // The result keeps the body's type, so a DWORD code and a LONG status both come back as they were.
  auto status = CvErrorCodeBoundary(kModuleCode, [] { return LONG{ERROR_FILE_NOT_FOUND}; });
  static_assert(std::is_same_v<decltype(status), LONG>);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CvErrorCodeBoundary(kModuleCode, [] { return ERROR_MORE_DATA; }), ERROR_MORE_DATA);

  SetLastError(kUntouched);
  EXPECT_EQ(CvLastErrorBoundary(0u, kModuleCode, [] { return 5u; }), 5u);
  EXPECT_EQ(GetLastError(), kUntouched);

  // A failure the body reports itself keeps the last error the body set.
  EXPECT_EQ(CvBoolBoundary(kModuleCode,
                           [] {
                             SetLastError(ERROR_ACCESS_DENIED);
                             return FALSE;
                           }),
            FALSE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // The failure value is converted to the declared type, as a pointer-returning export needs.
  void* handle = CvLastErrorBoundary<void*>(nullptr, kModuleCode, []() -> void* { throw 1; });
  EXPECT_EQ(handle, nullptr);
}

TEST(Boundary, TheCatchingCoreHandsTheCodeToTheCallersFailure) {
  std::string seen;
  auto fail = [&](const char* code) noexcept {
    seen = code;
    return -1;
  };
  EXPECT_EQ(CvCatchAtBoundary(fail, "memory", "other", []() -> int { throw std::bad_alloc(); }), -1);
  EXPECT_EQ(seen, "memory");
  EXPECT_EQ(CvCatchAtBoundary(fail, "memory", "other", []() -> int { throw std::logic_error("x"); }), -1);
  EXPECT_EQ(seen, "other");
  seen.clear();
  EXPECT_EQ(CvCatchAtBoundary(fail, "memory", "other", [] { return 3; }), 3);
  EXPECT_EQ(seen, "");
}
