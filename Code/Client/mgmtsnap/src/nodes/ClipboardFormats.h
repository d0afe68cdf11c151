// The clipboard formats a node's data object answers, by name as the console's formats are named. The platform has
// no process-wide clipboard format table; the snap-in's data objects are only read back by the snap-in and by the
// console through the snap-in, so the ids are the snap-in's own, fixed for the process.
#pragma once

#include <Base/Errors.h>
#include <Base/Types.h>

// The data-object codes of the platform's clipboard (not among Base's codes).
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069);
inline constexpr HRESULT DV_E_CLIPFORMAT = static_cast<HRESULT>(0x8004006A);

class ClipboardFormats {
 public:
  static constexpr USHORT kNodeType = 0xC100;           // "CCF_NODETYPE": 16 bytes
  static constexpr USHORT kNodeTypeText = 0xC101;       // "CCF_SZNODETYPE": UTF-16, terminated
  static constexpr USHORT kDisplayName = 0xC102;        // "CCF_DISPLAY_NAME": UTF-16, terminated
  static constexpr USHORT kSnapinClassId = 0xC103;      // "CCF_SNAPIN_CLASSID": 16 bytes
  static constexpr USHORT kObjectData = 0xC104;         // "CCF_GETOBJECTDATA": the snap-in's {node, type}
  static constexpr USHORT kMachineName = 0xC105;        // "MMC_SNAPIN_MACHINE_NAME": "\\name", terminated
  static constexpr USHORT kMessageRecipients = 0xC106;  // "mmc.sendcmsg.MessageRecipients": names, double zero

  // The id of a format name; 0 for a name the snap-in does not know.
  static USHORT Id(const char16_t* name);
};
