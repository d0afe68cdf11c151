#include "CUserPP_EMail.h"

namespace {

constexpr UINT kIdsNewAddressCaption = 1080;
constexpr UINT kIdsNewAddressPrompt = 1081;
constexpr UINT kIdsRemoveAddress = 1083;

}  // namespace

CUserPP_EMail::CUserPP_EMail(const UserPageContext& context)
    : OrderedListPage(1002, kList, {kIdsNewAddressCaption, kIdsNewAddressPrompt, kIdsRemoveAddress}, context) {}

HRESULT CUserPP_EMail::ReadStored(VARIANT* value) { return user()->get_EmailAddresses(value); }
HRESULT CUserPP_EMail::ClearStored() { return user()->ClearEmailAddresses(); }
HRESULT CUserPP_EMail::AddStored(BSTR text, LONG position) { return user()->AddEmailAddress(text, position); }
