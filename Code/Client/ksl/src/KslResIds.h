// Ids of the texts of the support library's resource library (res/KSLRes.rc).
#pragma once

#define IDS_KSL_UNKNOWN_ERROR 1
