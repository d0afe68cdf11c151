// The vault server's error table: its message rows in table order, the codes an appended message keeps, the
// code written to the event log, and the language-neutral texts of its string table (the language library, when
// one is loaded, carries the localised ones under the same ids).
#include "edm/KsEdmErrorTable.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"

#include <algorithm>
#include <iterator>

namespace {

// Table order: lookups scan from the top and the first row is the default of interface codes.
const KsErrorRow kMessageRows[] = {
    {CV_HR(0x80004005), 100, 0},  // E_FAIL
    {CV_HR(0x8007000E), 102, 0},  // E_OUTOFMEMORY
    {CV_HR(0x80070057), 103, 0},  // E_INVALIDARG
    {CV_HR(0x80070005), 104, 0},  // E_ACCESSDENIED
    {CV_HR(0x80004002), 154, 0},  // E_NOINTERFACE
    {CV_HR(0x80020008), 105, 0},  // DISP_E_BADVARTYPE
    {CV_HR(0x80020005), 146, 0},  // DISP_E_TYPEMISMATCH
    {CV_HR(0x800004DD), 137, 0},  // (no name)
    {CV_HR(0x80041074), 159, 0},  // KSOM_E_OBJECTWASDELETED
    {CV_HR(0x8004104D), 197, 0},  // KSOM_E_NOTINTHISCONTEXT
    {CV_HR(0x80041054), 198, 0},  // KSOM_E_INVALIDNAME
    {CV_HR(0x8004101E), 205, 0},  // KSOM_E_CANNOTGETOBJECT
    {CV_HR(0x80042001), 107, 0},  // KSEDM_E_NOREPOSITORYOPENED
    {CV_HR(0x80042002), 108, 0},  // KSEDM_E_ENVIRONMENTNOTINITIALIZED
    {CV_HR(0x80042003), 109, 0},  // KSEDM_E_BASELINENOTINITIALIZED
    {CV_HR(0x80042004), 110, 0},  // KSEDM_E_DOCUMENTNOTINITIALIZED
    {CV_HR(0x80042005), 111, 0},  // KSEDM_E_FOLDERNOTINITIALIZED
    {CV_HR(0x80042009), 115, 0},  // KSEDM_E_BASELINEALREADYEXISTS
    {CV_HR(0x8004200A), 116, 0},  // KSEDM_E_CANNOT_REOPEN
    {CV_HR(0x8004200B), 117, 0},  // KSEDM_E_DOCUMENTTYPENOTINITIALIZED
    {CV_HR(0x8004200C), 118, 0},  // KSEDM_E_DOCUMENTTYPEALREADYEXISTS
    {CV_HR(0x80042006), 119, 0},  // KSEDM_E_EXTENSIONMAPPINGNOTINITIALIZED
    {CV_HR(0x80042007), 120, 0},  // KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS
    {CV_HR(0x80042008), 125, 0},  // KSEDM_E_NAVIGATIONVIEWALREADYEXISTS
    {CV_HR(0x8004200E), 122, 0},  // KSEDM_E_DOCTYPESTILLMAPPED
    {CV_HR(0x8004200F), 123, 0},  // KSEDM_E_NODOCTYPEASSOCIATED
    {CV_HR(0x80042010), 124, 0},  // KSEDM_E_UNDERREVISION
    {CV_HR(0x80042026), 126, 0},  // KSEDM_E_NOTUNDERREVISION
    {CV_HR(0x80042011), 112, 0},  // KSEDM_E_NAVIGATIONVIEWNOTINITIALIZED
    {CV_HR(0x80042012), 113, 0},  // KSEDM_E_PROPERTYFILTERNOTINITIALIZED
    {CV_HR(0x80042013), 114, 0},  // KSEDM_E_NAVIGATIONLEVELNOTINITIALIZED
    {CV_HR(0x80042014), 127, 0},  // KSEDM_E_PROPERTYFILTERALREADYEXISTS
    {CV_HR(0x80042015), 128, 0},  // KSEDM_E_NAVIGATIONLEVELALREADYEXISTS
    {CV_HR(0x80042016), 129, 0},  // KSEDM_E_NONEXTNAVIGATIONLEVEL
    {CV_HR(0x80042018), 131, 0},  // KSEDM_E_NODEFAULTDOCTYPE
    {CV_HR(0x80042019), 132, 0},  // KSEDM_E_NOLEVELPROPERTIESDEFINED
    {CV_HR(0x8004201A), 133, 0},  // KSEDM_E_NOFILTERPROPERTY
    {CV_HR(0x8004201B), 134, 0},  // KSEDM_E_SPDCNOTINITIALIZED
    {CV_HR(0x8004201C), 135, 0},  // KSEDM_E_SPDCALREADYEXISTS
    {CV_HR(0x8004201D), 136, 0},  // KSEDM_E_NOUSERPDC
    {CV_HR(0x8004201E), 138, 0},  // KSEDM_E_ONLYONEPARENTFOLDERALLOWED
    {CV_HR(0x8004201F), 139, 0},  // KSEDM_E_FSOBJECTALREADYEXISTS
    {CV_HR(0x80042020), 140, 0},  // KSEDM_E_VBSCRIPTERROR
    {CV_HR(0x80042021), 141, 0},  // KSEDM_E_CANNOTINCREASEVERSIONNUMBER
    {CV_HR(0x80042022), 142, 0},  // KSEDM_E_PROCEDURENOTFOUND
    {CV_HR(0x80042023), 143, 0},  // KSEDM_E_UNEXPECTEDNUMARGS
    {CV_HR(0x80042024), 144, 0},  // KSEDM_E_SUBEXPECTED
    {CV_HR(0x80042025), 145, 0},  // KSEDM_E_FUNCTIONEXPECTED
    {CV_HR(0x80042027), 147, 0},  // KSEDM_E_CANNOTMOVETOSELF
    {CV_HR(0x80042028), 148, 0},  // KSEDM_E_CANNOTMOVETOSELFCHILD
    {CV_HR(0x80042029), 149, 0},  // KSEDM_E_NODEFAULTSPDC
    {CV_HR(0x8004202A), 150, 0},  // KSEDM_E_SELECTIONNOTINITIALIZED
    {CV_HR(0x8004202B), 151, 0},  // KSEDM_E_SEARCHQUERYNOTINITIALIZED
    {CV_HR(0x8004202C), 152, 0},  // KSEDM_E_INCORRECTDATAVERSION
    {CV_HR(0x8004202D), 153, 0},  // KSEDM_E_DOCTEMPLATENOTINITIALIZED
    {CV_HR(0x8004202F), 156, 0},  // KSEDM_E_CURRENTLYUNDERREVISION
    {CV_HR(0x80042030), 157, 0},  // KSEDM_E_INVALIDDOCNAME
    {CV_HR(0x800420A0), 160, 0},  // KSEDM_E_INVALIDFOLDERNAME
    {CV_HR(0x80042031), 158, 0},  // KSEDM_E_CANNOTCOPYTOSELFCHILD
    {CV_HR(0x80042033), 161, 0},  // KSEDM_E_CANNOTABORTNEWDRAFTVERSION
    {CV_HR(0x80042034), 162, 0},  // KSEDM_E_TRANSACTIONSTILLREFERENCED
    {CV_HR(0x80042035), 163, 0},  // KSEDM_E_ALREADYOPENED
    {CV_HR(0x80042036), 164, 0},  // KSEDM_E_WORKPACKAGENOTINITIALIZED
    {CV_HR(0x80042037), 165, 0},  // KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED
    {CV_HR(0x80042038), 166, 0},  // KSEDM_E_WORKPACKAGESTATENOTINITIALIZED
    {CV_HR(0x80042039), 167, 0},  // KSEDM_E_WORKPACKAGETRANSITIONNOTINITIALIZED
    {CV_HR(0x8004203B), 168, 0},  // KSEDM_E_NOTARGETWORKPACKAGESTATEASSIGNED
    {CV_HR(0x8004203C), 169, 0},  // KSEDM_E_NOINITIALWORKPACKAGESTATEASSIGNED
    {CV_HR(0x80042040), 170, 0},  // KSEDM_E_NOTALLOWEDONVAULTLEVEL
    {CV_HR(0x80042041), 171, 0},  // KSEDM_E_ONLYONEINITIALSTATEALLOWED
    {CV_HR(0x80042042), 172, 0},  // KSEDM_E_WORKPACKAGESTILLACTIVE
    {CV_HR(0x80042043), 173, 0},  // KSEDM_E_NOTINWORKPACKAGE
    {CV_HR(0x80042044), 174, 0},  // KSEDM_E_USESUBWORKPACKAGE
    {CV_HR(0x80042046), 176, 0},  // KSEDM_E_NOHISTORYMAINTAINED
    {CV_HR(0x80042048), 178, 0},  // KSEDM_E_INCOMPATIBLETARGETSTATE
    {CV_HR(0x80042049), 180, 0},  // KSEDM_E_NOTMAINREPOSITORY
    {CV_HR(0x8004204A), 181, 0},  // KSEDM_E_INVALIDVERSIONSEPARATOR
    {CV_HR(0x8004204B), 182, 0},  // KSEDM_E_NOEXTENSIONASSIGNED
    {CV_HR(0x8004204C), 183, 0},  // KSEDM_E_NOBASELINEFOUND
    {CV_HR(0x8004204D), 184, 0},  // KSEDM_E_NOSOURCEWORKPACKAGESTATEASSIGNED
    {CV_HR(0x8004204E), 185, 0},  // KSEDM_E_DOCUMENTTEMPLATEALREADYEXISTS
    {CV_HR(0x8004204F), 186, 0},  // KSEDM_E_SEARCHQUERYALREADYEXISTS
    {CV_HR(0x80042050), 187, 0},  // KSEDM_E_WORKPACKAGESTATUSALREADYEXISTS
    {CV_HR(0x80042051), 188, 0},  // KSEDM_E_WORKPACKAGETEMPLATEALREADYEXISTS
    {CV_HR(0x80042052), 189, 0},  // KSEDM_E_WORKPACKAGETRANSITIONALREADYEXISTS
    {CV_HR(0x80042053), 190, 0},  // KSEDM_E_CIRCULAR_REFERENCE
    {CV_HR(0x80042054), 191, 0},  // KSEDM_E_WPTYPENOTALLOWED
    {CV_HR(0x80042055), 192, 0},  // KSEDM_E_NVNOTALLOWEDINHISTORYMODE
    {CV_HR(0x80042056), 193, 0},  // KSEDM_E_WORKPACKAGENOTACTIVE
    {CV_HR(0x80042057), 194, 0},  // KSEDM_E_WORKPACKAGEALREADYEXISTS
    {CV_HR(0x80042058), 195, 0},  // KSEDM_E_SELECTIONALREADYEXISTS
    {CV_HR(0x80042059), 196, 0},  // KSEDM_E_FOLDERNOTEMPTY
    {CV_HR(0x8004205A), 199, 0},  // KSEDM_E_CANNOTREMOVEDEFAULTDOCTYPE
    {CV_HR(0x8004205B), 300, 0},  // KSEDM_E_CANNOTREMOVECURRENTSTATE
    {CV_HR(0x8004107B), 179, 0},  // KSOM_E_SERVERALREADYRUNNING
    {CV_HR(0x8004205C), 301, 0},  // KSEDM_E_REDLINEVERSIONALREADYBEGUN
    {CV_HR(0x8004205D), 302, 0},  // KSEDM_E_REDLINEVERSIONALREADYENDED
    {CV_HR(0x8004205E), 303, 0},  // KSEDM_E_NEWREDLINEVERSIONSACTIVE
    {CV_HR(0x8004205F), 304, 0},  // KSEDM_E_NOTALLOWEDONENDSTATE
    {CV_HR(0x80042060), 305, 0},  // KSEDM_E_DOCREFTYPENOTINITIALIZED
    {CV_HR(0x80042061), 306, 0},  // KSEDM_E_DOCREFNOTINITIALIZED
    {CV_HR(0x80042062), 307, 0},  // KSEDM_E_DOCREFTYPEALREADYEXISTS
    {CV_HR(0x80042063), 308, 0},  // KSEDM_E_DOCREFERENCED
    {CV_HR(0x80042064), 309, 0},  // KSEDM_E_REFERENCEDOCTYPENOTALLOWED
    {CV_HR(0x80042065), 310, 0},  // KSEDM_E_DOCREFVIEWNOTINITIALIZED
    {CV_HR(0x80042066), 311, 0},  // KSEDM_E_NODOCREFTYPEASSOCIATED
    {CV_HR(0x80042067), 312, 0},  // KSEDM_E_SECTIONWITHDISPLAYNAMEEXISTS
    {CV_HR(0x80042068), 313, 0},  // KSEDM_E_CANNOTREFERENCESELF
    {CV_HR(0x80042069), 314, 0},  // KSEDM_E_NOREFERENCEINTHISCONTEXT
    {CV_HR(0x8004206A), 315, 0},  // KSEDM_E_INCOMPATIBLEWITHSUBWPT
    {CV_HR(0x8004206B), 316, 0},  // KSEDM_E_INCOMPATIBLEWITHPARENTWPT
    {CV_HR(0x8004206C), 317, 0},  // KSEDM_E_THUMBNAILVERSIONALREADYBEGUN
    {CV_HR(0x8004206D), 318, 0},  // KSEDM_E_THUMBNAILVERSIONALREADYENDED
    {CV_HR(0x8004206E), 319, 0},  // KSEDM_E_UPGRADEFIRST
    {CV_HR(0x8004206F), 320, 0},  // KSEDM_E_ALREADYUPGRADED
    {CV_HR(0x80042070), 321, 0},  // KSEDM_E_TRANSITIONDOCACCESSDENIED
    {CV_HR(0x80042071), 322, 0},  // KSEDM_E_REFERENCESOFTYPESTILLEXIST
    {CV_HR(0x80042072), 323, 0},  // KSEDM_E_DOCUMENTSOFTYPESTILLEXIST
    {CV_HR(0x80042073), 324, 0},  // KSEDM_E_INPARENTWORKPACKAGE
    {CV_HR(0x80042074), 325, 0},  // KSEDM_E_CANNOTDELETEDOCUMENT
    {CV_HR(0x80042075), 326, 0},  // KSEDM_E_CANNOTDELETEFOLDER
    {CV_HR(0x80042076), 327, 0},  // KSEDM_E_WORKPACKAGESOFTYPESTILLEXIST
    {CV_HR(0x80042077), 328, 0},  // KSEDM_E_NOENDWORKPACKAGESTATEASSIGNED
    {CV_HR(0x80042078), 329, 0},  // KSEDM_E_NOINCOMINGTRANSITIONFOUND
    {CV_HR(0x80042079), 330, 0},  // KSEDM_E_NOOUTGOINGTRANSITIONFOUND
    {CV_HR(0x8004207A), 331, 0},  // KSEDM_E_NOSOURCESTATEASSIGNED
    {CV_HR(0x8004207B), 332, 0},  // KSEDM_E_NOTARGETSTATEASSIGNED
    {CV_HR(0x8004207C), 333, 0},  // KSEDM_E_STATESAREUNREACHABLE
    {CV_HR(0x8004207D), 334, 0},  // KSEDM_E_ENDSTATEISUNREACHABLE
    {CV_HR(0x8004207E), 335, 0},  // KSEDM_E_CANNOTCREATEKSCOMMANDSET
    {CV_HR(0x8004208E), 351, 0},  // KSEDM_E_FIELDPATHDEFINITIONNOTINITIALIZED
    {CV_HR(0x8004208F), 352, 0},  // KSEDM_E_FIELDPATHLEVELNOTINITIALIZED
    {CV_HR(0x80042090), 353, 0},  // KSEDM_E_FIELDPATHBRANCHNOTINITIALIZED
    {CV_HR(0x80042091), 354, 0},  // KSEDM_E_FIELDPATHNAMEPARTNOTINITIALIZED
    {CV_HR(0x80042092), 355, 0},  // KSEDM_E_FIELDPATHDEFINITIONALREADYEXISTS
    {CV_HR(0x80042093), 356, 0},  // KSEDM_E_FIELDPATHLEVELALREADYEXISTS
    {CV_HR(0x80042094), 357, 0},  // KSEDM_E_FIELDPATHBRANCHALREADYEXISTS
    {CV_HR(0x80042095), 358, 0},  // KSEDM_E_FIELDPATHNAMEPARTALREADYEXISTS
    {CV_HR(0x80042096), 359, 0},  // KSEDM_E_NOTMPFIELDPATHDEFINITIONFOUND
    {CV_HR(0x80042097), 360, 0},  // KSEDM_E_NOTABRANCHPOINT
    {CV_HR(0x80042098), 361, 0},  // KSEDM_E_BRANCHESSTILLDEFINED
    {CV_HR(0x80042099), 362, 0},  // KSEDM_E_LASTLEVELISBRANCHPOINT
    {CV_HR(0x8004209A), 363, 0},  // KSEDM_E_CANNOTMOVEBRANCHPOINT
    {CV_HR(0x8004209B), 364, 0},  // KSEDM_E_NOTLASTLEVEL
    {CV_HR(0x8004209C), 365, 0},  // KSEDM_E_FOLDERALREADYCONTROLLED
    {CV_HR(0x8004209D), 366, 0},  // KSEDM_E_ALLDOCSMUSTBERELEASED
    {CV_HR(0x8004209E), 367, 0},  // KSEDM_E_NOFIELDPATHROOTFOLDER
    {CV_HR(0x8004209F), 368, 0},  // KSEDM_E_CANNOTASSIGNROOTFOLDER
    {CV_HR(0x800420A1), 369, 0},  // KSEDM_E_DERIVENOTRELEASED
    {CV_HR(0x800420A2), 370, 0},  // KSEDM_E_REPLACENOTRELEASED
    {CV_HR(0x800420A3), 371, 0},  // KSEDM_E_ALREADYREPLACED
    {CV_HR(0x800420A4), 372, 0},  // KSEDM_E_CANNOTRELEASEPART
    {CV_HR(0x800420A5), 373, 0},  // KSEDM_E_STATECHANGENOTALLOWED
    {CV_HR(0x800420A6), 374, 0},  // KSEDM_E_CANNOTCREATENEWBRANCH
    {CV_HR(0x800420A7), 375, 0},  // KSEDM_E_DOCUMENTINWORKFLOW
    {CV_HR(0x800420A8), 376, 0},  // KSEDM_E_DOCUMENTNOTRELEASED
    {CV_HR(0x800420A9), 377, 0},  // KSEDM_E_FOLDERALREADYMAPPED
    {CV_HR(0x800420AA), 378, 0},  // KSEDM_E_PARENTFOLDERNOTMAPPED
    {CV_HR(0x800420AB), 379, 0},  // KSEDM_E_CANNOTMAPROOTFOLDER
    {CV_HR(0x800420AC), 380, 0},  // KSEDM_E_CANNOTMAPINTERMEDIATELEVEL
    {CV_HR(0x800420AD), 381, 0},  // KSEDM_E_ONLYALLOWEDONTEMPDEFINITION
    {CV_HR(0x800420AE), 382, 0},  // KSEDM_E_NOTALLOWEDONTEMPDEFINITION
    {CV_HR(0x800420AF), 383, 0},  // KSEDM_E_CANNOTUNMAPINTERMEDIATELEVEL
    {CV_HR(0x800420B0), 384, 0},  // KSEDM_E_PROPERTYALREADYASSIGNED
    {CV_HR(0x800420B1), 385, 0},  // KSEDM_E_CANNOTCHANGETODOPERSON
    {CV_HR(0x800420B2), 386, 0},  // KSEDM_E_SPDCINUSE
    {CV_HR(0x800420B5), 387, 0},  // KSEDM_E_SUBPART_EXISTS
    {CV_HR(0x800420B6), 388, 0},  // KSEDM_E_ONEORMORE_SUBPARTS
    {CV_HR(0x800420B7), 389, 0},  // KSEDM_E_NOTON_SUBPARTS
    {CV_HR(0x800420B8), 390, 0},  // KSEDM_E_NEEDHYBRIDDOCTYPE
    {CV_HR(0x800420B9), 391, 0},  // KSEDM_E_SOURCEREFERENCED
    {CV_HR(0x800420BA), 392, 0},  // KSEDM_E_NO_SUBPARTS
    {CV_HR(0x800420BB), 393, 0},  // KSEDM_E_REPORTNOTINITIALIZED
    {CV_HR(0x800420BC), 394, 0},  // KSEDM_E_REPORTALREADYEXISTS
    {CV_HR(0x800420BD), 395, 0},  // KSEDM_E_NODEFAULTSEARCHQUERY
    {CV_HR(0x800420BE), 396, 0},  // KSEDM_E_BOMREFDESTWRONG
    {CV_HR(0x800420BF), 397, 0},  // KSEDM_E_TOOMANYBOMREFS
    {CV_HR(0x800420C0), 398, 0},  // KSEDM_E_NOPRIVILEGETORENAMEGSQ
    {CV_HR(0x800420C1), 399, 0},  // KSEDM_E_NOPRIVILEGETOEXECUTEGSQ
    {CV_HR(0x800420C2), 400, 0},  // KSEDM_E_GSQUSEDBYREPORTS
    {CV_HR(0x800420C3), 401, 0},  // KSEDM_E_CANNOTAPPENDTOLOG
    {CV_HR(0x800420C4), 402, 0},  // KSEDM_E_NOPRIVILEGETOEXECUTEREPORT
    {CV_HR(0x800420C5), 403, 0},  // KSEDM_E_NOPRIVILEGETOCREATEGSQ
    {CV_HR(0x800420C6), 404, 0},  // KSEDM_E_ONLYONEVAULTALLOWED
    {CV_HR(0x800420C7), 405, 0},  // KSEDM_E_CANNOTENDDRAFT
    {CV_HR(0x800420C8), 406, 0},  // KSEDM_E_TOOMANYREFS
    {CV_HR(0x800420C9), 336, 0},  // KSEDM_E_RELEASEDVERSIONEXISTS
    {CV_HR(0x800420CA), 337, 0},  // KSEDM_E_KSFS_SERVICE_DISABLED
    {CV_HR(0x800420CB), 8200, 0},  // KSEDM_E_UPGRADEINPROGRESS: its own text, so the data store it names is shown
    {CV_HR(0x800420CC), 407, 0},  // KSEDM_E_NOTINWORKFLOW
    {CV_HR(0x800420CD), 408, 0},  // KSEDM_E_GLOBALIDALREADYCREATED
    {CV_HR(0x800420CE), 409, 0},  // KSEDM_E_DOCUMENTNOTFOUNDBYGLOBALID
    {CV_HR(0x800420CF), 410, 0},  // KSEDM_E_RETENTIONNOTINITIALIZED
    {CV_HR(0x800420D0), 411, 0},  // KSEDM_E_CONTENT_INDEXING_SERVICE
    {CV_HR(0x800420D1), 412, 0},  // KSEDM_E_WORKFLOWDEFNOTINITIALIZED
    {CV_HR(0x800420D2), 413, 0},  // KSEDM_E_WORKFLOWDEFALREADYEXISTS
    {CV_HR(0x800420D3), 414, 0},  // KSEDM_E_WORKFLOWSTATENOTINITIALIZED
    {CV_HR(0x800420D4), 415, 0},  // KSEDM_E_WORKFLOWSTATEALREADYEXISTS
    {CV_HR(0x800420D5), 416, 0},  // KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED
    {CV_HR(0x800420D6), 417, 0},  // KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS
    {CV_HR(0x800420D7), 418, 0},  // KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED
    {CV_HR(0x800420D8), 419, 0},  // KSEDM_E_WORKFLOWCONDITIONALREADYEXISTS
    {CV_HR(0x800420D9), 420, 0},  // KSEDM_E_NOWORKFLOWCONDITIONPROPERTY
    {CV_HR(0x800420DB), 422, 0},  // KSEDM_E_NOTARGETWORKFLOWSTATEASSIGNED
    {CV_HR(0x800420DA), 421, 0},  // KSEDM_E_NOSOURCEWORKFLOWSTATEASSIGNED
    {CV_HR(0x800420DC), 423, 0},  // KSEDM_E_ONLYONEWORKFLOWBEGINSTATEALLOWED
    {CV_HR(0x800420DD), 424, 0},  // KSEDM_E_ONLYONEWORKFLOWENDSTATEALLOWED
    {CV_HR(0x800420DE), 425, 0},  // KSEDM_E_NOTINCONFIGURABLEWORKFLOW
    {CV_HR(0x800420DF), 426, 0},  // KSEDM_E_INCONFIGURABLEWORKFLOW
    {CV_HR(0x800420E0), 427, 0},  // KSEDM_E_CANNOTSTARTCONFIGURABLEWORKFLOW
    {CV_HR(0x800420E1), 428, 0},  // KSEDM_E_WORKFLOWDEFINUSE
    {CV_HR(0x800420E2), 429, 0},  // KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION
    {CV_HR(0x800420E3), 430, 0},  // KSEDM_E_INVALIDWORKFLOWTRANSITION
    {CV_HR(0x800420E4), 431, 0},  // KSEDM_E_CREATENEWREVISONNOTALLOWED
    {CV_HR(0x800420E5), 432, 0},  // KSEDM_E_INVALIDWORKFLOWSTATE
    {CV_HR(0x800420E6), 8018, 0},  // KSEDM_E_NOPRIVILEGETOUSENAVIGATIONVIEW
    {CV_HR(0x800420E7), 433, 0},  // KSEDM_E_CANNOTMIGRATE_INVALIDDOCSTATE
    {CV_HR(0x800420E8), 434, 0},  // KSEDM_E_CANNOTMIGRATE_SAMEWORKFLOW
    {CV_HR(0x800420E9), 435, 0},  // KSEDM_E_CANNOTREMOVEWORKFLOWSTATE
    {CV_HR(0x800420EA), 436, 0},  // KSEDM_E_CANNOTREMOVEWORKFLOWDEF
    {CV_HR(0x800420EB), 439, 0},  // KSEDM_E_WORKFLOWCANNOTREVERT
    {CV_HR(0x800420EC), 440, 0},  // KSEDM_E_CDWFNOTAVAILABLEINWIMON
    {CV_HR(0x800420ED), 441, 0},  // KSEDM_E_NOTALLOWED_MULTIPLE_TODO_ON_EDIT
    {CV_HR(0x800420EE), 3775, 0},  // KSEDM_E_FOLDERTYPEALREADYEXISTS
    {CV_HR(0x800420EF), 3778, 0},  // KSEDM_E_FOLDERTYPENOTINITIALIZED
    {CV_HR(0x800420F0), 3779, 0},  // KSEDM_E_FOLDERSOFTYPESTILLEXIST
    {CV_HR(0x800420F1), 3781, 0},  // KSEDM_E_CONFIGURABLEFOLDERNOTINITIALIZED
    {CV_HR(0x800420F2), 3782, 0},  // KSEDM_E_FOLDERNOTCONFIGURABLE
    {CV_HR(0x800420F3), 3797, 0},  // KSEDM_E_FOLDERALREADYCONFIGURABLE
    {CV_HR(0x800420F4), 3798, 0},  // KSEDM_E_PROPERTYNOTFROMFOLDERTYPE
    {CV_HR(0x800420F5), 3801, 0},  // KSEDM_E_ROUTEDPROPERTYNOTINITIALIZED
    {CV_HR(0x800420F6), 3808, 0},  // KSEDM_E_PROJECTDEFINITIONALREADYEXISTS
    {CV_HR(0x800420F7), 3809, 0},  // KSEDM_E_PROJECTDEFINITIONNOTINITIALIZED
    {CV_HR(0x800420F8), 3822, 0},  // KSEDM_E_WFINTERLOCKALREADYEXISTS
    {CV_HR(0x800420F9), 3823, 0},  // KSEDM_E_WFINTERLOCKNOTINITIALIZED
    {CV_HR(0x800420FA), 442, 0},  // KSEDM_E_GLOBALIDALREADYCREATED_FOLDER
    {CV_HR(0x800420FB), 3837, 0},  // KSEDM_E_WFINTERLOCKFILTERNOTINITIALIZED
    {CV_HR(0x800420FC), 3833, 0},  // KSEDM_E_WFINTERLOCKCONDITIONALREADYEXISTS
    {CV_HR(0x800420FD), 3834, 0},  // KSEDM_E_WFINTERLOCKCONDITIONNOTINITIALIZED
    {CV_HR(0x800420FE), 3852, 0},  // KSEDM_E_NOTINPROJECTWORKFLOW
    {CV_HR(0x800420FF), 3853, 0},  // KSEDM_E_CANNOT_CONTROL_FOLDERTYPE_ON_BRANCHPOINT
    {CV_HR(0x80042100), 3872, 0},  // KSEDM_E_FUNCTIONNOTSUPPORTED
    {CV_HR(0x80042101), 3885, 0},  // KSEDM_E_WFPROPASSIGNMENTSNOTINITIALIZED
    {CV_HR(0x80042102), 3884, 0},  // KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED
    {CV_HR(0x80042103), 3883, 0},  // KSEDM_E_PROPERTYASSIGNMENTALREADYEXISTS
    {CV_HR(0x80042104), 3890, 0},  // KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED
    {CV_HR(0x80042105), 3891, 0},  // KSEDM_E_NOTAPROJECTFOLDER
    {CV_HR(0x80042106), 3892, 0},  // KSEDM_E_FOLDERNOTINPROJECT
    {CV_HR(0x80042107), 3893, 0},  // KSEDM_E_CANNOTSTARTPROJECTWORKFLOW
    {CV_HR(0x80042108), 3916, 0},  // KSEDM_E_CANNOTREMOVEPROJECTDEFINITION
    {CV_HR(0x80042109), 3925, 0},  // KSEDM_E_DOCISNOTPROJECTCOPY
    {CV_HR(0x8004210A), 3926, 0},  // KSEDM_E_ALREADYAPROJECTFOLDER
    {CV_HR(0x8004210B), 3927, 0},  // KSEDM_E_FOLDERTYPEDOESNTMATCHPROJECT
    {CV_HR(0x8004210C), 3930, 0},  // KSEDM_E_CANNOT_COPY_FROM_RELEASED_PROJECT_COPY
    {CV_HR(0x8004210D), 3931, 0},  // KSEDM_E_CANNOTREMOVEFOLDERTYPE
    {CV_HR(0x8004210E), 3932, 0},  // KSEDM_E_CANNOTREMOVESUBPROJECTDEFINITION
    {CV_HR(0x8004210F), 3939, 0},  // KSEDM_E_DOCPRESENTATIONSVIEWNOTINITIALIZED
    {CV_HR(0x80042110), 8032, 0},  // KSEDM_E_RENDITIONVERSIONALREADYBEGUN
    {CV_HR(0x80042111), 8033, 0},  // KSEDM_E_RENDITIONVERSIONALREADYENDED
    {CV_HR(0x80042112), 8034, 0},  // KSEDM_E_RENDITIONREDLINESVERSIONALREADYBEGUN
    {CV_HR(0x80042113), 8035, 0},  // KSEDM_E_RENDITIONREDLINESVERSIONALREADYENDED
    {CV_HR(0x80042114), 8054, 0},  // KSEDM_E_NOT_ENABLED_AUDIT
    {CV_HR(0x80042115), 8055, 0},  // KSEDM_E_NOT_ENABLED_EM_NOTIFICATIONS
    {CV_HR(0x80042117), 8059, 0},  // KSEDM_E_CANT_CREATE_AUDIT_TRAIL_SERVER
    {CV_HR(0x80042118), 8060, 0},  // KSEDM_E_CANT_INITIALIZE_AUDIT_TRAIL_SERVER
    {CV_HR(0x80042119), 8061, 0},  // KSEDM_E_CANT_CREATE_NOTIFICATION_MANAGER_SERVER
    {CV_HR(0x8004211A), 8062, 0},  // KSEDM_E_CANT_INITIALIZE_NOTIFICATION_MANAGER_SERVER
    {CV_HR(0x8004211B), 8063, 0},  // KSEDM_E_CANT_CREATE_SUBSCRIPTIONS_MANAGER_SERVER
    {CV_HR(0x8004211C), 8064, 0},  // KSEDM_E_CANT_INITIALIZE_SUBSCRIPTIONS_MANAGER_SERVER
    {CV_HR(0x8004211D), 8074, 0},  // KSEDM_E_FOLDERSEARCHQUERYALREADYEXISTS
    {CV_HR(0x8004211E), 8075, 0},  // KSEDM_E_FOLDERSEARCHQUERYNOTINITIALIZED
    {CV_HR(0x8004211F), 8098, 0},  // KSEDM_E_NOAUTODOCTYPE
    {CV_HR(0x80042120), 3959, 0},  // KSEDM_E_CANNOTREMOVEFOLDERTYPE_FPR
    {CV_HR(0x80042121), 3962, 0},  // KSEDM_E_WFINTERLOCKNOOBJECTS
    {CV_HR(0x80042122), 3963, 0},  // KSEDM_E_WFINTERLOCKSOMEOBJECTSLOST
    {CV_HR(0x80042123), 3964, 0},  // KSEDM_E_WFINTERLOCKSOMEOBJECTSEXIST
    {CV_HR(0x80042124), 8103, 0},  // KSEDM_E_FSOBJECTNOTFOUND
    {CV_HR(0x80042125), 8105, 0},  // KSEDM_E_NOTALLOWEDINSHAREDFOLDER
    {CV_HR(0x80042126), 8110, 0},  // KSEDM_E_CANNOTPURGE
    {CV_HR(0x80042127), 8111, 0},  // KSEDM_E_NOTADOCUMENTID
    {CV_HR(0x80042128), 8115, 0},  // KSEDM_E_CANNOT_CHANGETYPE_OF_SHAREDFOLDER
    {CV_HR(0x80042129), 8156, 0},  // KSEDM_E_WAITINGLISTNOTINITIALIZED
    {CV_HR(0x8004212A), 8157, 0},  // KSEDM_E_INVALID_TIMESTAMPFORMAT
    {CV_HR(0x8004212B), 8161, 0},  // KSEDM_E_NOWAITINGLIST
    {CV_HR(0x8004212C), 8164, 0},  // (no name)
    {CV_HR(0x8004212D), 8165, 0},  // (no name)
    {CV_HR(0x8004212E), 8166, 0},  // (no name)
    {CV_HR(0x8004212F), 8177, 0},  // (no name)
    {CV_HR(0x80042130), 8178, 0},  // (no name)
    {CV_HR(0x80041004), 8201, 0},  // KSOM_E_CANNOTCREATEINSTANCE
    {CV_HR(0x80041005), 8202, 0},  // KSOM_E_CLASSNOTREGISTERED
    // The object layer's codes this server raises itself: their own texts, not the default row's.
    {CV_HR(0x80041002), 8203, 0},  // KSOM_E_OBJECTNOTFOUND
    {CV_HR(0x80041011), 8204, 0},  // KSOM_E_CANNOTCONNECTTODATASTORE
    {CV_HR(0x80041022), 8205, 0},  // KSOM_E_CANNOTGETROOT
    // The document model's codes no row above describes, so that a client never reads the default row's text for
    // one of them.
    {CV_HR(0x8004203A), 8206, 0},  // KSEDM_E_WORKLISTNOTINITIALIZED
    {CV_HR(0x80042045), 8207, 0},  // KSEDM_E_NOINDIVIDUALRELEASEALLOWED
    {CV_HR(0x80042047), 8208, 0},  // KSEDM_E_INITIALSTATECANNOTBETARGETSTATE
    // The object layer's codes the folders, documents and their revisions raise themselves, with the object
    // layer's texts.
    {CV_HR(0x80041072), 8209, 0},  // KSOM_E_WASNOTMYCHILD
    {CV_HR(0x80041047), 8210, 0},  // KSOM_E_KEYNOTFOUND
    {CV_HR(0x800410B9), 8211, 0},  // KSOM_E_NOTONSUBOBJECT
    {CV_HR(0x800410BB), 8212, 0},  // KSOM_E_CANNOTATTACHHYBRID
    {CV_HR(0x8004102F), 8213, 0},  // KSOM_E_CANNOTGETUNIQUEPARENT
    {CV_HR(0x80041086), 8214, 0},  // KSOM_E_DIFFERENTOBJECTVERSIONS
    {CV_HR(0x800410D7), 8215, 0},  // KSOM_E_CANNOTRESTOREACTIVEVER
    {CV_HR(0x80041042), 8216, 0},  // KSOM_E_NOSTORAGE
    {CV_HR(0x80004001), 99, 0},  // E_NOTIMPL
    {CV_HR(0x8000FFFF), 106, 0},  // E_UNEXPECTED
};

// A method that puts its own message in front of one of these failures still returns the callee's code.
const int32_t kKeptCodes[] = {
    CV_HR(0x80040384),
    CV_HR(0x80040385),
    CV_HR(0x80040386),
    CV_HR(0x800406E0),
    CV_HR(0x800406E1),
    CV_HR(0x800406E2),
    CV_HR(0x800406E3),
    CV_HR(0x80040688),
    CV_HR(0x80040312),
    CV_HR(0x80040313),
    CV_HR(0x8004030C),
    CV_HR(0x8004030D),
    CV_HR(0x8004030F),
    CV_HR(0x80040310),
    CV_HR(0x8004037B),
    CV_HR(0x8004042D),
    CV_HR(0x8004042E),
    CV_HR(0x80040685),
    CV_HR(0x800406E4),
    CV_HR(0x800406E5),
    CV_HR(0x800406E6),
    CV_HR(0x80040387),
    CV_HR(0x80040388),
    CV_HR(0x80040389),
    CV_HR(0x80040622),
    CV_HR(0x80040325),
    CV_HR(0x80040217),
    CV_HR(0x800406DD),
    CV_HR(0x80041000),
};

const int32_t kLoggedCodes[] = {CV_HR(0x8007000E)};

struct Text {
  int32_t id;
  const char16_t* text;
};

// Sorted by id.
const Text kTexts[] = {
    {1, u"Corvana DAV Server"},
    {99, u"Not available."},
    {100, u"Unknown error"},
    {101, u"KSEDM.hlp"},
    {102, u"Out of memory."},
    {103, u"Invalid argument(s)."},
    {104, u"Access denied."},
    {105, u"Unsupported data type"},
    {106, u"An unexpected error occurred."},
    {107, u"No repository is currently opened."},
    {108, u"Environment not initialized."},
    {109, u"Baseline not initialized."},
    {110, u"Document not initialized."},
    {111, u"Folder not initialized."},
    {112, u"Navigation view not initialized."},
    {113, u"Property filter not initialized."},
    {114, u"Navigation level not initialized."},
    {115, u"Baseline already exists."},
    {116, u"Cannot reopen the last repository. Use OpenRepository first."},
    {117, u"Document type not initialized."},
    {118, u"Document type already exists."},
    {119, u"Extension mapping not initialized."},
    {120, u"Extension mapping already exists."},
    {122, u"Document type still mapped."},
    {123, u"No document type associated."},
    {124, u"Document '%s' is already under revision by %s."},
    {125, u"Navigation view '%s' already exists."},
    {126, u"Document '%s' is not under revision."},
    {127, u"Property filter '%s' already exists."},
    {128, u"Navigation view level '%s' already exists."},
    {129, u"No next navigation level."},
    {131, u"No default document type."},
    {132, u"No level properties defined."},
    {133, u"No property defined."},
    {134, u"Property definition collection not initialized."},
    {135, u"Property definition collection already exists."},
    {136, u"No user property definition collection."},
    {137, u"You are not logged on."},
    {138, u"Only one parent folder allowed."},
    {139, u"A document or folder with this name already exists in '%s'. The conflicting name is <%s>."},
    {140, u"Cannot run the VBScript code. %s"},
    {141, u"Cannot increase version number."},
    {142, u"Procedure not found."},
    {143, u"Entry point '%s' in VBScript has %ld arguments, but %ld arguments are required."},
    {144, u"Sub expected."},
    {145, u"Function expected."},
    {146, u"Type mismatch"},
    {147, u"Cannot move to self."},
    {148, u"Cannot move to self child."},
    {149, u"No default property definition collection."},
    {150, u"Selection not initialized."},
    {151, u"Search query not initialized."},
    {152, u"This vault was opened by a more recent version of the DAV Server than the current one. The repository version number is %ld, but the current DAV Server version number is %ld. Install the newer version and try again."},
    {153, u"Document template not initialized."},
    {154, u"Interface not supported"},
    {156, u"Currently under revision."},
    {157, u"Invalid document name."},
    {158, u"Cannot copy to self child."},
    {159, u"The object has been deleted."},
    {160, u"Invalid folder name."},
    {161, u"Cannot abort new draft version."},
    {162, u"Transaction still referenced."},
    {163, u"The repository was already opened."},
    {164, u"Work package not initialized."},
    {165, u"Work package template not initialized."},
    {166, u"Work package state not initialized."},
    {167, u"Work package transition not initialized."},
    {168, u"No target work package state assigned."},
    {169, u"No initial work area state assigned."},
    {170, u"Not allowed on vault level."},
    {171, u"Only one initial state allowed."},
    {172, u"Work package still active."},
    {173, u"Not in work package."},
    {174, u"Use sub work package."},
    {176, u"No history maintained."},
    {178, u"Incompatible target state."},
    {179, u"Another DAV Server process instance is already running.\nCheck the DCOM settings."},
    {180, u"Not main repository."},
    {181, u"Invalid version separator."},
    {182, u"No extension assigned."},
    {183, u"No baseline found."},
    {184, u"No source work package state assigned."},
    {185, u"Document template already exists."},
    {186, u"Search query '%s' already exists."},
    {187, u"Work package status already exists."},
    {188, u"Work package template already exists."},
    {189, u"Work package transition already exists."},
    {190, u"No circular references allowed"},
    {191, u"Work package type not allowed."},
    {192, u"New version not allowed in history mode."},
    {193, u"Work package not active."},
    {194, u"Work package already exists."},
    {195, u"Collection '%s' already exists."},
    {196, u"Folder not empty."},
    {197, u"Not allowed in this context."},
    {198, u"'%s' is not a valid name."},
    {199, u"Cannot remove default document type."},
    {205, u"Cannot get object"},
    {300, u"Cannot remove current state."},
    {301, u"Redline version already begun."},
    {302, u"Redline version already ended."},
    {303, u"New redline versions active."},
    {304, u"Not allowed on end state."},
    {305, u"Document reference type not initialized."},
    {306, u"Document reference not initialized."},
    {307, u"Document reference type already exists."},
    {308, u"Document referenced."},
    {309, u"Reference document type not allowed."},
    {310, u"Document reference view not initialized."},
    {311, u"No document reference type associated."},
    {312, u"A vault named '%s' already exists in datastore %s."},
    {313, u"Cannot reference self."},
    {314, u"No reference in this context."},
    {315, u"Incompatible with sub work package type."},
    {316, u"Incompatible with parent work package type."},
    {317, u"Thumbnail version already begun."},
    {318, u"Thumbnail version already ended."},
    {319, u"This vault must be upgraded to the new version by your system administrator."},
    {320, u"This vault was already upgraded."},
    {321, u"Transition document access denied."},
    {322, u"References of type still exist."},
    {323, u"Documents of type still exist."},
    {324, u"In parent work package."},
    {325, u"Cannot delete document."},
    {326, u"Cannot delete folder."},
    {327, u"Work packages of type still exist."},
    {328, u"No end work area state assigned."},
    {329, u"Work area state '%s' should have at least one incoming work area transition."},
    {330, u"Work area state '%s' should have at least one outgoing work area transition."},
    {331, u"Work area transition '%s' does not have a work area source state assigned."},
    {332, u"Work area transition '%s' does not have a work area target state assigned."},
    {333, u"Not all work area states are reachable from initial state."},
    {334, u"End state is not reachable from some work area states."},
    {335, u"Unable to create an instance of %s."},
    {336, u"Released version exists."},
    {337, u"The Kestrane File System service is disabled."},
    {351, u"Field path definition not initialized."},
    {352, u"Field path level not initialized."},
    {353, u"Field path branch not initialized."},
    {354, u"Field path name part not initialized."},
    {355, u"Field-Path definition already exists."},
    {356, u"Field-Path level '%s' already exists."},
    {357, u"Field-Path branch '%s' already exists."},
    {358, u"Field-Path name part '%s' already exists."},
    {359, u"No temporary field path definition found."},
    {360, u"Not a branch point."},
    {361, u"Branches still defined."},
    {362, u"Last level is branch point."},
    {363, u"Cannot move branch point."},
    {364, u"Not last level."},
    {365, u"Folder already controlled."},
    {366, u"All documents must be released."},
    {367, u"No field path root folder."},
    {368, u"Cannot assign root folder."},
    {369, u"Derive not released."},
    {370, u"Replace not released."},
    {371, u"Already replaced."},
    {372, u"Cannot release assembly '%s' because referenced part '%s' cannot be released, possibly due to its current status."},
    {373, u"State change not allowed."},
    {374, u"Cannot create new branch."},
    {375, u"Document in workflow."},
    {376, u"Document not released."},
    {377, u"Folder already mapped."},
    {378, u"Parent folder not mapped."},
    {379, u"Cannot map root folder."},
    {380, u"Cannot map intermediate level."},
    {381, u"Only allowed on temporary definition."},
    {382, u"Not allowed on temporary definition."},
    {383, u"Cannot unmap intermediate level."},
    {384, u"Property already assigned."},
    {385, u"Cannot change todo person."},
    {386, u"Property definition collection in use."},
    {387, u"Subpart exists."},
    {388, u"Document '%s' has %d hybrid part(s). Detach them first."},
    {389, u"Not on subparts."},
    {390, u"Need hybrid document type."},
    {391, u"Source referenced."},
    {392, u"No subparts."},
    {393, u"Report not initialized."},
    {394, u"Report '%s' already exists."},
    {395, u"No default search query."},
    {396, u"Bill of materials reference destination wrong."},
    {397, u"Too many references of type '%s'. Document '%s' may have only one incoming or outgoing reference of this type."},
    {398, u"No privilege to rename global search query."},
    {399, u"No privilege to execute global search query."},
    {400, u"Global search query used by reports."},
    {401, u"Cannot append to log."},
    {402, u"No privilege to execute report."},
    {403, u"No privilege to create global search query."},
    {404, u"This vault could not be opened. The datastore '%s' containing this vault has multiple vaults. Only one vault is allowed in a datastore."},
    {405, u"The action you are attempting cannot be executed. The document '%s' has outgoing references to %d document(s) that do(es) not exist in the parent context. Please release any referenced documents before performing this operation. Use Assembly Browser or Show References to see more information about the related documents."},
    {406, u"Too many incoming references of type '%s'. Document '%s' may have only one incoming reference of this "
          u"type."},
    {407, u"Not in workflow."},
    {408, u"Global id already created."},
    {409, u"Document not found by global id."},
    {410, u"Retention not initialized."},
    {411, u"Content indexing service."},
    {412, u"Workflow definition is not initialized."},
    {413, u"Workflow definition '%s' already exists."},
    {414, u"Workflow state is not initialized."},
    {415, u"Workflow state '%s' already exists."},
    {416, u"Workflow transition is not initialized."},
    {417, u"Workflow transition '%s' already exists."},
    {418, u"Workflow condition is not initialized."},
    {419, u"Workflow condition '%s' already exists."},
    {420, u"Workflow condition has no property defined."},
    {421, u"No source workflow state assigned."},
    {422, u"No target workflow state assigned."},
    {423, u"Only one workflow initial state is allowed."},
    {424, u"Only one workflow end state is allowed."},
    {425, u"Not in configurable workflow."},
    {426, u"In configurable workflow."},
    {427, u"Cannot start configurable workflow."},
    {428, u"Workflow definition in use."},
    {429, u"Not available workflow transition."},
    {430, u"Invalid workflow transition."},
    {431, u"Create new revision not allowed."},
    {432, u"Invalid workflow state."},
    {433, u"Cannot migrate invalid document state."},
    {434, u"Cannot migrate same workflow."},
    {435, u"Cannot remove workflow state."},
    {436, u"Cannot remove workflow definition."},
    {439, u"Workflow cannot revert."},
    {440, u"Configurable workflow not available in work isolation mode."},
    {441, u"Multiple to-do persons are not allowed to edit documents in a workflow."},
    {442, u"Global id already created folder."},
    {3775, u"Folder type already exists."},
    {3778, u"Folder type not initialized."},
    {3779, u"Foldersoftypestillexist."},
    {3781, u"Configurable folder not initialized."},
    {3782, u"Folder not configurable."},
    {3797, u"Folder already configurable."},
    {3798, u"Property not from folder type."},
    {3801, u"Routed property not initialized."},
    {3808, u"Project definition '%s' already exists."},
    {3809, u"Project definition not initialized."},
    {3822, u"Workflow interlock '%s' already exists."},
    {3823, u"Workflow interlock is not initialized."},
    {3833, u"Workflow interlock condition '%s' already exists."},
    {3834, u"Workflow interlock condition is not initialized."},
    {3837, u"Workflow interlock filter is not initialized."},
    {3852, u"Not in project workflow."},
    {3853, u"Cannot control folder type on branch point."},
    {3872, u"Function not supported."},
    {3883, u"Property assignment '%s' already exists."},
    {3884, u"Property assignment is not initialized."},
    {3885, u"Collection of workflow property assignments is not initialized."},
    {3890, u"Multiple assignments to the same property are not allowed."},
    {3891, u"Not a project folder."},
    {3892, u"Folder not in project."},
    {3893, u"Cannot start project workflow."},
    {3916, u"Cannot remove project definition."},
    {3925, u"Document is not project copy."},
    {3926, u"Already a project folder."},
    {3927, u"Folder type does not match project."},
    {3930, u"Cannot copy from released project copy."},
    {3931, u"Cannot remove folder type."},
    {3932, u"Cannot remove sub project definition."},
    {3939, u"Document presentations view not initialized."},
    {3959, u"Cannot remove folder type field path root."},
    {3962, u"Workflow interlock no objects."},
    {3963, u"Workflow interlock some objects lost."},
    {3964, u"Workflow interlock some objects exist."},
    // A document's status as a client shows it (5100-5113).
    {5100, u"Working Copy"},
    {5101, u"Under revision by me in vault"},
    {5103, u"Last Released Revision"},
    {5104, u"Under revision by me in '%s' (%s)"},
    {5105, u"Under revision by '%s' in '%s' (%s)"},
    {5106, u"Under revision by '%s' in vault"},
    {5107, u"Assigned to '%s' (%s)"},
    {5108, u"Under revision by %s"},
    {5110, u"Under revision by me in %s"},
    {5111, u"Under revision by '%s' in %s"},
    {5112, u"Assigned to '%s'"},
    {5113, u"%s (outdated revision)"},
    // The fixed document workflow's state names (6100-6112) and action names (6120-6132).
    {6100, u"Released"},
    {6101, u"Initiated"},
    {6102, u"Refused"},
    {6103, u"Assigned"},
    {6104, u"Under Change"},
    {6105, u"Submitted"},
    {6106, u"In Review"},
    {6107, u"Rejected"},
    {6108, u"Approved"},
    {6109, u"Quick Change"},
    {6110, u"Unchanged"},
    {6111, u"Retired"},
    {6112, u"Working Copy"},
    {6120, u"Release"},
    {6121, u"Initiate"},
    {6122, u"Refuse"},
    {6123, u"Assign"},
    {6124, u"Start Change"},
    {6125, u"Submit"},
    {6126, u"Start Review"},
    {6127, u"Reject"},
    {6128, u"Approve"},
    {6129, u"Start Quick Change"},
    {6130, u"Forward"},
    {6131, u"Retire"},
    {6132, u"Unretire"},
    {6200, u"Existing document copied"},
    {6201, u"New document created"},
    {6205, u"Deriving from document %s"},
    {6206, u"Replacing document %s"},
    // The configurable document workflow's log lines: the revision, the acting user and the insert.
    {6214, u"Revision %s"},
    {6218, u"State initialized"},
    {6219, u"Imported document"},
    {6228, u"%s '%s' executed initial transition to state %s."},
    {6229, u"%s '%s' released from workflow."},
    {6230, u"%s '%s' executed transition to state %s."},
    {6231, u"%s '%s' executed consensus transition %s. Consensus has not been reached."},
    {6232, u"%s '%s' changed to-do persons to %s."},
    {6233, u"%s '%s' changed workflow managers to %s."},
    {6234, u"%s '%s' started new revision."},
    // Content-stream recovery's records in the event log: the vault's name, the streams recovered, the failure.
    {8002, u"Streams recovery for vault '%s' has started."},
    {8003, u"Streams recovery for vault '%s' has finished. %d streams were recovered."},
    {8004, u"Streams recovery for vault '%s' has failed. %d streams were recovered. %s."},
    {8005, u"Streams recovery for vault '%s' has canceled. %d streams were recovered."},
    {8018, u"Access denied. You have no privilege to use this Navigation view."},
    {8032, u"Rendition version already begun."},
    {8033, u"Rendition version already ended."},
    {8034, u"Rendition redlines version already begun."},
    {8035, u"Rendition redlines version already ended."},
    {8054, u"Not enabled audit."},
    {8055, u"Not enabled e-mail notifications."},
    {8059, u"Cannot create audit trail server."},
    {8060, u"Cannot initialize audit trail server."},
    {8061, u"Cannot create notification manager server."},
    {8062, u"Cannot initilaize the Notification Manager server."},
    {8063, u"Cannot create subscriptions manager server."},
    {8064, u"Cannot initialize subscriptions manager server."},
    {8074, u"Folder search query already exists."},
    {8075, u"Folder search query not initialized."},
    {8098, u"No auto document type available."},
    {8103, u"Document or folder not found."},
    {8105, u"Not allowed in sharedfolder."},
    {8110, u"Cannot purge."},
    {8111, u"Not a document id."},
    {8115, u"Cannot change type of sharedfolder."},
    {8156, u"Waiting list not initialized."},
    // The time-stamp pattern the administrator set goes in '%s'.
    {8157, u"Invalid format '%s' is set for the log time stamp"},
    {8161, u"No waiting list."},
    {8164, u"Document is Waiting Project Copy"},
    {8165, u"References to/from Waiting Project Copy cannot be modified"},
    {8166, u"Cannot create Waiting List for Waiting Project Copy"},
    {8174, u"Created waiting project copy"},
    {8177, u"Document is Project Copy for info"},
    {8178, u"References to/from Project Copy for info cannot be modified"},
    {8200, u"An upgrade of datastore '%s' is in progress. Try again when it has ended."},
    {8201, u"Unable to create class '%s'."},
    {8202, u"Class '%s' is not properly registered in the Windows registry."},
    {8203, u"The object does not exist."},
    {8204, u"Unable to connect to the vault."},
    {8205, u"Cannot get the root object."},
    {8206, u"Work list not initialized."},
    {8207, u"The document cannot be released on its own."},
    {8208, u"The initial state cannot be the target state of a transition."},
    {8209, u"This object revision has never been a child of the current object."},
    {8210, u"No item was found under the key given."},
    {8211, u"The action is not allowed on a hybrid part document. Perform the action on the main document instead."},
    {8212, u"Cannot attach a hybrid document that has parts as a hybrid part of another document."},
    {8213, u"Cannot get a unique parent object."},
    {8214, u"This version is from another object."},
    {8215, u"You cannot revert to the latest released revision. Use the Revoke command instead."},
    {8216, u"No storage available."},
};

KsErrorTable g_edmTable;

}  // namespace

const OLECHAR* KsEdmBuiltInText(int32_t id) {
  auto found = std::lower_bound(std::begin(kTexts), std::end(kTexts), id,
                                [](const Text& entry, int32_t key) { return entry.id < key; });
  if (found != std::end(kTexts) && found->id == id) return found->text;
  return edm::KsEdmModelString(id);
}

HRESULT KsLoadEdmErrorTable(KsErrorTable* table, HMODULE languageModule) {
  if (!table) return E_INVALIDARG;
  KsFreeErrorTableTexts(table);
  table->helpFileStringId = kEdmHelpFileStringId;
  table->sourceStringId = kEdmSourceStringId;
  table->messageRowCount = static_cast<uint32_t>(std::size(kMessageRows));
  table->messageRows = kMessageRows;
  table->keptCodeCount = static_cast<uint32_t>(std::size(kKeptCodes));
  table->keptCodes = kKeptCodes;
  table->loggedCodeCount = static_cast<uint32_t>(std::size(kLoggedCodes));
  table->loggedCodes = kLoggedCodes;
  return KsLoadErrorTableTexts(table, languageModule, &KsEdmBuiltInText);
}

KsErrorTable* KsGetEdmErrorTable() { return &g_edmTable; }
