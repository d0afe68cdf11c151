// Hybrid parts through the section: a new part made for a document, an existing document attached as a part, what
// a part answers for its main document, the refusals, and what other sections see before and after the commit.
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <TestSupport/ComOut.h>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class HybridParts : public SectionTest {
 protected:
  // A sub-context "Work" of the root, where objects made with flag 1 are versioned.
  void MakeWork() {
    ComPtr<IKSSection> root;
    ASSERT_EQ(S_OK, OpenSection(root)) << Why();
    ComPtr<IKSContext> context, sub;
    ASSERT_EQ(S_OK, root->get_Context(&context)) << Why();
    ASSERT_EQ(S_OK, context->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &sub)) << Why();
    ASSERT_EQ(S_OK, sub->get_ID(&workId_));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, root->get_MetaStore(&metaStore)) << Why();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Drawing"), &cls)) << Why();
    ASSERT_EQ(S_OK, root->Commit());
  }
  void JoinWork(ComPtr<IKSSection>& work) {
    ComPtr<IKSSection> root;
    ASSERT_EQ(S_OK, OpenSection(root)) << Why();
    ComPtr<IKSContext> context, sub;
    ASSERT_EQ(S_OK, root->get_Context(&context)) << Why();
    ASSERT_EQ(S_OK, context->GetContextByID(workId_.Get(), &sub)) << Why();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), sub.Get(), 0, nullptr, 2, nullptr, &work)) << Why();
  }
  static ComPtr<IInternalKSObject2> Make(IKSSection* section, LONG flags) {
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSClass> cls;
    ComPtr<IDispatch> wrapper;
    ComPtr<IKSObject> object;
    ComPtr<IInternalKSObject2> internal;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"Drawing").Get(), &cls)) << Why();
    EXPECT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, Out(wrapper)));
    EXPECT_EQ(S_OK, section->CreateObject(wrapper.Get(), flags, &object)) << Why();
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    }
    return internal;
  }
  static ComPtr<IInternalKSObject2> OpenIn(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    ComPtr<IInternalKSObject2> internal;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Why();
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    }
    return internal;
  }
  static ComPtr<IInternalKSObject2> Internal(IUnknown* object) {
    ComPtr<IInternalKSObject2> internal;
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    }
    return internal;
  }
  // "KSDocumentPropertySet._ISHYBRID" of the object itself: 0 when unset.
  static LONG Mark(IInternalKSObject2* object) {
    VariantValue value;
    EXPECT_EQ(S_OK, object->GetAttributeEx(1, BStr(u"KSDocumentPropertySet._ISHYBRID").Get(), value.Ptr())) << Why();
    return value.Type() == VT_I4 ? value.Get().lVal : 0;
  }
  static bool IsPart(IInternalKSObject2* object) {
    VARIANT_BOOL part = VARIANT_FALSE;
    EXPECT_EQ(S_OK, object->IsHybridPart(&part));
    return part != VARIANT_FALSE;
  }
  static GUID ItemId(IKSItem* item) {
    GUID id{};
    EXPECT_EQ(S_OK, item->GetID(&id));
    return id;
  }

  BStr workId_;
};

TEST_F(HybridParts, PartsAreMadeOrAttachedAndAnswerForTheirDocument) {
  ASSERT_NO_FATAL_FAILURE(MakeWork());
  GUID main{}, loose{}, other{}, plain{};
  {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(JoinWork(work));
    const std::pair<GUID*, LONG> made[] = {{&main, 1}, {&loose, 1}, {&other, 1}, {&plain, 0}};
    for (const auto& [id, flags] : made) {
      ComPtr<IInternalKSObject2> object = Make(work.Get(), flags);
      ASSERT_TRUE(object);
      ASSERT_EQ(S_OK, object->GetID(id));
    }
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }

  GUID newPart{}, classId{};
  {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(JoinWork(work));
    ComPtr<IInternalKSObject2> document = OpenIn(work.Get(), main), looseObject = OpenIn(work.Get(), loose);
    ASSERT_TRUE(document && looseObject);
    ASSERT_EQ(S_OK, document->GetClassID(&classId, 0, 0));

    // A new part stands for its document: the document's item and values, never its own item.
    ComPtr<IKSObject2> made;
    ASSERT_EQ(S_OK, document->CreateHybridPart(classId, &made)) << Why();
    ComPtr<IInternalKSObject2> part = Internal(made.Get());
    ASSERT_TRUE(part);
    EXPECT_TRUE(IsPart(part.Get()));
    ComPtr<IKSItem> item, documentItem;
    EXPECT_EQ(KSOM_E_NOTONSUBOBJECT, part->GetOwnItemNoHybrid(&item));
    ASSERT_EQ(S_OK, part->GetEffectiveItem(&item));
    ASSERT_EQ(S_OK, document->GetOwnItem(&documentItem));
    EXPECT_EQ(ItemId(documentItem.Get()), ItemId(item.Get()));
    ASSERT_EQ(S_OK, part->GetID(&newPart));

    // An existing document attached as a part: both carry the marks of a hybrid document.
    ComPtr<IKSObject> looseAsObject;
    ASSERT_EQ(S_OK, looseObject->QueryInterface(IID_IKSObject, Out(looseAsObject)));
    ComPtr<IKSObject2> attached;
    ASSERT_EQ(S_OK, document->HybridContextOperation(looseAsObject.Get(), &attached)) << Why();
    ComPtr<IInternalKSObject2> attachedPart = Internal(attached.Get());
    ASSERT_TRUE(attachedPart);
    EXPECT_TRUE(IsPart(attachedPart.Get()));
    EXPECT_EQ(2, Mark(looseObject.Get()));
    EXPECT_EQ(1, Mark(document.Get()));

    ComPtr<IInternalKSObject2> otherObject = OpenIn(work.Get(), other), plainObject = OpenIn(work.Get(), plain);
    ASSERT_TRUE(otherObject && plainObject);
    ComPtr<IKSObject> documentAsObject, otherAsObject;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSObject, Out(documentAsObject)));
    ASSERT_EQ(S_OK, otherObject->QueryInterface(IID_IKSObject, Out(otherAsObject)));
    struct Refusal {
      const char* what;
      IInternalKSObject2* document;
      IKSObject* part;
      HRESULT expected;
    };
    const Refusal refusals[] = {
        {"no part", document.Get(), nullptr, E_INVALIDARG},
        {"the document itself", document.Get(), documentAsObject.Get(), E_INVALIDARG},
        {"a document that is a part already", otherObject.Get(), looseAsObject.Get(), KSOM_E_NOTONSUBOBJECT},
        {"a document that has parts", otherObject.Get(), documentAsObject.Get(), KSOM_E_CANNOTATTACHHYBRID},
        {"to a document that is not versioned", plainObject.Get(), otherAsObject.Get(), E_NOTIMPL},
        {"to a part", attachedPart.Get(), otherAsObject.Get(), KSOM_E_NOTONSUBOBJECT},
    };
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(r.what);
      ComPtr<IKSObject2> none;
      EXPECT_EQ(r.expected, r.document->HybridContextOperation(r.part, &none));
      EXPECT_FALSE(none);
    }
    EXPECT_EQ(0, Mark(otherObject.Get())) << "a refusal writes nothing";
    ComPtr<IKSObject2> none;
    EXPECT_EQ(KSOM_E_NOTONSUBOBJECT, part->CreateHybridPart(classId, &none));

    // Until the work is committed, another section sees neither the new part nor the marks.
    {
      ComPtr<IKSSection> watching;
      ASSERT_NO_FATAL_FAILURE(JoinWork(watching));
      ComPtr<IKSObject> unseen;
      EXPECT_NE(S_OK, watching->OpenObject(newPart, &unseen));
      ComPtr<IInternalKSObject2> seen = OpenIn(watching.Get(), main);
      ASSERT_TRUE(seen);
      EXPECT_EQ(0, Mark(seen.Get()));
    }
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }

  ComPtr<IKSSection> later;
  ASSERT_NO_FATAL_FAILURE(JoinWork(later));
  ComPtr<IInternalKSObject2> part = OpenIn(later.Get(), newPart), document = OpenIn(later.Get(), main),
                             looseObject = OpenIn(later.Get(), loose);
  ASSERT_TRUE(part && document && looseObject);
  EXPECT_TRUE(IsPart(part.Get())) << "the part is found as a part of its document";
  EXPECT_EQ(1, Mark(document.Get()));
  EXPECT_EQ(2, Mark(looseObject.Get()));

  // The root context has no level for parts.
  ComPtr<IKSSection> root;
  ASSERT_EQ(S_OK, OpenSection(root)) << Why();
  ComPtr<IInternalKSObject2> top = Make(root.Get(), 0);
  ASSERT_TRUE(top);
  ComPtr<IKSObject2> none;
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, top->CreateHybridPart(classId, &none));
}

// A part leaves its main document: the document counts it no more, in its own section and in later ones, and what
// is no part of a main document is refused.
TEST_F(HybridParts, APartIsDeletedFromItsMainDocument) {
  ASSERT_NO_FATAL_FAILURE(MakeWork());
  GUID main{}, plain{};
  BStr partText, plainText;
  {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(JoinWork(work));
    ComPtr<IInternalKSObject2> document = Make(work.Get(), 1), other = Make(work.Get(), 1);
    ASSERT_TRUE(document && other);
    ASSERT_EQ(S_OK, document->GetID(&main));
    ASSERT_EQ(S_OK, other->GetID(&plain));
    GUID classId{}, partId{};
    ASSERT_EQ(S_OK, document->GetClassID(&classId, 0, 0));
    ComPtr<IKSObject2> made;
    ASSERT_EQ(S_OK, document->CreateHybridPart(classId, &made)) << Why();
    ASSERT_EQ(S_OK, Internal(made.Get())->GetID(&partId));
    ASSERT_EQ(S_OK, document->SetAttribute(1, 0, BStr(u"KSDocumentPropertySet._ISHYBRID").Get(),
                                           VariantValue(static_cast<LONG>(1)).Get())) << Why();
    ASSERT_EQ(S_OK, work->IdToString(partId, &partText));
    ASSERT_EQ(S_OK, work->IdToString(plain, &plainText));
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }
  const auto parts = [&](IInternalKSObject2* document) {
    LONG count = -1;
    EXPECT_EQ(S_OK, document->GetHybridPartCount(&count)) << Why();
    return count;
  };
  {
    ComPtr<IKSSection> work;
    ASSERT_NO_FATAL_FAILURE(JoinWork(work));
    ComPtr<IInternalKSObject2> document = OpenIn(work.Get(), main), other = OpenIn(work.Get(), plain);
    ASSERT_TRUE(document && other);
    EXPECT_EQ(1, parts(document.Get()));
    const struct {
      const char* what;
      IInternalKSObject2* from;
      BSTR part;
      HRESULT expected;
    } cases[] = {{"no ID", document.Get(), nullptr, E_INVALIDARG},
                 {"no part of the document", document.Get(), plainText.Get(), KSOM_E_WASNOTMYCHILD},
                 {"a document that is no main document", other.Get(), partText.Get(), E_UNEXPECTED},
                 {"the part", document.Get(), partText.Get(), S_OK},
                 {"the part once more", document.Get(), partText.Get(), KSOM_E_WASNOTMYCHILD}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.expected, c.from->DeleteHybridPart(c.part)) << Why();
    }
    EXPECT_EQ(0, parts(document.Get()));
    ASSERT_EQ(S_OK, work->Commit()) << Why();
  }
  ComPtr<IKSSection> work;
  ASSERT_NO_FATAL_FAILURE(JoinWork(work));
  ComPtr<IInternalKSObject2> document = OpenIn(work.Get(), main);
  ASSERT_TRUE(document);
  EXPECT_EQ(0, parts(document.Get()));
}

}  // namespace
