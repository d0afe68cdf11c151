#include "KsBootstrapSchema.h"

#include <Base/WideString.h>

#include <array>

namespace {

constexpr UINT T(UINT number) { return KsBootstrapText(number); }

constexpr KsBootstrapDefinition kCommon[] = {{T(110), T(111), 1, 128}, {T(113), T(114), 1, 128}};
constexpr KsBootstrapDefinition kPropertyDef[] = {
    {T(116), T(117), 4, 4}, {T(118), T(119), 3, 2}, {T(120), T(121), 4, 4}, {T(136), T(137), 1, 128}};
constexpr KsBootstrapDefinition kClass[] = {
    {T(125), T(126), 1, 128}, {T(142), T(143), 1, 128}, {T(128), T(129), 1, 128}, {T(150), T(151), 4, 4}};
constexpr KsBootstrapDefinition kComRef[] = {{T(131), T(132), 1, 128},
                                             {T(400), T(401), 1, 128},
                                             {T(402), T(403), 1, 128},
                                             {T(404), T(405), 1, 128},
                                             {T(406), T(407), 4, 4}};
constexpr KsBootstrapDefinition kStorage[] = {{T(134), T(135), 4, 4}, {T(120), T(121), 4, 4}, {T(150), T(151), 4, 4}};
constexpr KsBootstrapDefinition kContext[] = {
    {T(140), T(141), 4, 4}, {T(145), T(146), 8, 8}, {T(410), T(411), 1, 256}, {T(408), T(409), 1, 256}};
constexpr KsBootstrapDefinition kComplexLookupList[] = {{T(546), T(547), 1, 256}, {T(548), T(549), 1, 256}};
constexpr KsBootstrapDefinition kComplexLookupListLevel[] = {
    {T(532), T(533), 7, 2}, {T(534), T(535), 4, 4}, {T(544), T(545), 7, 2}};
constexpr KsBootstrapDefinition kComplexLookupListBranch[] = {{T(536), T(537), 4, 4}};
constexpr KsBootstrapDefinition kPrivilege[] = {{T(606), T(607), 1, 255}, {T(608), T(609), 1, 255},
                                                {T(610), T(611), 1, 255}, {T(700), T(701), 4, 4},
                                                {T(702), T(703), 4, 4},   {T(704), T(705), 4, 4},
                                                {T(706), T(707), 4, 4}};

constexpr std::array<KsBootstrapPropertySet, 10> kSets = {{
    {T(102), T(103), kCommon},
    {T(104), T(105), kPropertyDef},
    {T(100), T(101), kClass},
    {T(106), T(107), kComRef},
    {T(108), T(109), kStorage},
    {T(138), T(139), kContext},
    {T(538), T(539), kComplexLookupList},
    {T(540), T(541), kComplexLookupListLevel},
    {T(542), T(543), kComplexLookupListBranch},
    {T(604), T(605), kPrivilege},
}};

// Sets attached to the classes, by set name id.
constexpr UINT kCommonOnly[] = {T(102)};
constexpr UINT kWithClass[] = {T(102), T(100)};
constexpr UINT kWithPropertyDef[] = {T(102), T(104)};
constexpr UINT kWithComRef[] = {T(102), T(106)};
constexpr UINT kWithStorage[] = {T(102), T(108)};
constexpr UINT kWithContext[] = {T(102), T(138)};
constexpr UINT kWithPrivilege[] = {T(102), T(604)};
constexpr UINT kWithComplexLookupList[] = {T(102), T(538)};
constexpr UINT kWithLevel[] = {T(102), T(540)};
constexpr UINT kWithBranch[] = {T(102), T(542)};

constexpr std::array<KsBootstrapKind, 16> kKinds = {{
    {u"_CLASS_ROOT", T(200), T(190), u"{67CB6C80-B4AD-11D0-A75C-002018345407}", 0, kCommonOnly},
    {u"_CLASS_METASTORE", T(202), T(192), u"{67CB6C95-B4AD-11D0-A75C-002018345407}", 0, {}, true},
    {u"_CLASS_CLASS", T(201), T(191), u"{67CB6C89-B4AD-11D0-A75C-002018345407}", 1, kWithClass, true},
    {u"_CLASS_PROPERTYDEF", T(206), T(193), u"{68CB6CD0-B4AD-11D0-A75C-002018345407}", 0, kWithPropertyDef},
    {u"_CLASS_PROPERTYSET", T(208), T(194), u"{67CB6C13-B4AD-11D0-A75C-002018345407}", 1, kCommonOnly, true},
    {u"_CLASS_COMREF", T(209), T(195), u"{67CB6C14-B4AD-11D0-A75C-002018345407}", 1, kWithComRef, true},
    {u"_CLASS_STORAGE", T(210), T(196), u"{67CB6C17-B4AD-11D0-A75C-002018345407}", 1, kWithStorage, true},
    {u"_CLASS_CONTEXT", T(203), T(197), u"{67CB6C18-B4AD-11D0-A75C-002018345407}", 0, kWithContext},
    {u"_CLASS_KSPRIVILEGE", T(510), T(513), u"{67CB6C31-B4AD-11D0-A75C-002018345407}", 0, kWithPrivilege, true},
    {u"_CLASS_KSUSERROLE", T(511), T(514), u"{67CB6C30-B4AD-11D0-A75C-002018345407}", 0, kCommonOnly, true},
    {u"_CLASS_KSASSIGNMENT", T(512), T(515), u"{67CB6C32-B4AD-11D0-A75C-002018345407}", 0, kCommonOnly, true},
    {u"_CLASS_KSLOOKUPLIST", T(518), T(519), u"{67CB6D34-B4AD-11D0-A75C-002018345407}", 0, kCommonOnly, true},
    {u"_CLASS_KSLOOKUPVALUE", T(550), T(551), u"{67CB6C80-B4AD-11D0-A75C-002018345407}", 0, kCommonOnly},
    {u"_CLASS_KSCOMPLEXLOOKUPLIST", T(520), T(521), u"{67CB6D35-B4AD-11D0-A75C-002018345407}", 0,
     kWithComplexLookupList, true},
    {u"_CLASS_KSCOMPLEXLOOKUPLISTLEVEL", T(522), T(523), u"{67CB6D36-B4AD-11D0-A75C-002018345407}", 0, kWithLevel},
    {u"_CLASS_KSCOMPLEXLOOKUPLISTBRANCH", T(524), T(525), u"{67CB6D37-B4AD-11D0-A75C-002018345407}", 0,
     kWithBranch},
}};

}  // namespace

std::span<const KsBootstrapPropertySet> KsBootstrapPropertySets() { return kSets; }
std::span<const KsBootstrapKind> KsBootstrapKinds() { return kKinds; }

const KsBootstrapKind* KsBootstrapKindOf(LONG kind) {
  if (kind < 0 || kind >= static_cast<LONG>(kKinds.size())) return nullptr;
  return &kKinds[static_cast<size_t>(kind)];
}

bool KsNamesConfigurationKind(const OLECHAR* progId) {
  if (!progId) return false;
  for (const KsBootstrapKind& kind : kKinds) {
    if (kind.configuration && _wcsicmp(progId, kind.wrapperClsid) == 0) return true;
  }
  return false;
}
