#include "edm/KsWorkflowStatusText.h"

#include "CKSError.h"
#include "edm/KsEdmTexts.h"

namespace edm {

namespace {

struct StatusTexts {
  ULONG code;
  UINT state;   // string id of the state name
  UINT action;  // string id of the action name; 0: none
};

constexpr StatusTexts kTexts[] = {
    {1, 6100, 6120},   {2, 6101, 6121},   {4, 6102, 6122},    {8, 6103, 6123},
    {16, 6104, 6124},  {32, 6105, 6125},  {64, 6106, 6126},   {128, 6107, 6127},
    {256, 6108, 6128}, {512, 6109, 6129}, {1024, 6110, 0},    {2048, 6111, 6131},
};
constexpr UINT kWorkingCopyText = 6112;
constexpr UINT kForwardText = 6130;
constexpr UINT kUnretireText = 6132;
constexpr ULONG kReleased = 1, kUnderChange = 16, kInReview = 64, kQuickChange = 512, kRetired = 2048;

// The action name's id, with its exceptions by the status the action starts from.
UINT ActionText(const StatusTexts& texts, ULONG fromStatus) {
  if (texts.code == kReleased && fromStatus == kRetired) return kUnretireText;
  if ((texts.code == kUnderChange || texts.code == kInReview) && fromStatus == texts.code) return kForwardText;
  return texts.action;
}

}  // namespace

HRESULT KsGetWorkflowStatusText(CKSError& error, ULONG code, bool state, ULONG fromStatus, BSTR* out,
                                bool workingCopy) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  for (const StatusTexts& texts : kTexts) {
    if (texts.code != code) continue;
    UINT id = state ? texts.state : ActionText(texts, fromStatus);
    if (state && code == kQuickChange && workingCopy) id = kWorkingCopyText;
    if (!id) break;
    return KsLoadEdmString(error, id, out);
  }
  return error.Raise(E_INVALIDARG);
}

}  // namespace edm
