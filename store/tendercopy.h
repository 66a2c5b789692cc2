#pragma once
// A tender copied from one database to another, between any two of SQLite file and PostgreSQL
// server: every article with its nine columns (idx included, so that the order of equal numbers
// stays), the rows of testo and the document's properties, in the order of their row ids.
//
// Texts go byte for byte, with one exception: a server stores UTF-8 only, so a text that is
// not valid UTF-8 is read through the program's one rule for bytes of unknown encoding
// (rtf::Utf8OrCp1252: valid sequences stay, every other byte is a Windows-1252 letter) on its
// way to a server, and counted. A text holding a NUL byte cannot go to a server at all: the
// copy fails and names the article. A value the target's column refuses (text in a server's
// integer column) fails the copy the same way. Blobs reach a server as text.
//
// The target must hold the schema and no article (pattario-cli copy makes it with init's
// schema); the caller holds the target's transaction, so that a failure leaves nothing.
#include <cstddef>

namespace pattario {

class Connection;

struct TenderCopy {
  std::size_t articles = 0;   // rows of pattcga
  std::size_t converted = 0;  // texts read through code page 1252 on their way to a server
};

TenderCopy CopyTender(Connection& from, Connection& to);

}  // namespace pattario
