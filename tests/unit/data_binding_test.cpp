// DataSource and DataLink: the binding rules of bound controls, with headless fake controls, over
// a SQLite file and a PostgreSQL server alike.
#include "platform/data/datalink.h"
#include "platform/data/datasource.h"
#include "tests/support/fakecontrol.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class BindingTest : public OnEitherBackend {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    CreateDb();
    m_ids = {AddArticle(10, "dieci", "testo 10"), AddArticle(20, "venti", "testo 20")};
    m_connection = std::make_unique<Connection>(Database());
    m_table = OpenArticles(*m_connection);
    m_source = std::make_unique<DataSource>(m_table.get());
    for (FakeControl* control : {&DBEdit2, &DBEdit3, &DBMemo1, &DBNavigator1})
      control->SetDataSource(m_source.get());
  }
  Table& table() { return *m_table; }

  FakeControl DBEdit2{"DesArti"};
  FakeControl DBEdit3{"NumArti"};
  FakeControl DBMemo1{"TestoArti"};
  FakeControl DBNavigator1;
  std::vector<std::int64_t> m_ids;
  std::unique_ptr<Connection> m_connection;
  std::unique_ptr<Table> m_table;
  std::unique_ptr<DataSource> m_source;
};

INSTANTIATE_ON_BOTH_BACKENDS(BindingTest);

TEST_P(BindingTest, ControlsShowTheCurrentRecordAndFollowEveryMove) {
  EXPECT_EQ(DBEdit2.text_, "dieci");
  EXPECT_EQ(DBEdit3.text_, "10");
  EXPECT_EQ(DBMemo1.text_, "testo 10");
  EXPECT_FALSE(DBEdit2.IsModified());
  table().Next();
  EXPECT_EQ(DBEdit2.text_, "venti");
  EXPECT_EQ(DBMemo1.text_, "testo 20");
  EXPECT_FALSE(DBEdit2.IsModified());
}

// A walk holds the controls still: they hear nothing per record, then once where it ended; a
// catch-up in between shows the record of the moment and keeps them held.
TEST_P(BindingTest, HeldControlsFollowOnceWhenReleased) {
  const int reloads = DBEdit2.reloads_;
  table().DisableControls();
  table().DisableControls();  // holds nest
  table().Next();
  table().First();
  table().Next();
  EXPECT_EQ(DBEdit2.reloads_, reloads);
  EXPECT_EQ(DBEdit2.text_, "dieci");
  table().ShowHeldNews();
  EXPECT_EQ(DBEdit2.text_, "venti");
  EXPECT_EQ(DBEdit2.reloads_, reloads + 1);
  table().First();
  table().EnableControls();
  EXPECT_EQ(DBEdit2.text_, "venti");  // still held by the outer hold
  table().EnableControls();
  EXPECT_EQ(DBEdit2.text_, "dieci");
  EXPECT_EQ(DBMemo1.text_, "testo 10");
  EXPECT_EQ(DBEdit2.reloads_, reloads + 2);
  table().EnableControls();  // one release too many changes nothing
  EXPECT_FALSE(table().ControlsDisabled());
}

// The version of the records: moves keep it; posts, deletes, refreshes and another connection's
// commits change it.
TEST_P(BindingTest, VersionChangesWithTheRecordsNotWithMoves) {
  const Table::ContentVersion start = table().Version();
  table().Next();
  table().First();
  EXPECT_EQ(table().Version(), start);
  table().Edit();
  table().Cancel();
  EXPECT_EQ(table().Version(), start);

  table().Edit();
  table().FieldByName("DesArti").SetAsString("dieci bis");
  table().Post();
  const Table::ContentVersion posted = table().Version();
  EXPECT_NE(posted, start);

  {
    Connection other(Database());
    other.Execute("UPDATE pattcga SET testomemo = 'altro' WHERE NumArti = 20");
  }
  const Table::ContentVersion external = table().Version();
  EXPECT_NE(external, posted);
  EXPECT_EQ(table().Version(), external);

  table().Refresh();
  EXPECT_NE(table().Version(), external);
  const Table::ContentVersion refreshed = table().Version();
  table().Delete();
  EXPECT_NE(table().Version(), refreshed);
}

TEST_P(BindingTest, TypingPutsTheRecordIntoEditStateAndMarksTheControl) {
  EXPECT_TRUE(DBEdit2.Type("dieci bis"));
  EXPECT_EQ(table().State(), dsEdit);
  EXPECT_TRUE(DBEdit2.IsModified());
  EXPECT_FALSE(DBEdit3.IsModified());
  EXPECT_FALSE(table().Modified());  // the field is written only at the post
}

TEST_P(BindingTest, ACommandSettingTheTextMarksTheControlButKeepsTheState) {
  DBEdit2.SetText("da un comando");
  EXPECT_TRUE(DBEdit2.IsModified());
  EXPECT_EQ(table().State(), dsBrowse);
  // Entering edit state reloads every control and clears the mark.
  table().Edit();
  EXPECT_EQ(DBEdit2.text_, "dieci");
  EXPECT_FALSE(DBEdit2.IsModified());
}

TEST_P(BindingTest, WithoutAutoEditTypingIsRefusedInBrowseState) {
  m_source->SetAutoEdit(false);
  EXPECT_FALSE(DBEdit2.Type("no"));
  EXPECT_EQ(table().State(), dsBrowse);
  table().Edit();
  EXPECT_TRUE(DBEdit2.Type("s\u00ec"));
}

TEST_P(BindingTest, PostWritesEveryChangedControlIntoItsFieldFirst) {
  DBEdit2.Type("titolo digitato");
  DBEdit3.Type(" 15 ");
  table().Post();
  EXPECT_EQ(table().State(), dsBrowse);
  EXPECT_EQ(Stored(m_ids[0], "DesArti"), "titolo digitato");
  EXPECT_EQ(Stored(m_ids[0], "NumArti"), "15");
  // A post writes the fields: the controls are reloaded and show the stored values.
  EXPECT_EQ(DBEdit3.text_, "15");
  EXPECT_FALSE(DBEdit3.IsModified());
}

TEST_P(BindingTest, AMoveResolvesPendingChangesFromChangedControls) {
  DBEdit2.Type("salvato dallo spostamento");
  table().Next();
  EXPECT_EQ(Stored(m_ids[0], "DesArti"), "salvato dallo spostamento");
  EXPECT_EQ(DBEdit2.text_, "venti");
}

TEST_P(BindingTest, WritingAFieldReloadsOnlyItsControls) {
  table().Edit();
  DBMemo1.Type("digitato nel memo");
  DBEdit2.Type("digitato nel titolo");
  const int titleReloads = DBEdit2.reloads_;
  // A command writes the field: its control shows the new value and is no longer changed,
  // so at the post the command's text wins over what was typed into the memo.
  table().FieldByName("TestoArti").SetAsString("{\\rtf1 dal comando}");
  EXPECT_EQ(DBMemo1.text_, "{\\rtf1 dal comando}");
  EXPECT_FALSE(DBMemo1.IsModified());
  EXPECT_EQ(DBEdit2.reloads_, titleReloads);
  EXPECT_TRUE(DBEdit2.IsModified());
  table().Post();
  EXPECT_EQ(Stored(m_ids[0], "TestoArti"), "{\\rtf1 dal comando}");
  EXPECT_EQ(Stored(m_ids[0], "DesArti"), "digitato nel titolo");
}

TEST_P(BindingTest, TypingIntoAnEmptyTableAppendsARecord) {
  table().Last();
  table().Delete();
  table().Delete();
  ASSERT_TRUE(table().IsEmpty());
  EXPECT_EQ(DBEdit2.text_, "");
  EXPECT_TRUE(DBEdit2.Type("primo articolo"));
  EXPECT_EQ(table().State(), dsInsert);
  table().First();  // resolving: the typed title is a changed field, so the record is posted
  EXPECT_EQ(StoredCount("DesArti = 'primo articolo'"), 1);
}

TEST_P(BindingTest, ChangedControlsWithoutFieldChangesStillPostWhatWasTyped) {
  // Typing then moving: the control writes its text, that changes the field, so it posts.
  DBEdit2.Type("dieci");  // same text as stored: still written, still posted
  table().Next();
  EXPECT_EQ(table().State(), dsBrowse);
  EXPECT_EQ(Stored(m_ids[0], "DesArti"), "dieci");
}

TEST_P(BindingTest, ARefusedIntegerStopsThePostAndKeepsEverything) {
  DBEdit2.Type("titolo da tenere");
  DBEdit3.Type("12a");
  EXPECT_THROW(table().Post(), DatabaseError);
  EXPECT_EQ(table().State(), dsEdit);
  EXPECT_EQ(DBEdit3.text_, "12a");
  EXPECT_TRUE(DBEdit3.IsModified());
  EXPECT_EQ(table().FieldByName("DesArti").AsString(), "titolo da tenere");
  EXPECT_THROW(table().Next(), DatabaseError);  // the move does not happen either
  EXPECT_EQ(table().RecNo(), 1);
  EXPECT_EQ(Stored(m_ids[0], "DesArti"), "dieci");
  DBEdit3.Type("12");
  table().Post();
  EXPECT_EQ(Stored(m_ids[0], "NumArti"), "12");
  EXPECT_EQ(Stored(m_ids[0], "DesArti"), "titolo da tenere");
}

TEST_P(BindingTest, TheNavigatorHearsOfEveryStateAndFlagChange) {
  int news = DBNavigator1.stateNews_;
  table().Last();
  EXPECT_GT(DBNavigator1.stateNews_, news);
  news = DBNavigator1.stateNews_;
  const int reloads = DBNavigator1.reloads_;
  table().Next();  // nothing moves, Eof is set: state news, no reload
  EXPECT_GT(DBNavigator1.stateNews_, news);
  EXPECT_EQ(DBNavigator1.reloads_, reloads);
  news = DBNavigator1.stateNews_;
  table().Edit();
  EXPECT_GT(DBNavigator1.stateNews_, news);
  EXPECT_TRUE(DBNavigator1.Editing());
}

TEST_P(BindingTest, CancelAndCloseReloadTheControls) {
  DBEdit2.Type("annullato");
  table().Cancel();
  EXPECT_EQ(DBEdit2.text_, "dieci");
  EXPECT_FALSE(DBEdit2.IsModified());
  table().Close();
  EXPECT_EQ(DBEdit2.text_, "");
  EXPECT_FALSE(DBEdit2.Active());
  EXPECT_FALSE(DBEdit2.Type("chiuso"));
}

TEST_P(BindingTest, LinksAndSourcesMayGoInEitherOrder) {
  {
    FakeControl shortLived("DesArti");
    shortLived.SetDataSource(m_source.get());
    EXPECT_EQ(shortLived.text_, "dieci");
  }
  table().Next();  // the gone control is not called
  auto source = std::make_unique<DataSource>(m_table.get());
  FakeControl outliving("DesArti");
  outliving.SetDataSource(source.get());
  source.reset();
  EXPECT_EQ(outliving.GetDataSource(), nullptr);
  EXPECT_EQ(outliving.GetField(), nullptr);
  table().First();  // the table no longer knows the gone source
  m_table.reset();  // the table goes before its source: the links show nothing
  EXPECT_EQ(DBEdit2.text_, "");
  EXPECT_EQ(m_source->DataSet(), nullptr);
}

}  // namespace
}  // namespace pattario::testing
