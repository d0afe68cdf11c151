// The vault server's document source on a vault with the document model's schema: what the full-text index
// service reads of each kind of object once the objects are committed (a text document's name, type and text; a
// document with other content or none, and a folder, without text; an unknown ID gone), a document still in its
// creator's own context, content past the cap, and the data store registered for the source with the schema.
// A document's own property values of every kind give the same text whatever the reader's locale, and a changed
// value gives its new text only. Then the decoding of content bytes as text, case by case.
#include "contentindex/CKSContentIndexSource.h"
#include "document/CKSDocument.h"
#include "DocumentTestModel.h"
#include "contentindex/KsIndexedText.h"
#include "contentindex/KsUserPropertyText.h"
#include "KsModelIds.h"

#include <Com/StdStream.h>
#include <Com/VariantValue.h>
#include <Registry/Registry.h>
#include <ftindex/FtIndexIds.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using edm::CKSContentIndexSource;
using edm::KsIndexedText;
using edm::KsUserPropertyText;

constexpr LONG kWrite = 2;
constexpr LONG kUnderChange = 16;

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Read {
  HRESULT hr = E_FAIL;
  LONG kind = -1;
  std::u16string fileName, properties, content;
  bool contentNull = false;
};

class ContentIndexSource : public DocumentModelTest {
 protected:
  // A document name in the root folder of the section, with bytes written as its content unless bytes is null.
  GUID DocumentWith(const char16_t* name, const std::vector<unsigned char>* bytes) {
    ComPtr<IKSObject> object = DocumentIn(rootFolder_.Get(), name);
    EXPECT_TRUE(object);
    GUID id{};
    if (!object) return id;
    EXPECT_EQ(S_OK, object->GetID(&id));
    EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name).Get())) << Text();
    if (!bytes) return id;
    // Content is changed by the to-do person of a document under change.
    ComPtr<IKSExtendedObject> extended;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    VariantValue status;
    status.Ptr()->vt = VT_I4;
    status.Ptr()->lVal = kUnderChange;
    EXPECT_EQ(S_OK, extended->SetAttribute(0, 4, BStr(u"KSDocumentWorkFlowPropertySet._STATUS"), status.Get()));
    VariantValue person;
    person.Ptr()->vt = VT_BSTR;
    person.Ptr()->bstrVal = SysAllocString(User().c_str());
    EXPECT_EQ(S_OK, extended->SetAttribute(0, 2, BStr(u"KSDocumentWorkFlowPropertySet._TODOPERSON"), person.Get()));
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    ComPtr<IUnknown> storage, stream;
    EXPECT_EQ(S_OK, document->get_ContentStorage(&storage)) << Text();
    EXPECT_EQ(S_OK, document->GetStream(storage.Get(), kWrite, &stream)) << Text();
    ComPtr<IStream> writer;
    if (!stream || FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&writer)))) return id;
    for (size_t at = 0; at < bytes->size();) {
      const ULONG chunk = static_cast<ULONG>(std::min<size_t>(65536, bytes->size() - at));
      ULONG written = 0;
      EXPECT_EQ(S_OK, writer->Write(bytes->data() + at, chunk, &written));
      if (written == 0) break;
      at += written;
    }
    return id;
  }
  struct OwnProperty {
    const char16_t* name;
    LONG type;
  };
  // The property set "Plant" of Site (text), Due (date), Pumps (integer), Notes (long text) and Spare (text, never
  // set), carried by the document class as an administrator adds a document type's own properties.
  void AddPlantProperties() {
    AddOwnProperties(u"Plant", {{u"Site", 1}, {u"Due", 8}, {u"Pumps", 4}, {u"Notes", 11}, {u"Spare", 1}});
  }
  // A property set of these properties, carried by the document class.
  void AddOwnProperties(const char16_t* setName, const std::vector<OwnProperty>& properties) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(setName), &set)) << Text();
    ComPtr<IKSPropertySet2> typed;
    ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed)));
    for (const OwnProperty& p : properties) {
      ComPtr<DKSPropertyDef2> made;
      ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(p.name), 2, p.type, &made)) << Text();
    }
    ComPtr<IKSClass> documents;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &documents)) << Text();
    ComPtr<IDispatch> sets;
    ASSERT_EQ(S_OK, documents->get_PropertySets(&sets)) << Text();
    ComPtr<IKSTableViewCollection> classSets;
    ASSERT_EQ(S_OK, sets->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&classSets)));
    ComPtr<IDispatch> setFace;
    ASSERT_EQ(S_OK, set->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&setFace)));
    VARIANT item, missing;
    item.vt = VT_DISPATCH;
    item.pdispVal = setFace.Get();
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(S_OK, classSets->Add(item, missing, missing, missing)) << Text();
  }
  // Writes values (property path, value) of the committed object id in a new section, and commits.
  void WriteCommitted(const GUID& id, const std::vector<std::pair<std::u16string, VariantValue>>& values) {
    if (!section_) {
      ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    }
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    for (const auto& [path, value] : values) {
      ASSERT_EQ(S_OK, extended->SetAttribute(0, 2, BStr(path.c_str()), value.Get())) << Text();
    }
    extended.Reset();
    object.Reset();
    ASSERT_NO_FATAL_FAILURE(CommitAll());
  }
  // Commits the section's work: the source reads what is committed.
  void CommitAll() {
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  ComPtr<IContentIndexSource> Source(const char16_t* store = u"Main") {
    ComPtr<IContentIndexSource> source;
    EXPECT_EQ(S_OK, CKSContentIndexSource::CreateForServer(server_.Get(), IID_IContentIndexSource,
                                                           reinterpret_cast<void**>(&source)));
    if (!source || !store) return source;
    ComPtr<IContentIndexSourceStore> named;
    EXPECT_EQ(S_OK, source->QueryInterface(IID_IContentIndexSourceStore, reinterpret_cast<void**>(&named)));
    if (named) { EXPECT_EQ(S_OK, named->SetDataStore(BStr(store).Get())); }
    return source;
  }
  // The error information the last failed call left on this thread.
  static std::string ErrorText(IUnknown*) { return " / " + Text(); }
  static Read ReadOf(IContentIndexSource* source, GUID id) {
    Read read;
    BStr fileName, properties, content;
    read.hr = source->ReadObject(&id, &read.kind, &fileName, &properties, &content);
    read.fileName = Str(fileName);
    read.properties = Str(properties);
    read.contentNull = content.Get() == nullptr;
    read.content = Str(content);
    return read;
  }
};

TEST_F(ContentIndexSource, EachKindOfObjectIsReadAsTheIndexTakesIt) {
  const std::vector<unsigned char> text = Bytes("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e aus dem Pumpwerk\r\n\tzweite Zeile");
  const std::vector<unsigned char> binary = {'P', 'K', 3, 4, 0, 0, 0x14, 0xFF};
  const GUID notes = DocumentWith(u"notes.txt", &text);
  const GUID drawing = DocumentWith(u"drawing.dwg", &binary);
  const GUID empty = DocumentWith(u"empty.txt", nullptr);
  ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"Plans");
  ASSERT_TRUE(folder);
  GUID folderId{};
  ASSERT_EQ(S_OK, folder->GetID(&folderId));
  folder.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAll());

  ComPtr<IContentIndexSource> source = Source();
  ASSERT_TRUE(source);
  const struct Case {
    const char* what;
    GUID id;
    LONG kind;
    std::u16string fileName;
    bool contentNull;
    std::u16string content;
  } cases[] = {
      {"text document", notes, CKSContentIndexSource::kTextDocument, u"notes.txt", false,
       u"Gr\u00FC\u00DFe aus dem Pumpwerk\r\n\tzweite Zeile"},
      {"other content", drawing, CKSContentIndexSource::kOtherObject, u"drawing.dwg", true, u""},
      {"no content", empty, CKSContentIndexSource::kOtherObject, u"empty.txt", true, u""},
      {"folder", folderId, CKSContentIndexSource::kOtherObject, u"Plans", true, u""},
      {"unknown ID", GUID{0x1234, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}}, CKSContentIndexSource::kGone, u"", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read read = ReadOf(source.Get(), c.id);
    ASSERT_EQ(S_OK, read.hr) << Text() << ErrorText(source.Get());
    EXPECT_EQ(c.kind, read.kind);
    EXPECT_EQ(c.fileName, read.fileName);
    EXPECT_EQ(c.contentNull, read.contentNull);
    EXPECT_EQ(c.content, read.content);
  }
  // A document's property text names its document type.
  EXPECT_FALSE(ReadOf(source.Get(), notes).properties.empty());
}

// A document's own properties (a set the document class carries beyond the schema) give their values to the property
// text, in the set's order, leaving out a value never set; the schema's own values do not.
TEST_F(ContentIndexSource, ADocumentsOwnPropertyValuesAreItsPropertyText) {
  ASSERT_NO_FATAL_FAILURE(AddPlantProperties());
  const GUID id = DocumentWith(u"pump.dwg", nullptr);
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
  ComPtr<IKSExtendedObject> extended;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
  const std::u16string notes = u"Schieber klemmt";
  VariantValue longText;
  longText.Ptr()->vt = VT_ARRAY | VT_UI1;
  longText.Ptr()->parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>((notes.size() + 1) * 2));
  std::memcpy(longText.Ptr()->parray->pvData, notes.c_str(), (notes.size() + 1) * 2);
  VariantValue due(45000.0), site(u"Kesselhaus Nord"), pumps(LONG{42});
  due.Ptr()->vt = VT_DATE;
  const std::pair<const char16_t*, VARIANT> values[] = {
      {u"Plant.Site", site.Get()}, {u"Plant.Due", due.Get()}, {u"Plant.Pumps", pumps.Get()},
      {u"Plant.Notes", longText.Get()}};
  for (const auto& [path, value] : values) {
    ASSERT_EQ(S_OK, extended->SetAttribute(0, 2, BStr(path), value)) << Text();
  }
  extended.Reset();
  object.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAll());
  const Read read = ReadOf(Source().Get(), id);
  ASSERT_EQ(S_OK, read.hr) << Text();
  const std::u16string own = u"\nKesselhaus Nord\n3/15/2023\n42\nSchieber klemmt";
  ASSERT_GT(read.properties.size(), own.size()) << read.kind << " " << Text();
  EXPECT_EQ(own, read.properties.substr(read.properties.size() - own.size()));  // after the type's name alone
  EXPECT_EQ(std::u16string::npos, read.properties.substr(0, read.properties.size() - own.size()).find(u'\n'));
}

// Sets $LANG (the reader's locale) for one test and restores it afterwards.
class ReaderLocale {
 public:
  explicit ReaderLocale(const char* lang) {
    const char* was = std::getenv("LANG");
    had_ = was != nullptr;
    if (was) saved_ = was;
    setenv("LANG", lang, 1);
  }
  ~ReaderLocale() {
    if (had_) setenv("LANG", saved_.c_str(), 1);
    else unsetenv("LANG");
  }

 private:
  bool had_ = false;
  std::string saved_;
};

VariantValue Typed(VARTYPE vt, double number) {
  VariantValue value;
  VARIANT* v = value.Ptr();
  v->vt = vt;
  switch (vt) {
    case VT_R4: v->fltVal = static_cast<float>(number); break;
    case VT_CY: v->cyVal.int64 = static_cast<LONGLONG>(number * 10000); break;
    case VT_BOOL: v->boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_NULL: case VT_EMPTY: break;
    default: v->dblVal = number; break;  // VT_R8, VT_DATE
  }
  return value;
}

// 2026-12-14 as a date (days since 1899-12-30); a quarter of a day is six hours.
constexpr double kDecember14 = 46370.0;
constexpr double kJanuary5 = 46392.0;
constexpr double kQuarterTo4Pm = 0.65625;

// Every kind of value gives the text a user types for it, the same under any reader's locale (a German one would
// write "14.12.2026" and "0,125"); values without words give none.
TEST(UserPropertyText, ValuesGiveTheSameTextUnderAnyLocale) {
  const struct Case {
    const char* what;
    LONG type;
    VariantValue value;
    std::u16string text;
  } cases[] = {
      {"text", 1, VariantValue(u"Kesselhaus Nord"), u"Kesselhaus Nord"},
      {"whole number", 4, VariantValue(LONG{-1200}), u"-1200"},
      {"date", 8, Typed(VT_DATE, kDecember14), u"12/14/2026"},
      {"date with a time", 8, Typed(VT_DATE, kDecember14 + kQuarterTo4Pm), u"12/14/2026 3:45:00 PM"},
      {"date read as a number", 8, Typed(VT_R8, kJanuary5), u"1/5/2027"},
      {"double", 6, Typed(VT_R8, 0.125), u"0.125"},
      {"negative single", 5, Typed(VT_R4, -3.25), u"-3.25"},
      {"large double", 6, Typed(VT_R8, 1234567.5), u"1234567.5"},
      {"true", 7, Typed(VT_BOOL, 1), u"True"},
      {"false", 7, Typed(VT_BOOL, 0), u"False"},
      {"currency", 9, Typed(VT_CY, 1234.5), u"1234.5"},
      {"negative currency", 9, Typed(VT_CY, -0.75), u"-0.75"},
      {"date not set", 8, Typed(VT_NULL, 0), u""},
      {"fraction empty", 6, Typed(VT_EMPTY, 0), u""},
      {"date that is no date", 8, VariantValue(u"soon"), u""},
      {"binary", 10, Typed(VT_R8, 1), u""},
  };
  for (const char* lang : {"de_DE.UTF-8", "en_US.UTF-8"}) {
    ReaderLocale locale(lang);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + lang);
      EXPECT_EQ(c.text, KsUserPropertyText::ValueText(c.type, c.value.Get()));
    }
  }
}

// A document's own values of every kind reach its property text after the commit; a value changed later gives its
// new text, and the old one is gone.
TEST_F(ContentIndexSource, ValuesOfEveryKindAreItsPropertyTextAndAChangeReplacesThem) {
  ReaderLocale locale("de_DE.UTF-8");
  ASSERT_NO_FATAL_FAILURE(AddOwnProperties(u"Gauge", {{u"Inspected", 8}, {u"Ratio", 6}, {u"Offset", 5},
                                                       {u"Sealed", 7}, {u"Cost", 9}}));
  const GUID id = DocumentWith(u"gauge.dwg", nullptr);
  ASSERT_NO_FATAL_FAILURE(CommitAll());
  const struct Step {
    const char* what;
    double inspected, ratio, offset, sealed, cost;
    std::u16string text;
  } steps[] = {
      {"first values", kDecember14 + kQuarterTo4Pm, 0.125, -3.25, 1, 1234.5,
       u"\n12/14/2026 3:45:00 PM\n0.125\n-3.25\nTrue\n1234.5"},
      {"changed", kJanuary5, 2.5, 0.5, 0, -8, u"\n1/5/2027\n2.5\n0.5\nFalse\n-8"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_NO_FATAL_FAILURE(WriteCommitted(id, {{u"Gauge.Inspected", Typed(VT_DATE, step.inspected)},
                                                {u"Gauge.Ratio", Typed(VT_R8, step.ratio)},
                                                {u"Gauge.Offset", Typed(VT_R4, step.offset)},
                                                {u"Gauge.Sealed", Typed(VT_BOOL, step.sealed)},
                                                {u"Gauge.Cost", Typed(VT_CY, step.cost)}}));
    const Read read = ReadOf(Source().Get(), id);
    ASSERT_EQ(S_OK, read.hr) << Text();
    ASSERT_GT(read.properties.size(), step.text.size());
    // After the type's name alone: nothing of the earlier values is left.
    EXPECT_EQ(step.text, read.properties.substr(read.properties.size() - step.text.size()));
    EXPECT_EQ(std::u16string::npos,
              read.properties.substr(0, read.properties.size() - step.text.size()).find(u'\n'));
  }
}

TEST(UserPropertyText, OnlyTheSchemasSetsAreTheSchemas) {
  EXPECT_TRUE(KsUserPropertyText::IsSchemaSet(u"CommonPropertySet"));
  EXPECT_TRUE(KsUserPropertyText::IsSchemaSet(u"KSDocumentWorkFlowPropertySet"));
  EXPECT_FALSE(KsUserPropertyText::IsSchemaSet(u"Plant"));
}

TEST_F(ContentIndexSource, ADocumentInItsCreatorsOwnContextIsReadThere) {
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  const std::vector<unsigned char> text = Bytes("work in progress");
  const GUID id = DocumentWith(u"draft.txt", &text);
  ASSERT_NO_FATAL_FAILURE(CommitAll());
  const Read read = ReadOf(Source().Get(), id);
  ASSERT_EQ(S_OK, read.hr) << Text();
  EXPECT_EQ(CKSContentIndexSource::kTextDocument, read.kind);
  EXPECT_EQ(u"work in progress", read.content);
}

TEST_F(ContentIndexSource, ContentPastTheCapIsNotRead) {
  std::vector<unsigned char> text(CKSContentIndexSource::kContentCap + 5000, 'a');
  for (size_t i = 5; i < text.size(); i += 6) text[i] = ' ';
  const GUID id = DocumentWith(u"long.txt", &text);
  ASSERT_NO_FATAL_FAILURE(CommitAll());
  const Read read = ReadOf(Source().Get(), id);
  ASSERT_EQ(S_OK, read.hr) << Text();
  EXPECT_EQ(CKSContentIndexSource::kTextDocument, read.kind);
  EXPECT_EQ(CKSContentIndexSource::kContentCap, read.content.size());
}

TEST_F(ContentIndexSource, ReadsNeedANamedDataStoreOfTheServer) {
  const std::vector<unsigned char> text = Bytes("words");
  const GUID id = DocumentWith(u"a.txt", &text);
  ASSERT_NO_FATAL_FAILURE(CommitAll());
  EXPECT_EQ(E_UNEXPECTED, ReadOf(Source(nullptr).Get(), id).hr);
  EXPECT_TRUE(FAILED(ReadOf(Source(u"Elsewhere").Get(), id).hr));
  ComPtr<IContentIndexSourceStore> named;
  ComPtr<IContentIndexSource> source = Source(nullptr);
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IContentIndexSourceStore, reinterpret_cast<void**>(&named)));
  EXPECT_EQ(E_INVALIDARG, named->SetDataStore(BStr(u"").Get()));
  EXPECT_EQ(E_INVALIDARG, named->SetDataStore(nullptr));
  GUID asked = id;
  LONG kind = 0;
  BStr name, properties, content;
  EXPECT_EQ(E_POINTER, source->ReadObject(&asked, &kind, &name, &properties, nullptr));
}

// The schema's registration into the vault named the source for the data store.
// The name is written in the registry, outside the store: this vault registers the model itself.
class ContentIndexSourceRegistration : public ContentIndexSource {
 protected:
  ContentIndexSourceRegistration() { registersItsOwnModel_ = true; }
};

TEST_F(ContentIndexSourceRegistration, TheModelsRegistrationNamesTheSourceForItsDataStore) {
  char16_t text[64] = {};
  DWORD size = sizeof text;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, kFtIndexSourcesKey, u"Main", RRF_RT_REG_SZ, nullptr,
                                        text, &size));
  EXPECT_EQ(CvGuidToString(kKsContentIndexSourceClassId), std::u16string(text));
}

TEST(IndexedText, BytesAreTextOnlyWhenWellFormedAndPrintable) {
  const struct Case {
    const char* what;
    std::string bytes;
    bool cut;
    bool text;
    std::u16string decoded;
  } cases[] = {
      {"plain", "abc def", false, true, u"abc def"},
      {"empty", "", false, true, u""},
      {"layout characters", "a\tb\nc\rd\fe", false, true, u"a\tb\nc\rd\fe"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", false, true, u"\u00E9t\u00E9"},
      {"four-byte character", "\xF0\x9F\x93\x84 x", false, true, u"\U0001F4C4 x"},
      {"UTF-16 with its mark", std::string("\xFF\xFE" "a\0\xE9\0", 6), false, true, u"a\u00E9"},
      {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\xC4\xDC", 6), false, true, u"\U0001F4C4"},
      {"NUL byte", std::string("ab\0c", 4), false, false, u""},
      {"control character", "ab\x01", false, false, u""},
      {"stray continuation byte", "a\x80", false, false, u""},
      {"overlong form", "\xC0\xAF", false, false, u""},
      {"encoded surrogate", "\xED\xA0\x80", false, false, u""},
      {"truncated at the end", "ab\xC3", false, false, u""},
      {"cut by the cap", "ab\xC3", true, true, u"ab"},
      {"UTF-16 odd length", std::string("\xFF\xFE" "a\0b", 5), false, false, u""},
      {"UTF-16 cut by the cap", std::string("\xFF\xFE" "a\0b", 5), true, true, u"a"},
      {"UTF-16 lone low surrogate", std::string("\xFF\xFE\x00\xDC", 4), false, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string decoded = u"left over";
    EXPECT_EQ(c.text, KsIndexedText::Decode(Bytes(c.bytes), c.cut, &decoded));
    if (c.text) { EXPECT_EQ(c.decoded, decoded); }
  }
}

}  // namespace
