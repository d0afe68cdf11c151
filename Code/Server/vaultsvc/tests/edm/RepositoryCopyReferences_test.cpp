// Copying references among copied documents through the repository: which references the type mask takes, the
// translation of targets through the two ID lists (without case, empty copies and unknown targets skipped), the
// display names kept, the per-reference results of the forms that go on after a failure, the argument rules, and
// what a stopping copy leaves behind.
#include "repository/CKSDocumentRepository.h"
#include "DocRefTestModel.h"

#include <Com/OleAuto.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

class RepositoryCopyReferences : public DocRefModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocRefModelTest::SetUp());
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get())) << Text();
  }
  void TearDown() override {
    repository_.Reset();
    DocRefModelTest::TearDown();
  }
  static VariantValue Text16(const std::u16string& text) { return VariantValue(text.c_str()); }
  static std::u16string LowerCase(std::u16string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char16_t ch) {
      return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
    });
    return text;
  }
  // A VT_ARRAY|VT_VARIANT of the elements.
  static VariantValue List(const std::vector<VariantValue>& elements) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
      SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&elements[i].Get()));
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    VariantValue owned;
    owned.Attach(&value);
    return owned;
  }
  // "<reference display name> -> <target display name>" of the document's outgoing references, sorted.
  static Lines OutgoingOf(IKSDocument* document) {
    Lines found;
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, document->OutgoingDocRefs(nullptr, VARIANT_FALSE, &view)) << Text();
    ComPtr<IKSTableViewCollectionBase> listing = As(view.Get());
    LONG count = 0;
    if (listing) { EXPECT_EQ(S_OK, listing->get_Count(&count)); }
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IKSDocRef> reference = ReferenceAt(listing.Get(), i);
      BStr name, target;
      VariantValue end;
      EXPECT_EQ(S_OK, reference->get_DisplayName(&name));
      EXPECT_EQ(S_OK, reference->get_Destination(end.Ptr())) << Text();
      ComPtr<IKSDocument> to;
      if (end.Type() == VT_DISPATCH) end.Get().pdispVal->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&to));
      if (to) to->get_DisplayName(&target);
      found.push_back(Str(name) + u" -> " + Str(target));
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  static ComPtr<IKSTableViewCollectionBase> As(IDispatch* view) {
    ComPtr<IKSTableViewCollectionBase> listing;
    if (view) view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&listing));
    return listing;
  }
  static ComPtr<IKSDocRef> ReferenceAt(IKSTableViewCollectionBase* listing, LONG index) {
    VariantValue position(index), item;
    EXPECT_EQ(S_OK, listing->Item(position.Get(), item.Ptr())) << Text();
    ComPtr<IKSDocRef> reference;
    if (item.Type() == VT_DISPATCH) {
      item.Get().pdispVal->QueryInterface(IID_IKSDocRef, reinterpret_cast<void**>(&reference));
    }
    return reference;
  }
  // The target names of the document's outgoing references in listing order.
  static Lines TargetOrder(IKSDocument* document) {
    Lines order;
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, document->OutgoingDocRefs(nullptr, VARIANT_FALSE, &view)) << Text();
    ComPtr<IKSTableViewCollectionBase> listing = As(view.Get());
    LONG count = 0;
    if (listing) { EXPECT_EQ(S_OK, listing->get_Count(&count)); }
    for (LONG i = 0; i < count; ++i) {
      VariantValue end;
      EXPECT_EQ(S_OK, ReferenceAt(listing.Get(), i)->get_Destination(end.Ptr())) << Text();
      ComPtr<IKSDocument> to;
      BStr name;
      if (end.Type() == VT_DISPATCH) end.Get().pdispVal->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&to));
      if (to) to->get_DisplayName(&name);
      order.push_back(Str(name));
    }
    return order;
  }
  HRESULT Copy(IKSDocument* source, VariantValue sourceIds, IKSDocument* destination, VariantValue destinationIds,
               LONG mask, bool stop = true, VARIANT* results = nullptr, bool detailed = false) {
    VariantValue from = AsVariant(source), to = AsVariant(destination);
    if (!results && stop) {
      return repository_->CopyReferences(from.Ptr(), sourceIds.Ptr(), to.Ptr(), destinationIds.Ptr(), mask);
    }
    const VARIANT_BOOL flag = stop ? VARIANT_TRUE : VARIANT_FALSE;
    return detailed ? repository_->CopyReferencesEx2(from.Ptr(), sourceIds.Ptr(), to.Ptr(), destinationIds.Ptr(),
                                                     mask, flag, results)
                    : repository_->CopyReferencesEx(from.Ptr(), sourceIds.Ptr(), to.Ptr(), destinationIds.Ptr(), mask,
                                                    flag, results);
  }

  ComPtr<CKSDocumentRepository> repository_;
};

// S refers to A (a plain type, renamed), B (one incoming reference), C (part of) and X (not copied). The copy list
// names A, B (in lower case) and C, whose copy is missing.
TEST_F(RepositoryCopyReferences, TheMaskAndTheIdListsChooseWhatIsCopied) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses"), single = Type(u"Single", 2), part = Type(u"Part", 1);
  ComPtr<IKSDocument> s = Doc(u"S"), a = Doc(u"A"), b = Doc(u"B"), c = Doc(u"C"), x = Doc(u"X");
  // B is named in lower case below, which only differs from its ID when the ID holds a hex letter: IDs are handed
  // out in sequence, so one of the next few documents' IDs does.
  for (int more = 1; LowerCase(IdOf(b.Get())) == IdOf(b.Get()) && more < 16; ++more) {
    b = Doc((u"B" + std::u16string(more, u'+')).c_str());
  }
  ComPtr<IKSDocRef> toA;
  ASSERT_EQ(S_OK, Link(s.Get(), a.Get(), uses.Get(), &toA)) << Text();
  ASSERT_EQ(S_OK, toA->put_DisplayName(BStr(u"Drawing of A"))) << Text();
  ASSERT_EQ(S_OK, Link(s.Get(), b.Get(), single.Get())) << Text();
  ASSERT_EQ(S_OK, Link(s.Get(), c.Get(), part.Get())) << Text();
  ASSERT_EQ(S_OK, Link(s.Get(), x.Get(), uses.Get())) << Text();
  const std::u16string lowerB = LowerCase(IdOf(b.Get()));
  ASSERT_NE(lowerB, IdOf(b.Get()));
  const struct {
    LONG mask;
    Lines copied;
  } cases[] = {
      {0, {u"Drawing of A -> A2", u"Single -> B2"}},     // every type, kindless ones too
      {-1, {u"Drawing of A -> A2", u"Single -> B2"}},
      {2, {u"Single -> B2"}},
      {1, {}},                                            // C's copy is missing
      {0xFFFF, {u"Single -> B2"}},                        // a mask of kinds only leaves kindless types out
      {0x10000, {u"Drawing of A -> A2"}},
  };
  int round = 0;
  for (const auto& kase : cases) {
    SCOPED_TRACE(kase.mask);
    const std::u16string suffix = u"." + std::u16string(1, static_cast<char16_t>(u'a' + round++));
    ComPtr<IKSDocument> s2 = Doc((u"S2" + suffix).c_str()), a2 = Doc((u"A2" + suffix).c_str());
    ComPtr<IKSDocument> b2 = Doc((u"B2" + suffix).c_str());
    ASSERT_EQ(S_OK, a2->put_DisplayName(BStr(u"A2"))) << Text();
    ASSERT_EQ(S_OK, b2->put_DisplayName(BStr(u"B2"))) << Text();
    VariantValue sources = List({Text16(IdOf(a.Get())), Text16(lowerB), Text16(IdOf(c.Get()))});
    VariantValue copies = List({Text16(IdOf(a2.Get())), Text16(IdOf(b2.Get())), VariantValue()});
    EXPECT_EQ(S_OK, Copy(s.Get(), sources, s2.Get(), copies, kase.mask)) << Text();
    EXPECT_EQ(kase.copied, OutgoingOf(s2.Get()));
    // The copies are renamed apart again so that the next round's copies may take the names.
    ASSERT_EQ(S_OK, a2->put_DisplayName(BStr((u"A2" + suffix).c_str()))) << Text();
    ASSERT_EQ(S_OK, b2->put_DisplayName(BStr((u"B2" + suffix).c_str()))) << Text();
  }
}

// The forms that go on after a failure report one result per reference in listing order; the failing reference
// (its copy named by a number) leaves nothing, the others are copied.
TEST_F(RepositoryCopyReferences, GoingOnAfterAFailureReportsEachReference) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ComPtr<IKSDocument> s = Doc(u"S"), a = Doc(u"A"), b = Doc(u"B"), c = Doc(u"C");
  for (IKSDocument* target : {a.Get(), b.Get(), c.Get()}) ASSERT_EQ(S_OK, Link(s.Get(), target, uses.Get()));
  const Lines order = TargetOrder(s.Get());
  ASSERT_EQ(3u, order.size());
  for (bool detailed : {false, true}) {
    SCOPED_TRACE(detailed);
    const std::u16string tag = detailed ? u"d" : u"p";
    ComPtr<IKSDocument> s2 = Doc((u"S2" + tag).c_str()), a2 = Doc((u"A2" + tag).c_str());
    ComPtr<IKSDocument> c2 = Doc((u"C2" + tag).c_str());
    VariantValue sources = List({Text16(IdOf(a.Get())), Text16(IdOf(b.Get())), Text16(IdOf(c.Get()))});
    VariantValue copies = List({Text16(IdOf(a2.Get())), VariantValue(LONG(7)), Text16(IdOf(c2.Get()))});
    VariantValue results;
    ASSERT_EQ(S_FALSE, Copy(s.Get(), sources, s2.Get(), copies, 0, false, results.Ptr(), detailed)) << Text();
    EXPECT_EQ((Lines{u"Uses -> A2" + tag, u"Uses -> C2" + tag}), OutgoingOf(s2.Get()));
    ASSERT_EQ(VT_ARRAY | (detailed ? VT_VARIANT : VT_ERROR), results.Type());
    for (LONG i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const HRESULT expected = order[i] == u"B" ? E_UNEXPECTED : S_OK;
      if (!detailed) {
        SCODE code = -1;
        ASSERT_EQ(S_OK, SafeArrayGetElement(results.Get().parray, &i, &code));
        EXPECT_EQ(expected, code);
        continue;
      }
      VariantValue entry;
      ASSERT_EQ(S_OK, SafeArrayGetElement(results.Get().parray, &i, entry.Ptr()));
      ASSERT_EQ(VT_ARRAY | VT_VARIANT, entry.Type());
      VariantValue code, description;
      LONG first = 0, second = 1;
      ASSERT_EQ(S_OK, SafeArrayGetElement(entry.Get().parray, &first, code.Ptr()));
      ASSERT_EQ(S_OK, SafeArrayGetElement(entry.Get().parray, &second, description.Ptr()));
      EXPECT_EQ(VT_ERROR, code.Type());
      EXPECT_EQ(expected, code.Get().scode);
      EXPECT_EQ(expected == S_OK ? VT_EMPTY : VT_BSTR, description.Type());
    }
  }
}

TEST_F(RepositoryCopyReferences, ArgumentsAreChecked) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ComPtr<IKSDocument> s = Doc(u"S"), a = Doc(u"A"), lone = Doc(u"Lone");
  ASSERT_EQ(S_OK, Link(s.Get(), a.Get(), uses.Get())) << Text();
  VariantValue from = AsVariant(s.Get()), to = AsVariant(lone.Get()), number(LONG(3));
  VariantValue ids = List({Text16(IdOf(a.Get()))}), texts(u"not a list");
  const struct {
    const char* name;
    VARIANT *source, *sourceIds, *destination, *destinationIds;
  } cases[] = {
      {"no source", nullptr, ids.Ptr(), to.Ptr(), ids.Ptr()},
      {"no destination IDs", from.Ptr(), ids.Ptr(), to.Ptr(), nullptr},
      {"a number as source", number.Ptr(), ids.Ptr(), to.Ptr(), ids.Ptr()},
      {"a number as destination", from.Ptr(), ids.Ptr(), number.Ptr(), ids.Ptr()},
      {"a text as ID list", from.Ptr(), texts.Ptr(), to.Ptr(), ids.Ptr()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(E_INVALIDARG, repository_->CopyReferences(c.source, c.sourceIds, c.destination, c.destinationIds, 0))
        << c.name;
  }
  // Going on after failures needs somewhere to report them.
  EXPECT_EQ(E_INVALIDARG, repository_->CopyReferencesEx(from.Ptr(), ids.Ptr(), to.Ptr(), ids.Ptr(), 0, VARIANT_FALSE,
                                                        nullptr));
  // A source without references: nothing to report.
  VariantValue results(LONG(5)), none = AsVariant(lone.Get());
  EXPECT_EQ(S_OK, repository_->CopyReferencesEx(none.Ptr(), ids.Ptr(), from.Ptr(), ids.Ptr(), 0, VARIANT_FALSE,
                                                results.Ptr()))
      << Text();
  EXPECT_EQ(VT_EMPTY, results.Type());
  // The source and destination may be named by their ID texts.
  ComPtr<IKSDocument> s2 = Doc(u"S2"), a2 = Doc(u"A2");
  VariantValue fromText = Text16(IdOf(s.Get())), toText = Text16(IdOf(s2.Get()));
  VariantValue copies = List({Text16(IdOf(a2.Get()))});
  EXPECT_EQ(S_OK, repository_->CopyReferences(fromText.Ptr(), ids.Ptr(), toText.Ptr(), copies.Ptr(), 0)) << Text();
  EXPECT_EQ((Lines{u"Uses -> A2"}), OutgoingOf(s2.Get()));
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->CopyReferences(from.Ptr(), ids.Ptr(), to.Ptr(), copies.Ptr(), 0));
}

// A stopping copy that fails after it wrote a reference revokes the section's work, so that no part of the copy
// is left; one that fails before writing anything (a skipped reference does not count) keeps the section's other
// pending work.
TEST_F(RepositoryCopyReferences, AStoppingCopyLeavesNothingAndTakesNothingElse) {
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ComPtr<IKSDocument> s = Doc(u"S"), a = Doc(u"A"), b = Doc(u"B"), skipped = Doc(u"Skipped");
  ComPtr<IKSDocument> t = Doc(u"T");
  // References are listed in the order they were made: the failing one comes second.
  ASSERT_EQ(S_OK, Link(s.Get(), a.Get(), uses.Get())) << Text();
  ASSERT_EQ(S_OK, Link(s.Get(), b.Get(), uses.Get())) << Text();
  ASSERT_EQ((Lines{u"A", u"B"}), TargetOrder(s.Get()));
  ASSERT_EQ(S_OK, Link(t.Get(), skipped.Get(), uses.Get())) << Text();
  ASSERT_EQ(S_OK, Link(t.Get(), b.Get(), uses.Get())) << Text();
  ASSERT_EQ((Lines{u"Skipped", u"B"}), TargetOrder(t.Get()));
  ComPtr<IKSDocument> s2 = Doc(u"S2"), a2 = Doc(u"A2");
  VariantValue sources = List({Text16(IdOf(a.Get())), Text16(IdOf(b.Get()))});
  VariantValue copies = List({Text16(IdOf(a2.Get())), VariantValue(LONG(7))});

  EXPECT_EQ(E_UNEXPECTED, Copy(t.Get(), sources, s2.Get(), copies, 0));
  EXPECT_EQ(0, Revoked());
  EXPECT_EQ(Lines{}, OutgoingOf(s2.Get()));
  VariantValue results(LONG(5));
  EXPECT_EQ(E_UNEXPECTED, Copy(t.Get(), sources, s2.Get(), copies, 0, true, results.Ptr()));
  EXPECT_EQ(VT_EMPTY, results.Type());  // a stopping copy hands out no results
  EXPECT_EQ(0, Revoked());

  EXPECT_EQ(E_UNEXPECTED, Copy(s.Get(), sources, s2.Get(), copies, 0));
  EXPECT_NE(0, Revoked());
}

}  // namespace
