// Table: the record set on a real SQLite file and on a real PostgreSQL server — order, moves,
// flags, states, post, cancel, delete, refresh, and the decided rules (nulls first, ties by row
// id, row id identity — idx from its sequence on a server —, current record after Refresh).
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

using Numbers = std::vector<std::string>;

// Shared ground for the tests below. Fill returns row ids in insertion order, so ids[i] names the
// i-th article given, wherever NumArti sorts it. Tests compare CurrentRowId with these ids to tell
// which row is current even when numbers are equal or change.
class TableTest : public OnEitherBackend {
 protected:
  // A file with the given articles (nullopt: NumArti null), titles "A<rowid>".
  std::vector<std::int64_t> Fill(const std::vector<std::optional<int>>& numbers) {
    CreateDb();
    std::vector<std::int64_t> rowIds;
    // The argument is built before the push, so size() + 1 is the place of the article being
    // added: the first is "A1", the second "A2". On a fresh table this matches the row id.
    for (auto number : numbers)
      rowIds.push_back(AddArticle(number, "A" + std::to_string(rowIds.size() + 1)));
    return rowIds;
  }
  std::string Title(Table& table) { return table.FieldByName("DesArti").AsString(); }
  std::string Number(Table& table) { return table.FieldByName("NumArti").AsString(); }
};
// TEST_P bodies run only for the parameters their suite is instantiated with.
INSTANTIATE_ON_BOTH_BACKENDS(TableTest);

// What SQLite alone does: a file locked by another program.
class TableSqliteTest : public TableTest {};
// The derived fixture keeps the helpers, but the TableTest bodies are not run again under it; only
// tests declared on TableSqliteTest are.
INSTANTIATE_ON_SQLITE(TableSqliteTest);

TEST_P(TableTest, OrderIsAscendingNumArtiWithNullsFirstAndTiesByRowid) {
  auto ids = Fill({5, std::nullopt, 3, 5, std::nullopt, -1});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  // A null number reads as "", so this walk shows where the nulls stand but not which null row or
  // which 5 comes first. The second walk settles that by row id.
  EXPECT_EQ(Walk(*table), (Numbers{"", "", "-1", "3", "5", "5"}));
  std::vector<std::int64_t> order;
  for (table->First(); !table->Eof(); table->Next()) order.push_back(table->CurrentRowId());
  // Nulls first (ids[1], ids[4]), then -1 (ids[5]), 3 (ids[2]) and the two fives (ids[0], ids[3]),
  // each group of equals in insertion order.
  EXPECT_EQ(order, (std::vector<std::int64_t>{ids[1], ids[4], ids[5], ids[2], ids[0], ids[3]}));
}

TEST_P(TableTest, OpenShowsTheFirstRecordInBrowseState) {
  Fill({2, 1, 3});
  Connection connection(Database());
  // Built by hand instead of with OpenArticles, because the inactive state must be seen before
  // Open.
  Table table(connection, "pattcga", ArticleFieldDefs(), "NumArti");
  EXPECT_EQ(table.State(), dsInactive);
  EXPECT_FALSE(table.Active());
  table.Open();
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_TRUE(table.CanModify());
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.RecNo(), 1);
  EXPECT_EQ(Number(table), "1");
  // Opening ends as a First does: Bof is set although no Prior has failed yet.
  EXPECT_TRUE(table.Bof());
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(table.Fields().size(), 9u);
  EXPECT_EQ(table.Fields()[4].FieldName(), "TestoArti");
  // The addresses are compared: a lookup in another letter case must return the very same Field
  // object. For an unknown name FindField returns null while FieldByName throws.
  EXPECT_EQ(&table.FieldByName("numarti"), &table.Fields()[1]);
  EXPECT_EQ(table.FindField("nessuno"), nullptr);
  EXPECT_THROW(table.FieldByName("nessuno"), DatabaseError);
}

// Each step: the operation, then the expected NumArti of the current record, Bof and Eof.
struct MoveStep {
  const char* operation;
  const char* number;
  bool bof;
  bool eof;
};

TEST_P(TableTest, MovesSetAndClearTheEdgeFlagsAsSpecified) {
  Fill({10, 20, 30});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  // The steps form one path, each starting where the one before it ended. Standing on an edge
  // record is not enough to set a flag: Prior from 20 reaches 10 with Bof false, and only the next
  // Prior, finding nothing before it, sets Bof. First and Last set theirs at once.
  const MoveStep steps[] = {
      {"Last", "30", false, true},   {"Next", "30", false, true},  {"Prior", "20", false, false},
      {"Prior", "10", false, false}, {"Prior", "10", true, false}, {"Next", "20", false, false},
      {"First", "10", true, false},  {"Next", "20", false, false}, {"Next", "30", false, false},
      {"Next", "30", false, true},   {"First", "10", true, false}, {"Prior", "10", true, false},
  };
  for (const MoveStep& step : steps) {
    std::string operation = step.operation;
    if (operation == "First") table->First();
    if (operation == "Last") table->Last();
    if (operation == "Next") table->Next();
    if (operation == "Prior") table->Prior();
    EXPECT_EQ(Number(*table), step.number) << operation;
    EXPECT_EQ(table->Bof(), step.bof) << operation << " -> " << step.number;
    EXPECT_EQ(table->Eof(), step.eof) << operation << " -> " << step.number;
  }
}

TEST_P(TableTest, MoveToGoesStraightToAPositionAndClearsBothFlags) {
  auto ids = Fill({40, 10, 30, 20});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  // Sets Eof, so that the first MoveTo has a flag to clear.
  table->Last();
  struct Step {
    int recNo;
    std::string number;
    std::int64_t rowId;
  };
  // Positions count from 1 in NumArti order: 10 (ids[1]), 20 (ids[3]), 30 (ids[2]), 40 (ids[0]).
  // Position 4 comes twice to cover a move to the record already current, and positions 1 and 4
  // show that landing on an edge sets no flag.
  for (const Step& step : {Step{3, "30", ids[2]}, Step{1, "10", ids[1]}, Step{4, "40", ids[0]},
                           Step{4, "40", ids[0]}, Step{2, "20", ids[3]}}) {
    table->MoveTo(step.recNo);
    EXPECT_EQ(table->RecNo(), step.recNo);
    EXPECT_EQ(Number(*table), step.number);
    EXPECT_EQ(table->CurrentRowId(), step.rowId);
    // Checks that the field values moved along with the cursor; it relies on Fill's titles
    // matching row ids that start at 1.
    EXPECT_EQ(Title(*table), "A" + std::to_string(step.rowId));
    EXPECT_FALSE(table->Bof()) << step.recNo;
    EXPECT_FALSE(table->Eof()) << step.recNo;
  }
  // The edges are found as a Next or Prior finds them.
  table->MoveTo(4);
  table->Next();
  EXPECT_TRUE(table->Eof());
  table->MoveTo(1);
  table->Prior();
  EXPECT_TRUE(table->Bof());
}

TEST_P(TableTest, MoveToStoresPendingChangesAndCountsPositionsAfterwards) {
  auto ids = Fill({1, 2, 3});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("NumArti").SetAsInteger(9);  // article 1 goes to the end
  // The pending edit is posted before the position is counted. The order becomes 2, 3, 9, so
  // position 1 is the article numbered 2 (ids[1]); counting first would have landed on ids[0].
  table->MoveTo(1);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Stored(ids[0], "NumArti"), "9");
  EXPECT_EQ(table->CurrentRowId(), ids[1]);
  table->MoveTo(3);
  EXPECT_EQ(table->CurrentRowId(), ids[0]);
}

TEST_P(TableTest, MoveToOutsideTheRecordsFailsAndKeepsTheCursor) {
  Fill({1, 2, 3});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->MoveTo(2);
  // Valid positions run from 1 to RecordCount: zero, a negative number and count + 1 are refused,
  // and the cursor stays on record 2 each time.
  for (int recNo : {0, -1, 4}) {
    EXPECT_THROW(table->MoveTo(recNo), DatabaseError) << recNo;
    EXPECT_EQ(table->RecNo(), 2);
    EXPECT_EQ(Number(*table), "2");
  }
  // On a table that was never opened even position 1 is refused.
  Table closed(connection, "pattcga", ArticleFieldDefs(), "NumArti");
  EXPECT_THROW(closed.MoveTo(1), DatabaseError);
}

TEST_P(TableTest, EmptyTableHasBothFlagsAndRefusesDelete) {
  CreateDb();
  Connection connection(Database());
  auto table = OpenArticles(connection);
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_EQ(table->RecordCount(), 0);
  // Zero stands for no current record, since real positions start at 1.
  EXPECT_EQ(table->RecNo(), 0);
  // No move may clear a flag here, in contrast to a filled table, where First leaves Eof false.
  for (auto move : {&Table::Last, &Table::Next, &Table::Prior, &Table::First}) {
    (table.get()->*move)();
    EXPECT_TRUE(table->Eof());
    EXPECT_TRUE(table->Bof());
  }
  EXPECT_EQ(Number(*table), "");
  EXPECT_TRUE(table->FieldByName("TestoArti").IsNull());
  // With no record, fields still answer: "" as text, 0 as a number. IsNull is what tells this from
  // a stored 0 or empty text.
  EXPECT_EQ(table->FieldByName("NumArti").AsInteger(), 0);
  try {
    table->Delete();
    FAIL() << "deleted on an empty table";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "vuota"));
  }
  // The refused delete must not leave the table in another state.
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_P(TableTest, EditOnAnEmptyTableAppendsARecordInInsertState) {
  CreateDb();
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  EXPECT_EQ(table->State(), dsInsert);
  // The pending record already counts in RecordCount, before Post has stored it.
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_FALSE(table->IsEmpty());
  table->FieldByName("testomemo").SetAsString("-");
  table->Post();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_EQ(Stored(table->CurrentRowId(), "testomemo"), "-");
  // The program never writes idx; as the row's INTEGER PRIMARY KEY it gets the rowid.
  EXPECT_EQ(table->FieldByName("idx").AsInteger(), table->CurrentRowId());
}

TEST_P(TableTest, EditInEditOrInsertStateDoesNothing) {
  Fill({1});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("nuovo");
  // A second Edit must not reload the record or post it: the text written after the first one is
  // still pending.
  table->Edit();
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(Title(*table), "nuovo");
  table->Insert();  // resolves: posts the edit, then inserts
  table->FieldByName("DesArti").SetAsString("inserito");
  // Likewise in insert state: Edit must not switch to dsEdit, since there is no stored row to
  // update yet.
  table->Edit();
  EXPECT_EQ(table->State(), dsInsert);
  EXPECT_EQ(Title(*table), "inserito");
}

TEST_P(TableTest, InsertAddsAnEmptyRecordBeforeTheCurrentOne) {
  Fill({10, 20, 30});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Next();
  table->Insert();
  EXPECT_EQ(table->State(), dsInsert);
  // The new record takes position 2 from article 20, which moves to 3. Cancel takes it out again
  // and 20 is current as before.
  EXPECT_EQ(table->RecNo(), 2);
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(Title(*table), "");
  // A record has row id 0 until it is stored; the database assigns the real one.
  EXPECT_EQ(table->CurrentRowId(), 0);
  table->Cancel();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_EQ(Number(*table), "20");
  EXPECT_EQ(StoredCount(), 3);
}

TEST_P(TableTest, PostedInsertTakesItsPlaceInTheOrderAndStaysCurrent) {
  Fill({10, 20, 30});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Insert();  // before 10
  table->FieldByName("NumArti").SetAsString("25");
  table->FieldByName("DesArti").SetAsString("venticinque");
  table->Post();
  EXPECT_EQ(Number(*table), "25");
  // The record was inserted at position 1, but 25 sorts after 10 and 20, so posting moves it to 3
  // and the cursor follows it.
  EXPECT_EQ(table->RecNo(), 3);
  EXPECT_EQ(Stored(table->CurrentRowId(), "DesArti"), "venticinque");
  EXPECT_EQ(Walk(*table), (Numbers{"10", "20", "25", "30"}));
}

TEST_P(TableTest, ChangingNumArtiMovesTheArticleAndKeepsItCurrent) {
  auto ids = Fill({10, 20, 30});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("NumArti").SetAsInteger(99);
  table->Post();
  EXPECT_EQ(table->CurrentRowId(), ids[0]);
  // 10 became 99, so the article goes from position 1 to 3.
  EXPECT_EQ(table->RecNo(), 3);
  EXPECT_EQ(Stored(ids[0], "NumArti"), "99");
  // Bof was set by the opening First; the record is no longer first, so it is cleared.
  EXPECT_FALSE(table->Bof());
  // Being last is not enough for Eof; the Next below has to find nothing after the record first.
  EXPECT_FALSE(table->Eof());
  table->Next();
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->CurrentRowId(), ids[0]);
}

TEST_P(TableTest, EqualNumbersStayOrderedByRowidAfterAPost) {
  auto ids = Fill({5, 5, 5});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Last();  // the row added last
  table->Edit();
  // Writing the same number again must not move the row among its equals: row id still decides, so
  // it stays third.
  table->FieldByName("NumArti").SetAsInteger(5);
  table->Post();
  EXPECT_EQ(table->RecNo(), 3);
  table->First();
  table->Edit();
  // An edit that leaves NumArti alone must keep the position too.
  table->FieldByName("DesArti").SetAsString("primo");
  table->Post();
  EXPECT_EQ(table->RecNo(), 1);
  EXPECT_EQ(table->CurrentRowId(), ids[0]);
}

TEST_P(TableTest, ARecordWithEveryFieldEmptyIsStoredAndComesFirst) {
  Fill({1, 2});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Last();
  table->Insert();
  table->Post();  // explicit post of an untouched new record: stored all empty
  EXPECT_EQ(StoredCount(), 3);
  // The untouched fields are stored as NULL, not as empty text, which is why the row sorts to
  // position 1 although it was inserted before article 2.
  EXPECT_EQ(StoredCount("NumArti IS NULL AND DesArti IS NULL AND TestoArti IS NULL"), 1);
  EXPECT_EQ(table->RecNo(), 1);
  EXPECT_EQ(Number(*table), "");
}

TEST_P(TableTest, MovingAfterAFieldChangeStoresItWithoutAsking) {
  auto ids = Fill({1, 2});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  // The accented letter and the euro sign take more than one byte in UTF-8, so the comparison
  // below also checks that text reaches the database unchanged.
  table->FieldByName("DesArti").SetAsString("Titolo nuovo \u00e8 \u20ac");
  table->Next();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Number(*table), "2");
  EXPECT_EQ(Stored(ids[0], "DesArti"), "Titolo nuovo \u00e8 \u20ac");
  // The post made by the move must end its own transaction, as an explicit Post does.
  EXPECT_FALSE(connection.InTransaction());
}

TEST_P(TableTest, MovingAfterChangingNothingLeavesTheFileUntouched) {
  Fill({1, 2});
  // Created after Fill, so that the setup's own writes are not counted.
  WriteWatch watch(*this);
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->Next();
  table->Insert();
  // Compare with an explicit Post, which stores even an untouched new record: leaving one by a
  // move discards it.
  table->Prior();  // the untouched new record is dropped
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_FALSE(watch.SawWrites());
}

TEST_P(TableTest, InsertThenMoveStoresTheNewRecordWhenAFieldWasWritten) {
  Fill({1, 2});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Insert();
  // One written field is enough to make the following move store the record instead of dropping
  // it.
  table->FieldByName("testomemo").SetAsString("-");
  table->Next();
  EXPECT_EQ(StoredCount("testomemo = '-' AND TestoArti IS NULL"), 1);
  EXPECT_EQ(table->RecordCount(), 3);
}

TEST_P(TableTest, WritingAFieldOutsideEditOrInsertIsAnError) {
  Fill({1});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  try {
    table->FieldByName("DesArti").SetAsString("x");
    FAIL() << "wrote in browse state";
  } catch (const DatabaseError& e) {
    // The message must name the field, set in guillemets.
    EXPECT_TRUE(Contains(e.what(), "\u00abDesArti\u00bb"));
  }
  EXPECT_THROW(table->FieldByName("NumArti").SetAsInteger(3), DatabaseError);
  // Clear counts as a write and is refused like the setters.
  EXPECT_THROW(table->FieldByName("TestoArti").Clear(), DatabaseError);
  EXPECT_EQ(Title(*table), "A1");
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_P(TableTest, CancelDropsPendingChanges) {
  auto ids = Fill({1});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("cambiato");
  // Modified follows field writes, and Cancel has to reset it together with the value.
  EXPECT_TRUE(table->Modified());
  table->Cancel();
  EXPECT_FALSE(table->Modified());
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Title(*table), "A1");
  EXPECT_EQ(Stored(ids[0], "DesArti"), "A1");
}

TEST_P(TableTest, DeleteMakesTheFollowingRecordCurrentOrThePrecedingAtTheEnd) {
  auto ids = Fill({10, 20, 30});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Next();
  // Deleting 20 leaves 10 and 30 with 30 current. Deleting 30 has no follower, so 10 becomes
  // current, and deleting 10 empties the table, which sets both flags.
  table->Delete();
  EXPECT_EQ(Number(*table), "30");
  // Every title was filled in, so nullopt here means that the row is gone.
  EXPECT_EQ(Stored(ids[1], "DesArti"), std::nullopt);
  EXPECT_EQ(StoredCount(), 2);
  table->Delete();  // the last record: the preceding one becomes current
  EXPECT_EQ(Number(*table), "10");
  table->Delete();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Eof());
  EXPECT_TRUE(table->Bof());
  EXPECT_EQ(StoredCount(), 0);
}

TEST_P(TableTest, DeleteInInsertStateIsCancel) {
  Fill({10, 20});
  WriteWatch watch(*this);
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Last();
  table->Insert();
  table->FieldByName("DesArti").SetAsString("nuovo");
  // The new record was never stored, so deleting only drops it, even with a field written. The
  // record it was inserted before, 20, is current again and the database sees no write.
  table->Delete();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Number(*table), "20");
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_FALSE(watch.SawWrites());
}

TEST_P(TableTest, DeleteInEditStateDeletesTheStoredRow) {
  auto ids = Fill({10, 20});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("non salvato");
  // The pending title is discarded, and the stored row goes, not just the edit.
  table->Delete();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_EQ(Stored(ids[0], "DesArti"), std::nullopt);
  EXPECT_EQ(Number(*table), "20");
}

TEST_P(TableTest, RowidIdentifiesTheRowAmongIdenticalOnes) {
  CreateDb();
  // The two rows differ only in row id, so an update or delete matched by column values would hit
  // both.
  auto first = AddArticle(7, "gemello");
  auto second = AddArticle(7, "gemello");
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Last();
  EXPECT_EQ(table->CurrentRowId(), second);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("secondo");
  table->Post();
  EXPECT_EQ(Stored(first, "DesArti"), "gemello");
  EXPECT_EQ(Stored(second, "DesArti"), "secondo");
  table->First();
  table->Delete();
  EXPECT_EQ(Stored(first, "DesArti"), std::nullopt);
  EXPECT_EQ(Stored(second, "DesArti"), "secondo");
}

TEST_P(TableTest, RefreshKeepsTheSameRowCurrentAndSeesOtherPrograms) {
  auto ids = Fill({10, 20, 30});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Next();  // 20
  // Written outside the table's own connection, so the open table learns of it only through
  // Refresh.
  Exec(
      "INSERT INTO pattcga (NumArti, DesArti) VALUES (5, 'nuovo'), (15, 'altro');"
      "UPDATE pattcga SET DesArti = 'cambiato' WHERE NumArti = 20");
  table->Refresh();
  EXPECT_EQ(table->CurrentRowId(), ids[1]);
  // Two smaller numbers, 5 and 15, now come before 20, so the same row goes from position 2 to 4.
  // Refresh finds it by row id, not by position.
  EXPECT_EQ(table->RecNo(), 4);
  EXPECT_EQ(Title(*table), "cambiato");
  EXPECT_EQ(Walk(*table), (Numbers{"5", "10", "15", "20", "30"}));
}

TEST_P(TableTest, RefreshAfterTheRowWasDeletedShowsTheRecordNowInItsPlace) {
  auto ids = Fill({10, 20, 30});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Next();
  Exec("DELETE FROM pattcga WHERE NumArti = 20");
  // The current row no longer exists, so its position decides: place 2 now holds 30. After the
  // next delete place 2 is past the end, and the last remaining record, 10, is taken.
  table->Refresh();
  EXPECT_EQ(Number(*table), "30");
  table->Last();
  Exec("DELETE FROM pattcga WHERE NumArti = 30");
  table->Refresh();
  EXPECT_EQ(Number(*table), "10");
  EXPECT_TRUE(table->Eof());  // still at the end
  Exec("DELETE FROM pattcga");
  table->Refresh();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Eof() && table->Bof());
}

TEST_P(TableTest, RefreshResolvesPendingChangesFirst) {
  auto ids = Fill({10});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("prima del refresh");
  // The edit has to be stored before the rows are read again, or reading them would lose it.
  table->Refresh();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Stored(ids[0], "DesArti"), "prima del refresh");
}

// Rows nobody else changed are kept by a refresh (this set's own changes are in them); rows
// whose posts and deletes a rollback undid are read again, as are rows after a refresh that
// read them once more.
TEST_P(TableTest, RefreshReadsAgainWhatARollbackUndid) {
  Fill({10, 20, 30});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("mio");
  table->Post();
  table->Refresh();
  EXPECT_EQ(Title(*table), "mio");
  EXPECT_EQ(Walk(*table), (Numbers{"10", "20", "30"}));

  // Opened directly on the connection, so the post and delete below join this transaction and can
  // be undone together.
  connection.Execute("BEGIN");
  table->First();
  table->Edit();
  // 10 becomes 40, making the order 20, 30, 40; the First that follows therefore lands on 20, and
  // that is the row deleted.
  table->FieldByName("NumArti").SetAsInteger(40);
  table->Post();
  table->First();
  table->Delete();
  connection.Execute("ROLLBACK");
  // The rollback changed the database without going through the table, whose rows still show 30
  // and 40. RowsAsInFile reports the mismatch, and Refresh clears it by reading again.
  EXPECT_FALSE(table->RowsAsInFile());
  table->Refresh();
  EXPECT_TRUE(table->RowsAsInFile());
  EXPECT_EQ(Walk(*table), (Numbers{"10", "20", "30"}));
  table->First();
  EXPECT_EQ(Title(*table), "mio");  // committed before the transaction
}

TEST_P(TableTest, CloseDropsPendingChangesAndOperationsNeedAnOpenTable) {
  auto ids = Fill({10});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("perso");
  // Unlike a move or a Refresh, Close does not post: the pending title is lost.
  table->Close();
  EXPECT_EQ(table->State(), dsInactive);
  EXPECT_EQ(Stored(ids[0], "DesArti"), "A1");
  // Fields of a closed table can still be read and give empty values; only the operations below
  // throw.
  EXPECT_EQ(Title(*table), "");
  for (auto operation : {&Table::First, &Table::Last, &Table::Next, &Table::Prior, &Table::Edit,
                         &Table::Insert, &Table::Post, &Table::Delete, &Table::Refresh}) {
    EXPECT_THROW((table.get()->*operation)(), DatabaseError);
  }
  table->Open();
  EXPECT_EQ(Title(*table), "A1");
}

TEST_P(TableTest, LongTextsReadWholeAndPostWritesOnlyChangedColumns) {
  CreateDb();
  const std::string big(200000, 'r');
  auto id = AddArticle(1, "lungo", big);
  // Stores the flag as the text 't', a form that differs from the "True" the field reads as.
  // Writing back an unchanged column would therefore show up in the stored value.
  Exec("UPDATE pattcga SET usato = 't', testomemo = 'memo' WHERE idx = " + std::to_string(id));
  Connection connection(Database());
  auto table = OpenArticles(connection);
  EXPECT_EQ(table->FieldByName("TestoArti").AsString(), big);
  EXPECT_EQ(table->FieldByName("testomemo").AsString(), "memo");
  table->Edit();
  table->FieldByName("DesArti").SetAsString("breve");
  table->Post();
  // Untouched columns keep their stored form ('t' stays text).
  EXPECT_EQ(Stored(id, "usato"), "t");
  EXPECT_EQ(Stored(id, "TestoArti"), big);
  EXPECT_EQ(table->FieldByName("usato").AsString(), "True");
}

TEST_P(TableTest, EveryPostIsCommittedWhenItReturns) {
  auto ids = Fill({1});
  Connection connection(Database());
  auto table = OpenArticles(connection);
  for (int i = 0; i < 3; ++i) {
    table->Edit();
    table->FieldByName("DesArti").SetAsString("giro " + std::to_string(i));
    table->Post();
    // Checked on each round, so that no post can depend on a later one, or on closing, to be
    // committed.
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(Stored(ids[0], "DesArti"), "giro " + std::to_string(i));
  }
}

TEST_P(TableTest, TableWithoutSortFieldKeepsRowidOrder) {
  CreateDb("INSERT INTO testo (testo) VALUES ('uno'), (NULL), ('tre')");
  Connection connection(Database());
  // No sort field is given, so the null text keeps its place in the middle; sorting by a field
  // would have put it first.
  Table testo(connection, "testo", {{"testo", ftMemo}});
  testo.Open();
  std::vector<std::string> texts;
  for (testo.First(); !testo.Eof(); testo.Next()) texts.push_back(testo.Fields()[0].AsString());
  EXPECT_EQ(texts, (std::vector<std::string>{"uno", "", "tre"}));
}

// The head of a text: its size and first bytes, as RawText gives them, whatever the column
// holds; a text being edited is taken from the edit buffer. A server's text column holds text
// only; a SQLite file may hold blobs and numbers there too.
struct TextHeadCase {
  std::string sqlite;  // SQL expression
  std::string server;  // empty: a value a server's text column cannot hold
  // Measured in bytes, like size, which is always that of the whole value. The null flag tells
  // NULL from an empty text, since both give an empty head and size 0.
  std::string head;    // of 600 bytes
  std::size_t size;
  bool null;
};

std::vector<TextHeadCase> TextHeadCases(bool onServer) {
  using Case = TextHeadCase;
  // 599 letters plus a two-byte character make 601 bytes, so byte 600 is the first half of that
  // character. The head is cut by bytes and may end in an incomplete one.
  const std::string cut = std::string(599, 'x') + "\xC3";  // cut inside a character
  std::vector<Case> cases = {
      {"'breve'", "'breve'", "breve", 5, false},
      {"printf('%.*c', 5000, 'x') || 'fine'", "repeat('x', 5000) || 'fine'", std::string(600, 'x'), 5004, false},
      {"printf('%.*c', 599, 'x') || '\u00e8'", "repeat('x', 599) || '\u00e8'", cut, 601, false},
      {"replace(printf('%.*c', 400, 'x'), 'x', '\u00e8')", "repeat('\u00e8', 400)", "", 800, false},
      {"X'00FF'", "", std::string("\0\xFF", 2), 2, false},
      {"NULL", "NULL", "", 0, true},
      {"42", "", "42", 2, false},
      {"2.5", "", "2.5", 3, false},
  };
  for (int i = 0; i < 300; ++i) cases[3].head += "\u00e8";  // 600 bytes of 800
  // On a server the blob and the two numbers drop out, leaving five of the eight cases.
  std::erase_if(cases, [&](const Case& c) { return onServer && c.server.empty(); });
  return cases;
}

TEST_P(TableTest, LongTextHeadGivesTheSizeAndTheFirstBytes) {
  const std::vector<TextHeadCase> cases = TextHeadCases(OnServer());
  CreateDb();
  for (const TextHeadCase& c : cases) {
    // All share NumArti 1, so the order falls back to row id and the records come in the order of
    // the cases.
    const auto id = AddArticle(1, "A");
    Exec("UPDATE pattcga SET TestoArti = " + (OnServer() ? c.server : c.sqlite) + " WHERE idx = " +
         std::to_string(id));
  }
  Connection connection(Database());
  auto table = OpenArticles(connection);
  const Field& text = table->FieldByName("TestoArti");
  // Texts are read on demand for as long as this object lives; here that is the rest of the test.
  const Table::TextsOnDemand onDemand(*table);
  for (const TextHeadCase& c : cases) {
    SCOPED_TRACE(c.sqlite);
    const Table::TextHead head = table->LongTextHead(text, 600);
    EXPECT_EQ(head.bytes, c.head);
    EXPECT_EQ(head.size, c.size);
    EXPECT_EQ(head.null, c.null);
    table->Next();
  }
  table->First();
  table->Edit();
  table->FieldByName("TestoArti").SetAsString("nuovo testo");
  // Taken from the unposted edit: "nuovo" is the first 5 of 11 bytes, while size still counts the
  // whole text.
  EXPECT_EQ(table->LongTextHead(text, 5).bytes, "nuovo");
  EXPECT_EQ(table->LongTextHead(text, 5).size, 11u);
}

// Heads kept with the rows answer as the file does, for every kind of value, and follow the
// record set's own posts and a refresh after another program's write.
TEST_P(TableTest, HeadsKeptWithTheRowsAnswerAsTheFileDoes) {
  const std::vector<TextHeadCase> cases = TextHeadCases(OnServer());
  CreateDb();
  for (const TextHeadCase& c : cases) {
    // NumArti is the case's index plus one, so record position n holds case n - 1, and a single
    // row can be changed by its number later on.
    const auto id = AddArticle(static_cast<int>(&c - cases.data()) + 1, "A");
    Exec("UPDATE pattcga SET TestoArti = " + (OnServer() ? c.server : c.sqlite) + " WHERE idx = " +
         std::to_string(id));
  }
  Connection connection(Database());
  Table table(connection, "pattcga", ArticleFieldDefs(), "NumArti");
  Field& text = table.FieldByName("TestoArti");
  // Set up before Open, so that the heads are read together with the rows. Up to 1024 bytes are
  // kept, which covers the requests for 600 bytes below.
  table.KeepTextHeadsWithRows(text, 1024);
  table.Open();
  table.Last();  // the current record's texts are held: the others come from the kept heads
  // Asks by position, without moving the cursor, so the last record stays current throughout.
  const auto expectHeads = [&](const std::vector<TextHeadCase>& expected) {
    const Table::TextsOnDemand onDemand(table);
    for (int recNo = 1; recNo <= static_cast<int>(expected.size()); ++recNo) {
      const TextHeadCase& c = expected[static_cast<std::size_t>(recNo - 1)];
      SCOPED_TRACE(c.sqlite);
      const Table::TextHead head = table.LongTextHeadAt(recNo, text, 600);
      EXPECT_EQ(head.bytes, c.head);
      EXPECT_EQ(head.size, c.size);
      EXPECT_EQ(head.null, c.null);
      // A limit of 0 asks for the size alone: no bytes, but the full length.
      const Table::TextHead size = table.LongTextHeadAt(recNo, text, 0);
      EXPECT_EQ(size.bytes, "");
      EXPECT_EQ(size.size, c.size);
      // 5000 is more than the 1024 bytes kept, yet the answer must not stop there: the 5004-byte
      // text gives 5000 bytes, the 5-byte one gives 5.
      EXPECT_EQ(table.LongTextHeadAt(recNo, text, 5000).bytes.size(), std::min<std::size_t>(c.size, 5000));
    }
  };
  expectHeads(cases);
  if (!OnServer()) {  // read with the rows: no read of the file is needed for them
    SQLite::Database other(Database(), SQLite::OPEN_READWRITE);
    // With the file locked by another connection a read would fail, so right answers prove that
    // the heads were kept in memory.
    other.exec("BEGIN EXCLUSIVE");
    EXPECT_EQ(table.LongTextHeadAt(1, text, 600).bytes, "breve");
    EXPECT_EQ(table.LongTextHeadAt(2, text, 0).size, 5004u);
    other.exec("ROLLBACK");
  }

  std::vector<TextHeadCase> changed = cases;
  table.First();
  table.Edit();
  text.SetAsString("scritto qui");
  table.Post();
  // The first member only labels the trace here; the head, size and null flag are what is
  // compared.
  changed[0] = {"scritto qui", "", "scritto qui", 11, false};
  // Leaves the edited record, so that its new head must come from the kept ones and not from the
  // current record's texts.
  table.Last();
  expectHeads(changed);

  Exec("UPDATE pattcga SET TestoArti = NULL WHERE NumArti = 2");  // another program
  table.Refresh();
  // The kept head of record 2 must be replaced by the refresh, turning 5004 bytes into a null.
  changed[1] = {"NULL", "", "", 0, true};
  expectHeads(changed);
}

// While texts are read on demand a move reads none: another program's lock stops only the
// read that asks for one, with a message naming the field.
TEST_P(TableSqliteTest, MovesReadNoTextWhileTextsAreReadOnDemand) {
  Fill({1, 2, 3});
  Connection connection(Database(), 50);
  auto table = OpenArticles(connection);
  table->First();
  SQLite::Database other(Database(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN EXCLUSIVE");
  // Without reading on demand a move also reads the new record's texts, so the lock makes it fail,
  // and the cursor must stay on record 1.
  EXPECT_THROW(table->Next(), DatabaseError);
  EXPECT_EQ(table->RecNo(), 1);
  {
    // Limited to this block; within it the moves succeed under the same lock, because they leave
    // the texts unread.
    const Table::TextsOnDemand onDemand(*table);
    table->Next();
    table->Last();
    EXPECT_EQ(table->RecNo(), 3);
    try {
      table->LongTextHead(table->FieldByName("testomemo"), 600);
      ADD_FAILURE() << "the locked file was read";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("Impossibile leggere il campo \u00abtestomemo\u00bb"), std::string::npos)
          << e.what();
    }
  }
  // The lock has to go before the last reads, which ask for the same record's texts and now
  // succeed.
  other.exec("ROLLBACK");
  EXPECT_EQ(table->LongTextHead(table->FieldByName("TestoArti"), 600).bytes, "");
  EXPECT_TRUE(table->LongTextHead(table->FieldByName("testomemo"), 600).null);
}

}  // namespace
}  // namespace pattario::testing
