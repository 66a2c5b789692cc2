#pragma once
// Table: the record set over one table of the database file (ZTable1 / ZTable2):
// the rows in order, one current record, the four states, and the persistent fields.
//
// Behaviour:
// - Open reads the table's rows into memory in the record set's order; the first record is
//   current, in browse state. Long-text fields (ftWideMemo, ftMemo) are not held for every
//   row: they are read from the file for one record and kept for that one record (and for
//   the record being edited). Opening 10,000 rows of 4 KB texts costs only the short columns,
//   and a walk over every text keeps one record's texts in memory. (A row deleted meanwhile by
//   another program reads its texts as null.) LongTextHead reads the size and the first bytes
//   of a text without the rest, and while a TextsOnDemand is held moves read no text ahead: a
//   walk that keeps 600 bytes of each text, or asks whether it is short, never reads a long
//   one whole.
// - A move (First/Last/Next/Prior/Refresh) reads the texts of the record it goes to before it
//   makes it current; a failure (file locked beyond the busy timeout) leaves the cursor, the
//   flags and the controls where they were. After a post, cancel or delete the new current
//   record's texts are read too; there the change is already made, so a failed read still
//   reloads every control and then throws.
// - Order: ascending sort field, held for the whole run. DECIDED: records whose sort field is
//   null (or blank text) come first; equal values are ordered by rowid (so, in practice, in
//   the order they were added); a value that spells no number (text in NumArti) comes after
//   all numbers, ordered by its text. A posted record is moved to its place and stays current.
// - DECIDED: the SQLite rowid identifies a row for update and delete (the program never writes
//   idx; a new row gets whatever the schema gives it). PostgreSQL has no rowid: on a server the
//   key column idx, which a sequence fills, does (a table without it, or where it is no key
//   with a default, fails to open with a message). After every post the row is read back
//   from the database, so defaults, triggers and type affinity show as stored.
// - Resolving pending changes (before First/Last/Next/Prior/Edit/Insert/Refresh): when the
//   record is in edit or insert state, every changed bound control writes its text into its
//   field first (DataLink); then the record is posted when a field changed, else cancelled.
//   If that post or write fails, the move does not happen and the record keeps its state.
// - Eof/Bof: as the navigator relies on (Last and a Next that found nothing set Eof, First and a
//   Prior that found nothing set Bof, a successful Next/Prior clears both, an empty table has
//   both). DECIDED beyond that: a flag never claims an edge the record is not at — after a
//   post, delete, cancel, insert or refresh Eof stays set only if the current record is
//   still the last one, Bof only if it is still the first.
// - Edit on an empty table appends a new record in insert state. Insert adds an empty record
//   before the current one, in insert state; while inserting, the new record counts in
//   RecordCount() and IsEmpty() is false. Delete in insert state is Cancel; Delete on an empty
//   table is an error; in edit state Delete deletes the stored row (pending changes dropped).
//   After a delete the following record is current, the preceding one when the last went.
// - DECIDED: after Refresh the same row (by rowid) is current when it still exists, else the
//   record that now holds its place in the order (the following one, or the last). When no
//   other connection wrote since the rows were read (and no post or delete of this record set
//   ran inside a transaction, which a rollback may undo), the rows held are the file's: only
//   the current record's texts are read again.
// - Every post or delete is one SQL statement with bound parameters, committed on its own
//   (no explicit transaction). An update writes only the changed columns; an insert writes
//   the changed columns (DEFAULT VALUES when none changed: an all-empty record is stored).
// - A failing post or delete (file locked beyond the busy timeout, read-only file, constraint
//   or trigger of the file's schema, row gone) throws DatabaseError and changes nothing: the
//   record keeps its state and its pending changes, and a later post can succeed.
// - DECIDED: a post never overwrites a change it has not seen. The record set remembers the
//   values it read for the current record (the short columns as the rows were read, the long
//   texts as the record's were read) and the UPDATE writes only where the row still holds
//   every one of them, compared as stored (type and bytes, binary), in the same statement; no
//   column is added to the file. When another program changed or deleted the row since,
//   nothing is written and the conflict resolver is asked (see ConflictAnswer); without one,
//   the post throws ConflictError and changes nothing.
// - CatchUpWithFile: a record being browsed follows the row's changes by other programs when
//   its owner asks (the window on activation and while idle).
// - Close drops pending changes (a record in edit or insert state is not stored).
// - Writing a field outside edit or insert state throws DatabaseError.
// The connection must outlive its tables; a table must outlive nothing (data sources and
// links detach themselves in whichever order they go).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/conflicterror.h"
#include "platform/data/databaseerror.h"
#include "platform/data/field.h"

struct sqlite3_blob;

namespace pattario {

class Connection;
class DataSource;
class Statement;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What the owner of a record set decides when a post meets its row changed or deleted by
// another program (ConflictError):
// - Overwrite: the row as the file holds it now becomes the one read, the fields the user did
//   not change take its values, and the post is made again (and checked again). A deleted row
//   is written anew, every field, as a new record.
// - Reload: the pending changes are dropped and the record is read again from the file (a
//   deleted row leaves the record set, as after Delete); the post ends there, in browse state.
// - Keep: the post throws the ConflictError; the record keeps its state and pending changes.
enum class ConflictAnswer { Overwrite, Reload, Keep };

class Table {
 public:
  // sortField empty: rowid order. The sort field must be one of the fields and not long text.
  Table(Connection& connection, std::string tableName, std::vector<FieldDef> fields,
        std::string sortField = {});
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Reads the table; fails with DatabaseError when the table or a field's column is missing.
  void Open();
  void Close();
  bool Active() const { return m_state != dsInactive; }
  TDataSetState State() const { return m_state; }

  void First();
  void Last();
  void Next();
  void Prior();
  // Goes straight to the record at 1-based position recNo, as Next or Prior would reach it
  // (pending changes resolved first, both flags cleared). Positions are counted after the
  // resolving, which may move or drop the record that was current. A position outside the
  // records fails with DatabaseError after the resolving; the cursor stays where it was.
  void MoveTo(int recNo);
  void Edit();
  void Insert();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // Resolves pending changes (see above); nothing in browse state.
  void ResolvePendingChanges();
  // Asked, inside Post, when the row was changed or deleted by another program since it was
  // read; it may ask the user, and may read the record's fields (the pending values), but must
  // not post, move or change the record set. Without one, the post throws the ConflictError.
  using ConflictResolver = std::function<ConflictAnswer(const ConflictError&)>;
  void SetConflictResolver(ConflictResolver resolver) { m_conflictResolver = std::move(resolver); }
  // In browse state, with the controls not held: when another program has committed to the file
  // since the current record's values were read, checks that its row still holds them; if not,
  // reads the record again (a changed row takes its place in the order, a deleted one leaves as
  // after Delete, and the controls follow) and answers true. Cheap when nothing was committed.
  bool CatchUpWithFile();
  // Holds the bound controls still, as over a walk through every record: the news of moves and
  // changes wait, and reach the controls once, as a change of record, when the last hold ends
  // (EnableControls; errors of the controls propagate from there). Holds nest.
  void DisableControls() { ++m_controlsHeld; }
  void EnableControls();
  bool ControlsDisabled() const { return m_controlsHeld > 0; }
  // Held controls catch up with the current record now, and stay held (a walk shown a few
  // times a second).
  void ShowHeldNews();

  // While one is held, moves read no long text ahead: each is read when asked for (a failure
  // then comes from the read, not from the move). Holds nest.
  class TextsOnDemand {
   public:
    explicit TextsOnDemand(Table& table) : m_table(table) { ++m_table.m_textsOnDemand; }
    ~TextsOnDemand() {
      if (--m_table.m_textsOnDemand == 0) m_table.m_headReader.reset();
    }
    TextsOnDemand(const TextsOnDemand&) = delete;
    TextsOnDemand& operator=(const TextsOnDemand&) = delete;

   private:
    Table& m_table;
  };

  // The head of a long-text field of the current record: its first `bytes` bytes (the whole
  // text when shorter, as RawText gives it) and its whole size, read from the file without the
  // rest. A text already held (read, or being edited) is taken from memory.
  struct TextHead {
    std::string bytes;
    std::size_t size = 0;
    bool null = false;
    bool number = false;  // a number stored in the field: `bytes` spell it
  };
  TextHead LongTextHead(const Field& field, std::size_t bytes);

  // The record set's own reading of record `recNo` (1-based, in order), without moving to it:
  // its rowid, its short fields' values as read (long-text fields are null here), and the
  // head of a long text as LongTextHead gives the current record's. For walks that need only
  // these: no move, no bound control told.
  std::int64_t RowIdAt(int recNo) const;
  const Value& ValueAt(int recNo, const Field& field) const;
  TextHead LongTextHeadAt(int recNo, const Field& field, std::size_t bytes);
  // On a file, every reading of the rows also takes the size of each row's text in `field`,
  // and the whole text when it has at most `bytes` bytes, while the row's page is at hand:
  // LongTextHeadAt then answers from them (as ValueAt answers the rows as read), and a walk
  // asking every row's head reads no page again. Rows written since are read on demand.
  void KeepTextHeadsWithRows(const Field& field, std::size_t bytes);
  // In browse state, when no other connection has committed to the file since the rows were
  // read: the short fields held are what the file holds (this record set's own posts and
  // deletes are in them).
  bool RowsAsInFile() const;

  // What the records may hold: equal versions mean the same records with the same texts. It
  // changes with every opening, post, delete and refresh of this record set, and with every
  // commit to the file by another connection.
  struct ContentVersion {
    std::uint64_t OwnChanges = 0;
    std::int64_t FileVersion = 0;
    bool operator==(const ContentVersion&) const = default;
  };
  ContentVersion Version() const;

  bool Eof() const { return m_eof; }
  bool Bof() const { return m_bof; }
  bool IsEmpty() const { return m_rows.empty(); }
  int RecordCount() const { return static_cast<int>(m_rows.size()); }
  // 1-based position of the current record in the order; 0 when there is none.
  int RecNo() const { return m_rows.empty() ? 0 : static_cast<int>(m_current) + 1; }
  // The record set is open and may be changed: not when the file (or its folder) is read-only,
  // as found at the opening. Edit, Insert and Delete then fail with a message.
  bool CanModify() const { return Active() && !m_readOnly; }
  // A field was written since the record entered edit or insert state.
  bool Modified() const { return m_modified; }
  // The rowid of the current record's row; 0 when there is none or it is not yet posted.
  std::int64_t CurrentRowId() const;

  // How messages about a value that cannot be read name the current record: "Riga 37" unless
  // the owner says more (an article gives its number). The label must not throw.
  using RecordLabel = std::function<std::string(const Table&)>;
  void SetRecordLabel(RecordLabel label) { m_recordLabel = std::move(label); }
  // "<label>: <what>", e.g. "Articolo n. 12 (riga 37): il valore «x» ..."
  std::string NameRecord(const std::string& what) const;

  Field& FieldByName(std::string_view name);  // DatabaseError when there is no such field
  Field* FindField(std::string_view name);    // nullptr when there is no such field
  std::deque<Field>& Fields() { return m_fields; }
  const std::string& TableName() const { return m_tableName; }
  // How SQL reaches this table's row ids ("rowid", or "_rowid_"/"oid" when a column takes
  // that name; "idx" on a server); known once the table is open.
  const std::string& RowIdName() const { return m_rowIdName; }

 private:
  friend class Field;
  friend class DataSource;

  struct SortKey {
    int group = 0;  // 0 null, 1 number, 2 other text
    bool isInteger = true;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
  };
  struct Row {
    std::int64_t rowId = 0;     // 0: not in the file yet
    std::vector<Value> values;  // long-text fields stay null here: see LongTexts
    SortKey key;
    std::optional<TextHead> head;  // the kept field's, when read with the row
  };
  // The long texts of one row, the one last read: read from the file on demand, so that
  // opening reads only the short columns and a walk over all texts keeps one row in memory.
  struct LongTexts {
    bool valid = false;
    std::int64_t rowId = 0;
    std::uint64_t loaded = 0;  // bit i: field i read
    std::vector<Value> values;
    std::int64_t fileVersion = 0;  // the file's version when the first of them was read
  };

  // Field access (the current record, or the edit buffer in edit/insert state).
  const Value& FieldValue(int index);
  void CheckWritable(const Field& field) const;
  void SetFieldValue(int index, Value value);

  void CheckActive() const;
  void CheckModifiable() const;
  std::vector<Row> ReadRows();
  std::optional<TextHead> KeptHead(const Row& row, int index, std::size_t bytes) const;
  struct BlobCloser {
    void operator()(sqlite3_blob* blob) const;
  };
  std::optional<TextHead> HeadAlongsideScan(std::unique_ptr<sqlite3_blob, BlobCloser>& handle, std::int64_t rowId,
                                            const Value& type);
  const Value& LongText(std::int64_t rowId, int index);
  Value ReadLongText(std::int64_t rowId, int index);
  TextHead ReadLongTextHead(std::int64_t rowId, int index, std::size_t bytes);
  TextHead ReadServerTextHead(std::int64_t rowId, int index, std::size_t bytes);
  // The field's column as SQL names it (quoted, in the schema's own spelling).
  std::string Column(const Field& field) const;
  std::int64_t RowIdOf(const Value& value) const;
  // "del file"/"nel file", or "del database"/"nel database" on a server, for messages.
  std::string OfTheDatabase() const;
  std::string InTheDatabase() const;
  void RequireKey(const std::string& keyColumn);
  void LoadLongTexts(std::int64_t rowId, bool fresh = false);
  void KeepLongTexts(Row& row);
  std::optional<Row> ReadRow(std::int64_t rowId);
  std::optional<Row> ReadStoredRow(std::int64_t rowId);  // ReadRow, failures in Italian
  // The values read for the current record, by field index; null for a long text not read.
  std::vector<const Value*> ValuesRead() const;
  // " AND col IS ? ..." for every value read, compared as stored.
  std::string HeldCondition(const std::vector<const Value*>& read) const;
  bool RowHolds(std::int64_t rowId, const std::vector<const Value*>& read);
  [[noreturn]] void FailUnwritten(std::int64_t rowId, const std::vector<const Value*>& read);
  void TakeStoredRowAsRead();
  void DropChangesAndReload();
  // The current record as the file holds it now (nullopt: the row is gone), in browse state.
  void ShowStoredRow(std::optional<Row> row);
  SortKey KeyOf(const std::vector<Value>& values) const;
  bool Before(const Row& a, const Row& b) const;
  std::size_t PlaceOf(const std::vector<Row>& rows, const Row& row) const;
  void PlaceCurrent(Row row);
  void BeginInsert(std::size_t place);
  void UpdateRecord();
  Row WriteRow();
  void FixFlags();
  // Every data source hears the news even when one fails; the first failure is rethrown.
  void NotifyDataChanged(const Field* field = nullptr);
  void NotifyStateChanged();
  void NotifyRecordChanged();  // data, then state
  void NotifyAfterChange();    // reads the current record's texts, then NotifyRecordChanged
  [[noreturn]] void Fail(const std::string& message) const;

  Connection& m_connection;
  std::string m_tableName;
  std::deque<Field> m_fields;
  int m_sortIndex = -1;
  std::vector<std::string> m_columnSql;                     // by field index
  std::vector<std::unique_ptr<Statement>> m_longTextQueries;  // by field index
  std::vector<std::unique_ptr<Statement>> m_headQueries;      // by field index, on a server
  LongTexts m_longTexts;

  TDataSetState m_state = dsInactive;
  std::vector<Row> m_rows;
  std::size_t m_current = 0;
  bool m_eof = true;
  bool m_bof = true;
  Row m_buffer;                 // the record being edited or inserted
  std::vector<bool> m_changed;  // by field index, in edit/insert state
  bool m_modified = false;
  std::vector<DataSource*> m_dataSources;
  std::uint64_t m_ownChanges = 0;
  bool m_readOnly = false;
  int m_controlsHeld = 0;
  int m_textsOnDemand = 0;
  // Within a hold of TextsOnDemand, heads are read through one handle moved from row to row
  // (opening one per row cost a walk of 10,000 articles 0.3 s); it ends with the hold.
  std::unique_ptr<sqlite3_blob, BlobCloser> m_headReader;
  int m_headReaderField = -1;
  int m_keptHeadField = -1;  // KeepTextHeadsWithRows
  std::size_t m_keptHeadBytes = 0;
  bool m_utf8File = true;  // text reads as UTF-8 bytes straight from the file
  bool m_newsHeld = false;  // news arrived while the controls were held
  RecordLabel m_recordLabel;
  ConflictResolver m_conflictResolver;
  std::int64_t m_rowsFileVersion = 0;     // the file's version when the rows were read
  bool m_rowsMayRollBack = false;          // a post or delete inside a transaction since
  std::int64_t m_checkedRowId = 0;        // the record CatchUpWithFile found current last,
  std::int64_t m_checkedFileVersion = 0;  // and the file's version it checked it at
  // The name through which SQL reaches the row id: "rowid", or one of its other spellings
  // when the table has a column of that name.
  std::string m_rowIdName = "rowid";
};

}  // namespace pattario
