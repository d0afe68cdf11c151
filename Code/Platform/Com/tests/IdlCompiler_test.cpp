// The interface compiler: the generated C++ classes agree with the generated type information (slot order),
// traits and constants come out right, and bad input is rejected with a file:line message.
#include <ComTest/DispTest.h>

#include <Base/StateRoot.h>
#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/wait.h>

namespace {

static_assert(Blue == 10, "enumerator expressions are evaluated");
static_assert(DISPTEST_MAGIC == 0x2A);
static_assert(sizeof(Color) == 4, "enums keep the IDL size");

// Byte offset of a virtual function's slot, read from the pointer to member (Itanium C++ ABI: 1 + offset).
template <class M>
ptrdiff_t SlotOffset(M member) {
  static_assert(sizeof(M) == 2 * sizeof(void*));
  ptrdiff_t word;
  std::memcpy(&word, &member, sizeof(word));
  return word - 1;
}

TEST(IdlCompiler, TypeInfoOffsetsMatchTheGeneratedClass) {
  const ptrdiff_t slots[] = {
      SlotOffset(&ICalc::get_Value), SlotOffset(&ICalc::put_Value), SlotOffset(&ICalc::get_Name),
      SlotOffset(&ICalc::put_Name),  SlotOffset(&ICalc::Add),       SlotOffset(&ICalc::Describe),
      SlotOffset(&ICalc::Swap),      SlotOffset(&ICalc::Fail),      SlotOffset(&ICalc::Paint),
      SlotOffset(&ICalc::Scale),     SlotOffset(&ICalc::Child),     SlotOffset(&ICalc::get_Item),
      SlotOffset(&ICalc::putref_Peer), SlotOffset(&ICalc::Greet),   SlotOffset(&ICalc::NoId),
      SlotOffset(&ICalc::Divide),    SlotOffset(&ICalc::Split)};
  const CvTypeLibTable* lib = CvTypeLib_DispTestLib();
  const CvTypeInfoTable& calc = lib->types[0];
  ASSERT_EQ(std::size(slots), calc.cFuncs);
  for (WORD i = 0; i < calc.cFuncs; ++i) EXPECT_EQ(slots[i], calc.funcs[i].oVft) << i;
  EXPECT_EQ(SlotOffset(&IDispatch::Invoke) + static_cast<ptrdiff_t>(sizeof(void*)), calc.funcs[0].oVft);
  EXPECT_EQ(SlotOffset(&IStream::Clone), 13 * static_cast<ptrdiff_t>(sizeof(void*)));
}

TEST(IdlCompiler, TraitsGiveEachInterfaceItsIid) {
  EXPECT_EQ(&IID_ICalc, &CvIidOf<ICalc>());
  EXPECT_EQ(IID_IDispatch, CvIidOf<IDispatch>());
  EXPECT_EQ(IID_IEnumConnections, CvIidOf<IEnumConnections>());
  EXPECT_EQ(CLSID_Calc, CvTypeLib_DispTestLib()->types[2].guid);
}

// Runs idlc.py on `text` (with more options, e.g. another output); returns its exit status and what it printed
// on stderr.
std::pair<int, std::string> Compile(const std::string& dir, const std::string& text, const std::string& more = "") {
  std::string idl = dir + "/Case.idl";
  std::ofstream(idl) << text;
  std::string errors = dir + "/errors.txt";
  std::string cmd = std::string(CV_TEST_PYTHON) + " " + CV_TEST_IDLC + " " + idl + " --prefix T --header " + dir +
                    "/T/Case.h --typeinfo " + dir + "/Case.cpp " + more + " 2>" + errors;
  int status = std::system(cmd.c_str());
  std::ifstream in(errors);
  std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, message};
}

TEST(IdlCompiler, RejectsBadInputWithItsLine) {
  CvTempStateRoot root;
  struct Case {
    const char* label;
    const char* idl;
    const char* message;
  };
  const Case cases[] = {
      {"missing semicolon", "[object, uuid(5C7A6E03-3B1D-4B7E-9C11-0D2A6F4E8A01)]\ninterface IX : IUnknown\n{\n"
                            "  HRESULT A()\n}\n", "Case.idl:5: error: expected ';'"},
      {"unknown import", "import \"Nowhere.idl\";\n", "cannot find imported file 'Nowhere.idl'"},
      {"bad enumerator", "typedef enum E { A = B + 1 } E;\n", "Case.idl:1: error: cannot evaluate"},
      {"bad uuid", "[uuid(1234)] library L { }\n", "bad uuid"},
      {"stray character", "interface IX @\n", "Case.idl:1: error: unexpected character '@'"},
      {"unterminated", "const LONG X = 1", "Case.idl:1: error: unexpected end of file"},
      {"retval not last", "[uuid(5C7A6E03-3B1D-4B7E-9C11-0D2A6F4E8A07)] library L {\n"
                          "[object, uuid(5C7A6E03-3B1D-4B7E-9C11-0D2A6F4E8A08)] interface IX : IUnknown {\n"
                          "  HRESULT A([out, retval] LONG* r, [in] LONG x);\n} }\n",
       "Case.idl:3: error: A: the retval parameter must be the last one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto [status, message] = Compile(root.path(), c.idl);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, message.find(c.message)) << message;
  }
}

// A method whose calls the wire cannot carry is refused when its interface could be called across processes,
// naming the method and parameter, and accepted in a [local] interface.
TEST(IdlCompiler, RefusesMethodsThatCannotCrossProcesses) {
  CvTempStateRoot root;
  struct Case {
    const char* method;
    const char* message;
  };
  const Case cases[] = {
      {"HRESULT A([in] ULONG n, [in, out, size_is(n)] LONG* v);",
       "Case.idl:3: error: IX::A: parameter 'v' (an [in, out] sized array) cannot cross processes"},
      {"HRESULT A([in] ULONG n, [in, size_is(n * 2)] LONG* v);", "IX::A: parameter 'v' (size_is other than"},
      {"HRESULT A([out] PVOID* p);", "IX::A: parameter 'p' (PVOID*) cannot cross processes"},
      {"ULONG A([out] LONG* x);", "IX::A: a result of type ULONG beside [out], sized or untyped parameters"},
      {"IUnknown* A();", "IX::A: a result of type IUnknown* cannot cross processes"},
  };
  const std::string wire = "--wire " + root.path() + "/Case_Wire.cpp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    for (const char* local : {"", "local, "}) {
      const std::string idl = std::string("[object, ") + local +
                              "uuid(5C7A6E03-3B1D-4B7E-9C11-0D2A6F4E8A0B)]\ninterface IX : IUnknown {\n  " +
                              c.method + "\n}\n";
      auto [status, message] = Compile(root.path(), idl, wire);
      if (*local) {
        EXPECT_EQ(0, status) << message;
      } else {
        EXPECT_EQ(1, status);
        EXPECT_NE(std::string::npos, message.find(c.message)) << message;
      }
    }
  }
}

TEST(IdlCompiler, AcceptsTheMarshallingAttributes) {
  CvTempStateRoot root;
  auto [status, message] = Compile(root.path(),
                                   "cpp_quote(\"// quoted\")\n"
                                   "[object, uuid(5C7A6E03-3B1D-4B7E-9C11-0D2A6F4E8A09), local,\n"
                                   " async_uuid(5C7A6E03-3B1D-4B7E-9C11-0D2A6F4E8A0A)]\n"
                                   "interface IX : IUnknown {\n"
                                   "  HRESULT Get([in] ULONG n, [out, size_is(n), length_is(*got)] LONG* v,\n"
                                   "              [out] ULONG* got, [in, unique] IUnknown* p,\n"
                                   "              [in] REFIID riid, [out, iid_is(riid)] void** ppv);\n"
                                   "}\n");
  EXPECT_EQ(0, status) << message;
  std::ifstream in(root.path() + "/T/Case.h");
  std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, header.find("// quoted"));
  EXPECT_NE(std::string::npos,
            header.find("virtual HRESULT Get(ULONG n, LONG* v, ULONG* got, IUnknown* p, REFIID riid, void** ppv) = 0;"))
      << header;
}

}  // namespace
