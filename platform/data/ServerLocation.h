// ServerLocation: a server's connection settings read as the server's
// client library (libpq) reads them, without linking it: a connection
// string in either of its forms (a postgresql:// or postgres:// URI, or
// keyword=value pairs), and the defaults that the environment and a
// service file give. ServerLocation (DBEngine.h) uses them to name a
// server in messages as the engine will find it; a build without the
// server engine names it just the same.
//
// The rules, and the wording of the errors, are libpq's (version 15): a
// test compares them with libpq's own parser over a table of inputs.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/data/DB.h"

namespace korvane {

// Keyword -> value. An option the string does not give is absent; one
// given empty is present with an empty value.
using TConnectionSettings = std::map<std::string, std::string>;

// The keywords libpq knows, in its order.
std::span<const char* const> ConnectionKeywords() noexcept;

// Parses a connection string: percent-decoding in a URI (%00 refused),
// quoted values and backslash escapes in keyword=value pairs, libpq's
// aliases of old keywords (requiressl; ssl=true in a URI). Only what the
// string gives, no defaults. The text ends at a NUL byte, as it does for
// the library. Raises EDatabaseError with libpq's wording of the fault.
TConnectionSettings ParseConnectionString(const std::string& Text);

// The secret a connection string gives, as libpq reads it: "password" or
// "sslpassword", or "" for none. A URI's user name that holds a colon
// (u%3Asecret@) counts as a password, since it is one written encoded.
// A string that libpq would refuse is read leniently, so that the answer
// holds for a malformed one too: a colon before an '@' in front of the
// host, or any part that names a password once decoded. A value that
// libpq reads as a plain name (no '=' and no URI) gives none.
std::string SecretIn(std::string_view ConnectionString);

// Checks one server setting where it is given (a line of the alias file, a
// TDatabase's Params): Key is the name in lower case as the alias file
// spells it (path, host, dbname, connect_timeout, statement_timeout, ...).
// Refuses a secret in a value that libpq reads as a connection string, and
// a timeout that is no whole number of seconds of 1 or more; 0 (no limit)
// only when WaitForever (the setting wait_forever = yes). Raises
// EDatabaseError with a message that never quotes a secret.
void CheckServerSetting(const std::string& Key, const std::string& Value, bool WaitForever);

// The value of the setting wait_forever: true for yes, true, on, 1; false
// for no, false, off, 0; EDatabaseError for anything else.
bool WaitForeverValue(const std::string& Value);

// Seconds the server gives a statement unless the settings say otherwise
// (the setting statement_timeout).
inline constexpr int kDefaultStatementTimeout = 30;
inline constexpr int kMaxStatementTimeout = 2147483;

// What libpq takes for the options that name a server (service, host,
// port, dbname, user) when a connection gives none: the service that
// PGSERVICE names (from PGSERVICEFILE or ~/.pg_service.conf, else from
// pg_service.conf of PGSYSCONFDIR or the system's folder), then the
// environment (PGHOST, PGPORT, PGDATABASE, PGUSER; a variable set empty
// counts as set), then the built-in port and the login name. A service
// file that cannot be read, or a fault in it, ends its reading there, as
// it does for libpq's defaults: what was read counts, the rest comes from
// the environment.
TConnectionSettings ServerDefaults();

}  // namespace korvane
