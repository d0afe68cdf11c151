// The full-text mark of persistent objects over the real section and engine: with the data store's full-text
// switch on, marking an object (as a content writer does after writing, and as an attribute write of a folder
// does) records the transaction's moment in "_FTUPDATED"; with it off nothing is recorded.
#include "ObjectModelTestSupport.h"

#include <Registry/Registry.h>

namespace {

class FullTextMarkTest : public ObjectModelTest {
 protected:
  // The data store's "EnableFullTextSearch".
  static void SetFullTextSwitch(DWORD enable) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, u"EnableFullTextSearch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    RegCloseKey(key);
  }

  // "_FTUPDATED" as stored (VT_EMPTY or VT_NULL when the object has none).
  static VariantValue FullTextMark(IKSObject* object) {
    VariantValue value;
    const HRESULT hr =
        As<IKSExtendedObject>(object, IID_IKSExtendedObject)->GetAttribute(BStr(u"_FTUPDATED"), value.Ptr());
    if (FAILED(hr)) value.Clear();
    return value;
  }
};

TEST_F(FullTextMarkTest, MarkingRecordsTheMomentOnlyWithFullTextOn) {
  struct Case {
    const char* what;
    DWORD fullText;
    bool folder;  // a folder is marked by an attribute write, a document by the content writer's call
  } cases[] = {
      {"a document's content written, full text on", 1, false},
      {"a document's content written, full text off", 0, false},
      {"a folder's attribute written, full text on", 1, true},
      {"a folder's attribute written, full text off", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(SetFullTextSwitch(c.fullText));
    // A section reads the switch afresh when its next unit of work begins.
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    // A folder is told what it is before anything else is written to it.
    ComPtr<IKSObject> object = c.folder ? NewObject(folderClass_.Get(), nullptr) : NewDocument(u"Plan");
    ASSERT_TRUE(object);
    if (c.folder) {
      VariantValue yes;
      yes.Ptr()->vt = VT_BOOL;
      yes.Ptr()->boolVal = VARIANT_TRUE;
      // Written without context, where the object reads what it is.
      ASSERT_EQ(S_OK, As<IKSExtendedObject>(object.Get(), IID_IKSExtendedObject)
                          ->SetAttribute(1, 0, BStr(u"KSFSOBJECTPROPERTYSET._ISFOLDER"), yes.Get()))
          << Text();
      EXPECT_EQ(S_OK, SetAttribute(object.Get(), u"Remark", VariantValue(u"filed").Get())) << Text();
    } else {
      EXPECT_EQ(S_OK, As<IInternalKSObject2>(object.Get(), IID_IInternalKSObject2)->MarkFullTextUpdated()) << Text();
    }
    const VariantValue mark = FullTextMark(object.Get());
    if (c.fullText) {
      ASSERT_EQ(VT_DATE, mark.Type());
      EXPECT_NE(0.0, mark.Get().date);
    } else {
      EXPECT_EQ(VT_NULL, mark.Type());
    }
  }
}

// The section keeps the switch for its unit of work (every attribute write asks); a change made meanwhile, by an
// administrator or another process, is seen once the unit of work ends (Commit, Abort, the object-cache flush).
TEST_F(FullTextMarkTest, ASwitchChangedElsewhereIsSeenAtTheNextUnitOfWork) {
  struct Case {
    const char* what;
    HRESULT (*next)(IKSSection*);
  } cases[] = {
      {"after Commit", [](IKSSection* section) { return section->Commit(); }},
      {"after the object cache is flushed", [](IKSSection* section) { return section->FlushObjectCache(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (DWORD fullText : {DWORD{0}, DWORD{1}, DWORD{0}}) {
      ComPtr<IKSObject> before = NewDocument(nullptr);
      ASSERT_TRUE(before);
      // The section has read the switch in force before the change.
      ASSERT_EQ(S_OK, As<IInternalKSObject2>(before.Get(), IID_IInternalKSObject2)->MarkFullTextUpdated()) << Text();
      ASSERT_NO_FATAL_FAILURE(SetFullTextSwitch(fullText));
      ASSERT_EQ(S_OK, c.next(section_.Get())) << Text();
      ComPtr<IKSObject> object = NewDocument(nullptr);
      ASSERT_TRUE(object);
      EXPECT_EQ(S_OK, As<IInternalKSObject2>(object.Get(), IID_IInternalKSObject2)->MarkFullTextUpdated()) << Text();
      EXPECT_EQ(fullText ? VT_DATE : VT_NULL, FullTextMark(object.Get()).Type()) << "switch " << fullText;
    }
  }
}

}  // namespace
