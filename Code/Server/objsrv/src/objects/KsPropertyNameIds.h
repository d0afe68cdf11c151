// String ids of the property-set and property names that the wrappers read and write by id. The texts live in
// the library's string table (res/objsrv.rc, the block "Property names"); each id is 2000 + the name's number
// in the schema's name list, so that the names keep their numbers beside the message ids below 2000.
// Plain #defines: the resource compiler reads this file too.
#pragma once

#define IDS_PN_BASE 2000
#define IDS_PN_CLASSPROPERTYSET 2100
#define IDS_PN_COMMONPROPERTYSET 2102
#define IDS_PN_PROPERTYDEFPROPERTYSET 2104
#define IDS_PN_COMREFPROPERTYSET 2106
#define IDS_PN_STORAGEPROPERTYSET 2108
#define IDS_PN_INTERNALNAME 2110
#define IDS_PN_DISPLAYNAME 2113
#define IDS_PN_TYPE 2116
#define IDS_PN_LENGTH 2118
#define IDS_PN_EFFECTIVITYTYPES 2120
#define IDS_PN_ICONOPENNAME 2125
#define IDS_PN_PROGID 2128
#define IDS_PN_CR_CLSID 2131
#define IDS_PN_STG_FLAGS 2134
#define IDS_PN_CONTEXTPROPERTYSET 2138
#define IDS_PN_CTX_FLAGS 2140
#define IDS_PN_ICONCLOSENAME 2142
#define IDS_PN_CTX_CREATIONDATE 2145
#define IDS_PN_NEWCONTEXTNAME 2147
#define IDS_PN_NEWCONTEXTDISPLAYNAME 2148
#define IDS_PN_INHERITANCESTYLE 2150
#define IDS_PN_CR_CODEBASE 2400
#define IDS_PN_CR_FILEVERSION 2402
#define IDS_PN_CR_TYPEID 2404
#define IDS_PN_CR_FLAGS 2406
#define IDS_PN_CONTEXTPATH 2408
#define IDS_PN_COMPLEXLOOKUPLISTPROPERTYSET 2538
#define IDS_PN_VALUESLINKROLE 2546
#define IDS_PN_OBJECTLINKROLE 2548
#define IDS_PN_PRIVILEGEPROPERTYSET 2604
#define IDS_PN_PRV_CATEGORY 2606
#define IDS_PN_PRV_GROUP 2700
#define IDS_PN_PRV_NUMBER 2702
#define IDS_PN_PRV_DTSAWARE 2704
#define IDS_PN_PRV_PROTECTIONMODE 2706
