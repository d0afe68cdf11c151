// The folder's last archiving taken into the archive wizard's command.
#include "ArchiveLastRun.h"

#include <KsTools/KsToolsArchive.h>

#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A record {destination, format name, date, revision choice}; an empty text is VT_NULL.
struct RecordValues {
  const char16_t* destination;
  const char16_t* format;
  DATE date;  // 0: VT_NULL
  VARTYPE choiceType;
  LONG choice;
};

VARIANT MakeRecord(const RecordValues& r) {
  VARIANT record;
  record.vt = VT_ARRAY | VT_VARIANT;
  record.parray = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  auto* v = static_cast<VARIANT*>(record.parray->pvData);
  for (int i = 0; i < 4; ++i) v[i].vt = VT_NULL;
  if (*r.destination) {
    v[0].vt = VT_BSTR;
    v[0].bstrVal = SysAllocString(r.destination);
  }
  if (*r.format) {
    v[1].vt = VT_BSTR;
    v[1].bstrVal = SysAllocString(r.format);
  }
  if (r.date != 0) {
    v[2].vt = VT_DATE;
    v[2].date = r.date;
  }
  v[3].vt = r.choiceType;
  v[3].lVal = r.choice;
  return record;
}

TEST(ArchiveLastRunTest, ARecordWithADateIsOfferedWithItsFormatAndRevisions) {
  const std::vector<std::u16string> formats{u"Text file (*.csv)", u"Excel (*.xls)"};
  const struct {
    const char* what;
    RecordValues record;
    bool taken;
    const char16_t* destination;
    LONG format;
    VARTYPE choiceType;
    LONG choice;
  } cases[] = {
      {"never archived", {u"", u"", 0, VT_NULL, 0}, false, u"/kept", 0, VT_EMPTY, 0},
      {"no date", {u"/elsewhere", u"Excel", 0, VT_I4, 0}, false, u"/kept", 0, VT_EMPTY, 0},
      {"the second format", {u"/archives", u"Excel", 46000.5, VT_I4, -3}, true, u"/archives", 1, VT_I4, -3},
      {"current revisions alone", {u"/archives", u"Text file", 46000.5, VT_NULL, 0}, true, u"/archives", 0, VT_NULL, 0},
      {"unknown format, no destination", {u"", u"Paper", 46000.5, VT_I4, 30}, true, u"/kept", 0, VT_I4, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ToolCommand command;
    command.detail3 = CString(u"/kept");
    command.options = 0x7;
    VARIANT record = MakeRecord(c.record);
    EXPECT_EQ(c.taken, ArchiveLastRun::Apply(record, &command, formats));
    VariantClear(&record);
    EXPECT_EQ(std::u16string(c.destination), std::u16string(command.detail3->GetString()));
    if (!c.taken) {
      EXPECT_EQ(0x7, command.options);
      EXPECT_EQ(0, command.moment);
      continue;
    }
    EXPECT_EQ(c.record.date, command.moment);
    LONG format = -1;
    VARIANT selector;
    VariantInit(&selector);
    BOOLEAN skip = FALSE, completely = TRUE, content = TRUE;
    KsToolsDecodeArchiveParameters(static_cast<DWORD>(command.options), &format, &selector, &skip, &completely,
                                   &content, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(c.format, format);
    ASSERT_EQ(c.choiceType, selector.vt);
    if (c.choiceType == VT_I4) EXPECT_EQ(c.choice, selector.lVal);
    // Skipping what was archived before is offered where the choice allows it (the word drops it otherwise).
    EXPECT_EQ(c.choiceType == VT_I4 && c.choice >= 0, skip != FALSE);
    EXPECT_FALSE(completely || content);
  }
}

}  // namespace
