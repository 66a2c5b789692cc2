// Two programs on one database: two record sets, each on its own connection to the same real
// SQLite file or PostgreSQL database. A post never writes over a change it has not seen; the owner's answer
// (overwrite, reload, keep) decides what follows, and no answer loses either version.
#include <optional>
#include <string>
#include <vector>

#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class ConflictTest : public OnEitherBackend {
 protected:
  // Articles 1, 2, 3 with titles "A1".. and texts "testo 1"..; `mine` is this program, `other`
  // the other one; both are on article 2.
  void SetUp() override {
    DataTest::SetUp();
    CreateDb();
    for (int n = 1; n <= 3; ++n) ids.push_back(AddArticle(n, "A" + std::to_string(n), "testo " + std::to_string(n)));
    Open();
  }
  void Open() {
    mine.reset();
    other.reset();
    mineConnection.emplace(Database());
    otherConnection.emplace(Database());
    mine = OpenArticles(*mineConnection);
    other = OpenArticles(*otherConnection);
    mine->MoveTo(2);
    other->MoveTo(2);
  }
  static void Change(Table& table, const char* field, const std::string& text) {
    table.Edit();
    table.FieldByName(field).SetAsString(text);
  }
  static void Save(Table& table, const char* field, const std::string& text) {
    Change(table, field, text);
    table.Post();
  }
  // Posts, expecting a conflict; answers the error.
  ConflictError PostExpectingConflict(Table& table) {
    try {
      table.Post();
    } catch (const ConflictError& e) {
      return e;
    }
    ADD_FAILURE() << "the post wrote over the other program's change";
    return ConflictError("", 0, nullptr, {});
  }
  static std::string Text(const Value& value) { return RawText(value); }
  int Index(const char* field) { return mine->FieldByName(field).Index(); }

  std::vector<std::int64_t> ids;
  std::optional<Connection> mineConnection, otherConnection;
  std::unique_ptr<Table> mine, other;
};

INSTANTIATE_ON_BOTH_BACKENDS(ConflictTest);

TEST_P(ConflictTest, AChangedTextIsNotOverwrittenAndComesWithTheError) {
  Save(*other, "TestoArti", "testo dell'altro");
  Change(*mine, "TestoArti", "testo mio");
  ConflictError conflict = PostExpectingConflict(*mine);
  EXPECT_FALSE(conflict.RowGone());
  EXPECT_EQ(conflict.RowId(), ids[1]);
  EXPECT_EQ(conflict.ChangedFields(), std::vector<int>{Index("TestoArti")});
  EXPECT_EQ(Text(conflict.Stored()[Index("TestoArti")]), "testo dell'altro");
  EXPECT_TRUE(Contains(conflict.what(), "un altro programma ha modificato il record"));
  EXPECT_TRUE(Contains(conflict.what(), "\u00abTestoArti\u00bb"));
  EXPECT_EQ(Stored(ids[1], "TestoArti"), "testo dell'altro");
  // Nothing dropped: the record keeps its state and the user's text.
  EXPECT_EQ(mine->State(), dsEdit);
  EXPECT_EQ(mine->FieldByName("TestoArti").AsString(), "testo mio");
}

// The other program changed only the title; this one writes its stale copy of the text along
// with its own change (as the window stores the editor with every post).
TEST_P(ConflictTest, AChangeOfAnotherColumnStopsAPostCarryingAStaleText) {
  Save(*other, "DesArti", "titolo dell'altro");
  Change(*mine, "TestoArti", "testo 2");
  ConflictError conflict = PostExpectingConflict(*mine);
  EXPECT_EQ(conflict.ChangedFields(), std::vector<int>{Index("DesArti")});
  EXPECT_EQ(Stored(ids[1], "DesArti"), "titolo dell'altro");

  // The other way round: the other program saved a text, this one only a title with the text
  // it read long ago.
  Open();
  Save(*other, "TestoArti", "testo nuovo dell'altro");
  Change(*mine, "DesArti", "titolo mio");
  mine->FieldByName("TestoArti").SetAsString("testo 2");
  PostExpectingConflict(*mine);
  EXPECT_EQ(Stored(ids[1], "TestoArti"), "testo nuovo dell'altro");
}

TEST_P(ConflictTest, OverwriteWritesTheChangedFieldsOverTheRowAsStoredNow) {
  Save(*other, "TestoArti", "testo dell'altro");
  Save(*other, "DesArti", "titolo dell'altro");
  std::vector<std::string> asked;
  mine->SetConflictResolver([&](const ConflictError& e) {
    asked.push_back(Text(e.Stored()[Index("TestoArti")]));
    return ConflictAnswer::Overwrite;
  });
  Save(*mine, "TestoArti", "testo mio");
  EXPECT_EQ(asked, std::vector<std::string>{"testo dell'altro"});
  EXPECT_EQ(mine->State(), dsBrowse);
  EXPECT_EQ(Stored(ids[1], "TestoArti"), "testo mio");
  EXPECT_EQ(Stored(ids[1], "DesArti"), "titolo dell'altro");  // not the user's change: kept
  EXPECT_EQ(mine->FieldByName("DesArti").AsString(), "titolo dell'altro");
  // Checked again from what is stored now: the next post of either side is checked as well.
  Change(*other, "TestoArti", "testo dell'altro, di nuovo");
  EXPECT_THROW(other->Post(), ConflictError);
  Save(*mine, "TestoArti", "testo mio, di nuovo");
  EXPECT_EQ(Stored(ids[1], "TestoArti"), "testo mio, di nuovo");
}

TEST_P(ConflictTest, ReloadDropsThePendingChangesAndShowsTheRowAsStored) {
  Save(*other, "TestoArti", "testo dell'altro");
  Save(*other, "NumArti", "9");  // it moves to the end of the order
  mine->SetConflictResolver([&](const ConflictError& e) {
    // The resolver still sees the pending values, to keep them elsewhere.
    EXPECT_EQ(mine->FieldByName("TestoArti").AsString(), "testo mio");
    EXPECT_EQ(Text(e.Stored()[Index("NumArti")]), "9");
    return ConflictAnswer::Reload;
  });
  Save(*mine, "TestoArti", "testo mio");
  EXPECT_EQ(mine->State(), dsBrowse);
  EXPECT_EQ(mine->CurrentRowId(), ids[1]);
  EXPECT_EQ(mine->RecNo(), 3);
  EXPECT_EQ(mine->FieldByName("TestoArti").AsString(), "testo dell'altro");
  EXPECT_EQ(Walk(*mine), (std::vector<std::string>{"1", "3", "9"}));
  EXPECT_EQ(Stored(ids[1], "TestoArti"), "testo dell'altro");
}

TEST_P(ConflictTest, ARowDeletedByTheOtherProgram) {
  struct Case {
    const char* name;
    ConflictAnswer answer;
  };
  for (const Case& c : {Case{"keep", ConflictAnswer::Keep}, Case{"reload", ConflictAnswer::Reload},
                        Case{"overwrite", ConflictAnswer::Overwrite}}) {
    SCOPED_TRACE(c.name);
    if (StoredCount() == 2) AddArticle(2, "A2", "testo 2");
    Open();
    other->Delete();
    ASSERT_EQ(StoredCount(), 2);
    bool gone = false;
    mine->SetConflictResolver([&](const ConflictError& e) {
      gone = e.RowGone();
      EXPECT_TRUE(Contains(e.what(), "non c'\u00e8 pi\u00f9"));
      return c.answer;
    });
    Change(*mine, "TestoArti", "testo mio");
    if (c.answer == ConflictAnswer::Keep) {
      EXPECT_THROW(mine->Post(), ConflictError);
      EXPECT_EQ(mine->State(), dsEdit);
      EXPECT_EQ(StoredCount(), 2);
      mine->Cancel();
      continue;
    }
    mine->Post();
    EXPECT_TRUE(gone);
    EXPECT_EQ(mine->State(), dsBrowse);
    if (c.answer == ConflictAnswer::Reload) {
      // As after a delete: the following record is current.
      EXPECT_EQ(StoredCount(), 2);
      EXPECT_EQ(mine->RecordCount(), 2);
      EXPECT_EQ(mine->FieldByName("NumArti").AsString(), "3");
    } else {
      // Written anew, every field: the article with its number, title and the user's text.
      EXPECT_EQ(StoredCount("NumArti = 2 AND DesArti = 'A2' AND TestoArti = 'testo mio'"), 1);
      EXPECT_EQ(mine->RecordCount(), 3);
      EXPECT_EQ(mine->FieldByName("TestoArti").AsString(), "testo mio");
      EXPECT_EQ(mine->FieldByName("NumArti").AsString(), "2");
    }
  }
}

TEST_P(ConflictTest, ChangesToOtherRowsOrColumnsOutsideTheRecordSetAreNoConflict) {
  Exec("ALTER TABLE pattcga ADD COLUMN nota TEXT");
  Open();
  Save(*other, "DesArti", "prima");  // on article 2
  other->Next();
  Save(*other, "TestoArti", "testo tre dell'altro");
  Exec("UPDATE pattcga SET nota = 'vista da un terzo' WHERE idx = " + std::to_string(ids[1]));
  mine->Prior();  // on article 1, not touched
  Save(*mine, "TestoArti", "uno mio");
  EXPECT_EQ(Stored(ids[0], "TestoArti"), "uno mio");
  EXPECT_EQ(Stored(ids[2], "TestoArti"), "testo tre dell'altro");
}

// What counts as a change is what the database stores: a value written back the same (SQLite's
// affinity turns '2' into 2 in an integer column) is none; a change of case is one even where
// the schema compares without case (NOCASE; on a server a collation that ignores case).
TEST_P(ConflictTest, ValuesAreComparedAsStored) {
  struct Case {
    std::string sql;  // the other program's change to article 2
    bool conflict;
  };
  std::vector<Case> cases = {
      {"UPDATE pattcga SET NumArti = '2'", false},
      {"UPDATE pattcga SET DesArti = 'A2'", false},
      {"UPDATE pattcga SET DesArti = 'a2'", true},
      {"UPDATE pattcga SET TestoArti = 'testo 2 '", true},
      {"UPDATE pattcga SET TestoArti = 'TESTO 2'", true},
      {"UPDATE pattcga SET usato = " + std::string(OnServer() ? "true" : "1"), true},
      {"UPDATE pattcga SET NumCap = NULL", false},
      {"UPDATE pattcga SET NumCap = 0", true},
  };
  if (OnServer()) {
    Exec("CREATE COLLATION senza_maiuscole (provider = icu, locale = 'und-u-ks-level2', deterministic = false);"
         "ALTER TABLE pattcga ALTER COLUMN DesArti TYPE varchar(510) COLLATE senza_maiuscole,"
         " ALTER COLUMN TestoArti TYPE text COLLATE senza_maiuscole");
    ASSERT_EQ(Client().Value("SELECT count(*) FROM pattcga WHERE DesArti = 'a2'"), "1");
  } else {
    cases.push_back({"UPDATE pattcga SET TestoArti = CAST('testo 2' AS BLOB)", true});
    Exec("CREATE TABLE nocase AS SELECT * FROM pattcga; DROP TABLE pattcga;"
         "CREATE TABLE pattcga (idx INTEGER PRIMARY KEY, NumArti INTEGER, DesArti TEXT COLLATE NOCASE,"
         " abile TEXT, TestoArti TEXT COLLATE NOCASE, usato BOOLEAN, NumCap INTEGER, DesCap TEXT,"
         " testomemo TEXT); INSERT INTO pattcga SELECT * FROM nocase; DROP TABLE nocase");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Exec("UPDATE pattcga SET NumArti = 2, DesArti = 'A2', TestoArti = 'testo 2', usato = NULL, "
         "NumCap = NULL, DesCap = NULL WHERE idx = " + std::to_string(ids[1]));
    Open();
    Exec(c.sql + " WHERE idx = " + std::to_string(ids[1]));
    Change(*mine, "DesCap", "capitolo mio");
    if (c.conflict) {
      EXPECT_THROW(mine->Post(), ConflictError);
      EXPECT_EQ(Stored(ids[1], "DesCap"), std::nullopt);
    } else {
      EXPECT_NO_THROW(mine->Post());
      EXPECT_EQ(Stored(ids[1], "DesCap"), "capitolo mio");
    }
  }
}

// An update that wrote nothing over a row still as read: the database's schema ignored it.
TEST_P(ConflictTest, AnUpdateIgnoredByATriggerIsNoConflict) {
  if (OnServer())
    Exec("CREATE FUNCTION fermo() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$;"
         "CREATE TRIGGER fermo BEFORE UPDATE ON pattcga FOR EACH ROW EXECUTE FUNCTION fermo()");
  else
    Exec("CREATE TRIGGER fermo BEFORE UPDATE ON pattcga BEGIN SELECT RAISE(IGNORE); END");
  Change(*mine, "DesArti", "ignorato");
  try {
    mine->Post();
    FAIL() << "an ignored update passed for stored";
  } catch (const ConflictError& e) {
    FAIL() << "taken for a conflict: " << e.what();
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), OnServer() ? "lo schema del database ha ignorato la modifica"
                                              : "lo schema del file ha ignorato la modifica"));
  }
  EXPECT_EQ(mine->State(), dsEdit);
}

TEST_P(ConflictTest, ARecordBeingBrowsedCatchesUpWithTheFile) {
  EXPECT_FALSE(mine->CatchUpWithFile());  // nothing committed by another program

  other->Next();
  Save(*other, "TestoArti", "tre dell'altro");  // another row
  EXPECT_FALSE(mine->CatchUpWithFile());
  EXPECT_EQ(mine->FieldByName("TestoArti").AsString(), "testo 2");

  other->Prior();
  Save(*other, "DesArti", "titolo dell'altro");
  Save(*other, "TestoArti", "due dell'altro");
  const auto version = mine->Version();
  EXPECT_TRUE(mine->CatchUpWithFile());
  EXPECT_FALSE(mine->Version() == version);
  EXPECT_EQ(mine->FieldByName("DesArti").AsString(), "titolo dell'altro");
  EXPECT_EQ(mine->FieldByName("TestoArti").AsString(), "due dell'altro");
  EXPECT_FALSE(mine->CatchUpWithFile());
  Save(*mine, "TestoArti", "due mio, dopo averlo visto");  // seen: no conflict
  EXPECT_EQ(Stored(ids[1], "TestoArti"), "due mio, dopo averlo visto");

  // Pending changes are never replaced.
  Change(*mine, "DesArti", "in corso");
  Exec("UPDATE pattcga SET DesArti = 'da fuori' WHERE idx = " + std::to_string(ids[1]));
  EXPECT_FALSE(mine->CatchUpWithFile());
  EXPECT_EQ(mine->FieldByName("DesArti").AsString(), "in corso");
  mine->Cancel();

  // Moved onto a record whose title changed while another was current: checked on arrival.
  Exec("UPDATE pattcga SET DesArti = 'uno da fuori' WHERE idx = " + std::to_string(ids[0]));
  EXPECT_TRUE(mine->CatchUpWithFile());  // article 2's title, changed meanwhile
  mine->Prior();
  EXPECT_EQ(mine->FieldByName("DesArti").AsString(), "A1");
  EXPECT_TRUE(mine->CatchUpWithFile());
  EXPECT_EQ(mine->FieldByName("DesArti").AsString(), "uno da fuori");

  // A row deleted: the record leaves as after a delete.
  Exec("DELETE FROM pattcga WHERE idx = " + std::to_string(ids[0]));
  EXPECT_TRUE(mine->CatchUpWithFile());
  EXPECT_EQ(mine->RecordCount(), 2);
  EXPECT_EQ(mine->CurrentRowId(), ids[1]);
}

}  // namespace
}  // namespace pattario::testing
