// The revision table of a document with columns: one row per revision the document's context path sees, each
// showing its own revision's values, with the vault's standard revision columns, a list of property names or a
// column view of the caller's.
#include "VersionableTestModel.h"

#include "selection/CKSStoredPropertyDefCollection.h"
#include "EdmRegistrationClasses.h"
#include "columns/KsColumnsTableView.h"
#include "KsModelIds.h"
#include "edm/KsEdmCodes.h"
#include "versionable/KsVersionableNames.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomTableView.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using edm::CKSVersionable;

// Column names as the meta store knows the properties (without the element-type prefix of the stored names).
constexpr char16_t kNumberColumn[] = u"KSVersionablePropertySet._VERSIONNUMBER";
constexpr char16_t kHolderColumn[] = u"KSVersionablePropertySet._UNDERREVISIONBY";

// A VARIANT holding the names as a one-dimensional array of BSTRs.
VariantValue Names(std::initializer_list<const char16_t*> names) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(names.size()), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 1, &bound);
  LONG index = 0;
  for (const char16_t* name : names) {
    BStr text(name);
    SafeArrayPutElement(array, &index, text.Get());
    ++index;
  }
  VariantValue value;
  value.Ptr()->vt = VT_ARRAY | VT_BSTR;
  value.Ptr()->parray = array;
  return value;
}

class RevisionTableTest : public VersionableTest {
 protected:
  // A document released in "Design" with number A.1, and a working copy of it in the user's context below
  // "Design" numbered A.2, both committed; the part is bound in the user's context.
  void SetUp() override {
    VersionableTest::SetUp();
    if (HasFatalFailure()) return;
    // The standard columns are a stored collection of the environment, which the section's meta store makes as
    // its host; the collection is handed out as the model object its class names.
    served_.emplace();
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CreateStoredColumns, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsStoredPropertyDefCollectionClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &columnsCookie_));
    {
      ComPtr<IKSSection> design = SectionIn(designId_, false);
      ComPtr<IKSObject> object = NewDocument(design.Get(), 0x10);
      ASSERT_TRUE(object);
      id_ = IdOfObject(object.Get());
      ASSERT_EQ(S_OK, Bind(design.Get(), object.Get())->Part()->put_VersionNr(BStr(u"A.1").Get())) << Text();
      ASSERT_EQ(S_OK, design->Commit()) << Text();
    }
    {
      ComPtr<IKSSection> mine = SectionIn(designId_, true);
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, mine->OpenObject(id_, &object)) << Text();
      ASSERT_EQ(S_OK, object->CreateRevision(&revision_)) << Text();
      ComPtr<VersionableTestDocument> copy = Bind(mine.Get(), object.Get());
      CKSVersionable* part = copy->Part();
      ASSERT_EQ(S_OK, part->put_VersionNr(BStr(u"A.2").Get())) << Text();
      ASSERT_EQ(S_OK, part->PutPropertyString(edm::kIdsUnderRevisionBy, u"alice")) << Text();
      ASSERT_EQ(S_OK, mine->Commit()) << Text();
    }
    section_ = SectionIn(designId_, true);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section_->OpenObject(id_, &object)) << Text();
    document_ = Bind(section_.Get(), object.Get());
  }

  // The table's rows: the text of each row's cell in column (VT_NULL and VT_EMPTY as ""); its column count.
  std::vector<std::u16string> Column(IDispatch* view, LONG column, LONG* columns) {
    ComPtr<IKSTableView> table;
    EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&table)));
    std::vector<std::u16string> cells;
    if (!table) return cells;
    LONG rows = 0;
    EXPECT_EQ(S_OK, table->get_RowCount(&rows));
    EXPECT_EQ(S_OK, table->get_ColumnCount(columns));
    for (LONG row = 0; row < rows && column < *columns; ++row) {
      VariantValue cell;
      EXPECT_EQ(S_OK, table->GetValue(row, column, cell.Ptr())) << Text();
      cells.emplace_back(cell.Type() == VT_BSTR ? std::u16string(cell.Get().bstrVal) : u"");
    }
    return cells;
  }

  void TearDown() override {
    document_.Reset();
    section_.Reset();
    served_.reset();
    if (columnsCookie_) CoRevokeClassObject(columnsCookie_);
    VersionableTest::TearDown();
  }
  static HRESULT CreateStoredColumns(IUnknown* outer, REFIID iid, void** out) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<IUnknown> made;
    HRESULT hr = edm::CKSStoredPropertyDefCollection::CreateInstanceDirect(nullptr, &made);
    return FAILED(hr) ? hr : made->QueryInterface(iid, out);
  }

  GUID id_{};
  GUID revision_{};
  ComPtr<IKSSection> section_;
  ComPtr<VersionableTestDocument> document_;
  std::optional<EdmRegistrationClasses> served_;
  DWORD columnsCookie_ = 0;
};

// The view's first two columns are the vault's common ones (internal and display name); the columns asked for
// follow. The rows are the revision as the work area has it, as it was until the working copy replaced it, and
// the working copy, each read where and when the row says.
TEST_F(RevisionTableTest, EveryRowShowsItsOwnRevisionInTheColumnsAskedFor) {
  CKSVersionable* part = document_->Part();
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  VariantValue names = Names({kNumberColumn, kHolderColumn});
  ComPtr<IKSTableView> columnView;
  ASSERT_EQ(S_OK, edm::KsCreateColumnsTableView(part->Error(), section_.Get(), &names.Get(), 0, &columnView))
      << Text();
  ComPtr<IDispatch> columnDispatch;
  ASSERT_EQ(S_OK, columnView->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&columnDispatch)));
  VARIANT byValue;
  byValue.vt = VT_DISPATCH;
  byValue.pdispVal = columnDispatch.Get();
  IDispatch* held = columnDispatch.Get();
  VARIANT byReference;
  byReference.vt = VT_DISPATCH | VT_BYREF;
  byReference.ppdispVal = &held;
  // The standard revision columns begin with the number; the third is the holder.
  constexpr LONG kStandard = 2 + 9;
  const std::vector<std::u16string> numbers = {u"A.1", u"A.1", u"A.2"};
  // The holder is the document's, not a revision's: the rows seen at the present show it, the revision as it was
  // before the working copy began does not.
  const std::vector<std::u16string> holders = {u"alice", u"", u"alice"};
  struct Case {
    const char* what;
    std::function<HRESULT(IDispatch**)> call;
    LONG columns, number, holder;
  } cases[] = {
      {"default columns", [&](IDispatch** view) { return part->RevisionsWithDefaultColumns(view); }, kStandard, 2,
       4},
      {"missing columns", [&](IDispatch** view) { return part->RevisionsWithColumns(missing, 0, view); }, kStandard,
       2, 4},
      {"names", [&](IDispatch** view) { return part->RevisionsWithColumns(names.Get(), 0, view); }, 4, 2, 3},
      {"column view", [&](IDispatch** view) { return part->RevisionsWithColumns(byValue, 0, view); }, 4, 2, 3},
      {"column view by reference", [&](IDispatch** view) { return part->RevisionsWithColumns(byReference, 0, view); },
       4, 2, 3},
  };
  BStr revisionText;
  ASSERT_EQ(S_OK, section_->IdToString(revision_, &revisionText));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> view;
    ASSERT_EQ(S_OK, c.call(&view)) << Text();
    LONG columns = -1;
    EXPECT_EQ(numbers, Column(view.Get(), c.number, &columns));
    EXPECT_EQ(c.columns, columns);
    EXPECT_EQ(holders, Column(view.Get(), c.holder, &columns));
    // The rows are keyed by their revision: the working copy is the last.
    ComPtr<IKSTableViewCollectionBase> rows;
    ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows)));
    LONG position = -1;
    ASSERT_EQ(S_OK, rows->IndexOf(VariantValue(revisionText.Get()).Get(), &position)) << Text();
    EXPECT_EQ(2, position);
  }
  // Without columns the rows are the same and carry no values.
  ComPtr<IDispatch> plain;
  ASSERT_EQ(S_OK, part->Revisions(&plain)) << Text();
  LONG columns = -1;
  EXPECT_TRUE(Column(plain.Get(), 0, &columns).empty());
  EXPECT_EQ(0, columns);
  ComPtr<IKSTableView> table;
  ASSERT_EQ(S_OK, plain->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&table)));
  LONG rows = -1;
  ASSERT_EQ(S_OK, table->get_RowCount(&rows));
  EXPECT_EQ(3, rows);
}

// Columns of another kind than names or a column view are refused before any row is read; an unknown name is
// the column list's own failure.
TEST_F(RevisionTableTest, ColumnsOfAnotherKindAreRefused) {
  CKSVersionable* part = document_->Part();
  VariantValue text(kNumberColumn);
  VariantValue number(LONG{3});
  VariantValue unknown = Names({u"KSVersionablePropertySet._NO_SUCH_PROPERTY"});
  struct Case {
    const char* what;
    const VARIANT& columns;
    bool refused;  // E_INVALIDARG, else any failure
  } cases[] = {
      {"a single name", text.Get(), true},
      {"a number", number.Get(), true},
      {"an unknown name", unknown.Get(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> view;
    const HRESULT hr = part->RevisionsWithColumns(c.columns, 0, &view);
    if (c.refused) {
      EXPECT_EQ(E_INVALIDARG, hr);
    } else {
      EXPECT_TRUE(FAILED(hr));
    }
    EXPECT_FALSE(view);
  }
  EXPECT_EQ(E_POINTER, part->RevisionsWithColumns(number.Get(), 0, nullptr));
}

}  // namespace
