#include "platform/data/postgres/Connection.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace korvane::postgres {

namespace {

// libpq's texts end in a newline and may span lines; a message is one line.
std::string OneLine(const char* Text) {
  std::string out;
  for (const char* p = Text ? Text : ""; *p; ++p) {
    const bool blank = *p == '\n' || *p == '\r' || *p == '\t' || *p == ' ';
    if (blank && (out.empty() || out.back() == ' '))
      continue;
    out += blank ? ' ' : *p;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

bool Contains(const std::string& Text, const char* Part) {
  return Text.find(Part) != std::string::npos;
}

}  // namespace

int SqlStateCode(std::string_view State) noexcept {
  int code = 0;
  for (size_t i = 0; i < State.size() && i < 5; ++i)
    code += ((State[i] - '0') & 0x3F) << (6 * i);
  return code;
}

void RaiseError(std::string_view State, const std::string& Text, const std::string& Context) {
  throw EDBEngineError(std::string(State), SqlStateCode(State),
                       Format("%s: %s [SQLSTATE %s]", Context, Text, State));
}

void RaiseResultError(PGconn* Conn, const PGresult* Res, const std::string& Context) {
  std::string state;
  std::string text;
  if (Res) {
    const char* s = PQresultErrorField(Res, PG_DIAG_SQLSTATE);
    state = s ? s : "";
    text = OneLine(PQresultErrorField(Res, PG_DIAG_MESSAGE_PRIMARY));
    const char* detail = PQresultErrorField(Res, PG_DIAG_MESSAGE_DETAIL);
    if (detail)
      text += " (" + OneLine(detail) + ")";
  }
  if (text.empty())
    text = OneLine(PQerrorMessage(Conn));
  if (text.empty())
    text = "the server gave no reason";
  // A connection that went away mid-way has no server reply to quote.
  if (state.empty())
    state = PQstatus(Conn) == CONNECTION_BAD ? "08006" : "XX000";
  if (PQstatus(Conn) == CONNECTION_BAD && !Contains(text, "connection"))
    text += " (the connection to the server is lost)";
  if (state == "55P03" && Contains(text, "lock timeout"))
    text += " (another session holds a lock, and the busy timeout ended the wait)";
  RaiseError(state, text, Context);
}

namespace {

// The SQLSTATE of a failed connection attempt. libpq keeps the server's
// reply only as text, so the code is told from its wording; everything
// else is a connection that could not be made (08001).
const char* ConnectState(PGconn* Conn, const std::string& Text) {
  if (PQconnectionNeedsPassword(Conn) || Contains(Text, "password authentication failed") ||
      Contains(Text, "no password supplied"))
    return "28P01";
  if (Contains(Text, "database \"") && Contains(Text, "does not exist"))
    return "3D000";
  if ((Contains(Text, "role \"") && Contains(Text, "does not exist")) ||
      Contains(Text, "no pg_hba.conf entry"))
    return "28000";
  if (Contains(Text, "too many clients"))
    return "53300";
  if (Contains(Text, "is starting up") || Contains(Text, "is shutting down"))
    return "57P03";
  return "08001";
}

// The settings that go to libpq, in order: a default connect timeout first,
// so that everything given overrides it; the URI (as dbname, the only one
// that libpq expands) next; then the rest.
struct TConnectParams {
  std::vector<std::string> Keys;
  std::vector<std::string> Values;
  bool Expand = false;

  void Add(std::string Key, std::string Value) {
    Keys.push_back(std::move(Key));
    Values.push_back(std::move(Value));
  }
};

TConnectParams ConnectParams(const TServerParams& Server) {
  TConnectParams p;
  if (!std::getenv("PGCONNECT_TIMEOUT"))
    p.Add("connect_timeout", std::to_string(kDefaultConnectTimeout));
  for (const auto& [key, value] : Server) {
    if (key == "uri") {
      p.Add("dbname", value);
      p.Expand = true;
    }
  }
  for (const auto& [key, value] : Server) {
    if (key != "uri")
      p.Add(key, value);
  }
  p.Add("client_encoding", "UTF8");
  p.Add("fallback_application_name", "korvane");
  return p;
}

ConnHandle TryConnect(const TConnectParams& P, const std::string* Password) {
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (size_t i = 0; i < P.Keys.size(); ++i) {
    keys.push_back(P.Keys[i].c_str());
    values.push_back(P.Values[i].c_str());
  }
  if (Password) {
    keys.push_back("password");
    values.push_back(Password->c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  return ConnHandle(PQconnectdbParams(keys.data(), values.data(), P.Expand ? 1 : 0));
}

// Overwrites a secret before its memory goes back.
void Wipe(std::string& Secret) noexcept {
  std::fill(Secret.begin(), Secret.end(), '\0');
  Secret.clear();
}

}  // namespace

ConnHandle Connect(const TServerParams& Server, const std::string& Context,
                   const TLoginPrompt& Login, bool ReadOnly) {
  TConnectParams params = ConnectParams(Server);
  ConnHandle conn = TryConnect(params, nullptr);
  if (!conn)
    RaiseError("08001", "out of memory while connecting", Context);
  if (PQstatus(conn.get()) != CONNECTION_OK && PQconnectionNeedsPassword(conn.get()) && Login) {
    // Nothing of libpq's own gave a password: ask, and try once more.
    const char* user = PQuser(conn.get());
    std::string userName = user ? user : "";
    std::string password;
    bool given = false;
    try {
      given = Login(userName, password);
    } catch (const EDatabaseError& e) {
      Wipe(password);
      RaiseError("28P01", e.Message(), Context);
    }
    if (!given) {
      Wipe(password);
      RaiseError("28P01", "the server asks for a password and the login was cancelled", Context);
    }
    params.Add("user", userName);
    conn = TryConnect(params, &password);
    Wipe(password);
    if (!conn)
      RaiseError("08001", "out of memory while connecting", Context);
  }
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    const std::string text = OneLine(PQerrorMessage(conn.get()));
    RaiseError(ConnectState(conn.get(), text), text, Context);
  }
  // The busy timeout is the server's lock wait: a statement that waits
  // longer for another session's lock (a table being altered, say) fails
  // with 55P03 instead of waiting for ever. The server's 0 means no limit,
  // so a busy timeout of 0 (fail at once) is its smallest wait, 1 ms.
  std::string settings = "SET lock_timeout = " + std::to_string(std::max(1, BusyTimeout()));
  // Besides each transaction of ours: statements outside them (none today)
  // are read-only too.
  if (ReadOnly)
    settings += "; SET default_transaction_read_only = on";
  Result res(PQexec(conn.get(), settings.c_str()));
  if (PQresultStatus(res.get()) != PGRES_COMMAND_OK)
    RaiseResultError(conn.get(), res.get(), Context);
  // Notices (a cursor's implicit close, say) are not the user's business.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  return conn;
}

}  // namespace korvane::postgres
