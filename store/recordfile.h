#pragma once
// The record file ("Salva un Record"): one block of 600 bytes per article record,
// in the record set's order from the first record to the last, with no header, separator or
// trailer. A block holds the record's TestoArti text in UTF-8 as reading the field gives it:
// a text of 600 bytes or more gives its first 600 bytes, cut at byte 600 even inside a
// multi-byte character; a shorter text (an empty field too) is padded with NUL bytes
// (DECIDED: NUL, so a reader finds the end of the text at the first NUL — RTF text holds none).
// A table without records gives an empty file.
#include <cstddef>
#include <iosfwd>
#include <string>

namespace pattario {

class Table;

inline constexpr std::size_t kRecordBlockSize = 600;
inline constexpr char kRecordPadding = '\0';

// Walks `table` itself, as the user sees it move: First (pending changes are resolved first),
// then block and Next while Eof is false; a complete run leaves the last record current and
// Eof true. Throws on the first error (a field that cannot be read, a failed write: a
// std::runtime_error or DatabaseError): what was written stays written and the current
// record is the one at which it happened. Returns the number of blocks written.
std::size_t WriteRecordFile(Table& table, std::ostream& out);

// The same saved as the file `path` (FileSave): the file's place is claimed before the walk
// starts, so a file that cannot be created leaves the record set untouched; any failure leaves
// an existing file as it was.
std::size_t WriteRecordFile(Table& table, const std::string& path);

}  // namespace pattario
