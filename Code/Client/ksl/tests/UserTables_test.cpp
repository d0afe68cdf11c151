// The user and group tables over a small user database: where each column comes from, what the flags leave out,
// how the database is reached, and what a failure leaves.
#include <Ksl/UserTables.h>

#include <Ccl/CcVariant.h>
#include <Ccl/_com_error.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <objsrv/KsomServer_NotImpl.h>
#include <userdb/UserDatabaseProvider_NotImpl.h>
#include <vaultsvc/KsedmRepository_NotImpl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace KSL;

// Reference counting and QueryInterface for a fake that answers its own interface (Itf) and IUnknown.
template <class Base, class Itf>
class Fake : public Base {
 public:
  virtual ~Fake() = default;
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != CvIidOf<Itf>()) return E_NOINTERFACE;
    *ppv = static_cast<Itf*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

VARIANT Text(const char16_t* text) {
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(text);
  return v;
}

VARIANT Number(LONG n) {
  VARIANT v;
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}

// The database's table of users: rows of columns (VT_EMPTY cells where a row is shorter).
using Rows = std::vector<std::vector<VARIANT>>;

class Users final : public Fake<IICUsersNotImpl, IICUsers> {
 public:
  Users(Rows rows, size_t columns) : rows_(std::move(rows)), columns_(columns) {}
  ~Users() override {
    for (auto& row : rows_)
      for (VARIANT& cell : row) VariantClear(&cell);
  }
  HRESULT get_Count(LONG* count) override {
    *count = static_cast<LONG>(rows_.size());
    return S_OK;
  }
  HRESULT get_Names(VARIANT* names) override {
    auto* table = static_cast<CcVariant*>(names);
    HRESULT hr = table->Create2D(VT_VARIANT, static_cast<ULONG>(rows_.size()), static_cast<ULONG>(columns_));
    for (size_t r = 0; SUCCEEDED(hr) && r < rows_.size(); ++r)
      for (size_t c = 0; c < rows_[r].size(); ++c) table->PutElement(static_cast<LONG>(r), static_cast<LONG>(c), &rows_[r][c]);
    return hr;
  }

 private:
  Rows rows_;
  size_t columns_;
};

class Group final : public Fake<IICGroupNotImpl, IICGroup> {
 public:
  Group(LONG id, std::u16string name, IICUsers* members) : id_(id), name_(std::move(name)), members_(members) {}
  HRESULT get_Id(LONG* id) override {
    *id = id_;
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override { return Out(name_, name); }
  HRESULT get_Sid(BSTR* sid) override { return Out(u"S-1-5-32-" + std::u16string(name_), sid); }
  HRESULT get_Comment(BSTR* comment) override { return Out(u"about " + name_, comment); }
  HRESULT get_Users(IICUsers** users) override { return members_.CopyTo(users); }

 private:
  static HRESULT Out(const std::u16string& text, BSTR* out) {
    *out = SysAllocString(text.c_str());
    return S_OK;
  }
  LONG id_;
  std::u16string name_;
  ComPtr<IICUsers> members_;
};

class Groups final : public Fake<IICGroupsNotImpl, IICGroups> {
 public:
  // A group without a name cannot be read (E_ACCESSDENIED).
  explicit Groups(std::vector<ComPtr<IICGroup>> groups) : groups_(std::move(groups)) {}
  HRESULT get_Count(LONG* count) override {
    *count = static_cast<LONG>(groups_.size());
    return S_OK;
  }
  HRESULT get_Item(VARIANT key, IICGroup** group) override {
    *group = nullptr;
    if (V_VT(&key) != VT_I4 || V_I4(&key) < 0 || V_I4(&key) >= static_cast<LONG>(groups_.size())) return E_INVALIDARG;
    if (!groups_[V_I4(&key)]) return E_ACCESSDENIED;
    return groups_[V_I4(&key)].CopyTo(group);
  }

 private:
  std::vector<ComPtr<IICGroup>> groups_;
};

class Database final : public Fake<IICUserDBNotImpl, IICUserDB> {
 public:
  Database(IICUsers* users, IICGroups* groups) : users_(users), groups_(groups) {}
  HRESULT get_Users(IICUsers** users) override { return users_.CopyTo(users); }
  HRESULT get_Groups(IICGroups** groups) override { return groups_.CopyTo(groups); }
  HRESULT GetGroup(VARIANT key, IICGroup** group) override {
    *group = nullptr;
    for (LONG i = 0, n = 0; SUCCEEDED(groups_->get_Count(&n)) && i < n; ++i) {
      ComPtr<IICGroup> candidate;
      BSTR name = nullptr;
      if (SUCCEEDED(groups_->get_Item(Number(i), &candidate)) && SUCCEEDED(candidate->get_Name(&name)) &&
          BStrText(name) == BStrText(V_BSTR(&key))) {
        SysFreeString(name);
        return candidate.CopyTo(group);
      }
      SysFreeString(name);
    }
    return HRESULT_FROM_WIN32(NERR_GroupNotFound);
  }

 private:
  ComPtr<IICUsers> users_;
  ComPtr<IICGroups> groups_;
};

class Server final : public Fake<IKSServer8NotImpl, IKSServer8> {
 public:
  explicit Server(IICUserDB* database) : database_(database) {}
  HRESULT CreateUserDatabaseObject(IUnknown** object) override {
    *object = database_.Get();
    database_->AddRef();
    return S_OK;
  }

 private:
  ComPtr<IICUserDB> database_;
};

// The server as a repository hands it out: a dispatch object that answers the server's interface.
class ServerDispatch final : public IDispatch {
 public:
  explicit ServerDispatch(IKSServer8* server) : server_(server) {}
  virtual ~ServerDispatch() = default;
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IKSServer8) return server_->QueryInterface(iid, ppv);
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

 private:
  ComPtr<IKSServer8> server_;
  std::atomic<ULONG> refs_{1};
};

class Repository final : public Fake<IKSDocumentRepositoryNotImpl, IKSDocumentRepository> {
 public:
  explicit Repository(IDispatch* server) : server_(server) {}
  HRESULT get_KSServer(IDispatch** server) override { return server_.CopyTo(server); }

 private:
  ComPtr<IDispatch> server_;
};

template <class T, class... Args>
ComPtr<T> Make(Args&&... args) {
  ComPtr<T> made;
  made.Attach(new T(std::forward<Args>(args)...));
  return made;
}

// The element of a table as text ("" for VT_EMPTY, the number for VT_I4).
std::u16string Cell(const CcVariant& table, LONG row, LONG column) {
  CcVariant value;
  if (!table.GetElement(row, column, &value)) return u"<none>";
  if (V_VT(&value) == VT_EMPTY) return u"";
  if (V_VT(&value) == VT_I4) return std::u16string(u"#") + std::u16string(1, u'0' + V_I4(&value) % 10);
  if (V_VT(&value) == VT_BSTR) return BStrText(V_BSTR(&value));
  return u"?";
}

LONG ColumnCount(const CcVariant& table) {
  LONG upper = -1;
  SafeArrayGetUBound(V_ARRAY(&table), 1, &upper);
  return upper + 1;
}

// This system's user database: the user number and the user's name.
ComPtr<IICUserDB> TwoColumnDatabase() {
  Rows rows;
  rows.push_back({Number(3), Text(u"alice")});
  rows.push_back({Number(5), Text(u"bob")});
  auto members = Make<Users>(Rows{{Number(5), Text(u"bob")}}, 2);
  std::vector<ComPtr<IICGroup>> groups;
  groups.push_back(Make<Group>(7, u"staff", members.Get()));
  groups.push_back(Make<Group>(8, u"audit", members.Get()));
  return Make<Database>(Make<Users>(std::move(rows), 2).Get(), Make<Groups>(std::move(groups)).Get());
}

TEST(KslUserTables, ColumnMap) {
  const std::vector<std::pair<int, int>> cases = {{0, 0},   {1, 1},   {2, 2},   {3, 5},   {4, 3},  {5, -1},
                                                  {6, 4},   {7, 6},   {8, 7},   {9, -1},  {10, -1}, {11, -1},
                                                  {12, 10}, {17, 15}, {18, -1}, {19, 8},  {20, 9},  {21, 16},
                                                  {22, -1}, {-1, -1}};
  for (const auto& [k, column] : cases) EXPECT_EQ(MapUserColumn(k), column) << k;
}

// This system's user database gives two columns: they fill columns 0 and 1, the display name repeats the name,
// the flags are 0 and every other column stays empty.
TEST(KslUserTables, UsersOfThisSystemsDatabase) {
  ComPtr<IICUserDB> database = TwoColumnDatabase();
  CcVariant users;
  ASSERT_EQ(GetUsers(database.Get(), nullptr, &users, KS_USERS_COLUMN4 | KS_USERS_COLUMN5), S_OK);
  ASSERT_EQ(users.GetRowCount(), 2);
  EXPECT_EQ(ColumnCount(users), KS_USER_COLUMNS);
  for (LONG c = 0; c < KS_USER_COLUMNS; ++c) {
    const std::u16string expected = c == 0 ? u"#5" : c == 1 || c == 2 ? u"bob" : c == 11 ? u"#0" : u"";
    EXPECT_EQ(Cell(users, 1, c), expected) << c;
  }
  EXPECT_EQ(CcVariant::FindRow(users, u"alice"), 0);
  CcVariant members;
  ASSERT_EQ(GetUsers(database.Get(), u"staff", &members), S_OK);
  ASSERT_EQ(members.GetRowCount(), 1);
  EXPECT_EQ(Cell(members, 0, 1), u"bob");
}

// A database with the full table: each column from its source, the flags, and what the flags leave out.
TEST(KslUserTables, UsersOfAFullTableByFlags) {
  std::vector<VARIANT> row;
  for (LONG c = 0; c < 17; ++c) row.push_back(Text((u"v" + std::u16string(1, static_cast<char16_t>(u'a' + c))).c_str()));
  VariantClear(&row[2]);  // no display name
  for (int c : {8, 16}) {
    VariantClear(&row[c]);
    V_VT(&row[c]) = VT_BOOL;
    V_BOOL(&row[c]) = VARIANT_TRUE;
  }
  auto database = Make<Database>(Make<Users>(Rows{row}, 17).Get(), Make<Groups>(std::vector<ComPtr<IICGroup>>{}).Get());
  struct Case {
    DWORD flags;
    std::vector<std::pair<LONG, std::u16string>> cells;
  };
  const std::vector<Case> cases = {
      {0, {{0, u"va"}, {1, u"vb"}, {2, u"vb"}, {3, u"vf"}, {4, u""}, {5, u""}, {6, u"ve"}, {7, u"vg"}, {8, u"vh"},
           {9, u""}, {10, u""}, {11, u"#9"}, {12, u"vk"}, {17, u"vp"}}},
      {KS_USERS_COLUMN4, {{4, u"vd"}, {5, u""}}},
      {KS_USERS_COLUMN5, {{4, u""}, {5, u""}}},  // the database has no column for result column 5
      {KS_USERS_SHORT | KS_USERS_COLUMN4, {{1, u"vb"}, {2, u"vb"}, {3, u""}, {4, u""}, {11, u"#9"}, {12, u""}}},
  };
  for (const Case& c : cases) {
    CcVariant users;
    ASSERT_EQ(GetUsers(database.Get(), nullptr, &users, c.flags), S_OK);
    for (const auto& [column, text] : c.cells) EXPECT_EQ(Cell(users, 0, column), text) << c.flags << " " << column;
  }
}

TEST(KslUserTables, Groups) {
  ComPtr<IICUserDB> database = TwoColumnDatabase();
  CcVariant groups;
  ASSERT_EQ(GetGroups(database.Get(), &groups), S_OK);
  ASSERT_EQ(groups.GetRowCount(), 2);
  EXPECT_EQ(ColumnCount(groups), KS_GROUP_COLUMNS);
  const std::vector<std::u16string> second = {u"#8", u"audit", u"S-1-5-32-audit", u"about audit"};
  for (LONG c = 0; c < KS_GROUP_COLUMNS; ++c) EXPECT_EQ(Cell(groups, 1, c), second[c]) << c;
}

// The database from a server or a repository's server, none from an object that is neither, and S_FALSE for
// empty lists.
TEST(KslUserTables, SourcesAndEmptyLists) {
  auto server = Make<Server>(TwoColumnDatabase().Get());
  auto repository = Make<Repository>(Make<ServerDispatch>(server.Get()).Get());
  CcVariant users;
  for (IUnknown* source : {static_cast<IUnknown*>(server.Get()), static_cast<IUnknown*>(repository.Get())}) {
    EXPECT_EQ(GetUsers(source, nullptr, &users), S_OK);
    EXPECT_EQ(users.GetRowCount(), 2);
    EXPECT_EQ(GetGroups(source, &users), S_OK);
    EXPECT_EQ(users.GetRowCount(), 2);
  }
  auto groups = Make<Groups>(std::vector<ComPtr<IICGroup>>{});
  EXPECT_EQ(GetUsers(groups.Get(), nullptr, &users), E_NOINTERFACE);
  EXPECT_EQ(V_VT(&users), VT_EMPTY);
  EXPECT_THROW(GetGroups(groups.Get(), &users, KS_TABLE_THROW), _com_error);
  auto empty = Make<Database>(Make<Users>(Rows{}, 2).Get(), groups.Get());
  EXPECT_EQ(GetUsers(empty.Get(), nullptr, &users), S_FALSE);
  EXPECT_EQ(GetGroups(empty.Get(), &users), S_FALSE);
  EXPECT_EQ(GetUsers(empty.Get(), u"nobody", &users), HRESULT_FROM_WIN32(NERR_GroupNotFound));
}

// A group that cannot be read ends the table; the rows before it stay.
TEST(KslUserTables, AFailingGroupEndsTheTable) {
  auto members = Make<Users>(Rows{}, 2);
  std::vector<ComPtr<IICGroup>> list;
  list.push_back(Make<Group>(1, u"first", members.Get()));
  list.push_back(nullptr);
  auto database = Make<Database>(members.Get(), Make<Groups>(std::move(list)).Get());
  CcVariant groups;
  EXPECT_EQ(GetGroups(database.Get(), &groups), E_ACCESSDENIED);
  EXPECT_EQ(Cell(groups, 0, 1), u"first");
  EXPECT_EQ(Cell(groups, 1, 1), u"");
}

}  // namespace
