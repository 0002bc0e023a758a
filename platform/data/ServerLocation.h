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

// Whether a postgresql:// URI may hold a password, read leniently so that
// it answers for a malformed one too: a colon before an '@' in front of
// the host (user:password@), or a query parameter whose name holds "pass".
bool UriMayHoldPassword(std::string_view Uri);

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
