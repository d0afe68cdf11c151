#include <Ksl/Help.h>

#include <Ksl/ClientKind.h>

#include <Ccl/CcReg.h>
#include <Ccl/ProductKey.h>

#include <Base/WideFormat.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <mutex>

namespace KSL {

namespace {

// The rows of the desktop client's and the configurator's topics are their help's content (context numbers in
// the order of their help files, pages under "Topics/"); the administration tools' rows are the console's.
constexpr HelpTopic kTopics[] = {
    {256, 1, u"Topics/Topic_256.htm"},
    {257, 2, u"Topics/Topic_257.htm"},
    {258, 3, u"Topics/Topic_258.htm"},
    {259, 4, u"Topics/Topic_259.htm"},
    {260, 5, u"Topics/Topic_260.htm"},
    {261, 6, u""},
    {262, 7, u"Topics/Topic_262.htm"},
    {295, 40, u"Topics/Topic_295.htm"},
    {263, 8, u"Topics/Topic_263.htm"},
    {264, 9, u"Topics/Topic_264.htm"},
    {265, 10, u"Topics/Topic_265.htm"},
    {266, 11, u"Topics/Topic_266.htm"},
    {267, 12, u""},
    {268, 13, u"Topics/Topic_268.htm"},
    {269, 14, u"Topics/Topic_269.htm"},
    {270, 15, u"Topics/Topic_270.htm"},
    {271, 16, u"Topics/Topic_271.htm"},
    {272, 17, u"Topics/Topic_272.htm"},
    {273, 18, u"Topics/Topic_273.htm"},
    {274, 19, u"Topics/Topic_274.htm"},
    {275, 20, u"Topics/Topic_275.htm"},
    {276, 21, u"Topics/Topic_276.htm"},
    {277, 22, u"Topics/Topic_277.htm"},
    {278, 23, u"Topics/Topic_278.htm"},
    {279, 24, u"Topics/Topic_279.htm"},
    {280, 25, u"Topics/Topic_280.htm"},
    {281, 26, u"Topics/Topic_281.htm"},
    {282, 27, u"Topics/Topic_282.htm"},
    {283, 28, u"Topics/Topic_283.htm"},
    {284, 29, u"Topics/Topic_284.htm"},
    {285, 30, u"Topics/Topic_285.htm"},
    {286, 31, u"Topics/Topic_286.htm"},
    {287, 32, u"Topics/Topic_287.htm"},
    {288, 33, u"Topics/Topic_288.htm"},
    {289, 34, u"Topics/Topic_289.htm"},
    {290, 35, u"Topics/Topic_290.htm"},
    {291, 36, u"Topics/Topic_291.htm"},
    {292, 37, u"Topics/Topic_292.htm"},
    {293, 38, u"Topics/Topic_293.htm"},
    {294, 39, u"Topics/Topic_294.htm"},
    {512, 1, u"Topics/Topic_512.htm"},
    {513, 2, u"Topics/Topic_513.htm"},
    {514, 3, u"Topics/Topic_514.htm"},
    {515, 4, u"Topics/Topic_515.htm"},
    {516, 5, u"Topics/Topic_516.htm"},
    {517, 6, u"Topics/Topic_517.htm"},
    {518, 7, u""},
    {521, 10, u"Topics/Topic_521.htm"},
    {523, 12, u"Topics/Topic_523.htm"},
    {525, 14, u"Topics/Topic_525.htm"},
    {526, 15, u"Topics/Topic_526.htm"},
    {528, 17, u"Topics/Topic_528.htm"},
    {530, 19, u"Topics/Topic_530.htm"},
    {532, 21, u"Topics/Topic_532.htm"},
    {534, 23, u"Topics/Topic_534.htm"},
    {536, 25, u"Topics/Topic_536.htm"},
    {537, 26, u"Topics/Topic_537.htm"},
    {538, 27, u"Topics/Topic_538.htm"},
    {539, 28, u""},
    {540, 29, u"Topics/Topic_540.htm"},
    {542, 31, u"Topics/Topic_542.htm"},
    {519, 8, u"Topics/Topic_519.htm"},
    {544, 33, u"Topics/Topic_544.htm"},
    {548, 37, u"Topics/Topic_548.htm"},
    {545, 34, u""},
    {546, 35, u""},
    {549, 38, u"Topics/Topic_549.htm"},
    {541, 30, u"Topics/Topic_541.htm"},
    {522, 11, u"Topics/Topic_522.htm"},
    {520, 9, u"Topics/Topic_520.htm"},
    {543, 32, u"Topics/Topic_543.htm"},
    {524, 13, u"Topics/Topic_524.htm"},
    {527, 16, u"Topics/Topic_527.htm"},
    {531, 20, u"Topics/Topic_531.htm"},
    {535, 24, u"Topics/Topic_535.htm"},
    {547, 36, u"Topics/Topic_547.htm"},
    {533, 22, u"Topics/Topic_533.htm"},
    {529, 18, u"Topics/Topic_529.htm"},
    {551, 40, u"Topics/Topic_551.htm"},
    {552, 41, u"Topics/Topic_552.htm"},
    {553, 42, u"Topics/Topic_553.htm"},
    {554, 43, u"Topics/Topic_554.htm"},
    {555, 44, u"Topics/Topic_555.htm"},
    {556, 45, u"Topics/Topic_556.htm"},
    {557, 46, u"Topics/Topic_557.htm"},
    {558, 47, u"Topics/Topic_558.htm"},
    {559, 48, u"Topics/Topic_559.htm"},
    {560, 49, u"Topics/Topic_560.htm"},
    {561, 50, u"Topics/Topic_561.htm"},
    {1024, 576, u"1_Introduction/Introducing_Tessaline.htm"},
    {1026, 519, u"Backups_Recovery/Backups_Prepare.htm"},
    {1027, 537, u"Backups_Recovery/Backups_recovery.htm"},
    {1028, 596, u"Installation/UpgradeCorvana/UpgradeVaults.htm"},
    {1029, 520, u"Vaults/FileFilters.htm"},
    {1030, 538, u"ContentIndexing/ContentIndexing.htm"},
    {1031, 542, u"LocalWorkspace/LocalWorkspace.htm"},
    {1032, 403, u"NetworkAdministration/RescueAccount_Create.htm"},
    {1033, 551, u"Configuring_the_KSFS_server.htm"},
    {1034, 539, u"NetworkAdministration/NetworkAdministration.htm"},
    {1037, 451, u"Architecture/DAVServerService.htm"},
    {1038, 554, u"Create_Maintain_Vaults.htm"},
    {1039, 594, u"Architecture/Webvane.htm"},
    {1040, 633, u"Vaults/WebvaneLocation/CreateWebvaneLocation.htm"},
    {1041, 518, u"Mapping_a_drive.htm"},
    {1042, 540, u"NetworkAdministration/UserAdministration/UserAdministration.htm"},
    {1043, 516, u"NetworkAdministration/UserAdministration/UserAccounts.htm"},
    {1044, 517, u"NetworkAdministration/UserAdministration/UserGroups.htm"},
    {1045, 515, u"Vaults/Vault_Create.htm"},
    {1025, 506, u"Vaults/Vault_Properties.htm"},
    {1046, 402, u"Vaults/VaultConsistencyToolkit/VaultConsistencyWizard.htm"},
    {1047, 399, u"Vaults/VaultConsistencyToolkit/StreamRecoveryWizard.htm"},
    {1048, 401, u"ArchiveDocuments/VaultArchiveWizard.htm"},
    {1280, 119, nullptr},
    {1281, 126, nullptr},
    {1792, 107, nullptr},
    {1793, 579, nullptr},
    {1794, 580, nullptr},
    {1795, 554, nullptr},
    {0, 0, nullptr},
};

struct Range {
  LONG first;
  LONG last;
  const char16_t* chm;
  DWORD kind;
};

constexpr Range kRanges[] = {
    {0x100, 0x1FF, u"Corvana_UG", KS_CLIENT_DESKTOP},     {0x200, 0x2FF, u"Corvana_CG", KS_CLIENT_CONFIGURATOR},
    {0x400, 0x4FF, u"Corvana_AG", KS_CLIENT_ADMIN},       {0x500, 0x5FF, u"CorvanaAPWModule_UG", 0},
    {0x600, 0x6FF, u"CorvanaAPWModule_CG", 0},            {0x700, 0x7FF, u"Corvana_VR", KS_CLIENT_SCRIPT},
    {0x800, 0x8FF, u"CorvanaFDAModule_UG", 0},            {0x900, 0x9FF, u"CorvanaFDAModule_CG", 0},
};

const Range* RangeOf(LONG id) {
  for (const Range& range : kRanges)
    if (id >= range.first && id <= range.last) return &range;
  return nullptr;
}

struct KindTexts {
  const char16_t* code;
  const char16_t* guide;
  const char16_t* page;
};

KindTexts TextsOf(DWORD kind) {
  switch (kind) {
    case KS_CLIENT_DESKTOP: return {u"ug", u"UserGuide", u"Benchmate/Benchmate.htm"};
    case KS_CLIENT_CONFIGURATOR: return {u"cg", u"Config_Guide", u"CorvanaEnterpriseConfigurator.htm"};
    case KS_CLIENT_ADMIN_TOOLS:
    case KS_CLIENT_ADMIN: return {u"ag", u"AdminGuide", u"1_Introduction/Introducing_Tessaline.htm"};
    case KS_CLIENT_SCRIPT: return {u"vr", u"VBScript_API", u"CorvanaEnterprise_ScriptEditor.htm"};
    default: return {u"ug", u"UserGuide", u"Introduction/Introducing_Tessaline.htm"};
  }
}

CString MachineString(const char16_t* name, const char16_t* fallback) {
  CString value;
  if (!CcReadMachineString(nullptr, name, &value) || value.IsEmpty()) return CString(fallback);
  return value;
}

QString Q(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }
CString C(const QString& text) { return CString(reinterpret_cast<const char16_t*>(text.utf16())); }

bool IsPage(const HelpTopic& topic) { return topic.target > 0xFFFF; }

std::mutex g_appHelpLock;
CString g_appHelpFile;

}  // namespace

const HelpTopic* FindHelpTopic(LONG id) {
  if (id < 0) return &kTopics[0];
  if (id == 0) return nullptr;
  for (const HelpTopic* topic = kTopics; topic->id != 0; ++topic)
    if (topic->id == id) return topic;
  return nullptr;
}

CString GetTopicChmName(LONG id) {
  const Range* range = RangeOf(id);
  return range ? CString(range->chm) : CString();
}

DWORD GetTopicClientKind(LONG id) {
  const Range* range = RangeOf(id);
  return range ? range->kind : 0;
}

CString GetHelpFileName(DWORD kind) {
  const char16_t* base = u"Corvana_UG";
  switch (kind) {
    case KS_CLIENT_CONFIGURATOR: base = u"Corvana_CG"; break;
    case KS_CLIENT_ADMIN_TOOLS:
    case KS_CLIENT_ADMIN: base = u"Corvana_AG"; break;
    case KS_CLIENT_SCRIPT: base = u"Corvana_VR"; break;
    case KS_CLIENT_VIEWER: base = u"View_UG"; break;
    default: break;
  }
  return CString(base) + u".chm";
}

CString GetHelpFilePath(DWORD kind, bool check) {
  const CString name = GetHelpFileName(kind);
  // The installation folder: the path of a kind without a program of its own.
  const CString path = GetClientExePath(KS_CLIENT_SCRIPT) + name;
  if (!check || QFileInfo(Q(path)).isFile()) return path;
  const QString found = QStandardPaths::findExecutable(Q(name), {});
  if (!found.isEmpty()) return C(found);
  // A help file is no program: look for it by name along the search path as it is.
  for (const QString& folder : qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
    const QString candidate = QDir(folder).filePath(Q(name));
    if (QFileInfo(candidate).isFile() && candidate.size() <= 260) return C(candidate);
  }
  return {};
}

CString SetAppHelpFile(DWORD kind) {
  const CString path = GetHelpFilePath(kind, true);
  std::lock_guard<std::mutex> guard(g_appHelpLock);
  g_appHelpFile = path;
  return path;
}

CString GetAppHelpFile() {
  std::lock_guard<std::mutex> guard(g_appHelpLock);
  return g_appHelpFile;
}

CString GetWebHelpUrl(LONG id, ULONG contextNumber) { return GetWebHelpUrlFor(id, contextNumber, GetProcessClientKind()); }

CString GetWebHelpUrlFor(LONG id, ULONG contextNumber, DWORD programKind) {
  const CString base = MachineString(u"WebHelpBaseURL", u"");
  const CString skin = MachineString(u"WebHelpSkinName", u"Corvana WebHelp");
  const CString version = MachineString(u"WebHelpVersion", kReleaseName);
  const DWORD topicKind = GetTopicClientKind(id);
  const KindTexts texts = TextsOf(topicKind ? topicKind : programKind);
  if (!base.IsEmpty()) {
    QString url = Q(base);
    if (!url.endsWith(u'/')) url += u'/';
    const QString chm = Q(GetTopicChmName(id));
    const QString product = chm.startsWith(QStringLiteral("CorvanaFDAModule")) ? QStringLiteral("fda")
                            : chm.startsWith(QStringLiteral("CorvanaAPWModule")) ? QStringLiteral("apw")
                                                                                 : QStringLiteral("corvana");
    const QString code = QString::fromUtf16(texts.code);
    url += QStringLiteral("en/%1/%2/%3/%1_%3.htm#CSHID=%4&%5")
               .arg(product, Q(version), code)
               .arg(contextNumber)
               .arg(Q(skin));
    return C(url);
  }
  const HelpTopic* topic = FindHelpTopic(id);
  QString url = QString::fromUtf16(kOnlineHelpSite) + Q(version) + QStringLiteral("/Content/Online_Help/") +
                QString::fromUtf16(texts.guide);
  if (!url.endsWith(u'/')) url += u'/';
  url += topic && topic->page && *topic->page ? QString::fromUtf16(topic->page) : QString::fromUtf16(texts.page);
  return C(url);
}

HelpReference GetHelpTopicRef(LONG id, DWORD kind) {
  HelpReference reference;
  DWORD useWeb = 1;
  CcReadUserSetting(u"Client", u"UseWebHelp", &useWeb);
  reference.web = useWeb != 0;
  if (kind == 0) kind = GetProcessClientKind();
  const HelpTopic* topic = FindHelpTopic(id);
  if (reference.web) {
    if (!topic) return reference;
    if (IsPage(*topic)) {
      reference.web = false;
    } else {
      reference.text = GetWebHelpUrlFor(topic->id, static_cast<ULONG>(topic->target), kind);
      if (!reference.text.IsEmpty()) return reference;
      reference.web = false;
    }
  }
  QString text = Q(GetHelpFilePath(kind, true)) + u';';
  if (topic) {
    const QString chm = Q(GetTopicChmName(topic->id));
    if (!Q(GetHelpFileName(kind)).startsWith(chm)) text += chm + QStringLiteral(".chm::");
    if (IsPage(*topic)) text += QString::fromUtf16(reinterpret_cast<const char16_t*>(topic->target));
    else text += QStringLiteral("#%1").arg(static_cast<long>(topic->target));
  }
  reference.text = C(text);
  return reference;
}

}  // namespace KSL
