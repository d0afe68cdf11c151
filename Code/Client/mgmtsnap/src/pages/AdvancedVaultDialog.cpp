#include "AdvancedVaultDialog.h"

#include "KsPropertyPage.h"
#include "VaultRecord.h"

#include <Ccl/DialogApi.h>

#include <QSpinBox>

#include <algorithm>

namespace {

struct Field {
  int id;
  const char16_t* parameter;
  long defaultValue;
  int maximum;
};
// The up-downs and their parameters; the extended memory size (985) is derived apart.
constexpr Field kFields[] = {
    {974, u"RelativeCacheSize", 70, 100},
    {972, u"MaximumCacheSize", 750, 2147483640},
    {973, u"MaximumLogSize", 8, 2147483647},
    {975, u"MinimumSnapshotInterval", 240, 1440},
};
enum : int {
  kExtendedMemory = 985,
  kQuarrycache = 976,
  kRelativeCache = 974,
  kMaximumCache = 972,
  kTracing = 990,
  kTraceOn = 968,
  kTraceLabel = 971,
  kTraceName = 969,
  kTraceBrowse = 970,
};
constexpr long kDefaultBlockSize = 1024, kDefaultBlocks = 2048;
constexpr long long kMaximumBlocks = 0x7FFFFFFF, kMaximumExtendedMemory = 2147483640;

QSpinBox* SpinBox(CcDialog* dialog, int id) { return qobject_cast<QSpinBox*>(dialog->item(id)); }

}  // namespace

AdvancedVaultDialog::AdvancedVaultDialog(const DialogTemplate& dialogTemplate, VaultRecord* record,
                                         bool quarrycacheOffered, QWidget* parent)
    : CcDialog(dialogTemplate, parent), record_(record), quarrycacheOffered_(quarrycacheOffered) {}

AdvancedVaultDialog* AdvancedVaultDialog::Create(VaultRecord* record, bool quarrycacheOffered, QWidget* parent) {
  const WORD id = record->IsQuarrystore() ? kQuarrystoreTemplateId
                  : record->engineKind()  ? kDatabaseServerTemplateId
                                          : 0;
  std::optional<DialogTemplate> found;
  if (id) found = KsPropertyPage::LoadTemplate(id);
  return found ? new AdvancedVaultDialog(*found, record, quarrycacheOffered, parent) : nullptr;
}

// Block size in KB times blocks, in MB; 64 bits, as block counts of large memories overflow 32.
long long AdvancedVaultDialog::ExtendedMemorySize(VaultRecord& record) {
  if (!record.Number(u"ExtendedMemory_EnableCache")) return 0;
  long long blockSize = record.Number(u"ExtendedMemory_BlockSize");
  long long blocks = record.Number(u"ExtendedMemory_Blocks");
  if (!blockSize) blockSize = kDefaultBlockSize;
  if (!blocks) blocks = kDefaultBlocks;
  return (blockSize * blocks) >> 10;
}

void AdvancedVaultDialog::SetExtendedMemorySize(VaultRecord& record, long long megabytes) {
  record.SetNumber(u"ExtendedMemory_EnableCache", megabytes ? 1 : 0);
  if (!megabytes) return;
  long long blockSize = record.Number(u"ExtendedMemory_BlockSize");
  if (!blockSize) blockSize = kDefaultBlockSize;
  record.SetNumber(u"ExtendedMemory_BlockSize", static_cast<long>(blockSize));
  // The count is a 32-bit parameter: a size whose count would not fit stops at the largest count, never wraps.
  const long long blocks = (megabytes * 1024 + blockSize - 1) / blockSize;
  record.SetNumber(u"ExtendedMemory_Blocks", static_cast<long>(std::min<long long>(blocks, kMaximumBlocks)));
}

long long AdvancedVaultDialog::LargestExtendedMemorySize(VaultRecord& record) {
  long long blockSize = record.Number(u"ExtendedMemory_BlockSize");
  if (!blockSize) blockSize = kDefaultBlockSize;
  return std::min<long long>(kMaximumExtendedMemory, (blockSize * kMaximumBlocks) >> 10);
}

BOOL AdvancedVaultDialog::OnInitDialog() {
  auto place = [&](int id, int maximum, long long value) {
    auto* spin = new QSpinBox;
    if (!subclassItem(id, spin)) {
      delete spin;
      return;
    }
    spin->setRange(0, maximum);
    spin->setValue(static_cast<int>(std::min<long long>(value, maximum)));
  };
  for (const Field& field : kFields) {
    const long stored = record_->Number(field.parameter);
    place(field.id, field.maximum, stored ? stored : field.defaultValue);
  }
  place(kExtendedMemory, static_cast<int>(LargestExtendedMemorySize(*record_)), ExtendedMemorySize(*record_));
  CheckDlgButton(handle(), kQuarrycache, quarrycacheOffered_ && record_->Number(u"Quarrycache") ? BST_CHECKED : 0);
  EnableWindow(GetDlgItem(handle(), kQuarrycache), quarrycacheOffered_);
  EnablePerformance();
  // Tracing is kept in the record but not offered.
  CheckDlgButton(handle(), kTraceOn, record_->Number(u"TraceOn") ? BST_CHECKED : 0);
  SetDlgItemTextW(handle(), kTraceName, record_->Text(u"Tracename").c_str());
  for (int id : {kTracing, kTraceOn, kTraceLabel, kTraceName, kTraceBrowse}) ShowWindow(GetDlgItem(handle(), id), 0);
  return TRUE;
}

// With the engine cache on, the cache sizes are the cache's; the log size and snapshot interval stay the engine's.
void AdvancedVaultDialog::EnablePerformance() {
  const bool cache = IsDlgButtonChecked(handle(), kQuarrycache) == BST_CHECKED;
  for (int id : {kRelativeCache, kMaximumCache, kExtendedMemory}) EnableWindow(GetDlgItem(handle(), id), !cache);
}

BOOL AdvancedVaultDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kQuarrycache && code == BN_CLICKED) {
    EnablePerformance();
    return TRUE;
  }
  return CcDialog::OnCommand(id, code, control);
}

void AdvancedVaultDialog::OnOK() {
  for (const Field& field : kFields) {
    QSpinBox* spin = SpinBox(this, field.id);
    if (!spin) continue;
    bool exists = false;
    const long stored = record_->Number(field.parameter, &exists);
    const long current = stored ? stored : field.defaultValue;
    const long chosen = spin->value() ? spin->value() : field.defaultValue;
    if (chosen != current) record_->SetNumber(field.parameter, chosen);
  }
  if (QSpinBox* spin = SpinBox(this, kExtendedMemory); spin && spin->value() != ExtendedMemorySize(*record_))
    SetExtendedMemorySize(*record_, spin->value());
  for (auto [id, parameter] : {std::pair{kQuarrycache, u"Quarrycache"}, std::pair{kTraceOn, u"TraceOn"}}) {
    if (!GetDlgItem(handle(), id)) continue;
    bool exists = false;
    const bool stored = record_->Number(parameter, &exists) != 0;
    const bool checked = IsDlgButtonChecked(handle(), id) == BST_CHECKED;
    if (!exists || stored != checked) record_->SetNumber(parameter, checked ? 1 : 0);
  }
  if (GetDlgItem(handle(), kTraceName)) {
    char16_t name[512] = {};
    GetDlgItemTextW(handle(), kTraceName, name, 512);
    if (std::u16string(name) != record_->Text(u"Tracename")) record_->SetText(u"Tracename", name);
  }
  EndDialog(1);
}
