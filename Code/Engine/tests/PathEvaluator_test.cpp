// Every path form the object layer uses, read as an attribute (first value) and applied as a query step (the
// reached objects), on the fixture vault.
#include "QueryFixture.h"
#include "QueryRunner.h"

#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>

#include <string>
#include <vector>

namespace {

// On each back end.
class PathEvaluatorTest : public QueryFixture, public ::testing::WithParamInterface<StoreBackend> {
 protected:
  StoreBackend Backend() const override { return GetParam(); }
  // Replaces "<Name>" by the "X" ID text of the fixture item Name ("X" included).
  std::u16string Expand(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      size_t close = text[i] == '<' ? text.find('>', i) : std::string::npos;
      if (close == std::string::npos) {
        out += text[i];
        continue;
      }
      out += WideToUtf8(PathParser::FormatIdText(Id(text.substr(i + 1, close - i - 1))));
      i = close;
    }
    return Utf8ToWide(out);
  }
  std::string Joined(const std::vector<GUID>& ids) {
    std::string out;
    for (const GUID& id : ids) out += (out.empty() ? "" : ",") + Name(id);
    return out;
  }
};

TEST_P(PathEvaluatorTest, EveryQuotedFormReadsAndReaches) {
  struct Case {
    const char* start;
    const char* path;
    const char* read;     // first value
    const char* reached;  // the objects reached as a query step
  } cases[] = {
      {"Doc", "*class%.CommonPropertySet._INTERNALNAME", "KSDocument", "ClassDocument"},
      {"Doc", "*class%.CommonPropertySet._DISPLAYNAME", "null", ""},
      {"Doc", "*class%.*XC4800981716F11D1B47B000000000000%.CommonPropertySet._INTERNALNAME", "Drawing", "DocType"},
      {"Part",
       "*X14DD99E3520311D10000000000000000%.*class%.*XC4800981716F11D1B47B000000000000%."
       "CommonPropertySet._INTERNALNAME",
       "Drawing", "DocType"},
      {"Sub", "*class%.*X20562E0CDAB9492981078D9437C3B617%", "id:FolderType", "FolderType"},
      {"Sub", "*class%.*X20562E0CDAB9492981078D9437C3B617%.KSFolderTypePropertySet._ALLOWSFS", "bool:1",
       "FolderType"},
      {"RefObj", "*class%.*XC4900002716F11D1B47B000000000000%.KSDocRefTypePropertySet._TYPEOFDOCREFTYPE", "Xref",
       "RefType"},
      {"Enclosure", "*class%._ISENCLOSURE", "bool:1", "ClassFolder"},
      {"Leaf", "*XC4800880716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%", "id:Sub", "Sub,Root"},
      {"Doc", "*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%", "id:Sub", "Sub,Root"},
      {"Leaf", "!*XC4800880716F11D1B47B000000000000%", "id:Leaf", "Leaf,Sub,Root"},
      {"Root", "!%XC4800880716F11D1B47B000000000000*", "id:Root", "Root,Sub,Leaf"},
      {"Root", "%XC4800880716F11D1B47B000000000000*", "id:Sub", "Sub"},
      {"Root", "%XC4800880716F11D1B47B000000000000*.!%XC4800880716F11D1B47B000000000000*", "id:Sub", "Sub,Leaf"},
      {"Doc", "*XC4800881716F11D1B47B000000000000%.?%<ClassFolder>*.KSFSObjectPropertySet._NAME", "Sub folder",
       "Sub"},
      {"Doc",
       "*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%.?%<ClassFolder>*."
       "CommonPropertySet._DISPLAYNAME;CommonPropertySet._DISPLAYNAME",
       "Root folder", "Root"},
      {"Doc2",
       "*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%.?%<ClassFolder>*."
       "CommonPropertySet._DISPLAYNAME;CommonPropertySet._DISPLAYNAME",
       "Target", "Doc2"},
      {"Part2", "P;*X14DD99E3520311D10000000000000000%.P", "own P", "Part2"},
      {"Part", "P;*X14DD99E3520311D10000000000000000%.P", "main P", "Doc"},
      {"ValueItem", "*X04750741ED4F11D0B37E000000000000%.CommonPropertySet._DISPLAYNAME", "Title", "PropDef"},
      {"Level", "%X04750740ED4F11D0B37E000000000000*", "id:PropDef", "PropDef"},
      {"PropDef", "*X04950700ED4F11D0B37E000000000000%.CommonPropertySet._INTERNALNAME", "KSFSObjectPropertySet",
       "PropSet"},
      {"Ctx2", "*X04750722ED4F11D0B37E000000000000%", "id:Ctx1", "Ctx1"},
      {"OldCtx", "*X04750722ED4F11D0B37E000000000000%;*X04750721ED4F11D0B37E000000000000%", "id:Ctx1", "Ctx1"},
      {"Doc", "%X04750751ED4F11D0B37E000000000000*", "id:Assoc", "Assoc"},
      {"Doc", "%X04750751ED4F11D0B37E000000000000*.CommonPropertySet._DISPLAYNAME", "Associated", "Assoc"},
      {"RefObj", "&XC4900001716F11D1B47B000000000000*", "id:Doc2", "Doc2"},
      {"RefObj", "&XC4900001716F11D1B47B000000000000%", "id:Doc", "Doc"},
      {"RefObj", "&XC4900001716F11D1B47B000000000000*.CommonPropertySet._DISPLAYNAME", "Target", "Doc2"},
      {"Enclosure", "&X04750734ED4F21D0B37E000000000000*.COMMONPROPERTYSET._DISPLAYNAME", "Alice", "Assign,AssignB"},
      {"RoleB", "&X04750734ED4F21D0B37E000000000000%", "id:AssignB", "AssignB"},
      {"Enclosure", "?%X04750734ED4F21D0B37E000000000000*", "id:Enclosure", "Enclosure"},
      {"Doc", "?%X04750734ED4F21D0B37E000000000000*", "null", ""},
      {"Sub", "?*XC4800880716F11D1B47B000000000000%.__COMPLEXLOOKUPVALUELINKROLE", "lookup", "Sub"},
      {"Root", "?*XC4800880716F11D1B47B000000000000%.__COMPLEXLOOKUPVALUELINKROLE", "null", ""},
      {"Sub", "?*XC4800880716F11D1B47B000000000000%", "id:Sub", "Sub"},
      {"Root", "?*XC4800880716F11D1B47B000000000000%", "null", ""},
      {"Ctx2", "?*X04750722ED4F11D0B37E000000000000%", "id:Ctx2", "Ctx2"},
      {"RefType", "?*XC4900000716F11D1B47B000000000000%.KSDOCREFTYPEPROPERTYSET._ISPART", "bool:1", "RefType"},
      {"Doc", "?*XC4800881716F11D1B47B000000000000%.__WORKFLOW_STATE", "Released", "Doc"},
      {"Marker", "%X69B378A392E44DC7AC7575D7062E309C*.%XC480099F716F11D1B47B000000000000*", "id:Doc", "Doc"},
      {"Doc", "*XC480099F716F11D1B47B000000000000%.?*X69B378A392E44DC7AC7575D7062E309C%", "id:Selection",
       "Selection"},
      {"ProjectRoot", "?%X751C71C1DC7A4954950DBB6BC5D4C00C*", "id:ProjectRoot", "ProjectRoot"},
      {"Project", "*X751C71C1DC7A4954950DBB6BC5D4C00C%", "id:ProjectRoot", "ProjectRoot"},
      {"Level",
       "%X53FCE713CB8D4B4982BB1D467FEB6951*.*X04950700ED4F11D0B37E000000000000%.CommonPropertySet._INTERNALNAME",
       "KSFSObjectPropertySet", "PropSet"},
      {"Level", "%X53FCE713CB8D4B4982BB1D467FEB6951*.CommonPropertySet._INTERNALNAME", "null", ""},
      {"WorkArea", "%XC4800A08716F11D1B47B000000000000*.KSWorkPackageStatePropertySet._WPSTATE", "Open",
       "WorkState"},
      // Only the version link of a context on the transaction's path is seen.
      {"Doc", "%X14DD99E1520311D10000000000000000*", "id:Version", "Version"},
      {"Doc", "*XC4800881716f11d1b47b000000000000%", "id:Sub", "Sub"},
      {"Doc", "*class%.*XC4800981716F11D1B47B000000000000%", "id:DocType", "DocType"},
      // The class pseudo-link seen from the class item: its instances.
      {"ClassDocument", "*<ClassDocument>%", "id:Doc", "Doc,Part,Part2,Doc2"},
      // An item that does not exist reaches nothing.
      {"Nowhere", "*class%.CommonPropertySet._INTERNALNAME", "null", ""},
  };
  PathEvaluator evaluator(*txn_, txn_->Contexts());
  QueryRunner runner(*txn_, txn_->Contexts(), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.path);
    std::u16string path = Expand(c.path);
    StoreValue value;
    ASSERT_GE(evaluator.ReadName(Id(c.start), path, &value), 0);
    EXPECT_EQ(Render(value), c.read);
    std::vector<GUID> reached;
    ASSERT_EQ(runner.ApplyPath(path, {Id(c.start)}, &reached), S_OK);
    EXPECT_EQ(Joined(reached), c.reached);
  }
}

TEST_P(PathEvaluatorTest, ParameterNamesTheFarEndOrMatchesTheFinalValue) {
  struct Case {
    const char* start;
    const char* path;
    const char* parameter;  // fixture item name (as a braced ID text) or, with a leading '=', a text
    const char* reached;
  } cases[] = {
      {"Enclosure", "&X04750734ED4F21D0B37E000000000000*.COMMONPROPERTYSET._DISPLAYNAME", "RoleB", "AssignB"},
      {"Enclosure", "&X04750734ED4F21D0B37E000000000000*", "RoleA", "Assign"},
      {"Enclosure", "&X04750734ED4F21D0B37E000000000000*", "Doc", ""},
      {"Assign", "%X04750732ED4F11D0B37E000000000000*.COMMONPROPERTYSET._INTERNALNAME", "=write", "PrivWrite"},
      {"Assign", "%X04750732ED4F11D0B37E000000000000*.COMMONPROPERTYSET._INTERNALNAME", "=Delete", ""},
  };
  QueryRunner runner(*txn_, txn_->Contexts(), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.path + " " + c.parameter);
    std::u16string text = c.parameter[0] == '=' ? Utf8ToWide(c.parameter + 1)
                                                : PathEvaluator::BracedIdText(Id(c.parameter));
    VARIANT parameter;
    parameter.vt = VT_BSTR;
    parameter.bstrVal = SysAllocString(text.c_str());
    std::vector<GUID> reached;
    std::vector<StoreValue> values;
    EXPECT_EQ(runner.EvaluatePath(Expand(c.path), parameter, {Id(c.start)}, &reached, &values), S_OK);
    EXPECT_EQ(Joined(reached), c.reached);
    EXPECT_EQ(values.size(), reached.size());
    VariantClear(&parameter);
  }
}

TEST_P(PathEvaluatorTest, MalformedPathFailsWithErrorInfo) {
  PathEvaluator evaluator(*txn_, txn_->Contexts());
  StoreValue value;
  EXPECT_EQ(evaluator.ReadName(Id("Doc"), u"*XC4800880716F11D1B47B0000%.P", &value), KSCI_E_PATH_INVALID_ROUTE);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_NE(WideToUtf8(description).find("position"), std::string::npos);
  SysFreeString(description);
  info->Release();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, PathEvaluatorTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
