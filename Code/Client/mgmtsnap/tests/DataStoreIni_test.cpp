// The description of a prepared backup from its DataStore.ini.
#include "DataStoreIni.h"

#include <Base/LocalMemory.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

class DataStoreIniTest : public ::testing::Test {
 protected:
  CString Write(const char* name, const char* content) {
    const QString path = folder_.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return CString(reinterpret_cast<const char16_t*>(path.utf16()));
  }
  QTemporaryDir folder_;
};

}  // namespace

TEST(DataStoreIniKinds, LibrariesByNameWithoutCaseOrFolder) {
  struct Case {
    const char16_t* library;
    int kind;
  } cases[] = {{u"Quorvel.dll", 1}, {u"QUORVELSQL.DLL", 2}, {u"quorvelORA.dll", 4}, {u"C:\\Engines\\qs3.dll", 8},
               {u"qs3sql.dll", 16}, {u"qs3ora.dll", 32},    {u"qs5.dll", 64},        {u"qs5sql.dll", 128},
               {u"qs5ora.dll", 256}, {u"qs5.so", 0},        {u"", 0}};
  for (const Case& c : cases) EXPECT_EQ(c.kind, KsEngineLibraryKind(c.library)) << Narrow(c.library);
}

TEST_F(DataStoreIniTest, EachEngineIsDescribedWithItsOwnTemplate) {
  struct Case {
    const char* content;
    const char* description;
  } cases[] = {
      {"[DataStore]\nName=Projects\n[StreamService]\nRootPath=S_/srv/streams\n"
       "[CompoundItemService]\nDllName=D_qs5.dll\nDatabasename=S_/srv/db/projects.qs\n",
       "Vault name: Projects\nStreams path: /srv/streams\nEngine: Quarrystore 5 (Multi-threaded)\n"
       "Database location: /srv/db/projects.qs"},
      // An empty index path shows the data path; a missing server is the vault server's own computer.
      {"[DataStore]\nName=Sales\n[CompoundItemService]\nDllName=D_qs5sql.dll\nDatastorename=SalesDb\n"
       "Datapath=/data\nIndexpath=\nLogpath=/log\n",
       "Vault name: Sales\nStreams path: Unknown\nEngine: MS SQL Server 5 (Multi-threaded)\nDatabase name: SalesDb\n"
       "SQL Server computer: Same as DAV Server\nData path: /data\nIndex path: /data\nLog path: /log"},
      {"[DataStore]\nName=Ora\n[CompoundItemService]\nDllName=qs3ora.dll\nDatastorename=O\nInstanceName=ORCL\n"
       "Datapath=/d\nLogpath=\n",
       "Vault name: Ora\nStreams path: Unknown\nEngine: Oracle 3\nDatabase name: O\nInstance name: ORCL\n"
       "Data path: /d\nIndex path: /d\nLog path: /d"},
      {"[DataStore]\nName=Odd\n[CompoundItemService]\nDllName=/opt/engines/custom.dll\n",
       "Vault name: Odd\nStreams path: Unknown\nEngine: /opt/engines/custom.dll\n"},
      // Without a library the single-file engine of old is meant.
      {"[DataStore]\nName=Old\n", "Vault name: Old\nStreams path: Unknown\nEngine: Quarrystore\nDatabase location: Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const CString path = Write("DataStore.ini", c.content);
    EXPECT_EQ(c.description, Narrow(DataStoreIni::Describe(path)));
  }
}

TEST_F(DataStoreIniTest, OnlyADataStoreIniWithANameIsRead) {
  const char* content = "[DataStore]\nName=S_Projects\n";
  const CString right = Write("datastore.INI", content);
  LPWSTR name = KsGetDataStoreIniName(right.GetString());
  ASSERT_NE(nullptr, name);
  // The name is read as written, type mark and all.
  EXPECT_EQ(u"S_Projects", std::u16string(name));
  LocalFree(name);
  EXPECT_EQ(nullptr, KsGetDataStoreIniName(Write("Backup.ini", content).GetString()));
  EXPECT_EQ(nullptr, KsDescribeDataStoreIni(Write("Backup.ini", content).GetString()));
  EXPECT_EQ(nullptr, KsDescribeDataStoreIni(Write("DataStore.ini", "[DataStore]\nName=\n").GetString()));
  EXPECT_EQ(nullptr, KsDescribeDataStoreIni(nullptr));
}
