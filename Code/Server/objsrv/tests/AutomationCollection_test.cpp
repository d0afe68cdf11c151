// The keyed collection: case-insensitive keys, element numbers, the shared enumeration cursor and the observer's
// veto.
#include "AutomationTestObjects.h"

#include "CKSCollection.h"

#include <ComContract.h>

namespace {

class KsTestObserver : public CvObjectRoot, public IKSCollectionObserver, public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<KsTestObserver, IKSCollectionObserver>(),
                                             CvEntry<KsTestObserver, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  HRESULT ItemAdding(LONG cookie, IDispatch*) override {
    cookies.push_back(cookie);
    return addResult == S_OK ? S_OK : CvSetErrorInfo(addResult, u"Observer", u"refused");
  }
  HRESULT ItemRemoving(LONG cookie, IDispatch*) override {
    cookies.push_back(cookie);
    return removeResult == S_OK ? S_OK : CvSetErrorInfo(removeResult, u"Observer", u"refused");
  }
  ~KsTestObserver() override {
    if (gone) *gone = true;
  }
  HRESULT addResult = S_OK;
  HRESULT removeResult = S_OK;
  std::vector<LONG> cookies;
  bool* gone = nullptr;  // set when the observer is destroyed
};

class CollectionTest : public KsAutomationTest {
 protected:
  CollectionTest() {
    EXPECT_EQ(S_OK, KsCreateCollection(error_, nullptr, &collection_));
    impl_ = static_cast<CKSCollection*>(collection_.Get());
  }
  HRESULT Add(const char16_t* key, IDispatch* object = nullptr) {
    BSTR text = SysAllocString(key);
    HRESULT hr = collection_->Add(text, object);
    SysFreeString(text);
    return hr;
  }
  HRESULT Remove(const char16_t* key) {
    BSTR text = SysAllocString(key);
    HRESULT hr = collection_->Remove(text);
    SysFreeString(text);
    return hr;
  }
  LONG Count() {
    LONG count = -1;
    collection_->get_Count(&count);
    return count;
  }
  std::u16string KeyAt(LONG index) {
    BSTR key = nullptr;
    if (FAILED(collection_->get_KeyByIndex(index, &key))) return u"<failed>";
    std::u16string text(key, SysStringLen(key));
    SysFreeString(key);
    return text;
  }
  LONG NumberOf(const char16_t* key) {
    ComPtr<CKSCollectionElement> element;
    return SUCCEEDED(impl_->Map()->FindByKey(key, &element)) ? element->Number() : -1;
  }
  // Keys of the elements Next hands out, reading `count` at a time from `enumerator`.
  static std::vector<IDispatch*> NextObjects(IEnumVARIANT* enumerator, ULONG count, HRESULT* hr) {
    std::vector<VARIANT> items(count ? count : 1);
    ULONG fetched = 99;
    *hr = enumerator->Next(count, items.data(), &fetched);
    std::vector<IDispatch*> objects;
    for (ULONG i = 0; i < fetched; ++i) {
      EXPECT_EQ(VT_DISPATCH, items[i].vt);
      objects.push_back(items[i].pdispVal);
      VariantClear(&items[i]);
    }
    return objects;
  }

  ComPtr<IKSCollection> collection_;
  CKSCollection* impl_ = nullptr;
};

TEST_F(CollectionTest, KeysMatchWithoutRegardToCase) {
  ComPtr<IDispatch> first = NewObject();
  ASSERT_EQ(S_OK, Add(u"Alpha", first.Get()));
  EXPECT_EQ(KSOM_E_OBJECTEXISTS, Add(u"ALPHA", NewObject().Get()));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"ALPHA"));
  EXPECT_EQ(1, Count());

  ComPtr<IDispatch> found;
  BSTR key = SysAllocString(u"aLpHa");
  EXPECT_EQ(S_OK, collection_->get_Item(key, &found));
  EXPECT_EQ(first.Get(), found.Get());
  SysFreeString(key);

  // A missing key is an ordinary answer: no error information.
  key = SysAllocString(u"Beta");
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, collection_->get_Item(key, &found));
  EXPECT_EQ(nullptr, found.Get());
  EXPECT_EQ(u"<none>", KsTestThreadErrorText());
  SysFreeString(key);
  EXPECT_EQ(E_INVALIDARG, collection_->get_Item(nullptr, &found));
}

TEST_F(CollectionTest, NumbersGrowAndAreNeverReused) {
  ASSERT_EQ(S_OK, Add(u"a"));
  ASSERT_EQ(S_OK, Add(u"b"));
  ASSERT_EQ(S_OK, Add(u"c"));
  ASSERT_EQ(S_OK, Remove(u"B"));
  ASSERT_EQ(S_OK, Add(u"d"));
  EXPECT_EQ(kKsFirstElementNumber, NumberOf(u"a"));
  EXPECT_EQ(NumberOf(u"a") + 3, NumberOf(u"d"));
  EXPECT_EQ(u"c", KeyAt(1));
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, Remove(u"b"));

  struct Case {
    LONG index;
    HRESULT expected;
  } cases[] = {{0, S_OK}, {2, S_OK}, {3, KSOM_E_OBJECTNOTFOUND}, {-1, KSOM_E_OBJECTNOTFOUND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ComPtr<IDispatch> object;
    EXPECT_EQ(c.expected, collection_->get_ItemByIndex(c.index, &object));
  }
}

TEST_F(CollectionTest, EnumeratorsShareTheCollectionsCursor) {
  ComPtr<IDispatch> objects[] = {NewObject(), NewObject(), NewObject()};
  ASSERT_EQ(S_OK, Add(u"x", objects[0].Get()));
  ASSERT_EQ(S_OK, Add(u"y", objects[1].Get()));
  ASSERT_EQ(S_OK, Add(u"z", objects[2].Get()));

  ComPtr<IUnknown> first;
  ComPtr<IUnknown> second;
  ASSERT_EQ(S_OK, collection_->get_NewEnum(&first));
  ASSERT_EQ(S_OK, collection_->get_NewEnum(&second));
  ComPtr<IEnumVARIANT> a = first.As<IEnumVARIANT>();
  ComPtr<IEnumVARIANT> b = second.As<IEnumVARIANT>();
  HRESULT hr = E_FAIL;
  EXPECT_EQ(std::vector<IDispatch*>{objects[0].Get()}, NextObjects(a.Get(), 1, &hr));
  EXPECT_EQ(S_OK, hr);
  // The second enumerator goes on where the first stopped.
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(S_OK, b->Clone(&clone));
  EXPECT_EQ((std::vector<IDispatch*>{objects[1].Get(), objects[2].Get()}), NextObjects(b.Get(), 10, &hr));
  EXPECT_EQ(S_FALSE, hr);
  EXPECT_TRUE(NextObjects(a.Get(), 10, &hr).empty());
  EXPECT_EQ(S_FALSE, hr);
  // The clone started at the cursor of its source and moves on its own.
  EXPECT_EQ(std::vector<IDispatch*>{objects[1].Get()}, NextObjects(clone.Get(), 1, &hr));

  EXPECT_EQ(S_OK, a->Reset());
  EXPECT_EQ(S_OK, a->Skip(3));
  EXPECT_EQ(S_OK, a->Reset());
  EXPECT_EQ(S_FALSE, a->Skip(5));
  EXPECT_EQ(3u, impl_->Cursor());
  EXPECT_EQ(E_INVALIDARG, a->Next(1, nullptr, nullptr));
}

TEST_F(CollectionTest, AFailingObserverVetoesTheChange) {
  ComPtr<KsTestObserver> observer = KsTestMake<KsTestObserver>();
  ASSERT_EQ(S_OK, collection_->SetObserver(7, static_cast<IKSCollectionObserver*>(observer.Get())));
  ASSERT_EQ(S_OK, Add(u"kept", NewObject().Get()));

  observer->addResult = KSOM_E_READONLYCOLLECTION;
  EXPECT_EQ(KSOM_E_READONLYCOLLECTION, Add(u"refused", NewObject().Get()));
  EXPECT_EQ(1, Count());
  EXPECT_EQ(u"kept", KeyAt(0));

  observer->removeResult = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, Remove(u"kept"));
  EXPECT_EQ(1, Count());
  EXPECT_EQ((std::vector<LONG>{7, 7, 7}), observer->cookies);  // no removal notice for the refused addition

  // Only an IKSCollectionObserver can observe.
  EXPECT_EQ(E_NOINTERFACE, collection_->SetObserver(1, NewObject().Get()));
}

// An observer a client hands in lives as long as the collection holds it (a client's object reached through its
// proxy has no other keeper in the server): the caller lets go of its own reference at once, the collection still
// tells it, and it goes only when it is cleared, replaced or the collection goes.
TEST_F(CollectionTest, HoldsItsObserverUntilItIsClearedReplacedOrTheCollectionGoes) {
  enum class End { Cleared, Replaced, CollectionGone };
  for (const End end : {End::Cleared, End::Replaced, End::CollectionGone}) {
    SCOPED_TRACE(static_cast<int>(end));
    ComPtr<IKSCollection> collection;
    ASSERT_EQ(S_OK, KsCreateCollection(error_, nullptr, &collection));
    bool gone = false;
    std::vector<LONG>* told = nullptr;
    {
      ComPtr<KsTestObserver> observer = KsTestMake<KsTestObserver>();
      observer->gone = &gone;
      told = &observer->cookies;
      ASSERT_EQ(S_OK, collection->SetObserver(5, static_cast<IKSCollectionObserver*>(observer.Get())));
    }
    ASSERT_FALSE(gone);
    BSTR key = SysAllocString(u"first");
    EXPECT_EQ(S_OK, collection->Add(key, NewObject().Get()));
    SysFreeString(key);
    EXPECT_EQ(std::vector<LONG>{5}, *told);
    if (end == End::Cleared) EXPECT_EQ(S_OK, collection->SetObserver(0, nullptr));
    if (end == End::Replaced) {
      ComPtr<KsTestObserver> next = KsTestMake<KsTestObserver>();
      EXPECT_EQ(S_OK, collection->SetObserver(6, static_cast<IKSCollectionObserver*>(next.Get())));
    }
    if (end == End::CollectionGone) collection.Reset();
    EXPECT_TRUE(gone);
  }
}

}  // namespace

namespace {

TEST_F(CollectionTest, KeepsTheComContract) {
  SCOPED_TRACE("collection");
  CvExpectComContract(collection_.Get(), {IID_IKSCollection, IID_IEnumVARIANT, IID_ISupportErrorInfo});
}

}  // namespace
