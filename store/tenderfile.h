#pragma once
// Tender files as whole files: a new one (empty, or the sample tender document) and a copy of
// one that is open, each made complete in memory and put in place by the one safe save, so a
// failure leaves no partial database and the open file is never the target.
#include <string>

#include "platform/data/connection.h"

namespace pattario {

enum class NewTenderContent { Empty, Sample };

// The schema (pattcga and testo: data/schema.sql; on a server data/schema-postgresql.sql, with
// the write counter and its triggers, and the document properties' table) and, for Sample, the sample tender's articles, written
// into an empty database through `connection`, inside the transaction its caller holds;
// answers the number of articles.
int FillNewTender(Connection& connection, NewTenderContent content);

// The bytes of a new tender database.
std::string NewTenderImage(NewTenderContent content);

// The bytes of the database `connection` holds, as committed now: SQLite's online backup
// reads a consistent state even while another program writes. A file locked by another
// program is waited for as long as the connection waits, then a DatabaseError names it.
// A tender on a server becomes a SQLite file through the copy code (store/tendercopy.h),
// made in a temporary folder and read from the server in one snapshot (inside the caller's
// transaction when one is open).
std::string TenderImage(Connection& connection);

// The bytes of the tender file at `path`, which is opened only to be read.
std::string TenderImageOf(const std::string& path);

// Puts `image` at `path` through SaveFile, creating the folders that are missing. A server's
// URI is refused with a DatabaseError (a tender there is made by pattario-cli init or copy).
void SaveTenderImage(const std::string& path, const std::string& image);

}  // namespace pattario
