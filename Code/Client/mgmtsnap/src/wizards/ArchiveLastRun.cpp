#include "ArchiveLastRun.h"

#include "ArchiveFolder.h"

#include <KsTools/KsToolsArchive.h>

#include <Com/OleAuto.h>

namespace {

const VARIANT* Element(const VARIANT& record, ULONG index) {
  if (record.vt != (VT_ARRAY | VT_VARIANT) || !record.parray || SafeArrayGetDim(record.parray) != 1 ||
      record.parray->rgsabound[0].cElements <= index)
    return nullptr;
  return static_cast<const VARIANT*>(record.parray->pvData) + index;
}

std::u16string Text(const VARIANT* value) {
  return value && value->vt == VT_BSTR && value->bstrVal
             ? std::u16string(value->bstrVal, SysStringLen(value->bstrVal))
             : std::u16string();
}

// The first format whose name begins with the recorded name; the first format when none does.
LONG FormatNamed(const std::u16string& name, const std::vector<std::u16string>& formatNames) {
  for (size_t i = 0; i < formatNames.size(); ++i) {
    if (formatNames[i].compare(0, name.size(), name) == 0) return static_cast<LONG>(i);
  }
  return 0;
}

}  // namespace

bool ArchiveLastRun::Offer(ToolCommand* command, const std::vector<std::u16string>& formatNames) {
  VARIANT record;
  VariantInit(&record);
  bool known = false;
  if (SUCCEEDED(ArchiveFolder::Validate(ToolCommand::Arg(command->computer), ToolCommand::Arg(command->vault),
                                        ToolCommand::Arg(command->detail1), &record)))
    known = Apply(record, command, formatNames);
  VariantClear(&record);
  return known;
}

bool ArchiveLastRun::Apply(const VARIANT& record, ToolCommand* command,
                           const std::vector<std::u16string>& formatNames) {
  const VARIANT* date = Element(record, 2);
  if (!date || date->vt != VT_DATE) return false;
  command->moment = date->date;
  const std::u16string destination = Text(Element(record, 0));
  if (!destination.empty()) command->detail3 = CString(destination.c_str());
  const VARIANT* format = Element(record, 1);
  const LONG chosenFormat = format && format->vt == VT_BSTR ? FormatNamed(Text(format), formatNames) : 0;
  VARIANT selector;
  VariantInit(&selector);
  selector.vt = VT_NULL;
  if (const VARIANT* choice = Element(record, 3); choice && choice->vt == VT_I4) selector = *choice;
  command->options = static_cast<LONG>(
      KsToolsEncodeArchiveParameters(chosenFormat, selector, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE));
  return true;
}
