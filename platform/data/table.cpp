/*
 * Keeps a database table in memory as a sorted record set with a cursor, and writes edits back one
 * record at a time. Opening reads the short fields of the rows; long texts stay in the database
 * and are fetched for the current record, or in part as heads. A move first settles a pending
 * edit, then loads the target's long texts, and only then shifts the cursor and tells the attached
 * data sources. Edits live in a buffer until Post, whose UPDATE also requires the values read
 * earlier, so a change by another program becomes a conflict instead of being overwritten. File
 * version and own-change counters decide when rows in memory must be read again.
 */
#include "platform/data/table.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/data/connection.h"
#include "platform/data/datasource.h"
#include "platform/data/firstfailure.h"
#include "platform/text/quoted.h"

namespace pattario {

namespace {

// The sizes are compared first because std::equal takes its length from `a` alone and would
// otherwise run past the end of a shorter `b`.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower takes an int that must fit an unsigned char: a plain char holding a byte of a
           // UTF-8 letter may be negative, which is undefined behaviour there.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The mark of field `index` in LongTexts::loaded: Bit(0) is 1, Bit(3) is 8. The index must stay
// below 64, which the constructor's limit on fields guarantees.
constexpr std::uint64_t Bit(int index) { return std::uint64_t{1} << index; }

// A file version no reading of the file's answers.
constexpr std::int64_t kUnknownFileVersion = std::numeric_limits<std::int64_t>::min();

// The size is taken before the cut, so it tells the full length: a text of 10 bytes asked for 4
// gives size 10 and its first 4 bytes. The cut counts bytes and may fall inside a UTF-8 character.
Table::TextHead HeadOf(const Value& value, std::size_t bytes) {
  Table::TextHead head;
  head.null = std::holds_alternative<std::monostate>(value);
  head.number = std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
  head.bytes = RawText(value);
  head.size = head.bytes.size();
  if (head.size > bytes) head.bytes.resize(bytes);
  return head;
}

}  // namespace

// Works on the definitions alone; the database is first asked in Open, which matches these fields
// to real columns. A field's index is its position in m_fields, and rows, buffer, change marks and
// statements are all addressed by it.
Table::Table(Connection& connection, std::string tableName, std::vector<FieldDef> fields,
             std::string sortField)
    : m_connection(connection), m_tableName(std::move(tableName)) {
  // The long texts already loaded are marked in one 64-bit mask, a bit for each field.
  if (fields.size() > 64) throw std::invalid_argument("Table: at most 64 fields");
  for (auto& def : fields)
    m_fields.emplace_back(*this, std::move(def), static_cast<int>(m_fields.size()));
  if (!sortField.empty()) {
    Field* field = FindField(sortField);
    // Rows are sorted by keys made from the values ReadRows puts in memory, and it leaves long
    // texts out: such a field would give the same empty key to the whole table.
    if (!field || IsLongText(field->DataType()))
      throw std::invalid_argument("Table: the sort field must be a short field: " + sortField);
    // Without a sort field the index stays negative, KeyOf returns equal keys and the rows end up
    // in row id order.
    m_sortIndex = field->Index();
  }
  m_changed.assign(m_fields.size(), false);
}

Table::~Table() {
  // The loop runs over a copy, so a source may leave m_dataSources while it is being detached
  // without upsetting the iteration.
  for (DataSource* source : std::vector<DataSource*>(m_dataSources)) source->Detach();
}

// Case does not count, and the first match wins. Null when there is no such field; FieldByName is
// the variant that throws.
Field* Table::FindField(std::string_view name) {
  for (Field& field : m_fields)
    if (SameName(field.FieldName(), name)) return &field;
  return nullptr;
}

Field& Table::FieldByName(std::string_view name) {
  if (Field* field = FindField(name)) return *field;
  throw DatabaseError("Campo " + Quoted(name) + " non trovato nella tabella " +
                      Quoted(m_tableName));
}

std::string Table::NameRecord(const std::string& what) const {
  std::string label = m_recordLabel ? m_recordLabel(*this) : "Riga " + std::to_string(RecNo());
  return label + ": " + what;
}

// 0 stands for no stored record: the table is closed or empty, or the current row is a new one the
// database has not numbered yet. During an edit the id is still that of the stored row.
std::int64_t Table::CurrentRowId() const {
  if (m_state == dsInactive || m_state == dsInsert || m_rows.empty()) return 0;
  return m_rows[m_current].rowId;
}

void Table::Fail(const std::string& message) const { throw DatabaseError(message); }

void Table::CheckActive() const {
  if (!Active())
    Fail("Operazione non ammessa: la tabella " + Quoted(m_tableName) + " \u00e8 chiusa");
}

// The read-only state is the one noted by Open, while the reason is asked of the connection at the
// moment of the failure.
void Table::CheckModifiable() const {
  CheckActive();
  if (m_readOnly) {
    std::string reason = m_connection.ReadOnlyReason();
    Fail("Il database " + Quoted(m_connection.Database()) + " non si pu\u00f2 modificare: " +
         (reason.empty() ? "il file \u00e8 in sola lettura" : reason) +
         "; gli articoli restano come sono");
  }
}

std::string Table::OfTheDatabase() const { return m_connection.OnServer() ? "del database" : "del file"; }
std::string Table::InTheDatabase() const { return m_connection.OnServer() ? "nel database" : "nel file"; }

std::string Table::Column(const Field& field) const { return m_columnSql.at(field.Index()); }

// Later statements find the row by this number, so a null or a value of another type stops the
// reading instead of becoming a made-up id.
std::int64_t Table::RowIdOf(const Value& value) const {
  if (auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  Fail("La tabella " + Quoted(m_tableName) + " del database " + Quoted(m_connection.Database()) +
       " ha una riga senza " + (m_connection.OnServer() ? Quoted("idx") : std::string("rowid")) +
       ": le sue righe non si possono identificare");
}

// On a server idx must find one row, and a new row must get one by itself (an identity, or a
// default such as serial's sequence).
void Table::RequireKey(const std::string& keyColumn) {
  // Quoted, since to_regclass parses its argument as an SQL name: unquoted, a name with capitals
  // would be folded to lower case and not found.
  const std::string table = QuoteIdentifier(m_tableName);
  const bool key = m_connection.Checked("Impossibile aprire la tabella " + Quoted(m_tableName), [&] {
    // The key column arrives already quoted, so the query puts attname in quotes the same way,
    // doubling inner ones, before comparing: idx becomes "idx" with its quotes. indnkeyatts = 1
    // rules out an index unique only over several columns, where one idx could name many rows.
    auto query = m_connection.Prepare(
        "SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
        "WHERE i.indrelid = to_regclass(?) AND i.indisunique AND i.indnkeyatts = 1 AND '\"' || replace(a.attname, '\"', '\"\"') || '\"' = ? "
        "AND NOT a.attisdropped AND (a.attidentity <> '' OR a.atthasdef)");
    // Named values, because Bind does not copy texts: they must live until Step has run.
    const Value tableName = table, column = keyColumn;
    query->Bind(1, tableName);
    query->Bind(2, column);
    return query->Step();
  });
  if (!key)
    Fail("La colonna " + keyColumn + " della tabella " + Quoted(m_tableName) + " del database " +
         Quoted(m_connection.Database()) +
         " non \u00e8 una chiave riempita da una sequenza: su un server PostgreSQL riconosce ogni riga "
         "(un database nuovo si prepara con " + Quoted("pattario-cli init") + ")");
}

// --- Opening and reading ---

void Table::Open() {
  // An open table is left as it is. The state becomes dsBrowse only after the rows are read, so a
  // failure on the way leaves the table closed.
  if (Active()) return;
  if (!m_connection.TableExists(m_tableName))
    Fail("Tabella " + Quoted(m_tableName) + " non trovata nel database " +
         Quoted(m_connection.Database()));
  std::vector<std::string> columns = m_connection.ColumnNames(m_tableName);
  // Each field by the column's own spelling: a server keeps the case it was created with.
  std::vector<std::string> columnSql;
  // Checked before any row is read, so a missing column is reported by its name. The loop follows
  // m_fields, which makes the position in columnSql the field's index.
  for (const Field& field : m_fields) {
    auto column = std::find_if(columns.begin(), columns.end(),
                               [&](const std::string& name) { return SameName(name, field.FieldName()); });
    if (column == columns.end())
      Fail("Campo " + Quoted(field.FieldName()) + " non trovato nella tabella " +
           Quoted(m_tableName) + " del database " + Quoted(m_connection.Database()));
    columnSql.push_back(QuoteIdentifier(*column));
  }
  // An empty name means no column can identify the rows. The two causes get their own message: on
  // a server idx is missing, on SQLite the three names of the row id are taken by ordinary
  // columns.
  const std::string rowIdName = m_connection.RowIdFor(columns);
  if (rowIdName.empty() && m_connection.OnServer())
    Fail("La tabella " + Quoted(m_tableName) + " del database " + Quoted(m_connection.Database()) +
         " non ha la colonna " + Quoted("idx") + ", che su un server PostgreSQL riconosce ogni riga "
         "(un database nuovo si prepara con " + Quoted("pattario-cli init") + ")");
  if (rowIdName.empty())
    Fail("La tabella " + Quoted(m_tableName) + " del database " +
         Quoted(m_connection.Database()) +
         " ha colonne di nome rowid, _rowid_ e oid: le sue righe non si possono identificare");
  if (m_connection.OnServer()) RequireKey(rowIdName);
  // Set before the statements below are built: Column and ReadRows take the names from these
  // members.
  m_rowIdName = rowIdName;
  m_columnSql = std::move(columnSql);
  // One statement for each long field, null for the short ones. They stay in a local until the
  // rows have been read, so an opening that fails does not replace the member.
  std::vector<std::unique_ptr<Statement>> longTextQueries(m_fields.size());
  m_connection.Checked("Impossibile aprire la tabella " + Quoted(m_tableName), [&] {
    for (const Field& field : m_fields)
      if (IsLongText(field.DataType()))
        longTextQueries[field.Index()] = m_connection.Prepare(
            "SELECT " + Column(field) + " FROM " + QuoteIdentifier(m_tableName) + " WHERE " + m_rowIdName + " = ?");
  });
  // A server's texts are UTF-8 always (the connection refuses other databases).
  m_utf8File = m_connection.OnServer() ||
               m_connection.Checked("Impossibile aprire la tabella " + Quoted(m_tableName), [&] {
                 // SQLite's incremental reading hands out the bytes as the file stores them, so
                 // heads can be cut from them directly only when the file is in UTF-8.
                 SQLite::Statement encoding(m_connection.Handle(), "PRAGMA encoding");
                 return encoding.executeStep() && encoding.getColumn(0).getString() == "UTF-8";
               });
  // Taken before the rows are read. If another program commits in between, the noted version is
  // older than the rows and the next refresh reads them once more; taken afterwards, that commit
  // could go unnoticed.
  m_rowsFileVersion = m_connection.FileVersion();
  m_rowsMayRollBack = false;
  m_rows = ReadRows();
  // Forgets the last comparison made by CatchUpWithFile, which belonged to the earlier rows.
  m_checkedRowId = 0;
  m_readOnly = m_connection.ReadOnly();
  // Part of Version(): whoever kept an earlier version sees that the content is no longer the
  // same.
  ++m_ownChanges;
  m_longTextQueries = std::move(longTextQueries);
  // Empty places, one for each field; ReadServerTextHead prepares a statement at its first use.
  m_headQueries.clear();
  m_headQueries.resize(m_fields.size());
  m_current = 0;
  m_bof = true;
  m_eof = m_rows.empty();
  m_modified = false;
  m_state = dsBrowse;
  NotifyDataChanged();
  NotifyStateChanged();
}

// An edit in progress is dropped, not posted: a caller that wants it kept must post before
// closing.
void Table::Close() {
  if (!Active()) return;
  // The open blob handle goes first, as it holds a read lock on the database file.
  m_headReader.reset();
  ++m_ownChanges;
  m_rows = {};
  m_buffer = {};
  m_longTexts = {};
  m_longTextQueries.clear();
  m_headQueries.clear();
  m_current = 0;
  m_eof = m_bof = true;
  m_modified = false;
  m_state = dsInactive;
  NotifyDataChanged();
  NotifyStateChanged();
}

// Only records the choice: the heads are gathered by ReadRows during its scan, at an opening or at
// a refresh that reads the rows again.
void Table::KeepTextHeadsWithRows(const Field& field, std::size_t bytes) {
  if (!IsLongText(field.DataType()) || &field != &m_fields[field.Index()])
    throw std::invalid_argument("Table: text heads are kept for a long-text field of its own");
  m_keptHeadField = field.Index();
  m_keptHeadBytes = bytes;
}

// Returns the rows without touching m_rows, so that Refresh can still fail with the old ones in
// place. The slots of long texts stay empty in the result.
std::vector<Table::Row> Table::ReadRows() {
  // typeof() reads no text: a null or a number is known without a handle on its value.
  const bool keepHeads = m_keptHeadField >= 0 && !m_connection.OnServer() && m_utf8File;
  std::string sql = "SELECT " + m_rowIdName;
  for (const Field& field : m_fields)
    if (!IsLongText(field.DataType())) sql += ", " + Column(field);
  if (keepHeads) sql += ", typeof(" + m_columnSql[m_keptHeadField] + ")";
  sql += " FROM " + QuoteIdentifier(m_tableName);
  std::vector<Row> rows;
  // The number of rows held now is a fair guess at the next one and spares most regrowth on a
  // refresh; at the first opening it is 0.
  rows.reserve(m_rows.size());
  m_connection.Checked("Impossibile leggere la tabella " + Quoted(m_tableName), [&] {
    auto query = m_connection.Prepare(sql);
    // The heads' handle goes from row to row just behind the scan, whose page SQLite still holds;
    // it is closed with the scan (an open handle keeps the file's read lock).
    std::unique_ptr<sqlite3_blob, BlobCloser> heads;
    while (query->Step()) {
      Row row;
      row.rowId = RowIdOf(query->Column(0));
      row.values.resize(m_fields.size());
      // Runs over the selected columns, not the fields. With A short, B long and kept, C short,
      // the query gives row id, A, C, typeof(B): A is column 1, C is column 2, and after the loop
      // `column` is 3, the typeof answer.
      int column = 1;
      for (const Field& field : m_fields) {
        if (!IsLongText(field.DataType())) row.values[field.Index()] = query->Column(column++);
      }
      // Made once here, so the sort compares ready keys instead of interpreting the values again
      // at every comparison.
      row.key = KeyOf(row.values);
      if (keepHeads) row.head = HeadAlongsideScan(heads, row.rowId, query->Column(column));
      rows.push_back(std::move(row));
    }
  });
  std::sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) { return Before(a, b); });
  return rows;
}

// A cache for a single record: asking for another row drops the texts held. The reference points
// into m_longTexts and is good only until that is replaced, by a move for example.
const Value& Table::LongText(std::int64_t rowId, int index) {
  if (!m_longTexts.valid || m_longTexts.rowId != rowId) {
    m_longTexts.valid = true;
    m_longTexts.rowId = rowId;
    m_longTexts.loaded = 0;
    m_longTexts.values.resize(m_fields.size());
    m_longTexts.fileVersion = kUnknownFileVersion;  // texts read one by one: always compared
  }
  Value& value = m_longTexts.values[index];
  // The bit, not the value, tells what was read: a null text is a valid answer and is not asked
  // for again.
  if (m_longTexts.loaded & Bit(index)) return value;
  value = ReadLongText(rowId, index);
  // Set only after the read succeeded, so a text that failed is tried again at the next request.
  m_longTexts.loaded |= Bit(index);
  return value;
}

// A row deleted in the meantime gives a null value, not an error. The last function resets the
// statement when the read fails, so that it can run again.
Value Table::ReadLongText(std::int64_t rowId, int index) {
  Statement& query = *m_longTextQueries[index];
  return m_connection.Checked(
      "Impossibile leggere il campo " + Quoted(m_fields[index].FieldName()) + " della tabella " +
          Quoted(m_tableName),
      [&] {
        query.Bind(1, rowId);
        Value value = query.Step() ? query.Column(0) : Value();
        query.Reset();  // ends the read at once: no lock is kept between reads
        return value;
      },
      [&] { query.Reset(); });
}

// Looks for the text where it already is before reading: the buffer during an edit, then the
// cached texts of the current record, and only then the database, for the head alone.
Table::TextHead Table::LongTextHead(const Field& field, std::size_t bytes) {
  const int index = field.Index();
  if (!IsLongText(field.DataType()) || m_state == dsEdit || m_state == dsInsert || m_state == dsInactive ||
      m_rows.empty())
    return HeadOf(FieldValue(index), bytes);
  const std::int64_t rowId = m_rows[m_current].rowId;
  if (m_longTexts.valid && m_longTexts.rowId == rowId && (m_longTexts.loaded & Bit(index)))
    return HeadOf(m_longTexts.values[index], bytes);
  return ReadLongTextHead(rowId, index, bytes);
}

// Record numbers start at 1. With 0 the subtraction gives -1, which becomes a huge index, so at()
// throws std::out_of_range just as for a number past the end.
std::int64_t Table::RowIdAt(int recNo) const {
  return m_rows.at(static_cast<std::size_t>(recNo - 1)).rowId;
}

// Gives the value of the row in memory, not of the edit buffer. For a long text this is empty,
// since rows do not hold them; LongTextHeadAt serves those.
const Value& Table::ValueAt(int recNo, const Field& field) const {
  return m_rows.at(static_cast<std::size_t>(recNo - 1)).values.at(static_cast<std::size_t>(field.Index()));
}

Table::TextHead Table::LongTextHeadAt(int recNo, const Field& field, std::size_t bytes) {
  // The current record goes its own way because it may be in edit, when the buffer counts and not
  // the stored text.
  if (recNo == RecNo()) return LongTextHead(field, bytes);
  if (!IsLongText(field.DataType())) return HeadOf(ValueAt(recNo, field), bytes);
  if (auto kept = KeptHead(m_rows.at(static_cast<std::size_t>(recNo - 1)), field.Index(), bytes)) return *kept;
  return ReadLongTextHead(RowIdAt(recNo), field.Index(), bytes);
}

// A kept head answers when it holds what is asked: the size, or the whole of a short text.
std::optional<Table::TextHead> Table::KeptHead(const Row& row, int index, std::size_t bytes) const {
  if (index != m_keptHeadField || !row.head) return std::nullopt;
  const TextHead& kept = *row.head;
  // A text within the limit was kept whole, a longer one as its size alone. With a limit of 100, a
  // text of 40 bytes answers any request; one of 5000 answers only a request for 0 bytes, that is,
  // for the size.
  if (!kept.null && bytes > kept.bytes.size() && kept.bytes.size() < kept.size) return std::nullopt;
  TextHead head = kept;
  if (head.bytes.size() > bytes) head.bytes.resize(bytes);
  return head;
}

// The kept field's head in the row the scan has just read, by `typeof`'s answer. A text or blob
// is measured through the handle; anything else but null (a number, a handle that fails) is
// left to the reading on demand.
std::optional<Table::TextHead> Table::HeadAlongsideScan(std::unique_ptr<sqlite3_blob, BlobCloser>& handle,
                                                        std::int64_t rowId, const Value& type) {
  // An empty result is not an error: the row is simply left without a head, and LongTextHeadAt
  // reads it when asked.
  const auto* name = std::get_if<std::string>(&type);
  if (!name) return std::nullopt;
  if (*name == "null") {
    TextHead head;
    head.null = true;
    return head;
  }
  if (*name != "text" && *name != "blob") return std::nullopt;
  // Starts as a failure and is overwritten by the move or by the opening. On the first text of the
  // scan there is no handle yet, so the opening below runs.
  int opened = SQLITE_ERROR;
  if (handle) {
    // Moving an open handle to another row of the same column spares SQLite the table and column
    // look-up of a new opening.
    opened = sqlite3_blob_reopen(handle.get(), rowId);
    if (opened != SQLITE_OK) handle.reset();  // a failed move leaves the handle spent
  }
  if (!handle) {
    sqlite3_blob* blob = nullptr;
    opened = sqlite3_blob_open(m_connection.Handle().getHandle(), "main", m_tableName.c_str(),
                               m_fields[m_keptHeadField].FieldName().c_str(), rowId, 0, &blob);
    handle.reset(blob);
    if (opened != SQLITE_OK) handle.reset();
  }
  if (opened != SQLITE_OK) return std::nullopt;
  TextHead head;
  head.size = static_cast<std::size_t>(sqlite3_blob_bytes(handle.get()));
  // Past the limit only the size is kept, never a part of the text; KeptHead relies on a non-null
  // head holding either the whole text or no bytes.
  if (head.size > m_keptHeadBytes) return head;
  head.bytes.resize(head.size);
  if (sqlite3_blob_read(handle.get(), head.bytes.data(), static_cast<int>(head.bytes.size()), 0) != SQLITE_OK)
    return std::nullopt;
  return head;
}

bool Table::RowsAsInFile() const {
  // The file version alone is not enough: rows written inside a transaction still open may be
  // undone by a rollback, after which memory and file would differ.
  return m_state == dsBrowse && !m_rowsMayRollBack && m_connection.FileVersion() == m_rowsFileVersion;
}

// Through SQLite's incremental reading, which finds a value's size in its row's header and
// reads only the pages of the bytes asked for (length() and substr() in SQL read the whole
// text). A value that is not text or a blob (null, a number) cannot be opened so: it is short,
// and read whole.
Table::TextHead Table::ReadLongTextHead(std::int64_t rowId, int index, std::size_t bytes) {
  // A server has no incremental blob reading, so it gets a query of its own.
  if (m_connection.OnServer()) return ReadServerTextHead(rowId, index, bytes);
  if (!m_utf8File) return HeadOf(ReadLongText(rowId, index), bytes);  // the file's text is UTF-16
  sqlite3* handle = m_connection.Handle().getHandle();
  const std::string what = "Impossibile leggere il campo " + Quoted(m_fields[index].FieldName()) +
                           " della tabella " + Quoted(m_tableName);
  int opened = SQLITE_ERROR;
  // A handle can only be moved along its own column, so the one kept serves a single field; for
  // another field a new one is opened in its place.
  if (m_headReader && m_headReaderField == index) {
    opened = sqlite3_blob_reopen(m_headReader.get(), rowId);
    if (opened != SQLITE_OK) m_headReader.reset();  // a failed move leaves the handle spent
  }
  if (!m_headReader) {
    sqlite3_blob* blob = nullptr;
    opened = sqlite3_blob_open(handle, "main", m_tableName.c_str(), m_fields[index].FieldName().c_str(), rowId,
                               0, &blob);
    m_headReader.reset(blob);
    m_headReaderField = index;
    if (opened != SQLITE_OK) m_headReader.reset();
  }
  // This is the result of the opening, since a failed move has already been followed by one.
  // SQLite answers SQLITE_ERROR for a missing row as well as for a null or a number; the whole
  // read then gives a null or the short value. Other codes, such as a busy file, are thrown below.
  if (opened == SQLITE_ERROR) return HeadOf(ReadLongText(rowId, index), bytes);
  TextHead head = m_connection.Checked(what, [&] {
    // Thrown inside Checked, so that a failed opening is reported like a failed read, with the
    // field and the table in the message.
    if (opened != SQLITE_OK) throw SQLite::Exception(handle, opened);
    TextHead read;
    read.size = static_cast<std::size_t>(sqlite3_blob_bytes(m_headReader.get()));
    // The buffer is never larger than the text: 4 bytes asked of a text of 10 reads 4, asked of a
    // text of 3 reads 3, while size keeps the full length.
    read.bytes.resize(std::min(read.size, bytes));
    const int status = sqlite3_blob_read(m_headReader.get(), read.bytes.data(), static_cast<int>(read.bytes.size()), 0);
    if (status != SQLITE_OK) throw SQLite::Exception(handle, status);
    return read;
  });
  // Kept only within a hold: an open handle keeps the file's read lock.
  if (m_textsOnDemand == 0) m_headReader.reset();
  return head;
}

// On a server: the size without the text, and as many characters as bytes asked for (each at
// least one byte), cut to the bytes here. A text column only: a server's long texts are text.
Table::TextHead Table::ReadServerTextHead(std::int64_t rowId, int index, std::size_t bytes) {
  // Prepared at the first head asked of this field and used again for later rows until the table
  // is closed.
  if (!m_headQueries[index])
    m_headQueries[index] = m_connection.Prepare("SELECT octet_length(" + m_columnSql[index] + "), left(" +
                                                m_columnSql[index] + ", ?) FROM " + QuoteIdentifier(m_tableName) +
                                                " WHERE " + m_rowIdName + " = ?");
  Statement& query = *m_headQueries[index];
  return m_connection.Checked(
      "Impossibile leggere il campo " + Quoted(m_fields[index].FieldName()) + " della tabella " + Quoted(m_tableName),
      [&] {
        // left() takes a 32-bit integer: the cap at 2^30 keeps a very large request within its
        // range.
        const Value wanted = static_cast<std::int64_t>(std::min<std::size_t>(bytes, 1u << 30));
        const Value row = rowId;
        query.Bind(1, wanted);
        query.Bind(2, row);
        TextHead head;
        // Holds unless a size comes back: a row that is gone and a text that is null both give a
        // null head.
        head.null = true;
        if (query.Step()) {
          const Value size = query.Column(0);
          if (!std::holds_alternative<std::monostate>(size)) {
            head.null = false;
            head.size = static_cast<std::size_t>(std::get<std::int64_t>(size));
            // left() counts characters, which may be longer than a byte: for 4 bytes of a text of
            // three two-byte letters it returns all 6 bytes, which the next line cuts to 4.
            head.bytes = RawText(query.Column(1));
            if (head.bytes.size() > bytes) head.bytes.resize(bytes);
          }
        }
        query.Reset();
        return head;
      },
      [&] { query.Reset(); });
}

void Table::BlobCloser::operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }

// The texts of the row a move goes to are read whole before the move is made. They go into a
// new entry that replaces the kept one only when complete, so that a failure leaves the
// current record's texts in place. fresh: read again even what is kept (after a refresh).
void Table::LoadLongTexts(std::int64_t rowId, bool fresh) {
  // During a hold no text is read ahead: LongText fetches those really asked for. A fresh load
  // then only has to drop the kept texts.
  if (m_textsOnDemand > 0) {
    if (fresh) m_longTexts = {};
    return;
  }
  // Already on this record: LongText reads just the texts still missing and leaves the loaded ones
  // alone.
  if (!fresh && m_longTexts.valid && m_longTexts.rowId == rowId) {
    for (const Field& field : m_fields)
      if (IsLongText(field.DataType())) LongText(rowId, field.Index());
    return;
  }
  // The file version is taken before the texts are read. CatchUpWithFile compares it with the
  // current one to know whether these texts need checking.
  LongTexts texts{true, rowId, 0, std::vector<Value>(m_fields.size()), m_connection.FileVersion()};
  for (const Field& field : m_fields) {
    if (!IsLongText(field.DataType())) continue;
    texts.values[field.Index()] = ReadLongText(rowId, field.Index());
    texts.loaded |= Bit(field.Index());
  }
  m_longTexts = std::move(texts);
}

// A row read whole (after a post): its long texts become the kept ones, the row keeps none.
void Table::KeepLongTexts(Row& row) {
  m_longTexts = {true, row.rowId, 0, std::vector<Value>(m_fields.size()), m_connection.FileVersion()};
  for (const Field& field : m_fields) {
    if (!IsLongText(field.DataType())) continue;
    // A swap copies no text, however long, and leaves an empty value in the row, as ReadRows does.
    std::swap(m_longTexts.values[field.Index()], row.values[field.Index()]);
    m_longTexts.loaded |= Bit(field.Index());
  }
}

// ReadRow with its failures turned into a DatabaseError. WriteRow calls ReadRow directly instead,
// as it has to catch the backend's own exceptions.
std::optional<Table::Row> Table::ReadStoredRow(std::int64_t rowId) {
  return m_connection.Checked("Impossibile leggere il record dalla tabella " + Quoted(m_tableName),
                              [&] { return ReadRow(rowId); });
}

// Unlike ReadRows this includes the long texts, in field order: field i is column i + 1, after the
// row id. No result means the row is gone. The sort key is left to PlaceCurrent.
std::optional<Table::Row> Table::ReadRow(std::int64_t rowId) {
  std::string sql = "SELECT " + m_rowIdName;
  for (const Field& field : m_fields) sql += ", " + Column(field);
  sql += " FROM " + QuoteIdentifier(m_tableName) + " WHERE " + m_rowIdName + " = ?";
  auto query = m_connection.Prepare(sql);
  query->Bind(1, rowId);
  if (!query->Step()) return std::nullopt;
  Row row;
  row.rowId = RowIdOf(query->Column(0));
  for (int i = 0; i < static_cast<int>(m_fields.size()); ++i) row.values.push_back(query->Column(i + 1));
  return row;
}

// --- Order ---

Table::SortKey Table::KeyOf(const std::vector<Value>& values) const {
  // Keys sort by group first: nulls (0), then numbers (1), then texts (2). Without a sort field
  // the untouched key is the same for every row.
  SortKey key;
  if (m_sortIndex < 0) return key;
  const Value& value = values[m_sortIndex];
  NumericReading reading = ReadNumeric(value);
  switch (reading.kind) {
    case NumericReading::Null:
      key.group = 0;
      break;
    case NumericReading::Integer:
      key.group = 1;
      key.integer = reading.integer;
      // Filled for integers too, so that an integer can be compared with a key that has only a
      // real value.
      key.real = static_cast<double>(reading.integer);
      break;
    case NumericReading::Number:
      key.group = 1;
      key.isInteger = false;
      key.real = reading.real;
      break;
    case NumericReading::Text:
      key.group = 2;
      key.text = RawText(value);
      break;
  }
  return key;
}

bool Table::Before(const Row& a, const Row& b) const {
  const SortKey& x = a.key;
  const SortKey& y = b.key;
  if (x.group != y.group) return x.group < y.group;
  if (x.group == 1) {
    // Two integers are compared as integers because a double is exact only up to 2^53:
    // 9007199254740992 and 9007199254740993 would look equal as doubles.
    if (x.isInteger && y.isInteger) {
      if (x.integer != y.integer) return x.integer < y.integer;
    } else if (x.real != y.real) {
      return x.real < y.real;
    }
  } else if (x.group == 2 && x.text != y.text) {
    // Plain byte order, with no language rules: "Zeta" comes before "alfa", as Z is 90 and a is
    // 97.
    return x.text < y.text;
  }
  // Rows with equal keys follow their ids, so their order does not change from one reading to the
  // next.
  return a.rowId < b.rowId;
}

// Needs rows already sorted by Before, and of `row` uses only the key and the id. The result may
// equal rows.size(), when the row belongs at the end.
std::size_t Table::PlaceOf(const std::vector<Row>& rows, const Row& row) const {
  auto place = std::lower_bound(rows.begin(), rows.end(), row,
                                [this](const Row& a, const Row& b) { return Before(a, b); });
  return static_cast<std::size_t>(place - rows.begin());
}

// The cursor follows the row to its sorted place. The caller must have removed the row's earlier
// entry, or it would appear twice.
void Table::PlaceCurrent(Row row) {
  row.key = KeyOf(row.values);
  std::size_t place = PlaceOf(m_rows, row);
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(place), std::move(row));
  m_current = place;
}

// Makes cursor and flags true again after rows came or went. With the last of 5 rows deleted the
// cursor is 4 of 4 rows and goes back to 3. A flag is cleared when the cursor is no longer at that
// end; only an empty table sets both.
void Table::FixFlags() {
  if (m_rows.empty()) {
    m_eof = m_bof = true;
    return;
  }
  if (m_current >= m_rows.size()) m_current = m_rows.size() - 1;
  if (m_eof && m_current + 1 != m_rows.size()) m_eof = false;
  if (m_bof && m_current != 0) m_bof = false;
}

// --- Fields ---

const Value& Table::FieldValue(int index) {
  static const Value null;
  // During an edit the buffer is what controls show, not the stored row. The reference returned
  // points into the buffer, a row or the cached texts and lasts only until those change.
  if (m_state == dsEdit || m_state == dsInsert) return m_buffer.values[index];
  if (m_state == dsInactive || m_rows.empty()) return null;
  const Row& row = m_rows[m_current];
  if (IsLongText(m_fields[index].DataType())) return LongText(row.rowId, index);
  return row.values[index];
}

void Table::CheckWritable(const Field& field) const {
  if (m_state != dsEdit && m_state != dsInsert)
    Fail("Impossibile scrivere il campo " + Quoted(field.FieldName()) + ": la tabella " +
         Quoted(m_tableName) + " non \u00e8 in modifica n\u00e9 in inserimento");
}

// Marks the field as changed even when the new value equals the old one; WriteRow writes exactly
// the marked fields. Only the controls of this field need telling.
void Table::SetFieldValue(int index, Value value) {
  m_buffer.values[index] = std::move(value);
  m_changed[index] = true;
  m_modified = true;
  NotifyDataChanged(&m_fields[index]);
}

// --- Moves ---

void Table::ResolvePendingChanges() {
  // The sources first hand over what was typed, because only then does m_modified tell whether
  // there is something to save. An untouched edit or new row is cancelled. If Post throws, the
  // move that called this stops before touching the cursor.
  if (m_state != dsEdit && m_state != dsInsert) return;
  UpdateRecord();
  if (m_modified)
    Post();
  else
    Cancel();
}

// A move reads the texts of the record it goes to first: if that fails, the cursor, the flags
// and every control stay on the record they showed.

void Table::First() {
  CheckActive();
  ResolvePendingChanges();
  // The target is looked up after the pending change is settled, since a post may have put a
  // different record first.
  if (!m_rows.empty()) LoadLongTexts(m_rows.front().rowId);
  m_current = 0;
  m_bof = true;
  m_eof = m_rows.empty();
  NotifyRecordChanged();
}

void Table::Last() {
  CheckActive();
  ResolvePendingChanges();
  if (!m_rows.empty()) LoadLongTexts(m_rows.back().rowId);
  m_current = m_rows.empty() ? 0 : m_rows.size() - 1;
  m_eof = true;
  m_bof = m_rows.empty();
  NotifyRecordChanged();
}

void Table::Next() {
  CheckActive();
  ResolvePendingChanges();
  // Adding to the cursor, rather than subtracting from the size, keeps the test right for an empty
  // table, where size - 1 would wrap to a huge number.
  if (m_current + 1 < m_rows.size()) {
    LoadLongTexts(m_rows[m_current + 1].rowId);
    ++m_current;
    m_bof = m_eof = false;
    NotifyRecordChanged();
    return;
  }
  // Already on the last record: the cursor stays and only the flag changes, so the controls get a
  // state notice without new data.
  m_eof = true;
  m_bof = m_rows.empty();
  NotifyStateChanged();
}

void Table::Prior() {
  CheckActive();
  ResolvePendingChanges();
  if (!m_rows.empty() && m_current > 0) {
    LoadLongTexts(m_rows[m_current - 1].rowId);
    --m_current;
    m_bof = m_eof = false;
    NotifyRecordChanged();
    return;
  }
  // As at the end of Next: on the first record, or with no records, only the flags change.
  m_bof = true;
  m_eof = m_rows.empty();
  NotifyStateChanged();
}

void Table::MoveTo(int recNo) {
  CheckActive();
  ResolvePendingChanges();
  // Checked after the pending change is settled: cancelling an untouched new row removes its
  // entry, so a position valid before the call may no longer exist.
  if (recNo < 1 || recNo > RecordCount())
    Fail("Nessun record nella posizione " + std::to_string(recNo) + " della tabella " +
         Quoted(m_tableName) + " (" + std::to_string(RecordCount()) + " record)");
  const std::size_t target = static_cast<std::size_t>(recNo - 1);
  LoadLongTexts(m_rows[target].rowId);
  m_current = target;
  // A move to a position clears both flags, even on the first or the last record; they are set by
  // First, Last, or by an attempt to go beyond an end.
  m_bof = m_eof = false;
  NotifyRecordChanged();
}

// --- Editing ---

void Table::Edit() {
  CheckModifiable();
  if (m_state == dsEdit || m_state == dsInsert) return;
  ResolvePendingChanges();
  // With no record to edit, editing starts a new one.
  if (m_rows.empty()) return BeginInsert(0);
  // Built aside with its long texts: if one cannot be read, the table is still in browse with its
  // record untouched. Loading them here also puts them among the values the later update compares.
  Row buffer = m_rows[m_current];
  for (const Field& field : m_fields)
    if (IsLongText(field.DataType()))
      buffer.values[field.Index()] = LongText(buffer.rowId, field.Index());
  m_buffer = std::move(buffer);
  m_changed.assign(m_fields.size(), false);
  m_modified = false;
  m_state = dsEdit;
  NotifyDataChanged();
  NotifyStateChanged();
}

void Table::Insert() {
  CheckModifiable();
  ResolvePendingChanges();
  // The new row goes in front of the current one.
  BeginInsert(m_rows.empty() ? 0 : m_current);
}

// Puts an empty row into m_rows to hold the position while its values are typed into m_buffer.
// Inserting at place 2 of 5 rows gives 6, with the former row 2 now at 3; Cancel takes the entry
// out again.
void Table::BeginInsert(std::size_t place) {
  Row row;
  row.values.resize(m_fields.size());
  row.key = KeyOf(row.values);
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(place), row);
  m_current = place;
  m_buffer = std::move(row);
  m_changed.assign(m_fields.size(), false);
  m_modified = false;
  m_state = dsInsert;
  FixFlags();
  NotifyDataChanged();
  NotifyStateChanged();
}

void Table::UpdateRecord() {
  for (DataSource* source : std::vector<DataSource*>(m_dataSources)) source->UpdateRecord();
}

void Table::Post() {
  CheckActive();
  if (m_state != dsEdit && m_state != dsInsert) return;
  UpdateRecord();
  // A new row is written even when no field was set; an edit that changed nothing goes straight
  // back to browse without touching the database.
  if (m_state == dsInsert || m_modified) {
    ++m_ownChanges;
    Row stored;
    // Goes round again only after a conflict whose answer is neither Keep nor Reload. Keep throws
    // and leaves the table in edit with the buffer intact, for another try.
    for (;;) {
      try {
        stored = WriteRow();
        // Once set it stays until the rows are read again: a later write outside a transaction
        // does not settle the earlier one.
        m_rowsMayRollBack = m_rowsMayRollBack || m_connection.InTransaction();
        break;
      } catch (const ConflictError& conflict) {
        const ConflictAnswer answer =
            m_conflictResolver ? m_conflictResolver(conflict) : ConflictAnswer::Keep;
        if (answer == ConflictAnswer::Keep) throw;
        if (answer == ConflictAnswer::Reload) return DropChangesAndReload();
        // The next attempt compares with the values just read back, so a further change by another
        // program in the meantime raises a new conflict.
        TakeStoredRowAsRead();
      }
    }
    // First the long texts move out of the row, then the old entry is removed, then the row is
    // placed: the search for its place needs the remaining rows in order, and the old entry may
    // not be.
    KeepLongTexts(stored);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_current));
    PlaceCurrent(std::move(stored));
  }
  m_buffer = {};
  m_modified = false;
  m_state = dsBrowse;
  FixFlags();
  NotifyAfterChange();
}

// Writes the buffer as one statement and returns the row to show. It leaves m_rows and the state
// alone, so after an exception the edit is still open.
Table::Row Table::WriteRow() {
  std::vector<const Field*> changed;
  for (const Field& field : m_fields)
    if (m_changed[field.Index()]) changed.push_back(&field);
  const std::string table = QuoteIdentifier(m_tableName);
  std::string sql;
  std::vector<const Value*> read;  // an update writes only over these
  if (m_state == dsInsert) {
    // With no field set there is no column list to write, and the defaults of the schema fill the
    // row.
    if (changed.empty()) {
      sql = "INSERT INTO " + table + " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (const Field* field : changed) {
        names += (names.empty() ? "" : ", ") + Column(*field);
        marks += marks.empty() ? "?" : ", ?";
      }
      sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    }
    // The id the database gave to the new row comes back with the insert itself.
    sql += " RETURNING " + m_rowIdName;
  } else {
    read = ValuesRead();
    std::string assignments;
    for (const Field* field : changed)
      assignments +=
          (assignments.empty() ? "" : ", ") + Column(*field) + " = ?";
    // With fields A and B and only A changed, the statement sets A where the row id matches and A
    // and B still hold what was read. The values bound are new A, row id, old A, old B, in that
    // order.
    sql = "UPDATE " + table + " SET " + assignments + " WHERE " + m_rowIdName + " = ?" +
          HeldCondition(read);
  }
  std::int64_t rowId = m_buffer.rowId;
  int changes = 0;
  const Value rowIdValue = rowId;
  m_connection.Checked(
      "Impossibile salvare il record nella tabella " + Quoted(m_tableName),
      [&] {
        auto statement = m_connection.Prepare(sql);
        int index = 1;
        for (const Field* field : changed) statement->Bind(index++, m_buffer.values[field->Index()]);
        if (m_state == dsEdit) statement->Bind(index++, rowIdValue);
        // Null entries are skipped exactly as HeldCondition skips them, and both go in field
        // order, so values and marks stay in step.
        for (const Value* value : read)
          if (value) statement->Bind(index++, *value);
        if (m_state == dsEdit) {
          changes = statement->Execute();
        } else if (statement->Step()) {
          // A trigger of the schema may ignore the insert: then no row id comes back.
          changes = 1;
          rowId = RowIdOf(statement->Column(0));
          statement->Reset();
        }
      },
      [this] { m_connection.EndLeftoverTransaction(); });
  // A trigger may have dropped the insert without an error; without this check the row would be
  // shown as saved.
  if (m_state == dsInsert && changes == 0)
    Fail("Impossibile salvare il record nella tabella " + Quoted(m_tableName) + " (database " +
         Quoted(m_connection.Database()) + "): lo schema " + OfTheDatabase() + " ha ignorato l'inserimento");
  // Does not return: it finds out why no row matched and throws accordingly.
  if (m_state == dsEdit && changes == 0) FailUnwritten(rowId, read);
  // The statement is committed. Show the row as the file now holds it (defaults, triggers,
  // type affinity); if it cannot be read back, show what was written.
  Row stored = m_buffer;
  // The starting point is what was written, under its final id; it also serves when the row can no
  // longer be found.
  stored.rowId = rowId;
  try {
    if (auto row = ReadRow(rowId)) stored = std::move(*row);
  } catch (const SQLite::Exception&) {
    // Shown as written: the post itself succeeded.
  } catch (const PgFailure&) {
    // The same.
  }
  return stored;
}

// --- Changes by other programs ---

std::vector<const Value*> Table::ValuesRead() const {
  // Pointers into m_rows and m_longTexts, not copies: they hold only while neither is changed. A
  // long text never loaded stays null and is left out of the comparison, as its earlier value is
  // not known.
  const Row& row = m_rows[m_current];
  std::vector<const Value*> read(m_fields.size(), nullptr);
  for (const Field& field : m_fields) {
    const int index = field.Index();
    if (!IsLongText(field.DataType()))
      read[index] = &row.values[index];
    else if (m_longTexts.valid && m_longTexts.rowId == row.rowId && (m_longTexts.loaded & Bit(index)))
      read[index] = &m_longTexts.values[index];
  }
  return read;
}

// Nulls compared too, texts byte for byte whatever the schema's collation (Connection::SameAsRead).
// The bound values are those read, so the column's affinity meets the type it gave them.
std::string Table::HeldCondition(const std::vector<const Value*>& read) const {
  // Begins with AND because it is always appended after the row id test; it is empty when there is
  // nothing to compare.
  std::string condition;
  for (const Field& field : m_fields)
    if (read[field.Index()])
      condition += " AND " + m_connection.SameAsRead(Column(field), IsText(field.DataType()));
  return condition;
}

// False both when a value differs and when the row is gone: the query finds no row in either case.
bool Table::RowHolds(std::int64_t rowId, const std::vector<const Value*>& read) {
  const std::string sql = "SELECT 1 FROM " + QuoteIdentifier(m_tableName) + " WHERE " + m_rowIdName +
                          " = ?" + HeldCondition(read);
  return m_connection.Checked("Impossibile leggere il record dalla tabella " + Quoted(m_tableName), [&] {
    auto query = m_connection.Prepare(sql);
    int index = 1;
    const Value rowIdValue = rowId;
    query->Bind(index++, rowIdValue);
    for (const Value* value : read)
      if (value) query->Bind(index++, *value);
    return query->Step();
  });
}

// An update that wrote nothing: the row is gone or holds other values than were read (another
// program), or the file's schema ignored the update (a trigger).
void Table::FailUnwritten(std::int64_t rowId, const std::vector<const Value*>& read) {
  const std::string what = "Impossibile salvare il record nella tabella " + Quoted(m_tableName) +
                           " (database " + Quoted(m_connection.Database()) + "): ";
  // Reading the row again separates the cases: no row, a row with other values, or a row just as
  // it was read.
  std::optional<Row> row = ReadStoredRow(rowId);
  if (!row) {
    // A deleted row counts as changed in every field, and the null pointer in place of the values
    // tells the resolver that there is no stored row.
    std::vector<int> all;
    for (const Field& field : m_fields) all.push_back(field.Index());
    throw ConflictError(what + NameRecord("il record non c'\u00e8 pi\u00f9 " + InTheDatabase() + ": un altro programma "
                                          "l'ha cancellato dopo che era stato letto; nulla \u00e8 stato scritto"),
                        rowId, nullptr, std::move(all));
  }
  std::vector<int> changed;
  std::string names;
  for (const Field& field : m_fields) {
    const Value* value = read[field.Index()];
    // Values that were never read cannot be called changed and are passed over.
    if (!value || *value == row->values[field.Index()]) continue;
    changed.push_back(field.Index());
    names += (names.empty() ? "" : ", ") + Quoted(field.FieldName());
  }
  // Nothing differs, so another program is not the cause. This is not thrown as a conflict, and
  // Post does not ask the resolver about it.
  if (changed.empty()) Fail(what + "lo schema " + OfTheDatabase() + " ha ignorato la modifica");
  throw ConflictError(what + NameRecord("un altro programma ha modificato il record dopo che era stato letto (" +
                                        names + "); nulla \u00e8 stato scritto"),
                      rowId, std::make_shared<const std::vector<Value>>(std::move(row->values)),
                      std::move(changed));
}

void Table::TakeStoredRowAsRead() {
  std::optional<Row> row = ReadStoredRow(m_rows[m_current].rowId);
  ++m_ownChanges;
  if (!row) {
    // The row was deleted elsewhere, so the next attempt inserts it anew. All fields are marked
    // because the whole buffer must be written, not only what was changed here.
    m_state = dsInsert;
    m_changed.assign(m_fields.size(), true);
    return;
  }
  // Fields changed here keep their new value, the others take the stored one. If A was changed
  // here and B elsewhere, the retry writes A and keeps the other program's B. This must come
  // before KeepLongTexts, which takes the long texts out of the row.
  for (const Field& field : m_fields)
    if (!m_changed[field.Index()]) m_buffer.values[field.Index()] = row->values[field.Index()];
  KeepLongTexts(*row);
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_current));
  PlaceCurrent(std::move(*row));
}

// The row is read before anything is dropped: if that fails, the record keeps its changes.
void Table::DropChangesAndReload() {
  std::optional<Row> row = ReadStoredRow(m_rows[m_current].rowId);
  m_buffer = {};
  m_modified = false;
  m_state = dsBrowse;
  ShowStoredRow(std::move(row));
}

// Puts the stored row in place of the current one. Without a row the entry just disappears and the
// cursor rests on the one that followed, or on the new last one.
void Table::ShowStoredRow(std::optional<Row> row) {
  ++m_ownChanges;
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_current));
  if (row) {
    KeepLongTexts(*row);
    PlaceCurrent(std::move(*row));
  }
  FixFlags();
  NotifyAfterChange();
}

bool Table::CatchUpWithFile() {
  // An edit is left alone, as Post does its own comparison, and so are controls on hold.
  if (m_state != dsBrowse || m_rows.empty() || m_controlsHeld > 0) return false;
  const std::int64_t now = m_connection.FileVersion();
  const std::int64_t rowId = m_rows[m_current].rowId;
  // Two ways out without a query: no other connection has written since the rows were read, or
  // this very row was already compared at this version.
  if (now == m_rowsFileVersion || (rowId == m_checkedRowId && now == m_checkedFileVersion))
    return false;
  std::vector<const Value*> read = ValuesRead();
  // Texts read since the last commit of another program are the file's: not compared again.
  if (m_longTexts.valid && m_longTexts.rowId == rowId && m_longTexts.fileVersion == now)
    for (const Field& field : m_fields)
      if (IsLongText(field.DataType())) read[field.Index()] = nullptr;
  const bool holds = RowHolds(rowId, read);
  // Noted only after the comparison succeeded, so one that failed is repeated. m_rowsFileVersion
  // does not move: a single row was checked, and a refresh must still read the others.
  m_checkedRowId = rowId;
  m_checkedFileVersion = now;
  if (holds) return false;
  ShowStoredRow(ReadStoredRow(rowId));
  return true;
}

void Table::Cancel() {
  if (m_state != dsEdit && m_state != dsInsert) return;
  // Removing the empty entry brings the row it had pushed down back under the cursor: with the new
  // row at 2, the former row 2 waits at 3 and returns to 2.
  if (m_state == dsInsert) m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_current));
  m_buffer = {};
  m_modified = false;
  m_state = dsBrowse;
  FixFlags();
  NotifyAfterChange();
}

void Table::Delete() {
  CheckModifiable();
  // A new row is not in the database yet, so dropping it is enough.
  if (m_state == dsInsert) return Cancel();
  if (m_rows.empty())
    Fail("Impossibile cancellare: la tabella " + Quoted(m_tableName) + " \u00e8 vuota");
  ++m_ownChanges;
  m_connection.Checked(
      "Impossibile cancellare il record dalla tabella " + Quoted(m_tableName),
      [&] {
        auto statement =
            m_connection.Prepare("DELETE FROM " + QuoteIdentifier(m_tableName) + " WHERE " + m_rowIdName + " = ?");
        const Value rowId = m_rows[m_current].rowId;
        statement->Bind(1, rowId);
        statement->Execute();
      },
      [this] { m_connection.EndLeftoverTransaction(); });
  m_rowsMayRollBack = m_rowsMayRollBack || m_connection.InTransaction();
  // Reached only if the statement succeeded; otherwise the record stays in memory and under the
  // cursor. The cursor keeps its index and so lands on the next row, which FixFlags corrects after
  // the last one.
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_current));
  m_buffer = {};
  m_modified = false;
  m_state = dsBrowse;
  FixFlags();
  NotifyAfterChange();
}

void Table::Refresh() {
  CheckActive();
  ResolvePendingChanges();
  ++m_ownChanges;
  // Read before the rows, as in Open, so that a commit during the reading is caught by the next
  // refresh.
  const std::int64_t fileVersion = m_connection.FileVersion();
  // Rows read since no other connection wrote are the file's (this record set's own changes are
  // in them): 100,000 rows are not read again for nothing, only the current record's texts.
  if (m_state == dsBrowse && !m_rowsMayRollBack && fileVersion == m_rowsFileVersion && !m_rows.empty()) {
    LoadLongTexts(m_rows[m_current].rowId, true);
    FixFlags();
    NotifyRecordChanged();
    return;
  }
  std::vector<Row> rows = ReadRows();
  std::size_t current = 0;
  if (!m_rows.empty()) {
    // Only the id and the key are needed, as Before looks at nothing else.
    Row anchor;
    anchor.rowId = m_rows[m_current].rowId;
    anchor.key = m_rows[m_current].key;
    auto same = std::find_if(rows.begin(), rows.end(),
                             [&](const Row& row) { return row.rowId == anchor.rowId; });
    // The same row if it still exists, otherwise the place it would have had. With keys 10, 20, 30
    // and the row of 20 deleted, the place is 1, now the row of 30.
    current =
        same != rows.end() ? static_cast<std::size_t>(same - rows.begin()) : PlaceOf(rows, anchor);
  }
  if (rows.empty()) {
    m_longTexts = {};
  } else {
    // When the lost row was the last, its place is one past the end.
    current = std::min(current, rows.size() - 1);
    // Loaded before the new rows take over: if a text cannot be read, the old rows and cursor are
    // still in place.
    LoadLongTexts(rows[current].rowId, true);
  }
  // Only rows that took their place are the file's at that version (a read that failed keeps
  // the old ones, which the next refresh must read again).
  m_rows = std::move(rows);
  m_current = current;
  m_rowsFileVersion = fileVersion;
  m_rowsMayRollBack = false;
  m_checkedRowId = 0;
  FixFlags();
  NotifyRecordChanged();
}

// Two counters, since changes come from two sides: this record set's own, and those the file
// version shows. Equal pairs mean the content need not be looked at again.
Table::ContentVersion Table::Version() const {
  return {m_ownChanges, m_connection.FileVersion()};
}

// --- Notifications ---

void Table::EnableControls() {
  // Holds can be nested: with two in force the first call only lowers the count to 1, the second
  // reaches 0 and sends the held notice, if there was one. A call without a hold is ignored, so
  // the count never goes negative.
  if (m_controlsHeld == 0 || --m_controlsHeld > 0 || !m_newsHeld) return;
  m_newsHeld = false;
  NotifyRecordChanged();
}

void Table::ShowHeldNews() {
  if (m_controlsHeld == 0 || !m_newsHeld) return;
  m_newsHeld = false;
  // The hold is lifted just for this notice, or the notification would only be put aside again. It
  // is restored before any failure is passed on, so that the later EnableControls still finds its
  // count.
  const int held = std::exchange(m_controlsHeld, 0);
  FirstFailure failure;
  failure.Run([&] { NotifyRecordChanged(); });
  m_controlsHeld = held;
  failure.Rethrow();
}

void Table::NotifyDataChanged(const Field* field) {
  // A hold keeps no list of notices, only the fact that there was one: whatever was missed is made
  // up for by one full notice at the end.
  if (m_controlsHeld > 0) {
    m_newsHeld = true;
    return;
  }
  FirstFailure failure;
  // One source that throws does not keep the others from being told; the failure is passed on
  // after the loop. The copy lets a source leave the list meanwhile.
  for (DataSource* source : std::vector<DataSource*>(m_dataSources))
    failure.Run([&] { source->DataChanged(field); });
  failure.Rethrow();
}

void Table::NotifyStateChanged() {
  if (m_controlsHeld > 0) {
    m_newsHeld = true;
    return;
  }
  FirstFailure failure;
  for (DataSource* source : std::vector<DataSource*>(m_dataSources))
    failure.Run([&] { source->StateChanged(); });
  failure.Rethrow();
}

// Data first, then state, and the state notice goes out even if a control failed on the data.
void Table::NotifyRecordChanged() {
  FirstFailure failure;
  failure.Run([&] { NotifyDataChanged(); });
  failure.Run([&] { NotifyStateChanged(); });
  failure.Rethrow();
}

// After a post, cancel or delete the change is made whether or not the new current record's
// texts can be read: the controls follow it all the same, and the read error comes first.
void Table::NotifyAfterChange() {
  FirstFailure failure;
  failure.Run([&] {
    // With no records left there is no row the kept texts could belong to.
    if (m_rows.empty())
      m_longTexts = {};
    else
      LoadLongTexts(m_rows[m_current].rowId);
  });
  failure.Run([&] { NotifyRecordChanged(); });
  failure.Rethrow();
}

}  // namespace pattario
