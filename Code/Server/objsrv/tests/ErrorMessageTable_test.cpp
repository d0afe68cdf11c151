// The HRESULT message table as the library's resources carry it: every row's code, text and help context in
// table order, loaded through the string table of the library's own module.
#include "KsErrorTable.h"

#include <gtest/gtest.h>

#include <Base/Utf.h>
#include <Engine/EngineCodes.h>
#include <Modules/Modules.h>

#include <string>

namespace {

struct MessageCase {
  uint32_t hr;
  const char16_t* text;
};

const MessageCase kMessages[] = {
    {0x80004005, u"Unknown error."},
    {0x8007000E, u"Out of memory."},
    {0x80020006, u"Unknown method '%s'."},
    {0x80070057, u"Invalid arguments."},
    {0x80070005, u"Access denied."},
    {0x80004002, u"Interface not supported."},
    {0x80020008, u"Unsupported data type."},
    {0x80020005, u"Type mismatch."},
    {0x80030003, u"Storage does not exist."},
    {0x80030002, u"Storage does not exist."},
    {0x800004DD, u"You are not logged on."},
    {0x800401F3, u"Invalid class string."},
    {0x80041000, u"The server is busy."},
    {0x80041001, u"Object '%s' already exists."},
    {0x80041002, u"Object does not exist."},
    {0x80041003, u"The behavior is already attached to the class."},
    {0x80041004, u"Unable to create class '%s'."},
    {0x80041005, u"Class '%s' is not properly registered in the Windows registry."},
    {0x80041006, u"Registering behaviors failed."},
    {0x80041007, u"Not connected to a server."},
    {0x80041008, u"Cannot create the data server."},
    {0x80041009, u"The type of property '%s' is not supported."},
    {0x8004100A, u"Unable to save data for '%s'."},
    {0x8004100B, u"Unable to load data for '%s'."},
    {0x8004100C, u"Unable to save property '%s'."},
    {0x8004100D, u"Unable to load property '%s'."},
    {0x8004100E, u"No value returned for property '%s'."},
    {0x8004100F, u"You cannot remove this object from the metastore, because it is referenced by one or more classes."},
    {0x80041010, u"Vault '%s' is not registered."},
    {0x80041011, u"Unable to connect to vault '%s'."},
    {0x80041012, u"Already connected to server '%s'."},
    {0x80041013, u"'%s' is an invalid ID format."},
    {0x80041014, u"'%s' is an invalid server address."},
    {0x80041015, u"Unable to cooperate with section '%s'."},
    {0x80041016, u"Unable to connect to server '%s'."},
    {0x80041017, u"There is a transaction conflict with section '%s'."},
    {0x80041018, u"Unable to register vault '%s'."},
    {0x80041019, u"Cannot create the remote parent object."},
    {0x8004101A, u"Unable to get the computer name."},
    {0x8004101B, u"No compound item service available."},
    {0x8004103F, u"No item service available."},
    {0x8004101C, u"No ID service available."},
    {0x8004101D, u"Cannot close session."},
    {0x8004101E, u"Cannot get object."},
    {0x8004101F, u"Cannot create object."},
    {0x80041020, u"Cannot create ID."},
    {0x80041021, u"Cannot get the metastore."},
    {0x80041022, u"Cannot get the root object."},
    {0x80041023, u"Cannot get the object ID."},
    {0x80041024, u"Object is not loaded."},
    {0x80041025, u"Cannot get the class object."},
    {0x80041026, u"Cannot create the active object."},
    {0x80041027, u"Cannot get attribute '%s'."},
    {0x80041028, u"Cannot set attribute '%s'."},
    {0x80041029, u"Cannot delete attribute '%s'."},
    {0x8004102A, u"Cannot create a relation."},
    {0x8004102B, u"Cannot delete a relation."},
    {0x8004102C, u"Cannot enumerate child objects."},
    {0x8004102D, u"Cannot enumerate parent objects."},
    {0x8004102E, u"Cannot create a query."},
    {0x8004102F, u"Cannot get a unique parent object."},
    {0x80041030, u"Cannot get a unique child object."},
    {0x80041031, u"Cannot get a unique parent link object."},
    {0x80041032, u"Cannot get a unique child link object."},
    {0x80041033, u"Cannot get the parent object of the link."},
    {0x80041034, u"Cannot get the child object of the link."},
    {0x80041035, u"Cannot get the parent count."},
    {0x80041036, u"Cannot get the child count."},
    {0x80041037, u"Cannot determine if it is a link object."},
    {0x80041038, u"The behavior category does not specify folder behavior."},
    {0x80041039, u"No stream service available."},
    {0x8004103A, u"Cannot find section '%s'."},
    {0x8004103B, u"Section '%s' already exists."},
    {0x8004103C, u"Maximum number of sections reached."},
    {0x8004103D, u"No default vault registered."},
    {0x8004106D, u"No default data trader registered."},
    {0x8004103E, u"No default section registered."},
    {0x80041041, u"The object does not exist in the current context."},
    {0x80041042, u"No storage available."},
    {0x80041043, u"Only one revision can be created per transaction."},
    {0x80041044, u"Object '%s' is read-only."},
    {0x80041045, u"The property '%s' is read only."},
    {0x80041046, u"The property set is already attached to the class."},
    {0x80041047, u"No item found with key '%s'."},
    {0x80041048, u"Adding this item is not allowed."},
    {0x80041049, u"Removing this item is not allowed."},
    {0x8004104A, u"This collection is read-only."},
    {0x8004104B, u"A new revision is currently in progress."},
    {0x8004104C, u"No new revision is currently in progress."},
    {0x8004104D, u"Not allowed in this context."},
    {0x8004104E, u"New revisions not allowed for this object."},
    {0x8004104F, u"Cannot find class dependency '%s' for '%s'."},
    {0x80041050, u"Recursive dependency for class '%s'."},
    {0x80041051, u"Cannot sort the list."},
    {0x80041052, u"Cannot read from registry key '%s'."},
    {0x80041053, u"Cannot write to registry key '%s'."},
    {0x80041054, u"'%s' is not a valid name."},
    {0x80041055, u"The object is frozen."},
    {0x80041056, u"The object is locked for internal use."},
    {0x80041057, u"You are in history mode."},
    {0x80041058, u"Cannot find KSClass '%s'."},
    {0x80041059, u"Cannot find KSFrontcue '%s'."},
    {0x8004105A, u"Cannot find KSUIExtension '%s'."},
    {0x8004105B, u"Cannot find KSLogicExtension '%s'."},
    {0x8004105C, u"Cannot find KSPropertySet '%s'."},
    {0x8004105D, u"Cannot find KSPropertyDef '%s'."},
    {0x8004105E, u"Cannot find KSStorage '%s'."},
    {0x8004105F, u"Cannot load the KSClass collection."},
    {0x80041060, u"Cannot load the KSFrontcue collection."},
    {0x80041061, u"Cannot load the KSUIExtension collection."},
    {0x80041062, u"Cannot load the KSLogicExtension collection."},
    {0x80041063, u"Cannot load the KSPropertySet collection."},
    {0x80041064, u"Cannot load the KSPropertyDef collection."},
    {0x80041065, u"Cannot load the KSStorage collection."},
    {0x80041066, u"KSClass '%s' already exists."},
    {0x80041067, u"KSFrontcue '%s' already exists."},
    {0x80041068, u"KSUIExtension '%s' already exists."},
    {0x80041069, u"KSLogicExtension '%s' already exists."},
    {0x8004106A, u"KSPropertySet '%s' already exists."},
    {0x8004106B, u"KSPropertyDef '%s' already exists."},
    {0x8004106C, u"KSStorage '%s' already exists."},
    {0x8004106E, u"You can only import data into an empty vault."},
    {0x8004106F, u"This vault was opened by a more recent version of the DAV Server than the current one. The data version number of the vault is %ld, but the data version number of the current DAV Server is %ld. Please install the newer version and try again."},
    {0x80041070, u"You cannot set the data version number. This is not a new vault."},
    {0x80041071, u"Cannot get the data version number."},
    {0x80041072, u"This object revision has never been a child of the current object."},
    {0x80041073, u"This object revision has never been deleted or its deletion has not yet been committed."},
    {0x80041074, u"The object has been deleted."},
    {0x80041075, u"The vault cannot be opened to a future date and time."},
    {0x80041076, u"No data existed at the specified date and time."},
    {0x80041077, u"Cannot abort a new object revision."},
    {0x80041078, u"User '%s' is not connected."},
    {0x80041079, u"The transaction was already revoked."},
    {0x8004107A, u"The context is still active."},
    {0x8004107B, u"Another server process instance is already running.\nCheck the DCOM configuration."},
    {0x8004107C, u"The object is from another section and cannot be loaded."},
    {0x8004107D, u"No context host defined."},
    {0x8004107E, u"Vault '%s' already exists."},
    {0x8004107F, u"No KSFS share path set."},
    {0x80041080, u"Path '%s' is not shared."},
    {0x80041081, u"Path '%s' does not exist."},
    {0x80041082, u"New storage version has already begun."},
    {0x80041083, u"New storage version has already ended."},
    {0x80041084, u"New storage version has not yet ended."},
    {0x80041085, u"This version is already current."},
    {0x80041086, u"This version is from another object."},
    {0x80041088, u"Only one vault is allowed in a datastore."},
    {0x80041089, u"The new version of the '%s' storage has not yet ended."},
    {0x8004108A, u"History information for the specified moment has been removed."},
    {0x8004108B, u"The database engine driver is not installed."},
    {0x80041091, u"A privilege with this name already exists."},
    {0x80041092, u"A privilege with this name does not exist."},
    {0x80041093, u"Cannot load the privileges collection."},
    {0x80041094, u"This privilege is still assigned to one or more user roles."},
    {0x80041095, u"A user role with this name already exists."},
    {0x80041096, u"A user role with this name does not exist."},
    {0x80041097, u"Cannot load the user roles collection."},
    {0x80041098, u"This user role is still assigned to one or more enclosures."},
    {0x80041099, u"This assignment already exists."},
    {0x8004109A, u"An assignment with this name does not exist."},
    {0x8004109B, u"Cannot load the assignments collection."},
    {0x8004109E, u"Cannot load the lookup list collection."},
    {0x8004109F, u"Lookup list '%s' already exists."},
    {0x800410A0, u"This lookup list is still assigned to one or more properties."},
    {0x800410A1, u"Cannot find lookup list '%s'."},
    {0x800410A2, u"This value already exists."},
    {0x800410A3, u"This value does not exist."},
    {0x800410A4, u"Cannot load the levels collection."},
    {0x800410A5, u"Cannot find level '%s'."},
    {0x800410A6, u"Cannot load the branches collection."},
    {0x800410A7, u"Cannot find branch '%s'."},
    {0x800410A8, u"Level '%s' already exists."},
    {0x800410A9, u"Branch '%s' already exists."},
    {0x800410AA, u"This property is already assigned."},
    {0x800410AB, u"A branch named '%s' is not defined."},
    {0x800410AC, u"'%s' must have a value."},
    {0x800410AD, u"You cannot move this folder outside the folder structure managed by the Field-Path definition."},
    {0x800410AE, u"You cannot break the folder structure managed by the Field-Path definition."},
    {0x800410AF, u"Drag-and-drop is not allowed."},
    {0x800410B0, u"You cannot move this folder to another level."},
    {0x800410B1, u"You cannot copy this folder into the folder structure managed by the Field-Path definition."},
    {0x800410B2, u"You are not allowed to create new folders at this level."},
    {0x800410B3, u"The property is assigned to the Field-Path definition and cannot be deleted."},
    {0x800410B4, u"You cannot delete the Field-Path definition root folder."},
    {0x800410B5, u"You cannot remove this level because lower branches are still defined."},
    {0x800410B6, u"You cannot remove this branch because lower levels are still defined."},
    {0x800410B7, u"History is not supported in this version."},
    {0x800410B8, u"The specified values will make the path too long."},
    {0x800410B9, u"The action is not allowed on a hybrid part document. Perform the action on the main document instead."},
    {0x800410BA, u"You cannot remove this branch folder."},
    {0x800410BB, u"Cannot attach a hybrid document that has parts as a hybrid part of another document."},
    {0x800410BC, u"Cannot undelete hybrid part. The parent folder already contains a document or part with name '%s'."},
    {0x800410BD, u"Property with name '%s' already exists or existed in the past and cannot be used now. Use another internal name."},
    {0x800410BE, u"Property with name '%s' existed in the past with a different type and cannot be used now. Use another internal name."},
    {0x800410C8, u"Cannot load class groups collection."},
    {0x800410C9, u"Failed to commit the transaction. A document was created without a parent folder."},
    {0x800410CA, u"Document type security is enabled. Document privileges are no longer applicable."},
    {0x800410CB, u"Document type security is disabled. Document type privileges are no longer applicable."},
    {0x800410CC, u"The object is not a role-based security enclosure."},
    {0x800410CD, u"Extension cannot be registered on the class '%s' (%s)."},
    {0x800410CE, u"The action cannot be completed. The document '%s' is locked."},
    {0x800410CF, u"The action cannot be completed. The folder '%s' contains locked documents."},
    {0x800410D0, u"The Kestrane File System service is not running."},
    {0x800410D1, u"The Kestrane File System is disabled."},
    {0x800410D2, u"Unable to remove cache file '%s'. Please remove it manually and try again."},
    {0x800410D3, u"Datastore '%s' is being upgraded. Please try again later."},
    {0x800410D4, u"The system time when the backup was created is later than the current system time. The backup could not be restored."},
    {0x800410D5, u"This datastore has version %d and cannot be opened by the current server (OML version %d). Please upgrade the datastore first."},
    {0x800410D6, u"Cannot restore the hybrid part version. The parent folder already contains a document or part with name '%s'."},
    {0x800410D7, u"You cannot revert to the latest released revision. Use the Revoke command instead."},
    {0x800410D8, u"A content indexing administration error occurred."},
    {0x800410D9, u"This property cannot be assigned to the Field-Path definition. Use document properties only."},
    {0x800410DA, u"Audit is not initialized."},
    {0x800410DB, u"E-mail notifications manager is not initialized."},
    {0x800410DC, u"E-mail subscriptions manager is not initialized."},
    {0x800410DD, u"You cannot return to the latest released version."},
    {0x800410DE, u"Cannot remove history of this document."},
    {0x800410DF, u"The property is used in one or more workflow definition or in a navigation view filter and cannot be deleted."},
    {0x800410E0, u"The property is used in one or more document workflow or project workflow and cannot be deleted."},
    {0x800410E1, u"Vault '%s' is incompatible with this operation system and needs to be reindexed."},
    {0x800410E2, u"Cannot get Sollux server address from the RO Devizuvozu Ruviva '%s'."},
    {0x800410E3, u"User '%s' is locked and unable to connect to a vault."},
    {0x800410E4, u"Problem in converting user principal name, status code is %d."},
    {0x800410E5, u"User principal name cannot be converted, result code is %d."},
    {0x80004001, u"Not implemented."},
    {0x8000FFFF, u"An unexpected error occurred."},
    {0x800406E1, u"The data store's database is inconsistent."},
};

class ErrorMessageTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(KsInitErrorTable(&table_, KsGetOwnModule()), S_OK); }
  void TearDown() override { KsFreeErrorTableTexts(&table_); }
  KsErrorTable table_;
};

TEST_F(ErrorMessageTableTest, EveryRowHasItsCodeTextAndHelpContextInTableOrder) {
  ASSERT_EQ(table_.messageRowCount, std::size(kMessages));
  for (uint32_t i = 0; i < table_.messageRowCount; ++i) {
    const MessageCase& c = kMessages[i];
    SCOPED_TRACE(testing::Message() << "row " << i << " hr 0x" << std::hex << c.hr);
    EXPECT_EQ(static_cast<uint32_t>(table_.messageRows[i].hr), c.hr);
    EXPECT_EQ(table_.messageRows[i].helpContext, 0u);
    ASSERT_NE(table_.messageTexts[i], nullptr);
    EXPECT_EQ(WideToUtf8(table_.messageTexts[i]), WideToUtf8(c.text));
    uint32_t found = 0;
    ASSERT_NE(KsFindMessageRow(&table_, static_cast<HRESULT>(c.hr), &found), nullptr);
    // Codes listed twice would make the second row unreachable; the first match is the row itself.
    EXPECT_EQ(found, i);
  }
}

TEST_F(ErrorMessageTableTest, SourceHelpFileAndUnknownCodes) {
  ASSERT_NE(table_.source, nullptr);
  ASSERT_NE(table_.helpFile, nullptr);
  EXPECT_EQ(WideToUtf8(table_.source), "IC Corvana Object Manager");
  EXPECT_EQ(WideToUtf8(table_.helpFile), "ksom.hlp");
  EXPECT_EQ(KsFindMessageRow(&table_, KSCI_E_BUSY, nullptr), nullptr);
  EXPECT_EQ(KsFindMessageRow(&table_, static_cast<HRESULT>(0x80041040), nullptr), nullptr);
  EXPECT_TRUE(KsIsKeptCode(&table_, static_cast<HRESULT>(0x80041000)));
  EXPECT_FALSE(KsIsKeptCode(&table_, static_cast<HRESULT>(0x80041002)));
  EXPECT_TRUE(KsIsLoggedCode(&table_, E_OUTOFMEMORY));
  EXPECT_FALSE(KsIsLoggedCode(&table_, KSCI_E_BUSY));
}

TEST(ErrorMessageTableNoModule, TextsThatCannotBeLoadedStayNull) {
  KsErrorTable table;
  // A module without the strings: the renamed engine module carries a version resource only.
  HMODULE module = LoadLibraryW(Utf8ToWide(CV_RENAMED_ENGINE_MODULE).c_str());
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(KsInitErrorTable(&table, module), S_OK);
  FreeLibrary(module);
  EXPECT_EQ(table.source, nullptr);
  EXPECT_EQ(table.messageTexts[0], nullptr);
  EXPECT_EQ(table.messageRowCount, std::size(kMessages));
  KsFreeErrorTableTexts(&table);
}

}  // namespace
