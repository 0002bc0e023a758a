// DBAliases: the aliases of databases, names that stand for a database's
// place, read from one INI file that every engine shares:
//
//   [orders]
//   path = /srv/data/orders.sqlite
//
//   [ledger]
//   driver = postgresql
//   host = db.example.org
//   dbname = ledger
//
// A relative path of an SQLite alias is taken from the file's own
// directory. Nothing here knows an engine beyond the driver names;
// DBTables resolves a data set's DatabaseName through these aliases.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/DB.h"

// A bad alias file: the message names the file and the line.
KORVANE_DECLARE_EXCEPTION(EAliasFileError, EDatabaseError);

namespace korvane {

// ---------------------------------------------------------------------------
// Aliases. They come from one INI file, found in this order: the file given
// here (the command line's --aliases), else $KORVANE_ALIASES, else
// $XDG_CONFIG_HOME/korvane/aliases.ini (with $HOME/.config for an unset
// XDG_CONFIG_HOME). A file named by the first two must exist; the default
// one may be missing, which means no aliases.

// Thread model: the alias file setting and the cache behind Aliases() are
// the user-interface thread's only; ReadAliasFile alone may run on any
// thread.

// Sets the alias file; a relative path is taken from the current
// directory now. The empty string goes back to the environment.
void SetAliasFile(const std::string& FileName);

// The alias file that the lookup order gives, or "" when there is none.
std::string AliasFileName();

struct TAlias {
  std::string Name;  // as the file spells it; aliases compare without case
  // "sqlite" (the default) or "postgresql".
  std::string Driver = "sqlite";
  // sqlite: absolute, a directory or a database file. postgresql: a
  // postgresql:// URI as written, or empty.
  std::string Path;
  // postgresql: the other keys (host, port, dbname, user, service,
  // connect_timeout), lower case, in the file's order.
  std::vector<std::pair<std::string, std::string>> Settings;
  int Line = 0;  // where the file defines it
};

// Reads an alias file: one section per alias, with the key 'path' (and,
// for a server, 'driver' and the server's keys). A 'password' key, or a
// URI holding a password, is refused: passwords never stand in the file.
// Raises EAliasFileError naming the file (and the line) when the file
// cannot be read or is malformed.
std::vector<TAlias> ReadAliasFile(const std::string& FileName);

// Reads an alias file's text as ReadAliasFile reads the file's: FileName
// names it in the messages, and an SQLite alias's relative path is taken
// from its folder.
std::vector<TAlias> ReadAliasText(std::string_view Text, const std::string& FileName);

// Reads the alias file now when the command line or KORVANE_ALIASES names
// it, so that a missing or malformed one stops a run before anything
// opens; raises as Aliases(). The default file is read only when a name
// first needs an alias look-up, so that a run naming every database by
// its path never depends on it.
void CheckAliasFile();

// The aliases of the lookup order's file, read again whenever the file
// changes (so the list is valid until the next call). Raises as
// ReadAliasFile.
const std::vector<TAlias>& Aliases();

}  // namespace korvane
