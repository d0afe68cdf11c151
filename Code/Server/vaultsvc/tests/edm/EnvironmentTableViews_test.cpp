// The environment's table views over a vault with the document model's schema: its privileges, the templates of
// all or of listed document types (and the lists it refuses), and the field-path levels an object is mapped to.
#include "EnvironmentModelTest.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentType.h>

namespace {

using EnvironmentTableViews = EnvironmentModelTest;

LONG CountOf(IDispatch* view) {
  ComPtr<IKSTableViewCollectionBase> rows = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
  LONG count = -1;
  if (rows) {
    EXPECT_EQ(S_OK, rows->get_Count(&count));
  }
  return count;
}

// A VT_ARRAY | VT_BSTR of the texts; the caller clears it.
VARIANT Texts(std::initializer_list<std::u16string> texts) {
  VARIANT list;
  VariantInit(&list);
  list.vt = VT_ARRAY | VT_BSTR;
  list.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  LONG index = 0;
  for (const std::u16string& text : texts) {
    BStr value(text.c_str());
    SafeArrayPutElement(list.parray, &index, value.Get());
    ++index;
  }
  return list;
}

TEST_F(EnvironmentTableViews, PrivilegesListWhatDocumentTypesCanGrant) {
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, environment_->get_PrivilegesTableView(&view)) << Text();
  EXPECT_EQ(14, CountOf(view.Get()));  // the registration's set; the environment holds none itself yet
  EXPECT_EQ(E_POINTER, environment_->get_PrivilegesTableView(nullptr));
}

TEST_F(EnvironmentTableViews, TemplatesOfAllOrOfTheListedTypes) {
  for (const char16_t* name : {u"Drawing", u"Sketch"}) {
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, environment_->NewDocumentType(BStr(name), &made)) << Text();
    if (std::u16string(name) == u"Drawing") {
      ComPtr<IDispatch> letter;
      ASSERT_EQ(S_OK, As<IKSDocumentType15>(made.Get(), IID_IKSDocumentType15)
                          ->NewDocumentTemplate(BStr(u"Letter"), &letter)) << Text();
    }
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  BStr drawing, sketch;
  ASSERT_EQ(S_OK, Child(root_.Get(), kKsDocumentTypesLink, u"Drawing")->GetIDText(&drawing));
  ASSERT_EQ(S_OK, Child(root_.Get(), kKsDocumentTypesLink, u"Sketch")->GetIDText(&sketch));

  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, environment_->get_DocumentTemplatesTableView(missing, &view)) << Text();
  EXPECT_EQ(1, CountOf(view.Get()));
  const struct {
    std::initializer_list<std::u16string> types;
    LONG templates;
  } lists[] = {{{std::u16string(drawing.View())}, 1}, {{std::u16string(sketch.View())}, 0}};
  for (const auto& c : lists) {
    VARIANT list = Texts(c.types);
    view.Reset();
    ASSERT_EQ(S_OK, environment_->get_DocumentTemplatesTableView(list, &view)) << Text();
    EXPECT_EQ(c.templates, CountOf(view.Get()));
    VariantClear(&list);
  }
  VARIANT empty = Texts({});
  EXPECT_EQ(E_INVALIDARG, environment_->get_DocumentTemplatesTableView(empty, &view));
  VariantClear(&empty);
  EXPECT_EQ(E_INVALIDARG, environment_->get_DocumentTemplatesTableView(VariantValue(drawing.Get()).Get(), &view));
}

TEST_F(EnvironmentTableViews, AnObjectMappedToNoLevelHasAnEmptyLevelView) {
  ComPtr<IDispatch> view;
  ComPtr<IDispatch> folder = As<IDispatch>(rootFolder_.Get(), IID_IDispatch);
  ASSERT_TRUE(folder);
  ASSERT_EQ(S_OK, environment_->get_FieldPathLevelTableView(folder.Get(), &view)) << Text();
  EXPECT_EQ(0, CountOf(view.Get()));
  EXPECT_EQ(E_INVALIDARG, environment_->get_FieldPathLevelTableView(nullptr, &view));
}

}  // namespace
