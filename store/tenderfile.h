#pragma once
// Tender files as whole files: a new one (empty, or the sample tender document) and a copy of
// one that is open, each made complete in memory and put in place by the one safe save, so a
// failure leaves no partial database and the open file is never the target.
#include <SQLiteCpp/Database.h>

#include <string>

#include "platform/data/connection.h"

namespace pattario {

enum class NewTenderContent { Empty, Sample };

// The schema (pattcga and testo) and, for Sample, the sample tender's articles, written into
// an empty database; answers the number of articles.
int FillNewTender(SQLite::Database& db, NewTenderContent content);

// The bytes of a new tender database.
std::string NewTenderImage(NewTenderContent content);

// The bytes of the database `connection` holds, as committed now: SQLite's online backup
// reads a consistent state even while another program writes. A file locked by another
// program is waited for as long as the connection waits, then a DatabaseError names it.
std::string TenderImage(Connection& connection);

// The bytes of the tender file at `path`, which is opened only to be read.
std::string TenderImageOf(const std::string& path);

// Puts `image` at `path` through SaveFile, creating the folders that are missing.
void SaveTenderImage(const std::string& path, const std::string& image);

}  // namespace pattario
