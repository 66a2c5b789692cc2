/*
 * Runs the record-set layer's statements on a PostgreSQL server through libpq. A statement
 * collects its parameters, then passes its numbered SQL to PgSession::Run, which prepares each
 * distinct text once per server session and returns a result that the statement owns and reads row
 * by row. Before a statement is sent, EnsureSession checks the connection and may reopen it;
 * AfterConnect then restores what the old server session held. The generation counter lets
 * TakeNotices tell that a reconnection took place. Failures are thrown as PgFailure, with the
 * SQLSTATE when there is one and a flag for a lost connection.
 */
#include "platform/data/pgsession.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/data/connection.h"  // QuoteIdentifier

namespace pattario {

namespace {

// Type oids of the server's built-in types (pg_type.dat), fixed across versions.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

struct ClearResult {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// libpq ends its messages with a newline, which would show in the text given to the user; a null
// pointer gives an empty string.
std::string Trimmed(const char* text) {
  std::string message = text ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// A number as the server reads it back exactly.
std::string NumberText(const Value& value) {
  if (auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double: 0.1
  // becomes 0.1, with no trailing digits. It also ignores the locale, so the decimal separator is
  // a point.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value));
  return std::string(buffer, error == std::errc() ? end : buffer);
}

// Holds the session by reference, so it must not outlive it. Parameters stay bound across Reset
// and repeated runs until Bind replaces them.
class PgStatement : public Statement {
 public:
  PgStatement(PgSession& session, std::string sql) : m_session(session), m_sql(NumberedParameters(sql)) {}

  void Bind(int index, const Value& value) override {
    if (index < 1) throw PgFailure("parametro " + std::to_string(index) + " fuori dall'intervallo", "", false);
    const auto slot = static_cast<std::size_t>(index - 1);
    // Indexes start at 1 and may come in any order: binding 3 first makes three slots, and 1 and 2
    // are sent as NULL until they are bound.
    if (m_params.size() <= slot) m_params.resize(slot + 1);
    Param& param = m_params[slot];
    param = {};
    if (const std::string* bytes = TextBytes(value)) {
      // Sent as a C string: a NUL would end the text there without a word.
      if (std::memchr(bytes->data(), 0, bytes->size()))
        throw PgFailure("un testo contiene il carattere nullo (byte 0)", "22021", false);
      // Only the pointer is kept, so the bound value must stay alive and unchanged until the
      // statement has run.
      param.text = bytes;
    } else if (!std::holds_alternative<std::monostate>(value)) {
      param.number = NumberText(value);
      param.isNumber = true;
    }
  }

  bool Step() override {
    // The first call runs the statement and libpq holds all its rows; later calls only advance
    // m_row. With two rows the calls return true at rows 0 and 1, then false. Reset must come
    // before Step can run it again.
    if (!m_result) {
      Run();
      m_row = -1;
    }
    return ++m_row < PQntuples(m_result.get());
  }

  Value Column(int index) const override {
    PGresult* result = m_result.get();
    if (!result || m_row < 0 || m_row >= PQntuples(result) || index < 0 || index >= PQnfields(result))
      throw PgFailure("colonna " + std::to_string(index) + " fuori dall'intervallo", "", false);
    // Must come before the value is read: PQgetvalue returns an empty string for a null, which
    // would pass for an empty text.
    if (PQgetisnull(result, m_row, index)) return std::monostate();
    const char* text = PQgetvalue(result, m_row, index);
    const auto length = static_cast<std::size_t>(PQgetlength(result, m_row, index));
    switch (PQftype(result, index)) {
      case kBool:
        return std::int64_t{text[0] == 't' ? 1 : 0};
      case kInt2:
      case kInt4:
      case kInt8:
      case kOid: {
        std::int64_t integer = 0;
        // Run asks for results in text format, so integers arrive as decimal digits and must be
        // parsed.
        std::from_chars(text, text + length, integer);
        return integer;
      }
      case kFloat4:
      case kFloat8:
      case kNumeric:
        return std::strtod(text, nullptr);
      case kBytea: {
        std::size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (!bytes) throw PgFailure("memoria insufficiente per leggere un dato binario", "", false);
        // The bytes are copied with their explicit size, since binary data may contain zeros; the
        // buffer belongs to libpq's allocator and is released with PQfreemem.
        Blob blob{std::string(reinterpret_cast<const char*>(bytes), size)};
        PQfreemem(bytes);
        return blob;
      }
      default:
        return std::string(text, length);
    }
  }

  int Execute() override {
    Run();
    const char* tuples = PQcmdTuples(m_result.get());
    // PQcmdTuples gives the count as text, "3" after an UPDATE of three rows, and an empty string
    // for commands that count none, such as CREATE TABLE.
    const int changed = tuples && *tuples ? std::atoi(tuples) : 0;
    m_result.reset();
    return changed;
  }

  void Reset() override { m_result.reset(); }

 private:
  struct Param {
    const std::string* text = nullptr;  // the caller's text; neither text nor number: NULL
    std::string number;                 // a number's own text
    bool isNumber = false;
  };

  void Run() {
    m_result.reset();
    std::vector<const char*> values;
    // The array only borrows the text of the parameters, so m_params must not change until the
    // call below returns.
    for (const Param& param : m_params)
      values.push_back(param.isNumber ? param.number.c_str() : param.text ? param.text->c_str() : nullptr);
    m_result.reset(m_session.Run(m_sql, static_cast<int>(values.size()), values.data()));
  }

  PgSession& m_session;
  std::string m_sql;
  std::vector<Param> m_params;
  Result m_result;
  int m_row = -1;
};

}  // namespace

// Turns each ? outside quotes into $1, $2 and so on, in order of appearance: a = ? AND b = '?' AND
// c = ? becomes a = $1 AND b = '?' AND c = $2. The numbers match the indexes that Bind takes.
std::string NumberedParameters(const std::string& sql) {
  std::string numbered;
  numbered.reserve(sql.size() + 16);
  int count = 0;
  char quote = 0;  // inside '...' or "..."
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again: the same
      numbered += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      numbered += c;
    } else if (c == '?') {
      numbered += "$" + std::to_string(++count);
    } else {
      numbered += c;
    }
  }
  return numbered;
}

void PgSession::Finish::operator()(PGconn* conn) const { PQfinish(conn); }

PgSession::PgSession(const std::string& uri, int lockTimeoutMs) : m_uri(uri), m_lockTimeoutMs(lockTimeoutMs) {
  Connect();
}

PgSession::~PgSession() = default;

void PgSession::Connect() {
  // The URI's own settings win over the defaults before it; the encoding after it is the
  // program's: every text it sends and reads is UTF-8.
  std::vector<const char*> keywords, values;
  // A named variable because the values array keeps only its pointer, which must last until the
  // connection call.
  const std::string timeout = "10";
  // A value passed here would win over the environment variable, so the default is given only when
  // the variable is not set.
  if (!std::getenv("PGCONNECT_TIMEOUT")) {
    keywords.push_back("connect_timeout");
    values.push_back(timeout.c_str());
  }
  keywords.insert(keywords.end(), {"application_name", "dbname", "client_encoding", nullptr});
  values.insert(values.end(), {"pattario", m_uri.c_str(), "UTF8", nullptr});
  // The final 1 makes libpq expand dbname as a connection string, which is how the URI gets in.
  m_conn.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
  if (!m_conn) throw PgFailure("memoria insufficiente per la connessione", "", true);
  if (PQstatus(m_conn.get()) != CONNECTION_OK) throw PgFailure(Trimmed(PQerrorMessage(m_conn.get())), "", true);
  // The server's notices (a session ended by its administrator, read while idle) would go to
  // the standard error; what matters reaches the user as the next statement's failure.
  PQsetNoticeProcessor(m_conn.get(), [](void*, const char*) {}, nullptr);
  AfterConnect();
}

// Prepared statements, settings and LISTEN registrations belong to one server session and end with
// it. The cache is therefore emptied, names may start from s1 again, and the timeout and every
// remembered channel are set anew.
void PgSession::AfterConnect() {
  m_prepared.clear();
  m_statementsMade = 0;
  ++m_generation;
  Execute("SET lock_timeout = " + std::to_string(m_lockTimeoutMs));
  for (const std::string& channel : m_channels) Execute("LISTEN " + QuoteIdentifier(channel));
}

void PgSession::EnsureSession() {
  // PQstatus reports only what libpq has already noticed and asks the server nothing. A connection
  // that breaks unnoticed makes one statement fail, and the call after it reconnects here if
  // m_reconnect allows.
  if (PQstatus(m_conn.get()) == CONNECTION_OK) return;
  if (!m_reconnect) throw PgFailure("la connessione al server \u00e8 interrotta", "", true);
  PQreset(m_conn.get());
  if (PQstatus(m_conn.get()) != CONNECTION_OK) throw PgFailure(Trimmed(PQerrorMessage(m_conn.get())), "", true);
  AfterConnect();
}

// Always throws and takes ownership of the result, which may be null. The server's primary message
// is preferred, then the connection's own, then the fallback.
void PgSession::Fail(PGresult* result, const std::string& fallback) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = primary ? Trimmed(primary) : Trimmed(PQerrorMessage(m_conn.get()));
  if (message.empty()) message = fallback;
  const bool lost = PQstatus(m_conn.get()) != CONNECTION_OK;
  // The state text points into the result, so the result is freed only while unwinding, after the
  // exception has been built.
  Result owned(result);
  throw PgFailure(message, state ? state : "", lost);
}

PGresult* PgSession::Run(const std::string& sql, int count, const char* const* values) {
  EnsureSession();
  for (int attempt = 0;; ++attempt) {
    auto prepared = m_prepared.find(sql);
    if (prepared == m_prepared.end()) {
      // The counter rises even when preparing fails, so a name is not reused within a server
      // session.
      const std::string name = "s" + std::to_string(++m_statementsMade);
      PGresult* made = PQprepare(m_conn.get(), name.c_str(), sql.c_str(), 0, nullptr);
      if (!made || PQresultStatus(made) != PGRES_COMMAND_OK) Fail(made, "impossibile preparare l'istruzione");
      PQclear(made);
      prepared = m_prepared.emplace(sql, name).first;
    }
    PGresult* result = PQexecPrepared(m_conn.get(), prepared->second.c_str(), count, values, nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    // A table altered since the statement was prepared ("cached plan must not change result
    // type"): prepared again once, as the table is now. Nothing was run.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // Inside a transaction the error has already aborted it and a second try would be refused, so
    // the retry is made only when the connection is idle.
    if (attempt == 0 && state && std::string(state) == "0A000" && PQstatus(m_conn.get()) == CONNECTION_OK &&
        PQtransactionStatus(m_conn.get()) == PQTRANS_IDLE) {
      PQclear(result);
      // Needs the name held in the cache entry, so it comes before the erase; the next pass finds
      // no entry and prepares the text again.
      PQclear(PQexec(m_conn.get(), ("DEALLOCATE " + prepared->second).c_str()));
      m_prepared.erase(prepared);
      continue;
    }
    Fail(result, "istruzione non eseguita");
  }
}

std::unique_ptr<Statement> PgSession::Prepare(const std::string& sql) {
  return std::make_unique<PgStatement>(*this, sql);
}

// Sends the text directly, without parameters or the prepared-statement cache; rows it may return
// are discarded.
void PgSession::Execute(const std::string& sql) {
  EnsureSession();
  PGresult* result = PQexec(m_conn.get(), sql.c_str());
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result, "istruzione non eseguita");
  PQclear(result);
}

void PgSession::EndLeftoverTransaction() {
  // Does not reconnect: when the connection is lost, the server drops the open transaction by
  // itself.
  if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK) return;
  const PGTransactionStatusType status = PQtransactionStatus(m_conn.get());
  if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) PQclear(PQexec(m_conn.get(), "ROLLBACK"));
}

bool PgSession::InTransaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(m_conn.get());
  // A failed transaction still counts as open, because the server refuses further work until it is
  // rolled back.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void PgSession::Listen(const std::string& channel) {
  Execute("LISTEN " + QuoteIdentifier(channel));
  // Remembered only after the server accepted it, so AfterConnect repeats no refused channel.
  // Matching the generation below keeps the connection made so far from counting as news.
  m_channels.push_back(channel);
  m_noticesGeneration = m_generation;
}

int PgSession::Socket() const {
  return m_conn && PQstatus(m_conn.get()) == CONNECTION_OK ? PQsocket(m_conn.get()) : -1;
}

bool PgSession::TakeNotices() {
  // Notices sent while the session was down are lost, so a reconnection since the last call counts
  // as news in itself.
  bool news = m_noticesGeneration != m_generation;
  m_noticesGeneration = m_generation;
  if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK) return news;
  // A broken connection shows in its status; the next statement connects again.
  PQconsumeInput(m_conn.get());
  const int self = PQbackendPID(m_conn.get());
  while (PGnotify* notice = PQnotifies(m_conn.get())) {
    // The server also notifies the session that sent the notice; its own process id is left out,
    // so only changes announced by others count.
    if (notice->be_pid != self) news = true;
    PQfreemem(notice);
  }
  return news;
}

std::string PgSession::ServerSetting(const std::string& name) const {
  const char* value = PQparameterStatus(m_conn.get(), name.c_str());
  // libpq knows only the settings the server reports, such as server_version; any other name gives
  // an empty string.
  return value ? value : "";
}

}  // namespace pattario
