// The string ids of the pages' own messages (res/mgmtsnap.rc).
#pragma once

constexpr unsigned kIdsVaultPropertiesFailed = 770;  // "Unable to change vault properties.\n%1!ws!"
constexpr unsigned kIdsEnginePropertiesFailed = 775;
constexpr unsigned kIdsEnginePasswordInvalid = 779;
constexpr unsigned kIdsEnginePasswordFailed = 780;
constexpr unsigned kIdsSelectComputer = 506;
constexpr unsigned kIdsTaskServerUnavailable = 828;
constexpr unsigned kIdsEnterpriseServerUnavailable = 843;
// "Unable to change service %3!ws! on %2!ws!.\n%1!ws!"
constexpr unsigned kIdsServiceChangeFailed = 21000;
// "Unable to change the vault server's settings on %2!ws!.\n%1!ws!"
constexpr unsigned kIdsServerSettingFailed = 21001;
// "Unable to change the Webvane settings on %2!ws!.\n%1!ws!"
constexpr unsigned kIdsWebClientSettingsFailed = 21005;
