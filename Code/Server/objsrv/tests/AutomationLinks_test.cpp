// Link records and their enumerators: the KSLINK layout, the growing record enumerator, link infos and the
// automation enumerator over engine links, and the attribute enumerator.
#include "AutomationTestObjects.h"

#include "CKSEnumKSAttribute.h"
#include "CKSEnumKSLINK.h"
#include "CKSEnumerator.h"
#include "CKSLinkInfo.h"

#include <cstddef>
#include <map>

namespace {

GUID Id(uint32_t n) { return GUID{n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}; }

KSLINK Link(uint32_t parent, uint32_t child) {
  KSLINK link{};
  link.parentId = Id(parent);
  link.childId = Id(child);
  link.created = 45000.5;
  return link;
}

// A section as link infos and enumerators see it: ID texts, typed objects by ID (a missing ID fails) and its
// strong connections.
class KsTestSection : public CvObjectRoot, public IKSLinkSectionSite, public IExternalConnection,
                      public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<KsTestSection, IKSLinkSectionSite>(),
                                             CvEntry<KsTestSection, IExternalConnection>(),
                                             CvEntry<KsTestSection, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT IdToText(REFGUID id, BSTR* text) override {
    if (!text) return E_INVALIDARG;
    *text = SysAllocString(CvGuidToString(id).c_str());
    return S_OK;
  }
  HRESULT OpenTypedObject(REFGUID id, IDispatch** object) override {
    *object = nullptr;
    auto it = objects.find(id.Data1);
    if (it == objects.end()) return CvSetErrorInfo(KSOM_E_CANNOTGETOBJECT, u"Section", u"no such object");
    return it->second.CopyTo(object);
  }
  DWORD AddConnection(DWORD, DWORD) override { return ++strong; }
  DWORD ReleaseConnection(DWORD, DWORD, BOOL) override { return --strong; }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

  std::map<uint32_t, ComPtr<IDispatch>> objects;
  DWORD strong = 0;
};

class LinksTest : public KsAutomationTest {
 protected:
  ComPtr<CKSEnumKSLINK> NewLinks(ULONG capacity, std::initializer_list<KSLINK> links) {
    CKSEnumKSLINK* made = nullptr;
    EXPECT_EQ(S_OK, CKSEnumKSLINK::CreateInstance(error_, nullptr, capacity, &made));
    ComPtr<CKSEnumKSLINK> held;
    held.Attach(made);
    for (const KSLINK& link : links) EXPECT_EQ(S_OK, held->Add(&link));
    return held;
  }
  ComPtr<DKSEnumerator> NewEnumerator(LONG kind, LONG endSelector, IEnumKSLINK* source) {
    ComPtr<DKSEnumerator> made;
    EXPECT_EQ(S_OK, CKSEnumerator::CreateInstance(error_, kind, nullptr, section_.Get(), source, endSelector,
                                                  &made));
    return made;
  }

  ComPtr<KsTestSection> section_ = KsTestMake<KsTestSection>();
};

TEST(KsLinkRecord, KeepsTheEnginesLayout) {
  struct Case {
    size_t offset;
    size_t expected;
  } cases[] = {{offsetof(KSLINK, parentId), 0},        {offsetof(KSLINK, childId), 16},
               {offsetof(KSLINK, linkObjectId), 32},   {offsetof(KSLINK, linkKind), 48},
               {offsetof(KSLINK, created), 64},        {offsetof(KSLINK, deleted), 72},
               {offsetof(KSLINK, createdContext), 80}, {offsetof(KSLINK, deletedContext), 96},
               {offsetof(KSLINK, word), 112},      {offsetof(KSLINK, reserved), 116},
               {sizeof(KSLINK), 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, c.offset);
  }
  EXPECT_EQ(8u, offsetof(KSATTRIBUTE, value));
  EXPECT_EQ(32u, offsetof(KSATTRIBUTE, mode));
  EXPECT_EQ(80u, sizeof(KSATTRIBUTE));
}

TEST_F(LinksTest, RecordEnumeratorGrowsByTenAndCopiesWholeRecords) {
  ComPtr<CKSEnumKSLINK> links = NewLinks(1, {});
  KSLINK link = Link(1, 2);
  link.reserved = 0xDEADBEEF;
  for (int i = 0; i < 21; ++i) ASSERT_EQ(S_OK, links->Add(&link));
  EXPECT_EQ(21u, links->Capacity());
  EXPECT_EQ(21u, links->Count());
  KSLINK out{};
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, links->Next(1, &out, &fetched));
  EXPECT_EQ(0, std::memcmp(&link, &out, sizeof(KSLINK)));
}

TEST_F(LinksTest, RecordEnumeratorNextSkipAndClone) {
  ComPtr<CKSEnumKSLINK> links = NewLinks(0, {Link(1, 2), Link(1, 3), Link(1, 4)});
  KSLINK out[5];
  ULONG fetched = 99;
  EXPECT_EQ(S_FALSE, links->Next(5, out, &fetched));
  EXPECT_EQ(3u, fetched);
  EXPECT_EQ(S_FALSE, links->Next(5, out, &fetched));
  EXPECT_EQ(0u, fetched);

  EXPECT_EQ(S_OK, links->Reset());
  EXPECT_EQ(S_OK, links->Skip(1));
  ComPtr<IEnumKSLINK> clone;
  ASSERT_EQ(S_OK, links->Clone(&clone));
  EXPECT_EQ(S_OK, links->Skip(2));  // exactly to the end
  EXPECT_EQ(S_FALSE, links->Skip(1));
  EXPECT_EQ(3u, links->Cursor());
  // The clone kept the cursor of its source.
  ASSERT_EQ(S_OK, clone->Next(1, out, &fetched));
  EXPECT_EQ(3u, out[0].childId.Data1);

  // An empty enumerator with room clones into an empty one; one made without room has no array to copy.
  ComPtr<IEnumKSLINK> empty;
  ASSERT_EQ(S_OK, NewLinks(1, {})->Clone(&empty));
  EXPECT_EQ(S_FALSE, empty->Next(1, out, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(E_OUTOFMEMORY, NewLinks(0, {})->Clone(&empty));
  EXPECT_EQ(nullptr, empty.Get());
  EXPECT_EQ(E_INVALIDARG, links->Next(1, nullptr, &fetched));
}

TEST_F(LinksTest, LinkInfoGivesTheRecordsFields) {
  KSLINK link = Link(0xA1, 0xB2);
  link.word = 0xFFFF;
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, CKSLinkInfo::CreateInstance(error_, nullptr, link, section_.Get(), &made));
  ComPtr<DKSLinkInfo> info = made.As<DKSLinkInfo>();
  ASSERT_TRUE(info);

  BSTR text = nullptr;
  ASSERT_EQ(S_OK, info->get_ParentID(&text));
  EXPECT_EQ(CvGuidToString(Id(0xA1)), std::u16string(text, SysStringLen(text)));
  EXPECT_EQ(38u, SysStringLen(text));
  SysFreeString(text);
  LONG word = 0;
  EXPECT_EQ(S_OK, info->get_LinkWord(&word));
  EXPECT_EQ(0xFFFF, word);
  VARIANT date;
  ASSERT_EQ(S_OK, info->get_DeletionDate(&date));
  EXPECT_EQ(VT_DATE, date.vt);
  EXPECT_EQ(0.0, date.date);
  EXPECT_EQ(E_INVALIDARG, info->get_CreationDate(nullptr));

  ComPtr<IKSLinkInfo> plain = made.As<IKSLinkInfo>();
  KSLINK copy{};
  ASSERT_EQ(S_OK, plain->GetLink(&copy));
  EXPECT_EQ(0, std::memcmp(&link, &copy, sizeof(KSLINK)));

  // Strong connections of clients reach the section.
  ComPtr<IExternalConnection> connection = made.As<IExternalConnection>();
  connection->AddConnection(EXTCONN_STRONG, 0);
  EXPECT_EQ(1u, section_->strong);
  connection->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
  EXPECT_EQ(0u, section_->strong);

  // Without a section there are no ID texts.
  ASSERT_EQ(S_OK, CKSLinkInfo::CreateInstance(error_, nullptr, link, nullptr, &made));
  EXPECT_EQ(E_UNEXPECTED, made.As<DKSLinkInfo>()->get_ChildID(&text));
}

TEST_F(LinksTest, EnumeratorYieldsTheObjectAtTheSelectedEnd) {
  ComPtr<IDispatch> parent = NewObject(), first = NewObject(), second = NewObject();
  section_->objects = {{1, parent}, {2, first}, {3, second}};
  struct Case {
    LONG kind;
    LONG endSelector;
    std::vector<IDispatch*> expected;
  } cases[] = {{2, 0, {first.Get(), second.Get()}},
               {4, 0, {first.Get(), second.Get()}},
               {2, 1, {parent.Get(), parent.Get()}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " end " << c.endSelector);
    ComPtr<CKSEnumKSLINK> links = NewLinks(2, {Link(1, 2), Link(1, 3)});
    ComPtr<IEnumVARIANT> items = NewEnumerator(c.kind, c.endSelector, links.Get()).As<IEnumVARIANT>();
    VARIANT out[3];
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, items->Next(3, out, &fetched));
    ASSERT_EQ(2u, fetched);
    for (ULONG i = 0; i < fetched; ++i) {
      EXPECT_EQ(c.expected[i], out[i].pdispVal);
      VariantClear(&out[i]);
    }
  }
}

TEST_F(LinksTest, EnumeratorOfKindOneYieldsLinkInfosAndFailsWhole) {
  ComPtr<CKSEnumKSLINK> links = NewLinks(2, {Link(1, 2)});
  ComPtr<DKSEnumerator> enumerator = NewEnumerator(1, 0, links.Get());
  LONG kind = 0;
  EXPECT_EQ(S_OK, enumerator->get_Kind(&kind));
  EXPECT_EQ(1, kind);
  ComPtr<IEnumVARIANT> items = enumerator.As<IEnumVARIANT>();
  VARIANT out[1];
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, items->Next(1, out, &fetched));
  ComPtr<IKSLinkInfo> info;
  ASSERT_EQ(S_OK, out[0].pdispVal->QueryInterface(IID_IKSLinkInfo, reinterpret_cast<void**>(&info)));
  VariantClear(&out[0]);

  // A link whose object cannot be opened fails the whole call and keeps nothing made before it.
  ComPtr<IDispatch> present = NewObject();
  section_->objects = {{2, present}};
  ComPtr<CKSEnumKSLINK> mixed = NewLinks(2, {Link(1, 2), Link(1, 9)});
  ComPtr<IEnumVARIANT> objects = NewEnumerator(2, 0, mixed.Get()).As<IEnumVARIANT>();
  ULONG before = KsTestRefCount(present.Get());
  VARIANT two[2];
  fetched = 99;
  EXPECT_EQ(KSOM_E_CANNOTGETOBJECT, objects->Next(2, two, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(before, KsTestRefCount(present.Get()));
  EXPECT_EQ(u"no such object", KsTestThreadErrorText());
}

TEST_F(LinksTest, AttributeEnumeratorHandsOutDeepCopies) {
  ComPtr<CKSEnumKSAttribute> attributes;
  attributes.Attach(new CKSEnumKSAttribute(nullptr, 1));
  KSATTRIBUTE record{};
  record.name = const_cast<LPOLESTR>(u"_NAME");
  record.value.vt = VT_BSTR;
  record.value.bstrVal = SysAllocString(u"value");
  reinterpret_cast<BYTE*>(&record)[79] = 0x5A;
  ASSERT_EQ(S_OK, attributes->Add(&record));
  VariantClear(&record.value);

  ComPtr<IEnumKSAttribute> clone;
  ASSERT_EQ(S_OK, attributes->Clone(&clone));
  for (IEnumKSAttribute* source : {static_cast<IEnumKSAttribute*>(attributes.Get()), clone.Get()}) {
    KSATTRIBUTE out[2];
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, source->Next(2, out, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(u"_NAME", std::u16string(out[0].name));
    EXPECT_EQ(u"value", std::u16string(out[0].value.bstrVal));
    EXPECT_EQ(0x5A, reinterpret_cast<BYTE*>(&out[0])[79]);
    CoTaskMemFree(out[0].name);
    VariantClear(&out[0].value);
  }
}

}  // namespace
