// Bad input: a clear message, nothing lost — refused integers, a locked file, a read-only
// file, a trigger or constraint of the database's own schema (on a file and on a server), and
// columns of unexpected types.
#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/readonlyfile.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

// What a SQLite file alone does: locks, read-only files and folders, a file's own types.
class BadInputTest : public DataTest {
 protected:
  // Seeds one article, number 10 and title "dieci", and returns the row id with which the tests
  // read the stored row back.
  std::int64_t OneArticle() {
    CreateDb();
    return AddArticle(10, "dieci", "testo");
  }
};

// The same on a SQLite file and on a PostgreSQL server.
class BadInputOnEitherTest : public OnEitherBackend {
 protected:
  // Seeds the same single article, but the tests of this class connect through Database() and not
  // DbPath(), so one body serves both backends.
  std::int64_t OneArticle() {
    CreateDb();
    return AddArticle(10, "dieci", "testo");
  }
};
INSTANTIATE_ON_BOTH_BACKENDS(BadInputOnEitherTest);

// One text typed into an integer field. The flag accepted decides which of the two last members is
// compared: stored for a value taken, message for one refused.
struct TypedNumber {
  const char* text;
  bool accepted;
  const char* stored;   // when accepted: as read back ("" for null)
  const char* message;  // when refused: part of the message
};

// The check happens in SetAsString, before any post. The accepted range is that of a signed 32-bit
// integer: 2147483647 passes and 2147483648 is refused. Spaces around the number and a leading
// plus are dropped, so " 12 " reads back as "12", while a number followed by anything else, such
// as "12a" or "1.5", is refused whole and not cut to its first digits.
TEST_P(BadInputOnEitherTest, TypedNumbersForIntegerFieldsAreCheckedWhenWritten) {
  auto id = OneArticle();
  Connection connection(Database());
  auto table = OpenArticles(connection);
  const TypedNumber cases[] = {
      {"12", true, "12", ""},
      {" 12 ", true, "12", ""},
      {"+7", true, "7", ""},
      {"-2147483648", true, "-2147483648", ""},
      {"2147483647", true, "2147483647", ""},
      {"", true, "", ""},
      {"2147483648", false, "", "fuori dall'intervallo"},
      {"-2147483649", false, "", "fuori dall'intervallo"},
      {"99999999999999999999999", false, "", "fuori dall'intervallo"},
      {"12a", false, "", "non \u00e8 un numero intero valido"},
      {"1.5", false, "", "non \u00e8 un numero intero valido"},
      {"1e3", false, "", "non \u00e8 un numero intero valido"},
      {"0x10", false, "", "non \u00e8 un numero intero valido"},
      {"dodici", false, "", "non \u00e8 un numero intero valido"},
      {"1 2", false, "", "non \u00e8 un numero intero valido"},
      {"--1", false, "", "non \u00e8 un numero intero valido"},
  };
  for (const char* name : {"NumArti", "NumCap"}) {
    for (const TypedNumber& c : cases) {
      // A new edit for each case, dropped by the Cancel at the end of the loop, so that no case
      // sees what an earlier one wrote.
      table->Edit();
      // A second pending change in the same record: a refusal in the integer field must not undo
      // it.
      table->FieldByName("DesArti").SetAsString("altra modifica");
      // 77 appears in none of the cases. Reading it back after a refusal proves that the field was
      // neither cleared nor given a part of the text, such as the 12 of "12a".
      table->FieldByName(name).SetAsInteger(77);
      if (c.accepted) {
        table->FieldByName(name).SetAsString(c.text);
        EXPECT_EQ(table->FieldByName(name).AsString(), c.stored) << name << " " << c.text;
      } else {
        try {
          table->FieldByName(name).SetAsString(c.text);
          ADD_FAILURE() << name << " accepted " << c.text;
        } catch (const DatabaseError& e) {
          // The message must hold three things: the cause, the field's name between guillemets and
          // the text as typed.
          EXPECT_TRUE(Contains(e.what(), c.message)) << name;
          EXPECT_TRUE(Contains(e.what(), std::string("\u00ab") + name + "\u00bb"));
          EXPECT_TRUE(Contains(e.what(), c.text));
        }
        // Refused: the field keeps its value, the record its state and other changes.
        EXPECT_EQ(table->State(), dsEdit);
        EXPECT_EQ(table->FieldByName(name).AsInteger(), 77);
        EXPECT_EQ(table->FieldByName("DesArti").AsString(), "altra modifica");
      }
      table->Cancel();
    }
  }
  // Every edit was cancelled, the accepted values included, so the row still has the number it was
  // seeded with.
  EXPECT_EQ(Stored(id, "NumArti"), "10");
}

// The file is locked by another program holding a write transaction.
TEST_F(BadInputTest, ALockedFileFailsThePostAfterTheTimeoutAndALaterPostSucceeds) {
  auto id = OneArticle();
  // The second argument is how long to wait for a lock, in milliseconds. It is kept short because
  // the post below has to wait it out in full.
  Connection connection(DbPath(), 300);
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("in attesa");
  table->FieldByName("NumArti").SetAsInteger(11);

  SQLite::Database other(DbPath(), SQLite::OPEN_READWRITE);
  // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would put it off until the first
  // write, and the post would find the file free.
  other.exec("BEGIN IMMEDIATE");
  auto start = std::chrono::steady_clock::now();
  try {
    table->Post();
    FAIL() << "posted into a locked file";
  } catch (const DatabaseError& e) {
    // SQLite's extended codes keep the primary code in their low byte, so the mask lets any
    // variant of SQLITE_BUSY match.
    EXPECT_EQ(e.Code() & 0xFF, SQLITE_BUSY);
    EXPECT_TRUE(Contains(e.what(), "bloccato da un altro programma"));
    EXPECT_TRUE(Contains(e.what(), DbPath()));
  }
  // Shows that the post waited and did not give up at the first refusal. The bound is 250 ms for a
  // timeout of 300 to leave some slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_TRUE(table->Modified());
  EXPECT_EQ(table->FieldByName("DesArti").AsString(), "in attesa");
  EXPECT_EQ(table->FieldByName("NumArti").AsString(), "11");
  EXPECT_THROW(table->Next(), DatabaseError);  // resolving fails the same way: no move
  EXPECT_EQ(table->State(), dsEdit);
  // Autocommit is on again, so the failed posts left no transaction open on this connection. One
  // left open would get in the way of the later post.
  EXPECT_TRUE(sqlite3_get_autocommit(connection.Handle().getHandle()));

  // With the lock gone, the same pending edit is posted without being typed again: the failures
  // kept both values.
  other.exec("COMMIT");
  table->Post();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Stored(id, "DesArti"), "in attesa");
  EXPECT_EQ(Stored(id, "NumArti"), "11");
}

// No timeout is passed here, so the connection's default must outlast the 700 ms during which the
// other connection holds the lock.
TEST_F(BadInputTest, TheDefaultBusyTimeoutWaitsForAShortLock) {
  auto id = OneArticle();
  Connection connection(DbPath());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("dopo l'attesa");
  SQLite::Database other(DbPath(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN IMMEDIATE");
  // The thread holds a reference to the other connection, so it must be joined before that
  // connection goes out of scope.
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    other.exec("COMMIT");
  });
  auto start = std::chrono::steady_clock::now();
  // An exception leaving the test here would destroy a thread not yet joined, which ends the whole
  // process. EXPECT_NO_THROW catches it, so the join below is reached.
  EXPECT_NO_THROW(table->Post());
  release.join();
  // The clock starts after the thread does, so a part of the 700 ms may already be gone; 500 still
  // proves a real wait.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(Stored(id, "DesArti"), "dopo l'attesa");
}

TEST_F(BadInputTest, DeleteOnALockedFileFailsAndKeepsTheRecord) {
  auto id = OneArticle();
  Connection connection(DbPath(), 200);
  auto table = OpenArticles(connection);
  SQLite::Database other(DbPath(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN IMMEDIATE");
  EXPECT_THROW(table->Delete(), DatabaseError);
  other.exec("COMMIT");
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(Stored(id, "DesArti"), "dieci");
  // The same table object deletes the record once the lock is released: the failed attempt left it
  // on the current record, with no need to reopen.
  table->Delete();
  EXPECT_EQ(StoredCount(), 0);
}

TEST_F(BadInputTest, AReadOnlyFileOpensForReadingAndRefusesEveryChangeWithAMessage) {
  auto id = OneArticle();
  // The article has to be stored before this line, and the connection opened after it, so that the
  // read-only state is found at opening.
  ReadOnlyFile readOnly(DbPath());
  if (!readOnly.Done()) GTEST_SKIP() << "cannot make the file read-only here";
  Connection connection(DbPath());
  EXPECT_TRUE(connection.ReadOnly());
  auto table = OpenArticles(connection);
  EXPECT_EQ(table->FieldByName("DesArti").AsString(), "dieci");
  EXPECT_FALSE(table->CanModify());
  // Three ways to start a change, called through a member pointer. Each must be refused at once
  // and not at a later post, hence the checks that the table is still browsing and that Insert
  // added no record.
  for (void (Table::*change)() : {&Table::Edit, &Table::Insert, &Table::Delete}) {
    try {
      (table.get()->*change)();
      FAIL() << "changed a read-only file";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), "sola lettura")) << e.what();
    }
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(table->RecordCount(), 1);
  }
  EXPECT_EQ(Stored(id, "DesArti"), "dieci");
}

// A folder that refuses new files: SQLite could not write its journal, so the file is taken
// as read-only.
TEST_F(BadInputTest, AFileInAReadOnlyFolderIsReadOnly) {
  OneArticle();
  {
    // The counterpart: while the folder accepts new files the same database can be modified. The
    // block closes this connection before the folder changes.
    Connection connection(DbPath());
    EXPECT_TRUE(OpenArticles(connection)->CanModify());
  }
  // Here the folder is made read-only and the database file itself is left alone.
  ReadOnlyFile readOnly(std::filesystem::path(DbPath()).parent_path().string());
  if (!readOnly.Done()) GTEST_SKIP() << "cannot make the folder read-only here";
  Connection connection(DbPath());
  auto table = OpenArticles(connection);
  EXPECT_FALSE(table->CanModify());
  EXPECT_THROW(table->Edit(), DatabaseError);
}

// Causes that SQLite words alike are told apart: a folder that refuses the journal, and a file
// deleted while the program runs (SQLite calls both "read-only").
TEST_F(BadInputTest, AFailedPostNamesItsCause) {
  {
    OneArticle();
    // Limited to this block, since the blocks after it need a folder that can be written again.
    ReadOnlyFile readOnly(std::filesystem::path(DbPath()).parent_path().string());
    if (!readOnly.Done()) GTEST_SKIP() << "cannot make the folder read-only here";
    Connection connection(DbPath());
    auto table = OpenArticles(connection);
    try {
      table->Edit();
      FAIL() << "edited in a read-only folder";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), "la cartella del database non consente la scrittura")) << e.what();
    }
  }
  {
    // Made read-only after the opening: the post finds out.
    Connection connection(DbPath());
    // Opened while the folder still accepts files, so Edit is allowed and the refusal comes from
    // Post. Done() is not asked below because the first block has already skipped the test where
    // the folder cannot be made read-only.
    auto table = OpenArticles(connection);
    table->Edit();
    table->FieldByName("DesArti").SetAsString("nuovo");
    ReadOnlyFile readOnly(std::filesystem::path(DbPath()).parent_path().string());
    try {
      table->Post();
      FAIL() << "posted in a read-only folder";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), "la cartella del database non consente la scrittura")) << e.what();
    }
    EXPECT_EQ(table->State(), dsEdit);
  }
  {
    Connection connection(DbPath());
    auto table = OpenArticles(connection);
    table->Edit();
    table->FieldByName("DesArti").SetAsString("nuovo");
    // On Linux an open file can be removed: the connection keeps its handle while the name is
    // gone. The post has to notice this and say it, and the typed value must survive.
    std::filesystem::remove(DbPath());
    try {
      table->Post();
      FAIL() << "posted into a deleted file";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), "il file del database non esiste pi\u00f9")) << e.what();
      EXPECT_FALSE(Contains(e.what(), "sola lettura")) << e.what();
    }
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(table->FieldByName("DesArti").AsString(), "nuovo");
  }
  {
    // Another file put in its place (a copy restored over it, say): not "read-only".
    OneArticle();
    // The previous block deleted the database, so it has just been made again. The copy has the
    // same content, so the post can tell the two apart by which file it is and not by what it
    // holds.
    const std::string other = DbPath() + ".altro";
    std::filesystem::copy_file(DbPath(), other);
    Connection connection(DbPath());
    auto table = OpenArticles(connection);
    table->Edit();
    table->FieldByName("DesArti").SetAsString("nuovo");
    // The rename puts the copy under the database's name in one step. The connection still holds
    // the file that was there before, and a post into that one would be lost to whoever opens the
    // name.
    std::filesystem::rename(other, DbPath());
    try {
      table->Post();
      FAIL() << "posted into a replaced file";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), "il file del database \u00e8 stato sostituito da un altro programma: riaprirlo"))
          << e.what();
      EXPECT_FALSE(Contains(e.what(), "sola lettura")) << e.what();
    }
    EXPECT_EQ(table->State(), dsEdit);
  }
}

// A value that cannot be read names the article it belongs to, by number and row; a value that
// is itself the bad number names the row only, and a blob gives its size.
TEST_F(BadInputTest, AnUnreadableValueNamesItsArticle) {
  CreateDb();
  // SQLite stores a value that does not fit the declared type as it is, which is how a word gets
  // into a number field and two raw bytes into NumArti.
  Exec("INSERT INTO pattcga (NumArti, NumCap, usato) VALUES (5, 'capo', 'forse');"
       "INSERT INTO pattcga (NumArti) VALUES (X'0102');");
  ArticleStore store(DbPath());
  Table& table = store.ZTable1;
  table.First();
  struct Case {
    const char* field;
    // A plain function pointer, which a lambda without captures converts to. The boolean is
    // widened to an integer so that both reads share one type; the result is dropped, as the
    // exception is what counts.
    std::int32_t (*read)(Field&);
    const char* said;
  };
  const Case cases[] = {
      {"NumCap", [](Field& f) { return f.AsInteger(); },
       "Articolo n. 5 (riga 1): il valore \u00abcapo\u00bb del campo \u00abNumCap\u00bb non \u00e8 un numero intero"},
      {"usato", [](Field& f) { return std::int32_t{f.AsBoolean()}; },
       "Articolo n. 5 (riga 1): il valore \u00abforse\u00bb del campo \u00abusato\u00bb non \u00e8 un valore logico"},
  };
  for (const Case& c : cases) {
    try {
      c.read(table.FieldByName(c.field));
      FAIL() << c.field << " read";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), c.said));
    }
  }
  table.Next();
  try {
    table.FieldByName("NumArti").AsInteger();
    FAIL() << "a blob read as a number";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "Articolo alla riga 2: il campo \u00abNumArti\u00bb contiene un dato binario di 2 byte"));
  }
}

TEST_P(BadInputOnEitherTest, ATriggerOfTheFileRefusesThePostWithItsMessage) {
  // PostgreSQL needs a function for the trigger, and one trigger covers both insert and update. A
  // SQLite trigger serves a single event, so there are two with the same body.
  if (OnServer())
    CreateDb(
        "CREATE FUNCTION no_negative() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.NumArti < 0 THEN RAISE EXCEPTION 'NumArti negativo non ammesso'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER no_negative BEFORE INSERT OR UPDATE ON pattcga FOR EACH ROW EXECUTE FUNCTION no_negative()");
  else
    CreateDb(
        "CREATE TRIGGER no_negative_insert BEFORE INSERT ON pattcga WHEN NEW.NumArti < 0 "
        "BEGIN SELECT RAISE(ABORT, 'NumArti negativo non ammesso'); END;"
        "CREATE TRIGGER no_negative_update BEFORE UPDATE ON pattcga WHEN NEW.NumArti < 0 "
        "BEGIN SELECT RAISE(ABORT, 'NumArti negativo non ammesso'); END;");
  auto id = AddArticle(1, "uno");
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("NumArti").SetAsInteger(-5);
  table->FieldByName("DesArti").SetAsString("negativo");
  try {
    table->Post();
    FAIL() << "the trigger let it through";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "NumArti negativo non ammesso"));
    // Besides the trigger's own words, the message says whose rule it is: the database's schema on
    // a server, the file's schema for SQLite.
    EXPECT_TRUE(Contains(e.what(), OnServer() ? "schema del database" : "schema del file"));
  }
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("NumArti").AsString(), "-5");
  // Just the refused number is corrected. The title typed before the failure is posted with it, as
  // the check on DesArti below shows.
  table->FieldByName("NumArti").SetAsInteger(5);
  table->Post();
  EXPECT_EQ(Stored(id, "NumArti"), "5");
  EXPECT_EQ(Stored(id, "DesArti"), "negativo");

  table->Insert();
  table->FieldByName("NumArti").SetAsInteger(-1);
  EXPECT_THROW(table->Post(), DatabaseError);
  EXPECT_EQ(table->State(), dsInsert);
  // The count is 2 with one row stored, because the record still being inserted is included. The
  // post below makes the stored count match.
  EXPECT_EQ(table->RecordCount(), 2);
  table->FieldByName("NumArti").SetAsInteger(2);
  table->Post();
  EXPECT_EQ(StoredCount(), 2);
}

TEST_P(BadInputOnEitherTest, AnInsertThatTheSchemaIgnoresIsNotTakenForAnother) {
  // Both triggers drop the row without raising an error: RETURN NULL in a BEFORE row trigger on
  // PostgreSQL, RAISE(IGNORE) on SQLite. The database reports success, so Post has to find out by
  // itself that nothing was inserted.
  if (OnServer())
    CreateDb(
        "CREATE FUNCTION ignore_zero() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.NumArti = 0 THEN RETURN NULL; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER ignore_zero BEFORE INSERT ON pattcga FOR EACH ROW EXECUTE FUNCTION ignore_zero()");
  else
    CreateDb(
        "CREATE TRIGGER ignore_zero BEFORE INSERT ON pattcga WHEN NEW.NumArti = 0 "
        "BEGIN SELECT RAISE(IGNORE); END;");
  // A row that already exists, which a post trusting that success could take for its new record.
  AddArticle(1, "uno");
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Insert();
  table->FieldByName("NumArti").SetAsInteger(0);
  EXPECT_THROW(table->Post(), DatabaseError);
  EXPECT_EQ(table->State(), dsInsert);
  table->Cancel();
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_EQ(StoredCount(), 1);
}

TEST_P(BadInputOnEitherTest, AConstraintOfTheFileRefusesThePost) {
  // On the server the constraint is added to the usual table. SQLite's ALTER TABLE cannot add one,
  // so there the tables are written out by hand with UNIQUE in the column.
  if (OnServer()) {
    CreateDb("ALTER TABLE pattcga ADD UNIQUE (NumArti)");
  } else {
    SQLite::Database db(Database(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE pattcga (idx INTEGER PRIMARY KEY, NumArti INTEGER UNIQUE, DesArti TEXT "
        "NOT NULL DEFAULT '', abile TEXT, TestoArti TEXT, usato BOOLEAN, NumCap INTEGER, DesCap "
        "TEXT, testomemo TEXT); CREATE TABLE testo (testo TEXT);");
  }
  Exec("INSERT INTO pattcga (NumArti, DesArti) VALUES (1, 'uno'), (2, 'due')");
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  // The table opens on its first record, number 1, so 2 collides with the other row.
  table->FieldByName("NumArti").SetAsInteger(2);
  try {
    table->Post();
    FAIL() << "a duplicate passed the UNIQUE constraint";
  } catch (const DatabaseError& e) {
    // 23505 is PostgreSQL's SQLSTATE for a unique violation. SQLite gives an extended code, for
    // example 2067 for UNIQUE, whose low byte 19 is SQLITE_CONSTRAINT.
    if (OnServer())
      EXPECT_EQ(e.SqlState(), "23505");
    else
      EXPECT_EQ(e.Code() & 0xFF, SQLITE_CONSTRAINT);
    EXPECT_TRUE(Contains(e.what(), "vincolo"));
  }
  EXPECT_EQ(table->State(), dsEdit);
  table->FieldByName("NumArti").SetAsInteger(3);
  table->Post();
  // Renumbered from 1 to 3, the record now sorts after number 2. The cursor followed it to the
  // second place and did not stay on the first.
  EXPECT_EQ(table->RecNo(), 2);
}

TEST_P(BadInputOnEitherTest, ARowDeletedByAnotherProgramFailsThePostClearly) {
  auto id = OneArticle();
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("orfano");
  // An UPDATE that matches no row is not an error in SQL, so Post must see for itself that its row
  // is gone.
  Exec("DELETE FROM pattcga WHERE idx = " + std::to_string(id));
  try {
    table->Post();
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "non c'\u00e8 pi\u00f9"));
  }
  EXPECT_EQ(table->State(), dsEdit);
  // The way out for the user: the edit is dropped, and the refresh then finds the table empty.
  table->Cancel();
  table->Refresh();
  EXPECT_TRUE(table->IsEmpty());
}

// Values of another type than declared, as a foreign program may leave them.
struct ForeignValue {
  const char* sql;  // the stored value, as an SQL literal
  const char* field;
  // Expected from both AsString and DisplayText, and from AsString again after another field has
  // been posted.
  const char* asString;
  std::optional<int> asInteger;  // nullopt: AsInteger refuses it with a message
};

// Text that spells a whole number reads as that number, and so does a blob made of such text:
// X'3132' holds the bytes of "12". Empty text gives 0. A fraction, a word or a number beyond 32
// bits, such as 5000000000, can still be read as a string but is refused by AsInteger.
TEST_F(BadInputTest, ColumnsOfAnotherTypeReadAsTheValueTheySpell) {
  CreateDb();
  const ForeignValue cases[] = {
      {"'12'", "NumArti", "12", 12},
      {"' 7 '", "NumArti", "7", 7},
      {"3.0", "NumArti", "3", 3},
      {"'4.0'", "NumCap", "4", 4},
      {"2.5", "NumArti", "2.5", std::nullopt},
      {"'abc'", "NumArti", "abc", std::nullopt},
      {"''", "NumArti", "", 0},
      {"5000000000", "NumCap", "5000000000", std::nullopt},
      {"X'3132'", "NumCap", "12", 12},
      {"'t'", "usato", "True", 1},
      {"'f'", "usato", "False", 0},
      {"'TRUE'", "usato", "True", 1},
      {"'false'", "usato", "False", 0},
      {"1", "usato", "True", 1},
      {"0", "usato", "False", 0},
      {"'forse'", "usato", "forse", std::nullopt},
      {"42", "DesArti", "42", 42},
      {"1.25", "DesCap", "1.25", std::nullopt},
      {"X'E282AC'", "TestoArti", "\u20ac", std::nullopt},
      {"17", "testomemo", "17", 17},
  };
  for (const ForeignValue& c : cases) {
    // The table is emptied first so that the record on which it opens is the one with this value,
    // and the connection is new for each case so that the value is read afresh.
    Exec("DELETE FROM pattcga; INSERT INTO pattcga (" + std::string(c.field) + ") VALUES (" +
         c.sql + ")");
    Connection connection(DbPath());
    auto table = OpenArticles(connection);
    Field& field = table->FieldByName(c.field);
    EXPECT_EQ(field.AsString(), c.asString) << c.field << " = " << c.sql;
    EXPECT_EQ(field.DisplayText(), c.asString);
    if (c.asInteger) {
      EXPECT_EQ(field.AsInteger(), *c.asInteger) << c.field << " = " << c.sql;
    } else {
      EXPECT_THROW(field.AsInteger(), DatabaseError) << c.field << " = " << c.sql;
    }
    // Editing another field and posting leaves the foreign value as it was stored.
    table->Edit();
    // Any field but the one under test will do: DesArti, or DesCap when DesArti itself holds the
    // foreign value.
    table->FieldByName(std::string(c.field) == "DesArti" ? "DesCap" : "DesArti").SetAsString("x");
    table->Post();
    EXPECT_EQ(field.AsString(), c.asString) << c.field << " = " << c.sql;
  }
}

// The order follows what a value spells and not how it is stored: null, empty text, the numbers
// 2.5, 3, 10, 12, then the words abc and zeta. The blob X'3130' spells "10" and so falls between 3
// and 12, where SQLite's own ordering would put a blob last. Titles identify the rows because the
// numbers are the odd part.
TEST_F(BadInputTest, ForeignValuesInTheSortFieldStillSortAndNeverCrash) {
  CreateDb(
      "INSERT INTO pattcga (NumArti, DesArti) VALUES ('abc', 'testo'), (2.5, 'reale'), "
      "('12', 'dodici in testo'), (NULL, 'nullo'), ('', 'vuoto'), (3, 'tre'), "
      "(X'3130', 'dieci in blob'), ('zeta', 'altro testo')");
  Connection connection(DbPath());
  auto table = OpenArticles(connection);
  std::vector<std::string> titles;
  for (table->First(); !table->Eof(); table->Next())
    titles.push_back(table->FieldByName("DesArti").AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"nullo", "vuoto", "reale", "tre", "dieci in blob",
                                              "dodici in testo", "testo", "altro testo"}));
}

// Words are turned into a boolean when set, so the Italian "falso" reads back as "False". Empty
// text means null, not false.
TEST_P(BadInputOnEitherTest, BooleanFieldAcceptsTrueAndFalseWords) {
  OneArticle();
  Connection connection(Database());
  auto table = OpenArticles(connection);
  Field& usato = table->FieldByName("usato");
  table->Edit();
  usato.SetAsString("True");
  EXPECT_TRUE(usato.AsBoolean());
  usato.SetAsString("falso");
  EXPECT_FALSE(usato.AsBoolean());
  EXPECT_EQ(usato.AsString(), "False");
  usato.SetAsString("");
  EXPECT_TRUE(usato.IsNull());
  // After the refusal the record is still being edited, so the next value can be set and posted at
  // once.
  EXPECT_THROW(usato.SetAsString("boh"), DatabaseError);
  usato.SetAsBoolean(true);
  table->Post();
  EXPECT_EQ(usato.AsString(), "True");
}

}  // namespace
}  // namespace pattario::testing
