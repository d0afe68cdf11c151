// Ids of the texts and pictures of the support library's resource library (res/KSLRes.rc).
#pragma once

#define IDS_KSL_UNKNOWN_ERROR 1

// The about window's pictures: the product's, the viewer's.
#define IDB_KSL_ABOUT 103
#define IDB_KSL_ABOUT_VIEWER 107

// The credits roll: each section's headings and its names, one a line.
#define IDS_KSL_CREDITS_DEVELOPMENT 300
#define IDS_KSL_CREDITS_DEVELOPMENT_NAMES 301
#define IDS_KSL_CREDITS_DOCUMENTATION 302
#define IDS_KSL_CREDITS_DOCUMENTATION_NAMES 303
#define IDS_KSL_CREDITS_PRODUCT 304
#define IDS_KSL_CREDITS_PRODUCT_NAMES 305
#define IDS_KSL_CREDITS_QUALITY 306
#define IDS_KSL_CREDITS_QUALITY_NAMES 307
