// The mail server parameters text, its editor's rows and the masking of passwords in settings texts.
#include "SnapinFixture.h"

#include "MailParameterGrid.h"
#include "MailParameters.h"
#include "MailServerProperties.h"
#include "PasswordMask.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <memory>
#include <string>

namespace {

std::string Narrow(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

// The editor's text after OK on an untouched grid, for the text given.
TEST(MailParametersTest, EditingWithoutChangesKeepsWhatTheTextSays) {
  struct Case {
    const char16_t* text;
    const char16_t* written;
  } cases[] = {
      {u"", u""},
      {u" host = smtp.example.com ;port= 25 ;", u"host=smtp.example.com;port=25;"},
      {u"EnableSSL=TRUE;Port=2525;", u"EnableSSL=True;Port=2525;"},
      {u"Host=\"smtp.example.com\";", u"Host=smtp.example.com;"},
      {u"junk;Retry=3;", u"Retry=3;"},
      {u"Password=\"a;b\"\"c\";UserName=mailer;", u"Password=\"a;b\"\"c\";UserName=mailer;"},
      {u"Port=abc;", u"Port=abc;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(Narrow(c.written), Narrow(MailParameters::Format(MailParameters::ParseForEditing(c.text))));
  }
}

TEST(MailParametersTest, TheKnownParametersFollowTheTextsPairsOnceEachWithTheirTypes) {
  const auto entries = MailParameters::ParseForEditing(u"Custom=1;port = 25;");
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(Narrow(entry.name));
  EXPECT_EQ((std::vector<std::string>{"Custom", "port", "Host", "SenderAddress", "SenderName", "EnableSSL", "AuthType",
                                      "UserName", "Password"}),
            names);
  EXPECT_EQ(QMetaType::QString, entries[0].value.typeId());
  EXPECT_EQ(QVariant(25), entries[1].value);
  EXPECT_EQ(0u, MailParameters::DescriptionId(u"Custom"));
  EXPECT_EQ(553u, MailParameters::DescriptionId(u"PASSWORD"));
}

// Any value survives the text: a password with ";", "*", quotes or blanks at its ends.
TEST(MailParametersTest, EveryValueSurvivesARoundTrip) {
  for (const char16_t* password : {u"a;b*c", u"*", u"\"quoted\"", u" x ", u"p=q;r=s"}) {
    SCOPED_TRACE(Narrow(password));
    const std::u16string text =
        MailParameters::Format({{u"Host", QStringLiteral("smtp")}, {u"Password", QString::fromUtf16(password)}});
    EXPECT_EQ(Narrow(password), Narrow(MailParameters::ValueOf(text, u"password")));
    EXPECT_EQ("smtp", Narrow(MailParameters::ValueOf(text, u"Host")));
  }
}

TEST(PasswordMaskTest, OnlyTheUntouchedMaskStandsForTheKeptPassword) {
  std::u16string password;
  const std::u16string shown = PasswordMask::Hide(u"Host=smtp;Password=\"s3;cr*t\";Port=25;", &password);
  EXPECT_EQ(u"s3;cr*t", password);
  EXPECT_EQ(std::u16string::npos, shown.find(u"s3"));
  EXPECT_EQ(u"Host=smtp;Password=********;Port=25;", shown);
  struct Case {
    const char16_t* edited;
    const char16_t* password;  // what the text then says
  } cases[] = {
      {u"Host=smtp;Password=********;Port=25;", u"s3;cr*t"},
      {u"Host=other;Password=********;", u"s3;cr*t"},
      {u"Host=smtp;Password=n*w;Port=25;", u"n*w"},
      {u"Host=smtp;Password=*******;", u"*******"},
      {u"Host=smtp;", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.edited));
    EXPECT_EQ(Narrow(c.password), Narrow(MailParameters::ValueOf(PasswordMask::Reveal(c.edited, password), u"Password")));
  }
  EXPECT_EQ(u"SERVER=es01", PasswordMask::Hide(u"SERVER=es01", &password));
  EXPECT_TRUE(password.empty());
}

class MailEditorTest : public SnapinTest {};

TEST_F(MailEditorTest, ThePasswordRowNeverShowsItsCharactersAndOkRebuildsTheText) {
  std::unique_ptr<MailServerProperties> editor(MailServerProperties::Create(nullptr));
  ASSERT_TRUE(editor);
  editor->SetParameters(u"Host=smtp;Password=\"s;cret\";");
  std::u16string written;
  QTimer::singleShot(0, editor.get(), [&] {
    MailParameterGrid* grid = editor->grid();
    ASSERT_EQ(8, grid->topLevelItemCount());
    QTreeWidgetItem* password = grid->Row(QStringLiteral("password"));
    ASSERT_TRUE(password && MailParameterGrid::IsPasswordRow(password));
    const QModelIndex index = grid->model()->index(grid->indexOfTopLevelItem(password), 1);
    EXPECT_EQ(QStringLiteral("******"), MailParameterGrid::ShownValue(index));
    QStyleOptionViewItem option;
    auto* edit = qobject_cast<QLineEdit*>(grid->itemDelegateForColumn(1)->createEditor(grid, option, index));
    ASSERT_TRUE(edit);
    EXPECT_EQ(QLineEdit::Password, edit->echoMode());
    delete edit;
    grid->Row(QStringLiteral("Port"))->setData(1, Qt::EditRole, 587);
    editor->sendCommand(1, 0, nullptr);
  });
  ASSERT_EQ(1, editor->DoModal());
  EXPECT_EQ("Host=smtp;Password=\"s;cret\";Port=587;", Narrow(editor->Parameters()));
}

}  // namespace
