// Scripts reach the objects they are given through late binding: properties, methods, default members,
// collections, and the objects' errors.
#include "FakeDocument.h"
#include "ScriptFixture.h"

namespace {

class DispatchTest : public ScriptFixture {
 protected:
  DispatchTest() : document_(FakeDocument::Make(&raw_)) {}
  // Runs F(document) and shows its result.
  std::string RunWithDocument(const std::u16string& code) {
    if (FAILED(control_.AddCode(code))) return "compile error " + std::to_string(control_.Error().number);
    SAFEARRAY* args = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    static_cast<VARIANT*>(args->pvData)[0].vt = VT_DISPATCH;
    static_cast<VARIANT*>(args->pvData)[0].pdispVal = document_.Get();
    document_->AddRef();
    VariantValue result;
    HRESULT hr = control_.Run(u"F", args, result.Ptr());
    SafeArrayDestroy(args);
    if (FAILED(hr)) return "error " + std::to_string(control_.Error().number);
    return Show(result.Get());
  }

  FakeDocument* raw_ = nullptr;
  ComPtr<IDispatch> document_;
};

TEST_F(DispatchTest, ReadsCallsAndWritesMembers) {
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  F = d.Name & \":\" & d.Format(1, \"x\")\nEnd Function"),
            "String:Spec:1/x");
  control_.Reset();
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  d.Name = \"Plan\" & 2\n  F = d.name\nEnd Function"), "String:Plan2");
  EXPECT_EQ(Show(raw_->name.Get()), "String:Plan2");
}

TEST_F(DispatchTest, WithBlocksNameTheirObject) {
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  With d\n    .Name = \"A\"\n    With .Parts\n      n = .Count & .Item(0)\n"
                            u"    End With\n    F = .Name & n & .Format(1, 2)\n  End With\nEnd Function"),
            "String:A3a1/2");
  control_.Reset();
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  With 5\n  End With\nEnd Function"), "error 424");
  EXPECT_EQ(control_.AddCode(u"x = .Name"), MAKE_HRESULT(1, 10, 1023));
}

TEST_F(DispatchTest, WalksCollections) {
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  Dim p\n  Set parts = d.Parts\n  For Each p In parts\n"
                            u"    s = s & p\n  Next\n  F = s & parts.Count & parts(1) & d.Parts()(2)\nEnd Function"),
            "String:abc3bc");
}

TEST_F(DispatchTest, ObjectErrorsReachTheScript) {
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  d.Fail\nEnd Function"), "error -2147216844");
  EXPECT_EQ(control_.Error().description, u"the document is locked");
  EXPECT_EQ(control_.Error().source, u"FakeDocument");
  EXPECT_EQ(control_.Error().line, 2);
  control_.Reset();
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  On Error Resume Next\n  d.Fail\n  n = Hex(Err.Number)\n"
                            u"  x = d.NoSuchMember\n  F = n & \" \" & Err.Number\nEnd Function"),
            "String:80041234 438");
  control_.Reset();
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  F = d.Format(1)\nEnd Function"), "error 450");
  control_.Reset();
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  Set x = 5\nEnd Function"), "error 424");
  control_.Reset();
  EXPECT_EQ(RunWithDocument(u"Function F(d)\n  x = d.Name.Length\nEnd Function"), "error 424");
}

TEST_F(DispatchTest, AddedObjectsAreGlobalNames) {
  ASSERT_EQ(control_.AddObject(u"Document", document_.Get()), S_OK);
  EXPECT_EQ(Eval(u"document.Name & Len(Document.Name)"), "String:Spec4");
  EXPECT_EQ(Eval(u"Document Is Document"), "Boolean:True");
  EXPECT_EQ(Eval(u"Document"), "Object");
  EXPECT_EQ(Eval(u"IsObject(Document) & TypeName(Document) & IsEmpty(Document)"), "String:TrueObjectFalse");
  EXPECT_EQ(control_.AddObject(u"x", nullptr), E_POINTER);
}

// The script cannot reach anything it was not given: no activation, no files, no processes.
TEST_F(DispatchTest, NoWayOut) {
  const char16_t* kCalls[] = {u"CreateObject(\"Scripting.FileSystemObject\")", u"GetObject(\"winmgmts:\")",
                              u"Shell(\"sh\")", u"Execute(\"x = 1\")", u"Eval(\"1\")"};
  for (const char16_t* call : kCalls) EXPECT_EQ(Eval(call), "error 13") << Narrow(call);
}

}  // namespace
