#include "ItemObject.h"

#include "AttributeEnumerator.h"
#include "ChildPrefixLookup.h"
#include "HistoryVersions.h"
#include "LinkEnumerator.h"
#include "PathEvaluator.h"
#include "PathParser.h"
#include "QueryIndex.h"
#include "QueryObject.h"
#include "StoreCall.h"
#include "StoreKeptRows.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Engine/EngineLinks.h>

#include <algorithm>
#include <optional>
#include <set>

namespace {

std::u16string Text(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

HRESULT BadPath() { return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"The level count and the level IDs disagree."); }

bool PathArgsOk(LONG count, const GUID* ids) { return count >= 0 && (count == 0 || ids); }

HRESULT NoObject() { return CvSetErrorInfo(KSCI_E_NOOBJECT, u"Engine", u"No such linked item exists."); }

// Distinct far ends (parents or children) of the links, in link order.
std::vector<GUID> FarEnds(const std::vector<StoreLink>& links, bool parents) {
  std::vector<GUID> out;
  std::set<GUID> seen;
  for (const StoreLink& l : links) {
    const GUID& g = parents ? l.key.parent : l.key.child;
    if (seen.insert(g).second) out.push_back(g);
  }
  return out;
}

// Values equal for a lookup: the given value converted to the stored type; texts compare without case.
bool ValueEquals(const StoreValue& stored, const VARIANT& given) {
  if (stored.IsNone()) return false;
  if (stored.vt == VT_BSTR && given.vt == VT_BSTR) {  // what the conversion below comes to, without copies
    return CvIEquals(stored.s, std::u16string_view(given.bstrVal ? given.bstrVal : u"", SysStringLen(given.bstrVal)));
  }
  VARIANT converted;
  VariantInit(&converted);
  VARIANT source = given;
  if (FAILED(VariantChangeType(&converted, &source, 0, stored.vt))) return false;
  StoreValue v;
  HRESULT hr = StoreValueFromVariant(converted, &v);
  VariantClear(&converted);
  if (FAILED(hr)) return false;
  if (stored.vt == VT_BSTR) return CvIEquals(stored.s, v.s);
  return stored == v;
}

// The texts an index lookup of text must ask for to find every text equal to it under the comparison of
// lookups (CvIEquals): the index folds ASCII letters only, and the one other pair of characters that compare
// equal to ASCII letters are U+0130 (with "i") and U+212A (with "k"), so each form puts one of them in place of
// those letters. None (false) for a text with other characters than ASCII ones, a NUL (the index's comparison
// ends there), or more such letters than a few lookups cover: the caller reads every child instead.
bool IndexForms(const std::u16string& text, std::vector<std::u16string>* forms) {
  return !text.empty() && QueryIndex::LookalikeForms(text, {{u'i', u'I', u'\u0130'}, {u'k', u'K', u'\u212A'}}, forms);
}

// Whether text begins with prefix, case ignored as the lookups ignore it.
bool BeginsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && CvIEquals(std::u16string_view(text).substr(0, prefix.size()), prefix);
}

// The texts as VT_ARRAY|VT_BSTR into *out (initialised).
HRESULT TextsToArray(const std::vector<std::u16string>& texts, VARIANT* out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  if (!array) return CvSetErrorInfo(E_OUTOFMEMORY, u"Engine", u"Out of memory.");
  BSTR* data = nullptr;
  HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  for (size_t i = 0; SUCCEEDED(hr) && i < texts.size(); ++i) {
    data[i] = SysAllocStringLen(texts[i].data(), static_cast<UINT>(texts[i].size()));
    if (!data[i]) hr = E_OUTOFMEMORY;
  }
  if (data) SafeArrayUnaccessData(array);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return CvSetErrorInfo(hr, u"Engine", u"Out of memory.");
  }
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = array;
  return S_OK;
}

// The values a version lookup takes as the same: one type, and the same text (with its case) or number.
bool SameValueExactly(const StoreValue& stored, const VARIANT& given) {
  if (stored.IsNone()) return false;
  if (stored.vt == VT_BSTR && given.vt == VT_BSTR) {  // as far as the first NUL of each
    const std::u16string_view text(stored.s.c_str());
    return text == std::u16string_view(given.bstrVal ? given.bstrVal : u"");
  }
  VARIANT read;
  VariantInit(&read);
  if (FAILED(StoreValueToVariant(stored, &read))) return false;
  bool same = read.vt == given.vt;
  if (same) {
    switch (given.vt) {
      case VT_BSTR:  // as far as the first NUL, as the object layer has always compared them
        same = std::u16string_view(read.bstrVal ? read.bstrVal : u"") ==
               std::u16string_view(given.bstrVal ? given.bstrVal : u"");
        break;
      case VT_I4: same = read.lVal == given.lVal; break;
      case VT_I2: same = read.iVal == given.iVal; break;
      case VT_BOOL: same = read.boolVal == given.boolVal; break;
      case VT_R8: same = read.dblVal == given.dblVal; break;
      case VT_DATE: same = read.date == given.date; break;
      default: same = false; break;
    }
  }
  VariantClear(&read);
  return same;
}

// A link kept at several levels is one link: the number of distinct identities.
size_t DistinctLinks(const std::vector<StoreLink>& links) {
  std::set<StoreLinkKey> identities;
  for (const StoreLink& l : links) identities.insert(l.key);
  return identities.size();
}

}  // namespace

const CvInterfaceEntry* ItemObject::GetInterfaceTable() const {
  static const CvInterfaceEntry table[] = {CvEntryAs<ItemObject, IKSItem>(IID_IUnknown),
                                           CvEntry<ItemObject, IKSItem>(),
                                           CvEntry<ItemObject, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT ItemObject::Create(IUnknown* owner, StoreTransaction* transaction, const GUID& id, IKSItem** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return StoreCall([&] {
    auto* item = new ItemObject();
    item->owner_ = owner;
    item->transaction_ = transaction;
    item->id_ = id;
    return CvFinishCreation(item, IID_IKSItem, reinterpret_cast<void**>(out));
  });
}

// ---- identity and state ---------------------------------------------------------------------------------

HRESULT ItemObject::GetID(GUID* id) {
  if (!id) return E_POINTER;
  *id = id_;
  return S_OK;
}

HRESULT ItemObject::GetClassID(GUID* classId, LONG, LONG) {
  if (!classId) return E_POINTER;
  *classId = GUID{};
  return StoreCall([&] {
    StoreItem item;
    HRESULT hr = transaction_->GetItem(id_, &item);
    if (SUCCEEDED(hr)) *classId = item.classId;
    return hr;
  });
}

HRESULT ItemObject::SetFromObjectId(REFGUID id) {
  objectId_ = id;
  return S_OK;
}

HRESULT ItemObject::GetState(USHORT* state) {
  if (!state) return E_POINTER;
  *state = 0;
  return StoreCall([&] {
    StoreItem item;
    HRESULT hr = transaction_->GetItem(id_, &item);
    if (SUCCEEDED(hr)) *state = item.state;
    return hr;
  });
}

HRESULT ItemObject::SetState(USHORT state) {
  return StoreCall([&] { return transaction_->SetItemState(id_, state); });
}

HRESULT ItemObject::SetClassID(REFGUID classId) {
  return StoreCall([&] { return transaction_->SetItemClass(id_, classId); });
}

HRESULT ItemObject::SetItemMode(LONG mode) {
  return StoreCall([&] {
    transaction_->SetItemMode(id_, mode);
    return S_OK;
  });
}

HRESULT ItemObject::GetItemMode(LONG* mode) {
  if (!mode) return E_POINTER;
  *mode = transaction_->GetItemMode(id_);
  return S_OK;
}

HRESULT ItemObject::Lock(LONG, LONG, LONG) {
  return StoreCall([&] { return transaction_->SetItemLock(id_, true); });
}

HRESULT ItemObject::Unlock(LONG, LONG, LONG) {
  return StoreCall([&] { return transaction_->SetItemLock(id_, false); });
}

HRESULT ItemObject::IsLocked(LONG* locked, LONG, LONG) {
  if (!locked) return E_POINTER;
  *locked = 0;
  return StoreCall([&] {
    StoreItem item;
    HRESULT hr = transaction_->GetItem(id_, &item);
    if (SUCCEEDED(hr)) *locked = item.locked ? 1 : 0;
    return hr;
  });
}

// ---- attributes -----------------------------------------------------------------------------------------

HRESULT ItemObject::GetAttribute(BSTR name, LONG levelCount, GUID* levelIds, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&] {
    const std::u16string text = Text(name);
    const StorePath path = StoreMakePath(levelCount, levelIds);
    StoreValue v;
    HRESULT hr = ReadAs(id_, text, path, &v);
    if (FAILED(hr)) return hr;
    return StoreValueToVariant(v, value);
  });
}

HRESULT ItemObject::WriteAttribute(const GUID& item, BSTR name, LONG mode, LONG levelCount, GUID* levelIds,
                                   const VARIANT& value) {
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&] {
    const std::u16string text = Text(name);
    if (text.empty() || PathParser::IsPath(text) || text[0] == u';') {
      return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"Path expressions cannot be written.");
    }
    StoreValue v;
    HRESULT hr = StoreValueFromVariant(value, &v);
    if (FAILED(hr)) return hr;
    return transaction_->WriteAttribute(item, text, mode, StoreMakePath(levelCount, levelIds), v);
  });
}

HRESULT ItemObject::SetAttribute(BSTR name, LONG mode, LONG levelCount, GUID* levelIds, VARIANT value) {
  return WriteAttribute(id_, name, mode, levelCount, levelIds, value);
}

HRESULT ItemObject::SetAttributeOf(REFGUID id, BSTR name, LONG mode, LONG levelCount, GUID* levelIds,
                                   VARIANT value) {
  return WriteAttribute(id, name, mode, levelCount, levelIds, value);
}

HRESULT ItemObject::EnumAttributes(LONG levelCount, GUID* levelIds, DATE moment, IEnumKSAttribute** attributes) {
  if (!attributes) return E_POINTER;
  *attributes = nullptr;
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&] {
    std::vector<StoreAttribute> rows;
    HRESULT hr = transaction_->ListAttributes(id_, StoreMakePath(levelCount, levelIds), moment, &rows);
    return FAILED(hr) ? hr : AttributeEnumerator::Create(std::move(rows), 0, attributes);
  });
}

HRESULT ItemObject::EnumChangedSince(DATE since, LONG levelCount, GUID* levelIds, IEnumKSAttribute** attributes) {
  if (!attributes) return E_POINTER;
  *attributes = nullptr;
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&] {
    std::vector<StoreAttribute> rows;
    HRESULT hr = transaction_->ListAttributesChangedSince(id_, since, StoreMakePath(levelCount, levelIds), &rows);
    return FAILED(hr) ? hr : AttributeEnumerator::Create(std::move(rows), 0, attributes);
  });
}

HRESULT ItemObject::WriteMoment(BSTR name, LONG levelCount, GUID* levelIds, DATE* moment) {
  if (!moment) return E_POINTER;
  *moment = 0;
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&] {
    StoreValue v;
    StoreAttribute row;
    HRESULT hr = transaction_->ReadAttribute(id_, Text(name), StoreMakePath(levelCount, levelIds), &v, &row);
    if (FAILED(hr)) return hr;
    if (v.IsNone()) return CvSetErrorInfo(KSCI_E_NOATTRIBUTE, u"Engine", u"The attribute has no value.");
    *moment = row.written;
    return S_OK;
  });
}

// ---- links: changes -------------------------------------------------------------------------------------

HRESULT ItemObject::AddLink(GUID* linkObjectId, REFGUID childId, REFGUID role, ULONG word, LONG levelCount,
                            GUID* levelIds, LONG kind) {
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&] {
    StoreLinkKey key{id_, childId, linkObjectId ? *linkObjectId : GUID{}, role};
    return transaction_->AddLink(key, word, kind, StoreMakePath(levelCount, levelIds));
  });
}

HRESULT ItemObject::AddLinkRecords(IEnumKSLINK* records) {
  if (!records) return E_POINTER;
  return StoreCall([&]() -> HRESULT {
    KSLINK batch[64];
    for (;;) {
      ULONG fetched = 0;
      HRESULT hr = records->Next(64, batch, &fetched);
      if (FAILED(hr)) return hr;
      for (ULONG i = 0; i < fetched; ++i) {
        HRESULT added = transaction_->AddLinkRecord(StoreLinkFromRecord(reinterpret_cast<uint8_t*>(&batch[i])));
        if (FAILED(added)) return added;
      }
      if (hr != S_OK || fetched == 0) return S_OK;
    }
  });
}

HRESULT ItemObject::DeleteLink(REFGUID childId, GUID* linkObjectId, REFGUID role, LONG first, LONG last,
                               GUID* levelIds, LONG) {
  if (first < 0 || last < first || !PathArgsOk(last, levelIds)) return BadPath();
  return StoreCall([&] {
    StoreLinkKey key{id_, childId, linkObjectId ? *linkObjectId : GUID{}, role};
    return transaction_->DeleteLink(key, first, last, StoreMakePath(last, levelIds));
  });
}

HRESULT ItemObject::UpdateLinkWord(REFGUID childId, GUID* linkObjectId, REFGUID role, ULONG word, LONG levelCount,
                                   GUID* levelIds) {
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&] {
    StoreLinkKey key{id_, childId, linkObjectId ? *linkObjectId : GUID{}, role};
    return transaction_->UpdateLinkWord(key, word, StoreMakePath(levelCount, levelIds));
  });
}

// ---- links: lookups -------------------------------------------------------------------------------------

HRESULT ItemObject::Links(bool asParent, const GUID* role, bool liveOnly, LONG levelCount, GUID* levelIds,
                          std::vector<StoreLink>* out) {
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  StoreLinkFilter f;
  (asParent ? f.parent : f.child) = id_;
  if (role) f.role = *role;
  f.liveOnly = liveOnly;
  f.anyLevel = levelCount == 0;
  return transaction_->FindLinks(f, StoreMakePath(levelCount, levelIds), out);
}

HRESULT ItemObject::CanRemoveLink(GUID* linkObjectId, REFGUID childId, REFGUID role, LONG, LONG levelCount,
                                  GUID* levelIds, LONG* result) {
  if (!result) return E_POINTER;
  *result = 0;
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&]() -> HRESULT {
    const StorePath path = StoreMakePath(levelCount, levelIds);
    StoreLinkFilter f;
    f.child = childId;
    f.anyLevel = levelCount == 0;
    std::vector<StoreLink> parents;
    HRESULT hr = transaction_->FindLinks(f, path, &parents);
    if (FAILED(hr)) return hr;
    const StoreLinkKey key{id_, childId, linkObjectId ? *linkObjectId : GUID{}, role};
    if (std::none_of(parents.begin(), parents.end(), [&](const StoreLink& l) { return l.key == key; })) {
      return CvSetErrorInfo(KSCI_E_LINKNOTFOUND, u"Engine", u"The link does not exist.");
    }
    *result = DistinctLinks(parents) == 1 ? 0xFFFF : 0;
    return S_OK;
  });
}

HRESULT ItemObject::CountParentLinks(GUID* role, LONG, LONG, LONG levelCount, GUID* levelIds, LONG* count) {
  return CountLinks(false, role, levelCount, levelIds, count);
}

HRESULT ItemObject::CountChildLinks(GUID* role, LONG, LONG, LONG levelCount, GUID* levelIds, LONG* count) {
  return CountLinks(true, role, levelCount, levelIds, count);
}

// Live links of the role seen from this item's parent end (asParent) or child end, each identity once.
HRESULT ItemObject::CountLinks(bool asParent, GUID* role, LONG levelCount, GUID* levelIds, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return StoreCall([&] {
    std::vector<StoreLink> links;
    HRESULT hr = Links(asParent, role, true, levelCount, levelIds, &links);
    *count = static_cast<LONG>(DistinctLinks(links));
    return hr;
  });
}

HRESULT ItemObject::HasLink(GUID* linkObjectId, REFGUID childId, REFGUID role, LONG, LONG, LONG levelCount,
                            GUID* levelIds, LONG* present) {
  if (!present) return E_POINTER;
  *present = 0;
  return StoreCall([&] {
    std::vector<StoreLink> links;
    HRESULT hr = Links(true, &role, true, levelCount, levelIds, &links);
    const GUID lobj = linkObjectId ? *linkObjectId : GUID{};
    *present = std::any_of(links.begin(), links.end(), [&](const StoreLink& l) {
      return l.key.child == childId && l.key.linkObject == lobj;
    });
    return hr;
  });
}

HRESULT ItemObject::FindInContext(bool asParent, REFGUID role, LONG levelCount, GUID* levelIds, GUID* id,
                                  DATE* created, DATE* seenAt) {
  if (!id) return E_POINTER;
  *id = GUID{};
  if (created) *created = 0;
  if (seenAt) *seenAt = 0;
  return StoreCall([&]() -> HRESULT {
    std::vector<StoreLink> links;
    HRESULT hr = Links(asParent, &role, true, levelCount, levelIds, &links);
    if (FAILED(hr)) return hr;
    if (links.empty()) return NoObject();
    // Innermost level first: the link whose level lies deepest in the path.
    const StorePath path = StoreMakePath(levelCount, levelIds);
    auto depth = [&](const StoreLink& l) {
      auto it = std::find(path.begin(), path.end(), l.level);
      return it == path.end() ? -1 : static_cast<int>(it - path.begin());
    };
    const StoreLink* best = &links.front();
    for (const StoreLink& l : links) {
      if (depth(l) > depth(*best)) best = &l;
    }
    *id = asParent ? best->key.child : best->key.parent;
    if (created) *created = best->created;
    if (seenAt) *seenAt = transaction_->IsHistory() ? transaction_->BaseMoment() : 0;
    return S_OK;
  });
}

HRESULT ItemObject::FindChildInContext(REFGUID role, LONG, LONG, LONG levelCount, GUID* levelIds, GUID* id,
                                       DATE* created, DATE* seenAt) {
  return FindInContext(true, role, levelCount, levelIds, id, created, seenAt);
}

HRESULT ItemObject::FindParentInContext(REFGUID role, LONG, LONG, LONG levelCount, GUID* levelIds, GUID* id,
                                        DATE* created, DATE* seenAt) {
  return FindInContext(false, role, levelCount, levelIds, id, created, seenAt);
}

HRESULT ItemObject::Unique(bool asParent, GUID* role, LONG levelCount, GUID* levelIds, StoreLink* out) {
  std::vector<StoreLink> links;
  HRESULT hr = Links(asParent, role, true, levelCount, levelIds, &links);
  if (FAILED(hr)) return hr;
  std::vector<GUID> ends = FarEnds(links, !asParent);
  if (ends.empty()) return NoObject();
  if (ends.size() > 1) return CvSetErrorInfo(E_KSCI_NOTUNIQUE, u"Engine", u"More than one linked item exists.");
  *out = links.front();
  return S_OK;
}

// One ID of the unique link found by Unique: the out ID is zero unless the lookup succeeds.
HRESULT ItemObject::UniqueField(bool asParent, GUID* role, LONG levelCount, GUID* levelIds, GUID StoreLinkKey::*field,
                                GUID* out) {
  if (!out) return E_POINTER;
  *out = GUID{};
  return StoreCall([&] {
    StoreLink l;
    HRESULT hr = Unique(asParent, role, levelCount, levelIds, &l);
    if (SUCCEEDED(hr)) *out = l.key.*field;
    return hr;
  });
}

HRESULT ItemObject::UniqueParent(GUID* role, LONG, LONG, LONG levelCount, GUID* levelIds, GUID* id) {
  return UniqueField(false, role, levelCount, levelIds, &StoreLinkKey::parent, id);
}

HRESULT ItemObject::UniqueChild(GUID* role, LONG, LONG, LONG levelCount, GUID* levelIds, GUID* id) {
  return UniqueField(true, role, levelCount, levelIds, &StoreLinkKey::child, id);
}

HRESULT ItemObject::UniqueParentLink(GUID* role, LONG levelCount, GUID* levelIds, GUID* linkObjectId) {
  return UniqueField(false, role, levelCount, levelIds, &StoreLinkKey::linkObject, linkObjectId);
}

HRESULT ItemObject::UniqueChildLink(GUID* role, LONG levelCount, GUID* levelIds, GUID* linkObjectId) {
  return UniqueField(true, role, levelCount, levelIds, &StoreLinkKey::linkObject, linkObjectId);
}

HRESULT ItemObject::LinkParent(REFGUID linkObjectId, LONG levelCount, GUID* levelIds, GUID* id) {
  return LinkEnd(linkObjectId, levelCount, levelIds, &StoreLinkKey::parent, id);
}

HRESULT ItemObject::LinkChild(REFGUID linkObjectId, LONG levelCount, GUID* levelIds, GUID* id) {
  return LinkEnd(linkObjectId, levelCount, levelIds, &StoreLinkKey::child, id);
}

// One end (field) of the link whose link object is linkObjectId; no such link -> no object.
HRESULT ItemObject::LinkEnd(REFGUID linkObjectId, LONG levelCount, GUID* levelIds, GUID StoreLinkKey::*end,
                            GUID* id) {
  if (!id) return E_POINTER;
  *id = GUID{};
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&]() -> HRESULT {
    StoreLinkFilter f;
    f.linkObject = linkObjectId;
    f.anyLevel = levelCount == 0;
    std::vector<StoreLink> links;
    HRESULT hr = transaction_->FindLinks(f, StoreMakePath(levelCount, levelIds), &links);
    if (FAILED(hr)) return hr;
    if (links.empty()) return NoObject();
    *id = links.front().key.*end;
    return S_OK;
  });
}

HRESULT ItemObject::IsLinkObject(REFGUID id, LONG* result) {
  if (!result) return E_POINTER;
  *result = 0;
  return StoreCall([&] {
    StoreLinkFilter f;
    f.linkObject = id;
    f.anyLevel = true;
    std::vector<StoreLink> links;
    HRESULT hr = id == GUID{} ? S_OK : transaction_->FindLinks(f, {}, &links);
    *result = links.empty() ? 0 : 1;
    return hr;
  });
}

HRESULT ItemObject::IndexCandidates(const std::u16string& name, const std::u16string& text,
                                    const std::function<bool(const StoreValue&)>& keep, std::vector<GUID>* out) {
  std::vector<std::u16string> forms;
  if (name.empty() || !IndexForms(text, &forms)) return S_FALSE;
  if (transaction_->GetStore().IsServer()) return ServerCandidates(name, forms, out);
  HRESULT hr = CommittedCandidates(name, forms, out);
  if (hr != S_OK) return hr;
  std::set<GUID> seen(out->begin(), out->end());
  hr = transaction_->ForEachPendingItemWithText(StoreNameKey(name), forms, keep, [&](const GUID& item) {
    if (seen.insert(item).second) out->push_back(item);
  });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ItemObject::CommittedCandidates(const std::u16string& name, const std::vector<std::u16string>& forms,
                                        std::vector<GUID>* out) {
  KeptCandidates& kept = keptCandidates_;
  const uint64_t generation = StoreKeptRows::WriteGeneration();
  if (kept.valid && kept.generation == generation && kept.name == name && kept.forms == forms) {
    *out = kept.items;
    return S_OK;
  }
  kept.valid = false;
  HRESULT hr = QueryIndex::TextCandidates(*transaction_, name, forms, out);
  if (hr != S_OK || generation != StoreKeptRows::WriteGeneration()) return hr;  // a write came during the read
  kept.generation = generation;
  kept.name = name;
  kept.forms = forms;
  kept.items = *out;
  kept.valid = true;
  return S_OK;
}

// A server store's index is read as an equality criterion's is (its pending items included), once per form.
HRESULT ItemObject::ServerCandidates(const std::u16string& name, const std::vector<std::u16string>& forms,
                                     std::vector<GUID>* out) {
  std::set<GUID> seen;
  for (const std::u16string& form : forms) {
    VARIANT operand;
    operand.vt = VT_BSTR;
    operand.bstrVal = SysAllocStringLen(form.data(), static_cast<UINT>(form.size()));
    if (!operand.bstrVal) return CvSetErrorInfo(E_OUTOFMEMORY, u"Engine", u"Out of memory.");
    std::vector<GUID> found;
    HRESULT hr = QueryIndex::Candidates(*transaction_, name, 1, operand, &found);
    VariantClear(&operand);
    if (hr != S_OK) return hr;
    for (const GUID& id : found) {
      if (seen.insert(id).second) out->push_back(id);
    }
  }
  return S_OK;
}

// A folder's lookup of a child by name must not read every child: the value index names the few items that hold
// the value, and each is kept when it is a child and its value, read as the lookup reads it, is equal.
HRESULT ItemObject::FindChildByIndex(GUID* role, BSTR name, const VARIANT& value, LONG notInContext,
                                     LONG levelCount, GUID* levelIds, GUID* id) {
  if (!PathArgsOk(levelCount, levelIds) || value.vt != VT_BSTR) return S_FALSE;
  const std::u16string text = Text(name);
  std::vector<GUID> candidates;
  HRESULT hr = IndexCandidates(text, Text(value.bstrVal), [&](const StoreValue& v) { return ValueEquals(v, value); },
                               &candidates);
  if (hr != S_OK) return hr;
  const StorePath levels = StoreMakePath(levelCount, levelIds);
  const StorePath path = notInContext ? StorePath{} : levels;
  StoreLinkFilter filter;
  filter.parent = id_;
  if (role) filter.role = *role;
  filter.anyLevel = levelCount == 0;
  std::optional<GUID> found;
  // Most items that hold the text are filed elsewhere: whether the candidate is a child is asked before its
  // value is read.
  for (const GUID& candidate : candidates) {
    filter.child = candidate;
    std::vector<StoreLink> links;
    if (FAILED(hr = transaction_->FindLinks(filter, levels, &links))) return hr;
    if (links.empty()) continue;
    StoreValue v;
    if (FAILED(hr = transaction_->ReadAttribute(candidate, text, path, &v))) return hr;
    if (!ValueEquals(v, value)) continue;
    if (found) return S_FALSE;  // several: the walk over the children says which comes first
    found = candidate;
  }
  if (found) *id = *found;
  return S_OK;
}

HRESULT ItemObject::FindChildByValue(GUID* role, BSTR name, VARIANT value, LONG notInContext, LONG levelCount,
                                     GUID* levelIds, GUID* id) {
  if (!id) return E_POINTER;
  *id = GUID{};
  return StoreCall([&]() -> HRESULT {
    Store::ReadScope snapshot(transaction_->GetStore());
    HRESULT hr = FindChildByIndex(role, name, value, notInContext, levelCount, levelIds, id);
    if (hr != S_FALSE) return hr;
    std::vector<StoreLink> links;
    hr = Links(true, role, true, levelCount, levelIds, &links);
    if (FAILED(hr)) return hr;
    const StorePath path = notInContext ? StorePath{} : StoreMakePath(levelCount, levelIds);
    const std::u16string text = Text(name);
    std::vector<GUID> found;
    for (const GUID& child : FarEnds(links, false)) {
      StoreValue v;
      hr = transaction_->ReadAttribute(child, text, path, &v);
      if (FAILED(hr)) return hr;
      if (ValueEquals(v, value)) found.push_back(child);
    }
    if (found.empty()) return S_OK;
    *id = found.front();
    if (found.size() > 1) {
      return CvSetErrorInfo(KSCI_E_VALUENOTUNIQUE, u"Engine", u"More than one child has that value.");
    }
    return S_OK;
  });
}

// A unique name is made from the names that begin like it: the value index names the items holding such a text,
// so that the cost follows their number, not the folder's size.
HRESULT ItemObject::PrefixCandidates(const std::u16string& name, const std::u16string& prefix,
                                     std::vector<GUID>* out) {
  std::vector<std::u16string> forms;
  if (name.empty() || PathParser::IsPath(name) || !IndexForms(prefix, &forms)) return S_FALSE;
  HRESULT hr = QueryIndex::TextPrefixCandidates(*transaction_, name, forms, out);
  if (FAILED(hr)) return hr;
  std::set<GUID> seen(out->begin(), out->end());
  hr = transaction_->ForEachPendingItemWithPrefix(
      StoreNameKey(name), forms, [&](const StoreValue& v) { return v.vt == VT_BSTR && BeginsWith(v.s, prefix); },
      [&](const GUID& item) {
        if (seen.insert(item).second) out->push_back(item);
      });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ItemObject::ChildrenAmong(GUID* role, LONG levelCount, GUID* levelIds, const std::vector<GUID>* candidates,
                                  std::vector<GUID>* out) {
  if (!candidates) {
    std::vector<StoreLink> links;
    HRESULT hr = Links(true, role, true, levelCount, levelIds, &links);
    if (SUCCEEDED(hr)) *out = FarEnds(links, false);
    return hr;
  }
  const StorePath levels = StoreMakePath(levelCount, levelIds);
  StoreLinkFilter filter;
  filter.parent = id_;
  if (role) filter.role = *role;
  filter.anyLevel = levelCount == 0;
  for (const GUID& candidate : *candidates) {
    filter.child = candidate;
    std::vector<StoreLink> links;
    HRESULT hr = transaction_->FindLinks(filter, levels, &links);
    if (FAILED(hr)) return hr;
    if (!links.empty()) out->push_back(candidate);
  }
  return S_OK;
}

HRESULT ItemObject::FindChildValuesByPrefix(GUID* role, BSTR name, BSTR prefix, LONG levelCount, GUID* levelIds,
                                            VARIANT* values) {
  if (!values) return E_POINTER;
  VariantInit(values);
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&]() -> HRESULT {
    Store::ReadScope snapshot(transaction_->GetStore());
    const std::u16string text = Text(name), start = Text(prefix);
    std::vector<std::u16string> forms, found;
    // Without levels, the values read are the current context-free ones: one statement finds them.
    if (levelCount == 0 && !text.empty() && !PathParser::IsPath(text) && IndexForms(start, &forms)) {
      HRESULT hr = ChildPrefixLookup::Texts(*transaction_, id_, role, text, forms, &found);
      if (FAILED(hr)) return hr;
      if (hr == S_OK) {
        auto other = [&](const std::u16string& s) { return !BeginsWith(s, start); };
        found.erase(std::remove_if(found.begin(), found.end(), other), found.end());
        return TextsToArray(found, values);
      }
    }
    std::vector<GUID> candidates, children;
    HRESULT hr = PrefixCandidates(text, start, &candidates);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = ChildrenAmong(role, levelCount, levelIds, hr == S_OK ? &candidates : nullptr, &children))) {
      return hr;
    }
    const StorePath path = StoreMakePath(levelCount, levelIds);
    for (const GUID& child : children) {
      StoreValue v;
      if (FAILED(hr = ReadAs(child, text, path, &v))) return hr;
      if (v.vt == VT_BSTR && BeginsWith(v.s, start)) found.push_back(std::move(v.s));
    }
    return TextsToArray(found, values);
  });
}

HRESULT ItemObject::FindByClassValue(REFGUID classId, BSTR name, VARIANT value, GUID* id) {
  if (!id) return E_POINTER;
  *id = GUID{};
  return StoreCall([&]() -> HRESULT {
    Store::ReadScope snapshot(transaction_->GetStore());
    std::vector<GUID> instances;
    HRESULT hr = transaction_->ListItems(&classId, &instances);
    if (FAILED(hr)) return hr;
    const std::u16string text = Text(name);
    bool found = false;
    for (const GUID& item : instances) {
      StoreValue v;
      hr = transaction_->ReadAttribute(item, text, {}, &v);
      if (FAILED(hr)) return hr;
      if (!ValueEquals(v, value)) continue;
      if (found) return CvSetErrorInfo(KSCI_E_VALUENOTUNIQUE, u"Engine", u"More than one item has that value.");
      *id = item;
      found = true;
    }
    return S_OK;
  });
}

HRESULT ItemObject::CountChildrenByValue(GUID* role, BSTR name, VARIANT value, LONG levelCount, GUID* levelIds,
                                         LONG* live, LONG* all) {
  if (!live || !all) return E_POINTER;
  *live = *all = 0;
  return StoreCall([&]() -> HRESULT {
    Store::ReadScope snapshot(transaction_->GetStore());
    std::vector<StoreLink> links;
    HRESULT hr = Links(true, role, false, levelCount, levelIds, &links);
    if (FAILED(hr)) return hr;
    const StorePath path = StoreMakePath(levelCount, levelIds);
    const std::u16string text = Text(name);
    std::set<GUID> liveChildren, allChildren;
    for (const StoreLink& l : links) {
      StoreValue v;
      hr = transaction_->ReadAttribute(l.key.child, text, path, &v);
      if (FAILED(hr)) return hr;
      if (!ValueEquals(v, value)) continue;
      allChildren.insert(l.key.child);
      if (l.Live()) liveChildren.insert(l.key.child);
    }
    *live = static_cast<LONG>(liveChildren.size());
    *all = static_cast<LONG>(allChildren.size());
    return S_OK;
  });
}

HRESULT ItemObject::EnumChildren(GUID* role, LONG, LONG flag2, LONG levelCount, GUID* levelIds,
                                 IEnumKSLINK** links) {
  if (!links) return E_POINTER;
  *links = nullptr;
  return StoreCall([&] {
    std::vector<StoreLink> found;
    HRESULT hr = Links(true, role, flag2 != 0, levelCount, levelIds, &found);
    return FAILED(hr) ? hr : LinkEnumerator::Create(found, links);
  });
}

HRESULT ItemObject::EnumParents(GUID* role, LONG, LONG flag2, LONG levelCount, GUID* levelIds,
                                IEnumKSLINK** links) {
  if (!links) return E_POINTER;
  *links = nullptr;
  return StoreCall([&] {
    std::vector<StoreLink> found;
    HRESULT hr = Links(false, role, flag2 != 0, levelCount, levelIds, &found);
    return FAILED(hr) ? hr : LinkEnumerator::Create(found, links);
  });
}

HRESULT ItemObject::GetQuery(IUnknown** query) {
  if (!query) return E_POINTER;
  *query = nullptr;
  return StoreCall([&] {
    return QueryObject::Create(transaction_, owner_.Get(), {id_}, reinterpret_cast<IKSEngineQuery**>(query));
  });
}

HRESULT ItemObject::Presence(REFGUID role, LONG liveOnly, LONG levelCount, GUID* levelIds, LONG* present) {
  if (!present) return E_POINTER;
  *present = 0;
  return StoreCall([&]() -> HRESULT {
    std::vector<StoreLink> links;
    if (role == GUID{}) {
      HRESULT hr = Links(false, nullptr, true, 0, nullptr, &links);
      *present = links.empty() ? 0 : 1;
      return hr;
    }
    HRESULT hr = Links(true, &role, liveOnly != 0, levelCount, levelIds, &links);
    *present = links.empty() ? 0 : 1;
    return hr;
  });
}

HRESULT ItemObject::GetRevisionState(LONG levelCount, GUID* levelIds, LONG* state) {
  if (!state) return E_POINTER;
  *state = 0;
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&] {
    StoreLinkFilter f;
    f.parent = id_;
    f.role = kKsVersionLink;
    f.anyLevel = true;
    f.liveOnly = false;
    std::vector<StoreLink> links;
    HRESULT hr = transaction_->FindLinks(f, {}, &links);
    const StorePath path = StoreMakePath(levelCount, levelIds);
    *state = static_cast<LONG>(std::count_if(links.begin(), links.end(), [&](const StoreLink& l) {
      return path.empty() || std::find(path.begin(), path.end(), l.level) != path.end();
    }));
    return hr;
  });
}

// ---- level merges ---------------------------------------------------------------------------------------

HRESULT ItemObject::MergeLevel(LONG n, LONG levelCount, GUID* levelIds, bool keep, bool withParentLinks) {
  if (n < 1 || n > levelCount || !levelIds) {
    return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"The level to merge lies outside the path.");
  }
  return StoreCall([&] {
    std::optional<GUID> to;
    if (keep) to = n >= 2 ? levelIds[n - 2] : GUID{};
    return transaction_->MoveLevel(id_, levelIds[n - 1], to, withParentLinks);
  });
}

// A submitted revision goes up one level with what filed it there: a document made in a working copy's context
// and released is in its folder for everyone who sees the parent level.
HRESULT ItemObject::Submit(LONG n, LONG levelCount, GUID* levelIds, LONG, LONG, LONG) {
  return MergeLevel(n, levelCount, levelIds, true, true);
}

HRESULT ItemObject::Revoke(LONG n, LONG levelCount, GUID* levelIds, LONG, DATE, GUID*) {
  return MergeLevel(n, levelCount, levelIds, false);
}

HRESULT ItemObject::RevisionStartUpdate(REFGUID, DATE) { return S_OK; }

HRESULT ItemObject::KeepLevel(LONG levelCount, GUID* levelIds, LONG, LONG) {
  return MergeLevel(levelCount, levelCount, levelIds, true);
}

HRESULT ItemObject::DropLevel(LONG levelCount, GUID* levelIds, LONG, LONG, LONG) {
  return MergeLevel(levelCount, levelCount, levelIds, false);
}

HRESULT ItemObject::MoveToContext(REFGUID from, REFGUID to, LONG) {
  return StoreCall([&] { return transaction_->MoveLevel(id_, from, to); });
}

HRESULT ItemObject::AddVersionRelation(REFGUID olderId) {
  return StoreCall([&] {
    StoreLinkKey key{olderId, id_, GUID{}, kKsRelatedItemLink};
    HRESULT hr = transaction_->AddLink(key, 0, 5, {});
    return hr == KSCI_E_LINKALREADYEXISTS ? S_OK : hr;
  });
}

HRESULT ItemObject::ItemAction(LONG, LONG, LONG) { return S_OK; }

HRESULT ItemObject::RewriteLink(KSLINK* link) { return link ? S_OK : E_POINTER; }

HRESULT ItemObject::ItemAction2(LONG, LONG, LONG) { return S_OK; }

HRESULT ItemObject::AfterCopy() { return S_OK; }

HRESULT ItemObject::OpenForChange() { return S_OK; }

HRESULT ItemObject::CloseForChange() { return S_OK; }

HRESULT ItemObject::NeedsOwnTransaction(LONG* needed) {
  if (!needed) return E_POINTER;
  *needed = 0;
  return S_OK;
}

HRESULT ItemObject::NeedsOpen(LONG* needed) {
  if (!needed) return E_POINTER;
  *needed = 0;
  return S_OK;
}

// ---- history versions -----------------------------------------------------------------------------------

HRESULT ItemObject::RevertToDate(DATE date) {
  return StoreCall([&] { return HistoryVersions::Revert(*transaction_, id_, date); });
}

HRESULT ItemObject::HistoryVersion(IKSItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  return StoreCall([&]() -> HRESULT {
    Store::ReadScope snapshot(transaction_->GetStore());
    GUID version{};
    HRESULT hr = HistoryVersions::Find(*transaction_, id_, 0, &version, nullptr);
    return FAILED(hr) ? hr : ItemObject::Create(owner_.Get(), transaction_, version, item);
  });
}

HRESULT ItemObject::FindVersionByValue(GUID* role, REFGUID versionRole, BSTR name, VARIANT value, LONG levelCount,
                                       GUID* levelIds, GUID* versionId, LONG* matches) {
  if (!versionId || !matches) return E_POINTER;
  *versionId = GUID{};
  *matches = 0;
  if (!PathArgsOk(levelCount, levelIds)) return BadPath();
  return StoreCall([&]() -> HRESULT {
    Store::ReadScope snapshot(transaction_->GetStore());
    HRESULT hr = FindVersionByIndex(role, versionRole, name, value, levelCount, levelIds, versionId, matches);
    if (hr != S_FALSE) return hr;
    *versionId = GUID{};
    *matches = 0;
    return WalkVersions(role, versionRole, name, value, levelCount, levelIds, versionId, matches);
  });
}

// A value read as GetAttribute reads it: path expressions through the evaluator, names directly.
HRESULT ItemObject::ReadAs(const GUID& item, const std::u16string& name, const StorePath& path, StoreValue* out) {
  return PathParser::IsPath(name) ? PathEvaluator(*transaction_, path).ReadName(item, name, out)
                                  : transaction_->ReadAttribute(item, name, path, out);
}

HRESULT ItemObject::WalkVersions(GUID* role, REFGUID versionRole, BSTR name, const VARIANT& value, LONG levelCount,
                                 GUID* levelIds, GUID* versionId, LONG* matches) {
  const std::u16string text = Text(name);
  const StorePath path = StoreMakePath(levelCount, levelIds);
  std::vector<StoreLink> children;
  HRESULT hr = Links(true, role, true, levelCount, levelIds, &children);
  if (FAILED(hr)) return hr;
  for (const StoreLink& child : children) {
    StoreLinkFilter filter;
    filter.parent = child.key.child;
    filter.role = versionRole;
    filter.anyLevel = true;
    std::vector<StoreLink> versions;
    if (FAILED(hr = transaction_->FindLinks(filter, {}, &versions))) return hr;
    for (const StoreLink& version : versions) {
      StoreValue v;
      if (FAILED(hr = ReadAs(version.key.child, text, path, &v))) return hr;
      if (!SameValueExactly(v, value)) continue;
      if ((*matches)++ == 0) *versionId = version.key.child;
    }
  }
  return S_OK;
}

// The versions that hold a text are among the few items the value index names for it: each is kept when it is
// a version of a child and its value is the text exactly. Most items that hold a name are no version, so whether
// something holds the candidate as a version is asked before its value is read.
HRESULT ItemObject::FindVersionByIndex(GUID* role, REFGUID versionRole, BSTR name, const VARIANT& value,
                                       LONG levelCount, GUID* levelIds, GUID* versionId, LONG* matches) {
  if (value.vt != VT_BSTR || PathParser::IsPath(Text(name))) return S_FALSE;
  const std::u16string text = Text(name);
  std::vector<GUID> candidates;
  HRESULT hr = IndexCandidates(text, Text(value.bstrVal),
                               [&](const StoreValue& v) { return SameValueExactly(v, value); }, &candidates);
  if (hr != S_OK) return hr;
  const StorePath levels = StoreMakePath(levelCount, levelIds);
  for (const GUID& candidate : candidates) {
    StoreLinkFilter holders;
    holders.child = candidate;
    holders.role = versionRole;
    holders.anyLevel = true;
    std::vector<StoreLink> held;
    if (FAILED(hr = transaction_->FindLinks(holders, {}, &held))) return hr;
    if (held.empty()) continue;
    StoreValue v;
    if (FAILED(hr = transaction_->ReadAttribute(candidate, text, levels, &v))) return hr;
    if (!SameValueExactly(v, value)) continue;
    for (const StoreLink& holder : held) {
      StoreLinkFilter filter;
      filter.parent = id_;
      filter.child = holder.key.parent;
      if (role) filter.role = *role;
      filter.anyLevel = levelCount == 0;
      std::vector<StoreLink> links;
      if (FAILED(hr = transaction_->FindLinks(filter, levels, &links))) return hr;
      // The walk meets a version once for each link that files its holder here.
      for (size_t n = 0; n < links.size(); ++n) {
        if (++*matches > 1) return S_FALSE;  // several: the walk says which comes first
        *versionId = candidate;
      }
    }
  }
  return S_OK;
}

HRESULT ItemObject::HistoryStillNeeded(LONG* needed) {
  if (!needed) return E_POINTER;
  *needed = 0;
  return StoreCall([&] {
    Store::ReadScope snapshot(transaction_->GetStore());
    return HistoryVersions::CountNeeded(*transaction_, id_, needed);
  });
}
