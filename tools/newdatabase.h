#pragma once
// A new tender database for init and copy, made whole or not at all.
#include <functional>
#include <string>

namespace pattario {
class Connection;
}

namespace pattario::cli {

// Opens `database` as the home of a new tender and runs `fill` on it inside one transaction,
// answering what `fill` answers:
// - a file must not exist (an existing one is never touched, even one that appears meanwhile:
//   it is claimed by an exclusive create); missing folders are created and named on the
//   standard output; when anything fails the file is removed again;
// - a database on a server (a libpq URI) must exist, made by the server's administrator, and
//   hold no table pattcga; when anything fails the transaction is rolled back.
// `command` names the command in the refusals ("init", "copy").
int FillNewDatabase(const std::string& database, const std::string& command,
                    const std::function<int(Connection&)>& fill);

}  // namespace pattario::cli
