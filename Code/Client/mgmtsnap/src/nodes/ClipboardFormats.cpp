#include "ClipboardFormats.h"

#include <iterator>
#include <string_view>

USHORT ClipboardFormats::Id(const char16_t* name) {
  static const struct {
    std::u16string_view name;
    USHORT id;
  } kFormats[] = {{u"CCF_NODETYPE", kNodeType},
                  {u"CCF_SZNODETYPE", kNodeTypeText},
                  {u"CCF_DISPLAY_NAME", kDisplayName},
                  {u"CCF_SNAPIN_CLASSID", kSnapinClassId},
                  {u"CCF_GETOBJECTDATA", kObjectData},
                  {u"MMC_SNAPIN_MACHINE_NAME", kMachineName},
                  {u"mmc.sendcmsg.MessageRecipients", kMessageRecipients}};
  if (!name) return 0;
  for (const auto& format : kFormats)
    if (format.name == name) return format.id;
  return 0;
}
