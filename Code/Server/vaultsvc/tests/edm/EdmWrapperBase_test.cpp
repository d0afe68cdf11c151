// The model base bound to a real section of the object layer: binding, the section's connections, objects opened
// by ID, documents of VARIANTs and properties by full name.
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Resources/FormatMessage.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

std::u16string SystemText(HRESULT hr) {
  WCHAR buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(hr), 0, buffer, 512, nullptr);
  return length ? std::u16string(buffer, length) : std::u16string(u"???");
}

class EdmWrapperTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, OpenSection(section_));
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
    model_ = new EdmTestModel();
  }
  void TearDown() override {
    if (model_) model_->Release();
    root_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  // The section's strong connections (the object layer answers a weak connection with its strong count).
  DWORD SectionConnections() {
    ComPtr<IExternalConnection> connection;
    section_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection));
    return connection ? connection->AddConnection(EXTCONN_WEAK, 0) : 0;
  }
  ComPtr<IKSSection> section_;
  ComPtr<IKSObject> root_;
  EdmTestModel* model_ = nullptr;
};

TEST_F(EdmWrapperTest, BindsTheObjectAndItsOwnSection) {
  ASSERT_EQ(S_OK, model_->InitPersist(nullptr, root_.Get()));
  GUID rootId{};
  ASSERT_EQ(S_OK, root_->GetID(&rootId));
  EXPECT_EQ(rootId, model_->ObjectId());
  ASSERT_NE(nullptr, model_->GetSection());
  ComPtr<IUnknown> bound;
  ASSERT_EQ(S_OK, model_->GetPersistentObject(&bound));
  ComPtr<IUnknown> rootIdentity;
  root_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&rootIdentity));
  EXPECT_EQ(rootIdentity.Get(), bound.Get());
  // The object layer binds the wrappers it makes through IPersistKSObject.
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, model_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(S_OK, persist->InitializeObject(section_.Get(), root_.Get()));
}

TEST_F(EdmWrapperTest, FailuresUseTheVaultServersMessages) {
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
    std::u16string description;
  };
  IUnknown* nothing = nullptr;
  const Case cases[] = {
      {"no object", [&] { return model_->InitPersist(nullptr, nullptr); }, E_INVALIDARG, u"Invalid argument(s)."},
      {"no section", [&] { return model_->SetSection(nullptr, 1); }, E_INVALIDARG, u"Invalid argument(s)."},
      {"unbound read",
       [&] {
         BSTR text = nullptr;
         return model_->GetNamedStringProperty(u"_DISPLAYNAME", &text);
       },
       E_UNEXPECTED, u"An unexpected error occurred."},
      {"unbound open", [&] { return model_->OpenObjectById(GUID{}, IID_IUnknown, reinterpret_cast<void**>(&nothing)); },
       E_UNEXPECTED, u"An unexpected error occurred."},
      {"null out pointer of a reader", [&] { return model_->GetNamedBoolProperty(u"x", nullptr); }, E_POINTER,
       SystemText(E_POINTER)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.call());
    EXPECT_EQ(c.description, EdmDescription(model_->Error()));
  }
}

TEST_F(EdmWrapperTest, EachStrongConnectionOnTheModelIsOneOnTheSection) {
  ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
  const DWORD before = SectionConnections();
  model_->AddConnection(EXTCONN_STRONG, 0);
  model_->AddConnection(EXTCONN_STRONG, 0);
  EXPECT_EQ(before + 2, SectionConnections());
  model_->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
  model_->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
  EXPECT_EQ(before, SectionConnections());
}

TEST_F(EdmWrapperTest, OpensObjectsOfItsSectionById) {
  ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
  GUID rootId{};
  ASSERT_EQ(S_OK, root_->GetID(&rootId));
  ComPtr<IDispatch> opened;
  EXPECT_EQ(S_OK, model_->OpenObjectById(rootId, IID_IDispatch, reinterpret_cast<void**>(&opened)));
  EXPECT_NE(nullptr, opened.Get());
  EXPECT_EQ(E_INVALIDARG, model_->OpenObjectById(rootId, IID_IDispatch, nullptr));
}

TEST_F(EdmWrapperTest, DocumentOfVariant) {
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 1;
  ComPtr<IUnknown> document;
  EXPECT_EQ(E_POINTER, model_->GetDocumentOfVariant(&number, &document));
  VARIANT empty;
  empty.vt = VT_UNKNOWN;
  empty.punkVal = nullptr;
  EXPECT_EQ(E_POINTER, model_->GetDocumentOfVariant(&empty, &document));
  // The root object is no document: the object's own answer.
  VARIANT root;
  root.vt = VT_UNKNOWN;
  root.punkVal = root_.Get();
  EXPECT_EQ(E_NOINTERFACE, model_->GetDocumentOfVariant(&root, &document));
  EXPECT_EQ(nullptr, document.Get());
}

TEST_F(EdmWrapperTest, PropertiesByFullName) {
  ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
  BStr text;
  // Never written: VT_NULL reads as an empty text and a false boolean.
  ASSERT_EQ(S_OK, model_->GetNamedStringProperty(u"EdmTest.Title", &text)) << WideToUtf8(EdmDescription(model_->Error()));
  EXPECT_EQ(u"", std::u16string(text.Get()));
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(S_OK, model_->GetNamedBoolProperty(u"EdmTest.Flag", &flag));
  EXPECT_EQ(VARIANT_FALSE, flag);

  ASSERT_EQ(S_OK, model_->SetNamedStringProperty(u"EdmTest.Title", u"Plans", 1, 1))
      << WideToUtf8(EdmDescription(model_->Error()));
  ASSERT_EQ(S_OK, model_->SetNamedBoolProperty(u"EdmTest.Flag", 7, 1, 1));
  ASSERT_EQ(S_OK, model_->GetNamedStringProperty(u"EdmTest.Title", &text));
  EXPECT_EQ(u"Plans", std::u16string(text.Get()));
  EXPECT_EQ(S_OK, model_->GetNamedBoolProperty(u"EdmTest.Flag", &flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  // A boolean read as text is of the wrong type.
  EXPECT_EQ(E_UNEXPECTED, model_->GetNamedStringProperty(u"EdmTest.Flag", &text));
}

}  // namespace

namespace {

// Property access by string id, through a model object of the document property set bound to the root object
// (which has no property collection of that set: values are read from the object by path).
TEST_F(EdmWrapperTest, PropertiesByStringId) {
  constexpr UINT kObjectLinkRole = 518;  // "_PET2_LOCAL_OBJECTLINKROLE"
  constexpr UINT kValuesLinkRole = 519;  // "_PET2_LOCAL_VALUESLINKROLE"
  ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
  BStr text;
  ASSERT_EQ(S_OK, model_->PutPropertyString(edm::kIdsDisplayNameProperty, u"Plans"))
      << WideToUtf8(EdmDescription(model_->Error()));
  ASSERT_EQ(S_OK, model_->GetPropertyString(edm::kIdsDisplayNameProperty, &text));
  EXPECT_EQ(u"Plans", std::u16string(text.Get()));
  // The same value under its full name.
  ASSERT_EQ(S_OK, model_->GetNamedStringProperty(u"KSDocumentPropertySet._DISPLAYNAME", &text));
  EXPECT_EQ(u"Plans", std::u16string(text.Get()));

  // A text kept as bytes with its terminator; null is kept as the empty text.
  struct Case {
    const char* what;
    const char16_t* written;
    std::u16string read;
  };
  const Case cases[] = {{"text", u"a\u00e9b", u"a\u00e9b"}, {"empty", u"", u""}, {"null", nullptr, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, model_->PutPropertyBinaryString(kObjectLinkRole, c.written));
    VariantValue stored;
    ASSERT_EQ(S_OK, model_->GetProperty(kObjectLinkRole, &stored));
    ASSERT_EQ(VT_ARRAY | VT_UI1, stored.Type());
    EXPECT_EQ(static_cast<ULONG>((c.read.size() + 1) * 2), stored.Get().parray->rgsabound[0].cElements);
    ASSERT_EQ(S_OK, model_->GetPropertyBinaryString(kObjectLinkRole, &text));
    EXPECT_EQ(c.read, std::u16string(text.Get()));
  }

  // Typed reads: VT_NULL gives the empty value, another type E_UNEXPECTED.
  ASSERT_EQ(S_OK, model_->ClearProperty(kValuesLinkRole));
  DATE date = 1;
  EXPECT_EQ(S_OK, model_->GetPropertyDate(kValuesLinkRole, &date));
  EXPECT_EQ(0, date);
  ASSERT_EQ(S_OK, model_->PutPropertyDate(kValuesLinkRole, 45000.5));
  EXPECT_EQ(S_OK, model_->GetPropertyDate(kValuesLinkRole, &date));
  EXPECT_EQ(45000.5, date);
  EXPECT_EQ(E_UNEXPECTED, model_->GetPropertyString(kValuesLinkRole, &text));
  EXPECT_EQ(E_UNEXPECTED, model_->GetPropertyBinaryString(kValuesLinkRole, &text));
  LONG number = 0;
  EXPECT_EQ(E_INVALIDARG, model_->GetPropertyDate(kValuesLinkRole, nullptr));
  // An id without text, and a name that is no "_PETn_" name, cannot be written.
  EXPECT_EQ(E_UNEXPECTED, model_->GetPropertyLong(99999, &number));
  EXPECT_EQ(E_UNEXPECTED, model_->PutPropertyLong(504, 1));
}

TEST_F(EdmWrapperTest, UnboundPropertyAccessIsUnexpected) {
  VariantValue value;
  EXPECT_EQ(E_UNEXPECTED, model_->GetProperty(edm::kIdsDisplayNameProperty, &value));
  EXPECT_EQ(E_UNEXPECTED, model_->PutPropertyLong(edm::kIdsDisplayNameProperty, 1));
  EXPECT_EQ(u"An unexpected error occurred.", EdmDescription(model_->Error()));
}

}  // namespace
