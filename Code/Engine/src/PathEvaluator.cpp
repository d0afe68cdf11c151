#include "PathEvaluator.h"

#include "PathParser.h"

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

constexpr const char16_t* kSource = u"Engine path";

// Appends ids not yet seen, keeping first places.
void AppendNew(const std::vector<GUID>& ids, std::unordered_set<GUID>* seen, std::vector<GUID>* out) {
  for (const GUID& id : ids) {
    if (seen->insert(id).second) out->push_back(id);
  }
}

}  // namespace

PathEvaluator::PathEvaluator(StoreTransaction& txn, StorePath contexts) : txn_(txn), contexts_(std::move(contexts)) {}

HRESULT PathEvaluator::ParseWithErrorInfo(std::u16string_view text, PathExpression* out) {
  std::u16string message;
  HRESULT hr = PathParser::Parse(text, out, &message);
  if (hr < 0) return CvSetErrorInfo(hr, kSource, message.c_str());
  return S_OK;
}

bool PathEvaluator::KeepsEveryItem(const PathAlternative& alt) {
  if (!alt.property.empty()) return false;
  return std::all_of(alt.steps.begin(), alt.steps.end(), [](const PathStep& step) {
    return step.filter && (step.closure || step.move == PathMove::ClassItem);
  });
}

std::u16string PathEvaluator::BracedIdText(const GUID& id) {
  char16_t buffer[40] = {};
  StringFromGUID2(id, buffer, 40);
  return buffer;
}

HRESULT PathEvaluator::Links(const StoreLinkFilter& filter, std::vector<StoreLink>* out) {
  StoreLinkFilter f = filter;
  f.anyLevel = contexts_.empty();
  f.liveOnly = true;
  return txn_.FindLinks(f, contexts_, out);
}

HRESULT PathEvaluator::MoveLinks(const PathStep& step, const GUID& item, const GUID* farEnd,
                                 std::vector<GUID>* out) {
  std::vector<StoreLink> links;
  StoreLinkFilter filter;
  filter.role = step.role;
  if (step.move == PathMove::Children) filter.parent = item;
  if (step.move == PathMove::Parents) filter.child = item;
  HRESULT hr = Links(filter, &links);
  if (hr < 0) return hr;
  for (const StoreLink& link : links) {
    out->push_back(step.move == PathMove::Children ? link.key.child : link.key.parent);
  }
  return S_OK;
}

HRESULT PathEvaluator::Move(const PathStep& step, const GUID& item, const GUID* farEnd, std::vector<GUID>* out) {
  if (step.move == PathMove::Parents) {
    HRESULT hr = MoveLinks(step, item, farEnd, out);
    if (hr < 0 || item != step.role) return hr;
    // The class pseudo-link seen from the class item: its instances.
    std::vector<GUID> instances;
    hr = txn_.ListItems(&item, &instances);
    if (hr < 0) return hr;
    out->insert(out->end(), instances.begin(), instances.end());
    return S_OK;
  }
  if (step.move == PathMove::ClassItem || step.move == PathMove::Children) {
    StoreItem row;
    HRESULT hr = txn_.GetItem(item, &row);
    bool exists = hr >= 0;
    if (hr == KSCI_E_NOOBJECT) SetErrorInfo(0, nullptr);
    else if (hr < 0) return hr;
    if (step.move == PathMove::ClassItem) {
      if (exists) out->push_back(row.classId);
      return S_OK;
    }
    hr = MoveLinks(step, item, farEnd, out);
    if (hr < 0) return hr;
    // The class pseudo-link: the item -> its class item over the class ID.
    if (exists && row.classId == step.role) out->push_back(row.classId);
    return S_OK;
  }
  // Pivot: as link object to the link's end; as an end to the link objects of its links.
  bool toChild = step.move == PathMove::PivotChildEnd;
  std::vector<StoreLink> links;
  StoreLinkFilter asObject;
  asObject.role = step.role;
  asObject.linkObject = item;
  HRESULT hr = Links(asObject, &links);
  if (hr < 0) return hr;
  for (const StoreLink& link : links) {
    const GUID& end = toChild ? link.key.child : link.key.parent;
    if (!farEnd || end == *farEnd) out->push_back(end);
  }
  links.clear();
  StoreLinkFilter asEnd;
  asEnd.role = step.role;
  if (toChild) asEnd.parent = item; else asEnd.child = item;
  if (farEnd) {
    if (toChild) asEnd.child = *farEnd; else asEnd.parent = *farEnd;
  }
  hr = Links(asEnd, &links);
  if (hr < 0) return hr;
  for (const StoreLink& link : links) {
    if (link.key.linkObject != GUID_NULL) out->push_back(link.key.linkObject);
  }
  return S_OK;
}

HRESULT PathEvaluator::Closure(const PathStep& step, const std::vector<GUID>& from, const GUID* farEnd,
                               std::vector<GUID>* out) {
  std::unordered_set<GUID> seen;
  AppendNew(from, &seen, out);
  for (size_t next = 0; next < out->size(); ++next) {
    std::vector<GUID> reached;
    GUID current = (*out)[next];
    HRESULT hr = Move(step, current, farEnd, &reached);
    if (hr < 0) return hr;
    AppendNew(reached, &seen, out);
  }
  return S_OK;
}

HRESULT PathEvaluator::Step(const PathStep& step, const std::vector<GUID>& from, const GUID* farEnd,
                            std::vector<GUID>* out) {
  if (step.closure) {
    std::vector<GUID> all;
    HRESULT hr = Closure(step, from, farEnd, &all);
    if (hr < 0) return hr;
    if (!step.filter) *out = std::move(all);
    else *out = from;  // the start is always part of a closure: a filtered closure keeps every object
    return S_OK;
  }
  std::unordered_set<GUID> seen;
  for (const GUID& item : from) {
    std::vector<GUID> reached;
    HRESULT hr = Move(step, item, farEnd, &reached);
    if (hr < 0) return hr;
    if (step.filter) {
      if (!reached.empty() && seen.insert(item).second) out->push_back(item);
    } else {
      AppendNew(reached, &seen, out);
    }
  }
  return S_OK;
}

HRESULT PathEvaluator::Reach(const PathAlternative& alt, const std::vector<GUID>& start, std::vector<GUID>* out,
                             const GUID* farEnd) {
  std::vector<GUID> current = start;
  for (size_t i = 0; i < alt.steps.size(); ++i) {
    const PathStep& step = alt.steps[i];
    bool pivot = step.move == PathMove::PivotChildEnd || step.move == PathMove::PivotParentEnd;
    std::vector<GUID> next;
    HRESULT hr = Step(step, current, i == 0 && pivot ? farEnd : nullptr, &next);
    if (hr < 0) return hr;
    current = std::move(next);
    if (current.empty()) break;
  }
  *out = std::move(current);
  return S_OK;
}

HRESULT PathEvaluator::ReadProperty(const GUID& item, const std::u16string& name, StoreValue* out) {
  *out = StoreValue{};
  HRESULT hr = txn_.ReadAttribute(item, name, contexts_, out);
  if (hr == KSCI_E_NOOBJECT) {
    SetErrorInfo(0, nullptr);
    *out = StoreValue{};
    return S_FALSE;
  }
  if (hr < 0) return hr;
  return out->IsNone() ? S_FALSE : S_OK;
}

HRESULT PathEvaluator::Collect(const PathExpression& path, const GUID& item, bool firstOnly,
                               std::vector<StoreValue>* out) {
  out->clear();
  for (const PathAlternative& alt : path.alternatives) {
    std::vector<GUID> reached;
    HRESULT hr = Reach(alt, {item}, &reached);
    if (hr < 0) return hr;
    for (const GUID& object : reached) {
      StoreValue value;
      if (alt.property.empty()) {
        value.vt = VT_BSTR;
        value.s = BracedIdText(object);
      } else {
        hr = ReadProperty(object, alt.property, &value);
        if (hr < 0) return hr;
      }
      if (value.IsNone()) continue;
      out->push_back(std::move(value));
      if (firstOnly) return S_OK;
    }
    if (!out->empty()) return S_OK;
  }
  return S_FALSE;
}

HRESULT PathEvaluator::Values(const PathExpression& path, const GUID& item, std::vector<StoreValue>* out) {
  return Collect(path, item, false, out);
}

HRESULT PathEvaluator::ReadFirst(const PathExpression& path, const GUID& item, StoreValue* out) {
  std::vector<StoreValue> values;
  HRESULT hr = Collect(path, item, true, &values);
  if (hr < 0) return hr;
  *out = values.empty() ? StoreValue{} : std::move(values.front());
  return values.empty() ? S_FALSE : S_OK;
}

HRESULT PathEvaluator::ReadName(const GUID& item, std::u16string_view name, StoreValue* out) {
  if (!PathParser::IsPath(name)) return ReadProperty(item, std::u16string(name), out);
  PathExpression path;
  HRESULT hr = ParseWithErrorInfo(name, &path);
  if (hr < 0) return hr;
  // The steps (links, then the values of the items they reach) read one snapshot of the committed rows, so that a
  // commit landing between two of them never pairs a link with a value it replaced.
  Store::ReadScope snapshot(txn_.GetStore());
  return ReadFirst(path, item, out);
}
