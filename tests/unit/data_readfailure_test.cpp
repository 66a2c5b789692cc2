// Long texts that cannot be read because another program holds the file locked: a move
// either reaches the record with every control or stays where it was; after a delete or a
// cancel every control follows the change and the error is reported; one failing control
// does not keep the others from following the record.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "platform/data/datalink.h"
#include "platform/data/datasource.h"
#include "tests/support/fakecontrol.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

constexpr int kBusyTimeoutMs = 100;

// Another program's exclusive lock on the file, through a connection of its own. It can be
// taken at once, or the moment the table starts reading one long-text column, so that what
// the same operation did before (reading the rows, a delete) still reached the file.
class OtherProgramLock {
 public:
  OtherProgramLock(const std::string& path, Connection& tableConnection)
      : m_db(path, SQLite::OPEN_READWRITE), m_tableHandle(tableConnection.Handle().getHandle()) {}
  ~OtherProgramLock() { Release(); }
  OtherProgramLock(const OtherProgramLock&) = delete;
  OtherProgramLock& operator=(const OtherProgramLock&) = delete;

  void Take() {
    if (m_held) return;
    m_held =
        sqlite3_exec(m_db.getHandle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // column: the long-text column whose read takes the lock.
  void TakeWhenReading(const std::string& column) {
    m_trigger = "SELECT " + QuoteIdentifier(column) + " FROM";
    sqlite3_trace_v2(m_tableHandle, SQLITE_TRACE_STMT, &OnStatement, this);
  }
  void Release() {
    sqlite3_trace_v2(m_tableHandle, 0, nullptr, nullptr);
    if (m_held) sqlite3_exec(m_db.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    m_held = false;
  }
  bool Held() const { return m_held; }

 private:
  // Runs as the table's statement starts, before it takes its own read lock.
  static int OnStatement(unsigned, void* context, void* statement, void*) {
    auto* lock = static_cast<OtherProgramLock*>(context);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && std::string_view(sql).starts_with(lock->m_trigger)) lock->Take();
    return 0;
  }

  SQLite::Database m_db;
  sqlite3* m_tableHandle;
  std::string m_trigger;
  bool m_held = false;
};

// What one record shows in the controls: title, text, memo.
struct Shown {
  std::string title, text, memo;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << "{" << shown.title << " | " << shown.text << " | " << shown.memo << "}";
}

const Shown kFirst{"dieci", "testo 10", "memo 10"};
const Shown kSecond{"venti", "testo 20", "memo 20"};
const Shown kThird{"trenta", "testo 30", "memo 30"};

// Three articles, a table over them with a short busy timeout, and controls bound to it:
// the memos come before the edit box, so a memo that fails to reload would keep a plain
// notification loop from reaching the edit box.
class ReadFailureTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Recreate();
  }

  // A fresh file with the three articles (a case may have changed or deleted them).
  void Recreate() {
    m_source.reset();
    m_table.reset();
    m_lock.reset();
    m_connection.reset();
    std::filesystem::remove(DbPath());
    CreateDb(
        "INSERT INTO pattcga (NumArti, DesArti, TestoArti, testomemo) VALUES"
        " (10, 'dieci', 'testo 10', 'memo 10'), (20, 'venti', 'testo 20', 'memo 20'),"
        " (30, 'trenta', 'testo 30', 'memo 30');");
    m_connection = std::make_unique<Connection>(DbPath(), kBusyTimeoutMs);
    m_lock = std::make_unique<OtherProgramLock>(DbPath(), *m_connection);
    m_table = OpenArticles(*m_connection);
  }

  void Bind(std::initializer_list<FakeControl*> controls) {
    m_source = std::make_unique<DataSource>(m_table.get());
    for (FakeControl* control : controls) control->SetDataSource(m_source.get());
  }
  void BindAll() { Bind({&DBMemo1, &DBMemo2, &DBEdit2, &DBNavigator1}); }

  Table& table() { return *m_table; }
  OtherProgramLock& lock() { return *m_lock; }
  Shown ShownByControls() const { return {DBEdit2.text_, DBMemo1.text_, DBMemo2.text_}; }
  Shown ShownByFields() {
    return {table().FieldByName("DesArti").AsString(), table().FieldByName("TestoArti").AsString(),
            table().FieldByName("testomemo").AsString()};
  }
  std::vector<int> Reloads() const {
    return {DBMemo1.reloads_, DBMemo2.reloads_, DBEdit2.reloads_, DBNavigator1.reloads_};
  }
  // Goes to the record at 1-based position recNo while the file is free.
  void GoTo(int recNo) {
    table().First();
    while (table().RecNo() < recNo) table().Next();
  }

  FakeControl DBMemo1{"TestoArti"};
  FakeControl DBMemo2{"testomemo"};
  FakeControl DBEdit2{"DesArti"};
  FakeControl DBNavigator1;

 private:
  std::unique_ptr<Connection> m_connection;
  std::unique_ptr<OtherProgramLock> m_lock;
  std::unique_ptr<Table> m_table;
  std::unique_ptr<DataSource> m_source;
};

// When the other program takes its lock, relative to the move.
enum LockTime { kBeforeTheMove, kAtTheFirstText, kAtTheSecondText };

const char* Describe(LockTime time) {
  switch (time) {
    case kBeforeTheMove:
      return "before the move";
    case kAtTheFirstText:
      return "at the read of the first text";
    case kAtTheSecondText:
      return "at the read of the second text";
  }
  return "";
}

void TakeLock(OtherProgramLock& lock, LockTime time) {
  switch (time) {
    case kBeforeTheMove:
      return lock.Take();
    case kAtTheFirstText:
      return lock.TakeWhenReading("TestoArti");
    case kAtTheSecondText:
      return lock.TakeWhenReading("testomemo");
  }
}

struct MoveCase {
  const char* name;
  void (Table::*move)();
  int from;              // 1-based position before the move
  const char* otherSql;  // another program's change before the move, or nullptr
  int to;
  Shown shown;  // after the move
};

TEST_F(ReadFailureTest, AMoveThatCannotReadTheTextsLeavesCursorAndControlsWhereTheyWere) {
  const char* rewriteSecond =
      "UPDATE pattcga SET DesArti = 'venti bis', TestoArti = 'testo 20 bis',"
      " testomemo = 'memo 20 bis' WHERE NumArti = 20";
  const Shown rewritten{"venti bis", "testo 20 bis", "memo 20 bis"};
  const MoveCase cases[] = {
      {"First", &Table::First, 3, nullptr, 1, kFirst},
      {"Last", &Table::Last, 1, nullptr, 3, kThird},
      {"Next", &Table::Next, 2, nullptr, 3, kThird},
      {"Prior", &Table::Prior, 2, nullptr, 1, kFirst},
      {"Refresh", &Table::Refresh, 2, rewriteSecond, 2, rewritten},
  };
  for (const MoveCase& c : cases) {
    for (LockTime time : {kBeforeTheMove, kAtTheFirstText, kAtTheSecondText}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", lock taken " << Describe(time));
      Recreate();
      BindAll();
      GoTo(c.from);
      if (c.otherSql) Exec(c.otherSql);
      const Shown before = ShownByControls();
      const std::vector<int> reloads = Reloads();
      const int stateNews = DBNavigator1.stateNews_;
      const bool eof = table().Eof(), bof = table().Bof();

      TakeLock(lock(), time);
      try {
        (table().*c.move)();
        ADD_FAILURE() << "moved while the file was locked";
      } catch (const DatabaseError& e) {
        EXPECT_EQ(e.Code() & 0xFF, SQLITE_BUSY);
        EXPECT_TRUE(Contains(e.what(), "bloccato da un altro programma"));
      }
      EXPECT_TRUE(lock().Held());
      EXPECT_EQ(table().RecNo(), c.from);
      EXPECT_EQ(table().Eof(), eof);
      EXPECT_EQ(table().Bof(), bof);
      EXPECT_EQ(table().State(), dsBrowse);
      EXPECT_EQ(ShownByControls(), before);
      EXPECT_EQ(Reloads(), reloads) << "no control was told of a move";
      EXPECT_EQ(DBNavigator1.stateNews_, stateNews);
      // The record still current keeps its texts: it reads them without the file.
      EXPECT_EQ(ShownByFields(), before);

      lock().Release();
      (table().*c.move)();
      EXPECT_EQ(table().RecNo(), c.to);
      EXPECT_EQ(ShownByControls(), c.shown);
      EXPECT_EQ(ShownByFields(), c.shown);
    }
  }
}

TEST_F(ReadFailureTest, AMoveAfterAnEditPostsTheRecordThenStaysWhenTheTextsCannotBeRead) {
  BindAll();
  ASSERT_TRUE(DBEdit2.Type("dieci modificato"));
  lock().TakeWhenReading("TestoArti");
  EXPECT_THROW(table().Next(), DatabaseError);
  EXPECT_EQ(table().State(), dsBrowse);
  EXPECT_EQ(table().RecNo(), 1);
  EXPECT_EQ(ShownByControls(), (Shown{"dieci modificato", "testo 10", "memo 10"}));
  EXPECT_FALSE(DBEdit2.IsModified());
  lock().Release();
  EXPECT_EQ(Stored(1, "DesArti"), "dieci modificato");
  table().Next();
  EXPECT_EQ(ShownByControls(), kSecond);
}

TEST_F(ReadFailureTest, ADeleteWhoseFollowingRecordCannotBeReadStillReloadsEveryControl) {
  BindAll();
  const std::vector<int> reloads = Reloads();
  const int stateNews = DBNavigator1.stateNews_;
  lock().TakeWhenReading("TestoArti");
  try {
    table().Delete();
    ADD_FAILURE() << "the texts of the following record were read from a locked file";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code() & 0xFF, SQLITE_BUSY);
    EXPECT_TRUE(Contains(e.what(), "TestoArti"));
  }
  // The delete is done: the following record is current and every control was told so, the
  // edit box after the memos that failed included.
  EXPECT_EQ(table().RecordCount(), 2);
  EXPECT_EQ(table().RecNo(), 1);
  EXPECT_EQ(DBEdit2.text_, "venti");
  const std::vector<int> expected = {reloads[0] + 1, reloads[1] + 1, reloads[2] + 1,
                                     reloads[3] + 1};
  EXPECT_EQ(Reloads(), expected);
  EXPECT_EQ(DBNavigator1.stateNews_, stateNews + 1);

  lock().Release();
  EXPECT_EQ(StoredCount(), 2);
  EXPECT_EQ(ShownByFields(), kSecond);
  // Typing into a memo first enters edit state, which shows the current record everywhere.
  ASSERT_TRUE(DBMemo1.Type("testo nuovo"));
  EXPECT_EQ(DBMemo2.text_, "memo 20");
  EXPECT_EQ(DBEdit2.text_, "venti");
  table().Post();
  EXPECT_EQ(Stored(2, "TestoArti"), "testo nuovo");
  EXPECT_EQ(Stored(2, "testomemo"), "memo 20");
}

TEST_F(ReadFailureTest, ACancelledInsertShowsTheRecordAgainEvenWhenItsTextsCannotBeRead) {
  // Only short fields are bound, so nothing has read the first record's texts yet.
  Bind({&DBEdit2, &DBNavigator1});
  table().Insert();
  EXPECT_EQ(DBEdit2.text_, "");
  lock().TakeWhenReading("TestoArti");
  EXPECT_THROW(table().Cancel(), DatabaseError);
  EXPECT_EQ(table().State(), dsBrowse);
  EXPECT_EQ(table().RecordCount(), 3);
  EXPECT_EQ(table().RecNo(), 1);
  EXPECT_EQ(DBEdit2.text_, "dieci");
  lock().Release();
  EXPECT_EQ(ShownByFields(), kFirst);
}

TEST_F(ReadFailureTest, AWalkKeepsTheTextsOfTheCurrentRecordOnly) {
  const Shown records[] = {kFirst, kSecond, kThird};
  table().First();
  for (int recNo = 1; !table().Eof(); ++recNo) {
    SCOPED_TRACE(recNo);
    ASSERT_LE(recNo, 3);
    lock().Take();
    // The move read this record's texts: they are there while the file is locked...
    EXPECT_EQ(ShownByFields(), records[recNo - 1]);
    // ...and the records walked over are not kept: going back needs the file.
    if (recNo > 1) {
      EXPECT_THROW(table().Prior(), DatabaseError);
      EXPECT_THROW(table().First(), DatabaseError);
      EXPECT_EQ(table().RecNo(), recNo);
    }
    lock().Release();
    table().Next();
  }
}

struct FailingCall {
  FakeControl::Call call;
  const char* name;
};

TEST_F(ReadFailureTest, AFailingControlDoesNotKeepTheOthersFromTheRecord) {
  const FailingCall cases[] = {
      {FakeControl::kReload, "reload"},
      {FakeControl::kStateNews, "state news"},
      {FakeControl::kControlText, "writing into the field"},
  };
  for (const FailingCall& c : cases) {
    SCOPED_TRACE(c.name);
    Recreate();
    FakeControl first{"abile"}, second{"DesCap"};
    Bind({&first, &DBMemo1, &second, &DBEdit2, &DBNavigator1});
    first.FailAt(c.call, "primo");
    second.FailAt(c.call, "secondo");
    const int stateNews = DBNavigator1.stateNews_;

    if (c.call == FakeControl::kControlText) {
      ASSERT_TRUE(DBEdit2.Type("titolo digitato"));
      DBMemo1.Type("testo digitato");
      first.Type("a");
      second.Type("b");
      try {
        table().Post();
        ADD_FAILURE() << "posted with a control that failed";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "primo");
      }
      // The controls after the failing ones wrote their text all the same; the post waits.
      EXPECT_EQ(table().State(), dsEdit);
      EXPECT_EQ(table().FieldByName("DesArti").AsString(), "titolo digitato");
      EXPECT_EQ(table().FieldByName("TestoArti").AsString(), "testo digitato");
      EXPECT_EQ(Stored(1, "DesArti"), "dieci");
      continue;
    }
    try {
      table().Next();
      ADD_FAILURE() << "a failing control went unreported";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "primo");
    }
    EXPECT_EQ(table().RecNo(), 2);
    EXPECT_EQ(DBEdit2.text_, "venti");
    EXPECT_EQ(DBMemo1.text_, "testo 20");
    EXPECT_EQ(DBNavigator1.stateNews_, stateNews + 1);
    EXPECT_EQ(second.reloads_, first.reloads_);
    EXPECT_EQ(second.stateNews_, first.stateNews_);
  }
}

}  // namespace
}  // namespace pattario::testing
