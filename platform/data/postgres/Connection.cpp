#include "platform/data/postgres/Connection.h"

#include <libpq-events.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "platform/data/ServerLocation.h"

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

// What the engine keeps of each connection, in libpq's instance data: it
// goes with the connection.
struct TConnInfo {
  std::string ServerKey;  // the server, for the servers that did not answer
  int StatementTimeoutMs = 0;
  int ReplyWaitMs = 0;  // 0: no limit
  int MaxIdentifierLength = 63;
  std::string GaveUp;  // why the wait for a reply was given up
};

int ConnEvents(PGEventId Id, void* Event, void*) {
  if (Id == PGEVT_CONNDESTROY) {
    PGconn* conn = static_cast<PGEventConnDestroy*>(Event)->conn;
    std::unique_ptr<TConnInfo>(static_cast<TConnInfo*>(PQinstanceData(conn, ConnEvents)));
  }
  return 1;
}

TConnInfo* InfoOf(const PGconn* Conn) noexcept {
  return Conn ? static_cast<TConnInfo*>(PQinstanceData(Conn, ConnEvents)) : nullptr;
}

using Clock = std::chrono::steady_clock;

// The servers lately found not answering: the failure, and when.
struct TUnanswered {
  std::string State;
  std::string Text;
  Clock::time_point When;
};
std::map<std::string, TUnanswered>& Unanswered() {
  static std::map<std::string, TUnanswered> servers;
  return servers;
}

void RememberUnanswered(const std::string& ServerKey, const char* State, const std::string& Text) {
  Unanswered()[ServerKey] = TUnanswered{State, Text, Clock::now()};
}

// The connection stops waiting: the socket is shut, so that libpq sees the
// end of the stream and every later use of the connection fails at once.
void GiveUp(PGconn* Conn, TConnInfo& Info) {
  Info.GaveUp = Format(
      "the server did not answer for %d s (a statement may take %d s: the setting "
      "statement_timeout); the connection is closed",
      Info.ReplyWaitMs / 1000, Info.StatementTimeoutMs / 1000);
  ::shutdown(PQsocket(Conn), SHUT_RDWR);
  PQconsumeInput(Conn);
  RememberUnanswered(Info.ServerKey, "08006", Info.GaveUp);
}

}  // namespace

PGresult* NextResult(PGconn* Conn) noexcept {
  TConnInfo* info = InfoOf(Conn);
  if (!info || info->ReplyWaitMs <= 0)
    return PQgetResult(Conn);
  // libpq's own waits have no end: read here, each wait bounded, until it
  // holds a whole result.
  while (PQisBusy(Conn) && PQstatus(Conn) == CONNECTION_OK) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(info->ReplyWaitMs);
    pollfd fd{PQsocket(Conn), POLLIN, 0};
    int ready = 0;
    while (true) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(0, left)));
      if (ready >= 0 || errno != EINTR)
        break;
    }
    if (ready == 0) {
      GiveUp(Conn, *info);
      break;
    }
    if (!PQconsumeInput(Conn))
      break;  // PQgetResult reports the failure
  }
  return PQgetResult(Conn);
}

PGresult* LastResult(PGconn* Conn, int Sent) noexcept {
  if (!Sent)
    return nullptr;
  // As PQexec: the last result, or the first failure.
  PGresult* kept = nullptr;
  while (PGresult* r = NextResult(Conn)) {
    const bool failed = kept && PQresultStatus(kept) == PGRES_FATAL_ERROR;
    if (failed) {
      PQclear(r);
    } else {
      PQclear(kept);
      kept = r;
    }
    if (PQstatus(Conn) == CONNECTION_BAD)
      break;
  }
  return kept;
}

PGresult* Exec(PGconn* Conn, const char* Sql) noexcept {
  return LastResult(Conn, PQsendQuery(Conn, Sql));
}

void ForgetUnansweredServers() noexcept {
  Unanswered().clear();
}

int MaxIdentifierLength(const PGconn* Conn) noexcept {
  const TConnInfo* info = InfoOf(Conn);
  return info ? info->MaxIdentifierLength : 63;
}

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
  if (const TConnInfo* info = InfoOf(Conn); info && !info->GaveUp.empty()) {
    state = "08006";
    text = info->GaveUp;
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

// The settings that go to libpq, in order: defaults first (the connect
// timeout, TCP keepalives, so that a peer gone silent is found out), so
// that everything given overrides them; the URI (as dbname, the only one
// that libpq expands) next; then the rest. statement_timeout and
// wait_forever are ours and stay here.
struct TConnectParams {
  std::vector<std::string> Keys;
  std::vector<std::string> Values;
  bool Expand = false;
  int StatementTimeout = kDefaultStatementTimeout;  // seconds; 0 without a limit
  bool StatementTimeoutGiven = false;
  std::string ServerKey;

  void Add(std::string Key, std::string Value) {
    Keys.push_back(std::move(Key));
    Values.push_back(std::move(Value));
  }
};

struct OptionsDeleter {
  void operator()(PQconninfoOption* Options) const noexcept { PQconninfoFree(Options); }
};
using ConnOptions = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// libpq's own reading of a connection string; null for one it refuses.
ConnOptions ParsedByLibpq(const std::string& Text) {
  char* error = nullptr;
  ConnOptions options(PQconninfoParse(Text.c_str(), &error));
  PQfreemem(error);
  return options;
}

// The secret libpq finds in a connection string ("" for none), as
// SecretIn reads it without the library; a string libpq refuses is read
// by that.
std::string GivenSecret(const std::string& Text) {
  const bool uri = Text.starts_with("postgresql://") || Text.starts_with("postgres://");
  if (!uri && Text.find('=') == std::string::npos)
    return {};
  const ConnOptions options = ParsedByLibpq(Text);
  if (!options)
    return SecretIn(Text);
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    const std::string_view key = o->keyword;
    if (!o->val || !*o->val)
      continue;
    if (key == "password" || key == "sslpassword")
      return std::string(key);
    if (uri && key == "user" && std::string_view(o->val).find(':') != std::string_view::npos)
      return "password";
  }
  return {};
}

// Which server the settings lead to, for the servers that did not answer:
// the host, address, port and service, as given or from the URI.
std::string ServerKeyOf(const TServerParams& Server) {
  std::map<std::string, std::string> parts;
  const auto take = [&](const std::string& Key, const std::string& Value) {
    if (Key == "host" || Key == "hostaddr" || Key == "port" || Key == "service")
      parts[Key] = Value;
  };
  for (const auto& [key, value] : Server) {
    if (key != "uri") {
      take(key, value);
      continue;
    }
    if (const ConnOptions options = ParsedByLibpq(value)) {
      for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        if (o->val)
          take(o->keyword, o->val);
      }
    }
  }
  std::string key;
  for (const auto& [name, value] : parts)
    key += name + '=' + value + '\x1f';
  return key;
}

TConnectParams ConnectParams(const TServerParams& Server, const std::string& Context) {
  TConnectParams p;
  bool waitForever = false;
  for (const auto& [key, value] : Server) {
    if (key == "wait_forever")
      waitForever = WaitForeverValue(value);
    if ((key == "uri" || key == "dbname") && !GivenSecret(value).empty())
      RaiseError("28000",
                 "the settings hold a password, which does not belong in them; give it in the "
                 "password file (~/.pgpass or PGPASSFILE), PGPASSWORD or a service file",
                 Context);
  }
  const bool timeoutGiven = std::any_of(Server.begin(), Server.end(), [](const auto& Setting) {
    if (Setting.first == "connect_timeout")
      return true;
    const ConnOptions options =
        Setting.first == "uri" ? ParsedByLibpq(Setting.second) : ConnOptions();
    for (const PQconninfoOption* o = options.get(); o && o->keyword; ++o) {
      if (std::string_view(o->keyword) == "connect_timeout" && o->val)
        return true;
    }
    return false;
  });
  if (const char* env = std::getenv("PGCONNECT_TIMEOUT"); env && !timeoutGiven) {
    char* end = nullptr;
    const long seconds = std::strtol(env, &end, 10);
    if (end == env || *end || seconds < 0 || (seconds == 0 && !waitForever))
      RaiseError("08001",
                 Format("PGCONNECT_TIMEOUT is '%s': a connection attempt waits a whole number "
                        "of seconds, 1 or more (0, for ever, only with wait_forever = yes)",
                        env),
                 Context);
  } else if (!env) {
    p.Add("connect_timeout", std::to_string(kDefaultConnectTimeout));
  }
  p.Add("keepalives", "1");
  p.Add("keepalives_idle", std::to_string(kKeepaliveIdle));
  p.Add("keepalives_interval", std::to_string(kKeepaliveInterval));
  p.Add("keepalives_count", std::to_string(kKeepaliveCount));
  p.Add("tcp_user_timeout", std::to_string(kTcpUserTimeoutMs));
  for (const auto& [key, value] : Server) {
    if (key == "uri") {
      p.Add("dbname", value);
      p.Expand = true;
    }
  }
  for (const auto& [key, value] : Server) {
    if (key == "statement_timeout") {
      // ServerLocation checked it; settings made by hand are held to the same.
      p.StatementTimeout = std::clamp(std::atoi(value.c_str()), 0, kMaxStatementTimeout);
      p.StatementTimeoutGiven = true;
      if (p.StatementTimeout == 0 && !waitForever)
        RaiseError("08001",
                   Format("statement_timeout is '%s': a whole number of seconds, 1 or more (0, "
                          "without a limit, only with wait_forever = yes)",
                          value),
                   Context);
    } else if (key != "uri" && key != "wait_forever") {
      p.Add(key, value);
    }
  }
  p.Add("client_encoding", "UTF8");
  p.Add("fallback_application_name", "korvane");
  p.ServerKey = ServerKeyOf(Server);
  return p;
}

// The wait for a reply (0: none) to statements that may take StatementTimeoutMs.
int ReplyWaitMs(int StatementTimeoutMs) {
  if (StatementTimeoutMs <= 0)
    return 0;
  const long long wait = static_cast<long long>(StatementTimeoutMs) +
                         std::clamp(StatementTimeoutMs, kReplyGraceMinMs, kReplyGraceMaxMs);
  return static_cast<int>(std::min<long long>(wait, INT_MAX));
}

// Whether a failed attempt found the server silent or out of reach (rather
// than refusing at once): later attempts in the verdict's time fail at once.
bool Unreachable(const std::string& Text) {
  return Contains(Text, "timeout expired") || Contains(Text, "No route to host") ||
         Contains(Text, "Network is unreachable") ||
         Contains(Text, "could not translate host name");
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
  TConnectParams params = ConnectParams(Server, Context);
  // A server that did not answer a moment ago is not waited for again.
  auto& unanswered = Unanswered();
  if (const auto it = unanswered.find(params.ServerKey); it != unanswered.end()) {
    const auto age = Clock::now() - it->second.When;
    if (age < std::chrono::seconds(kUnansweredVerdictSeconds))
      RaiseError(
          it->second.State,
          Format("%s (an earlier open found this %d s ago; not tried again)", it->second.Text,
                 static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(age).count())),
          Context);
    unanswered.erase(it);
  }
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
    const char* state = ConnectState(conn.get(), text);
    if (Unreachable(text))
      RememberUnanswered(params.ServerKey, state, text);
    RaiseError(state, text, Context);
  }
  auto info = std::make_unique<TConnInfo>();
  info->ServerKey = params.ServerKey;
  info->StatementTimeoutMs =
      static_cast<int>(std::min<long long>(params.StatementTimeout * 1000LL, INT_MAX));
  info->ReplyWaitMs = ReplyWaitMs(info->StatementTimeoutMs);
  if (!PQregisterEventProc(conn.get(), ConnEvents, "korvane", nullptr) ||
      !PQsetInstanceData(conn.get(), ConnEvents, info.get()))
    RaiseError("08001", "out of memory while connecting", Context);
  TConnInfo& settings = *info.release();  // the connection's now
  // The busy timeout is the server's lock wait: a statement that waits
  // longer for another session's lock (a table being altered, say) fails
  // with 55P03 instead of waiting for ever. The server's 0 means no limit,
  // so a busy timeout of 0 (fail at once) is its smallest wait, 1 ms.
  std::string sql = "SET lock_timeout = " + std::to_string(std::max(1, BusyTimeout()));
  // Besides each transaction of ours: statements outside them (none today)
  // are read-only too.
  if (ReadOnly)
    sql += "; SET default_transaction_read_only = on";
  // The statement timeout: the settings' own, else one the server's
  // options already give (PGOPTIONS, say), else the default. Then what it
  // is, and the longest name the server keeps whole.
  const std::string timeout = std::to_string(params.StatementTimeout * 1000LL);
  sql += params.StatementTimeoutGiven
             ? "; SET statement_timeout = " + timeout
             : "; SELECT pg_catalog.set_config('statement_timeout', '" + timeout +
                   "', false) WHERE pg_catalog.current_setting('statement_timeout') = '0'";
  sql +=
      "; SELECT setting, pg_catalog.current_setting('max_identifier_length') FROM "
      "pg_catalog.pg_settings WHERE name = 'statement_timeout'";
  Result res(Exec(conn.get(), sql.c_str()));
  if (PQresultStatus(res.get()) != PGRES_TUPLES_OK || PQntuples(res.get()) != 1)
    RaiseResultError(conn.get(), res.get(), Context);
  settings.StatementTimeoutMs = std::atoi(PQgetvalue(res.get(), 0, 0));
  settings.ReplyWaitMs = ReplyWaitMs(settings.StatementTimeoutMs);
  if (const int length = std::atoi(PQgetvalue(res.get(), 0, 1)); length > 0)
    settings.MaxIdentifierLength = length;
  // Notices (a cursor's implicit close, say) are not the user's business.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  return conn;
}

}  // namespace korvane::postgres
