/*
 * Turns database names into engine connections and lets tables and queries read rows through them.
 * Opening a data set resolves its name, links it to the database component found, if one is, then
 * connects and opens an engine cursor whose columns become the fields. Tables walk that cursor
 * directly, while queries keep the rows they fetch. A database component and its open data sets
 * point at each other, so closing or destroying either side has to undo both links. The list of
 * live components and the stack of open-ahead plans are shared by the whole process.
 */
#include "platform/data/DBTables.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <unordered_set>

#include "platform/core/ModuleList.h"
#include "platform/core/Scopes.h"
#include "platform/core/TypInfo.h"

namespace fs = std::filesystem;
using korvane::TDatabaseLocation;
using korvane::TEngineConnection;

// ---------------------------------------------------------------------------
// The session and the registry of database components

TSession* Session = nullptr;

namespace {

// Creates the session during static initialization and publishes it in the global pointer. The
// destructor clears that pointer only while it still leads to this object, so a session set by
// someone else stays; its body runs before Object is freed.
struct TDefaultSession {
  std::unique_ptr<TSession> Object{new TSession(nullptr)};
  TDefaultSession() { Session = Object.get(); }
  ~TDefaultSession() {
    if (Session == Object.get())
      Session = nullptr;
  }
};
const TDefaultSession DefaultSession;

// Every live TDatabase, in the order of creation. Resolving a name walks
// only these, not every component of every module.
std::vector<TDatabase*>& Databases() {
  // Built on first use, so a TDatabase constructed during static initialization can already enter
  // itself.
  static std::vector<TDatabase*> databases;
  return databases;
}

const char* const kOpenDataSet = "Cannot perform this operation on an open dataset";
const char* const kConnectedDatabase = "Cannot perform this operation on a connected database";

// Empty text counts as blank too, because the search finds nothing in it.
bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// True when Path is absolute and already in its lexically normal form:
// "/" followed by names, none of them empty, "." or "..".
bool IsNormalAbsolutePath(std::string_view Path) noexcept {
  if constexpr (fs::path::preferred_separator != '/')
    return false;  // drive letters and other separators: left to fs::path
  if (Path.size() < 2 || Path.front() != '/' || Path.back() == '/')
    return false;
  // Takes one name per turn. For "/data/x.db" the names are "data" (1 to 5) and "x.db" (6 to 10),
  // and start 11 ends the loop; "/data//x.db" gives an empty name at 6 and is refused.
  for (size_t start = 1; start <= Path.size();) {
    size_t end = Path.find('/', start);
    if (end == std::string_view::npos)
      end = Path.size();
    const std::string_view name = Path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..")
      return false;
    start = end + 1;
  }
  return true;
}

TDatabaseLocation LocationOfPath(const std::string& Path) {
  // The system would take the path only up to the NUL, and so open a
  // database other than the one named.
  if (Path.find('\0') != std::string::npos)
    throw EDatabaseError("A database name or path cannot hold a NUL character");
  TDatabaseLocation location;
  // Opening many tables resolves the same path each time: one that needs
  // no change is taken as it is.
  if (IsNormalAbsolutePath(Path)) {
    location.Path = Path;
  } else {
    const fs::path path(Path);
    // Relative paths are taken from the current directory before normalizing: in /work,
    // "../a/./b.db" becomes "/a/b.db". The normalization is purely lexical and follows no symbolic
    // links.
    location.Path =
        (path.is_absolute() ? path.lexically_normal() : fs::absolute(path).lexically_normal())
            .string();
  }
  // A file with an open connection is known to be one; only others are
  // looked at, so that opening many tables of one file stays cheap.
  if (korvane::IsDatabaseFileOpen(location.Path)) {
    location.Kind = TDatabaseLocation::lkFile;
    return location;
  }
  struct stat st {};
  // A path that does not exist, or cannot be examined, counts as a file; the failure then shows
  // when the engine connects. stat follows links, so a link to a directory is a directory here.
  location.Kind = ::stat(location.Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                      ? TDatabaseLocation::lkDirectory
                      : TDatabaseLocation::lkFile;
  return location;
}

// Compares without regard to case and takes the first match, or returns null. The pointer leads
// into the list that Aliases() gives, so the caller must not free it.
const korvane::TAlias* FindAlias(const std::string& Name) {
  for (const korvane::TAlias& alias : korvane::Aliases()) {
    if (SameText(alias.Name, Name))
      return &alias;
  }
  return nullptr;
}

TDatabaseLocation LocationOfAlias(const korvane::TAlias& Alias) {
  TDatabaseLocation location;
  if (Alias.Driver == korvane::kDriverPostgreSQL) {
    // A copy, since the alias's path may be put in front of the settings as "path", the key that
    // ServerLocation takes for a URI.
    korvane::TServerParams params = Alias.Settings;
    if (!Alias.Path.empty())
      params.insert(params.begin(), {"path", Alias.Path});
    try {
      location = korvane::ServerLocation(params);
    } catch (const EDatabaseError& e) {
      // ServerLocation knows nothing of alias files, so the alias, its line and the file are added
      // here for the person who has to correct the entry.
      throw EDatabaseError(Format("Alias '%s' (line %d of %s): %s", Alias.Name, Alias.Line,
                                  korvane::AliasFileName(), e.Message()));
    }
  } else {
    location = LocationOfPath(Alias.Path);
  }
  // Set after the branches, because each of them replaces the whole location.
  location.Alias = Alias.Name;
  return location;
}

// The database component a data set owned by Context finds for Name: one
// of Context's own module first, then of the open data modules, then of the
// open forms (each in the screen's order, then in component order), then one
// without an owner. Components of modules that are not open do not count.
TDatabase* FindDatabase(const std::string& Name, const TComponent* Context) {
  const TComponent* module = Context ? Context->Owner() : nullptr;
  TDatabase* best = nullptr;
  // Ranks compare from left to right and the lowest wins: group, place of the module, place in the
  // module. The second open data module's component 4 has {1, 1, 4}; it beats {2, 0, 0} on a form
  // and loses to {0, 0, 7} in the context's own module.
  std::tuple<int, int, int> bestRank{};
  int created = 0;
  for (TDatabase* db : Databases()) {
    // Counts the databases with other names too; only the order matters, so that the oldest
    // ownerless one wins.
    ++created;
    if (!SameText(db->DatabaseName(), Name))
      continue;
    const TComponent* owner = db->Owner();
    std::tuple<int, int, int> rank;
    // Tested before the comparison with module: for a context without an owner module is null as
    // well, and ownerless databases would otherwise rank as its own.
    if (!owner) {
      rank = {3, 0, created};
    } else if (owner == module) {
      rank = {0, 0, db->ComponentIndex()};
    } else {
      // Group 4 means that no open module owns the database. It stays only if both searches below
      // fail, and then the database is passed over.
      rank = {4, 0, 0};
      const auto rankIn = [&](korvane::TModuleKind Kind, int Group) {
        const std::vector<TComponent*>& modules = korvane::OpenModules(Kind);
        const auto it = std::find(modules.begin(), modules.end(), owner);
        if (it != modules.end())
          rank = {Group, static_cast<int>(it - modules.begin()), db->ComponentIndex()};
      };
      rankIn(korvane::TModuleKind::DataModule, 1);
      if (std::get<0>(rank) == 4)
        rankIn(korvane::TModuleKind::Form, 2);
      if (std::get<0>(rank) == 4)
        continue;
    }
    if (!best || rank < bestRank) {
      best = db;
      bestRank = rank;
    }
  }
  return best;
}

// Makes one line of a statement for messages: runs of blanks become one space and those at the
// ends go, so "SELECT *\n  FROM t\n" gives "SELECT * FROM t". A result over 60 characters is cut
// to 57 plus "...".
std::string Excerpt(std::string_view Text) {
  std::string out;
  for (char c : Text) {
    const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (blank && (out.empty() || out.back() == ' '))
      continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  constexpr size_t kMax = 60;
  if (out.size() > kMax)
    out = out.substr(0, kMax - 3) + "...";
  return out;
}

}  // namespace

namespace korvane {

// Looks for a component first, then an alias, then a path, so a component hides an alias of the
// same name and an alias hides a file. A name without a slash that matches neither is a path in
// the current directory.
TDatabaseLocation ResolveDatabaseName(const std::string& DatabaseName, const TComponent* Context) {
  if (DatabaseName.empty())
    throw EDatabaseError("The database name is empty");
  if (TDatabase* db = FindDatabase(DatabaseName, Context)) {
    TDatabaseLocation location = db->Target();
    // Target() leaves this null for a component that is not connected yet, and AttachDatabase
    // needs it to link the data set.
    location.Database = db;
    return location;
  }
  // A name with a slash is a path: alias names have none.
  const TAlias* alias =
      DatabaseName.find('/') == std::string::npos ? FindAlias(DatabaseName) : nullptr;
  if (alias)
    return LocationOfAlias(*alias);
  return LocationOfPath(DatabaseName);
}

// ---------------------------------------------------------------------------
// Opening ahead

namespace {
// The innermost live plan; FOuter links it to the ones around it, which makes a stack.
TOpenAhead* CurrentOpenAhead = nullptr;
}  // namespace

TOpenAhead::TOpenAhead(const std::vector<TDataSet*>& DataSets) : FOuter(CurrentOpenAhead) {
  // Each table once, in its first place; an opener may list thousands.
  std::unordered_set<const TTable*> listed;
  for (TDataSet* ds : DataSets) {
    // The cast drops null entries and data sets that are not tables, such as queries.
    auto* table = dynamic_cast<TTable*>(ds);
    if (table && listed.insert(table).second)
      FTables.push_back(table);
  }
  // Published last: if building the list raises, the destructor does not run and the former plan
  // must still be the current one.
  CurrentOpenAhead = this;
}

// Plans have to end in the reverse order of their creation, since each puts its outer one back.
// FTold holds weak pointers so that a plan keeps no connection open; one that has closed meanwhile
// needs no DropAhead.
TOpenAhead::~TOpenAhead() {
  CurrentOpenAhead = FOuter;
  for (const std::weak_ptr<TEngineConnection>& told : FTold) {
    if (const std::shared_ptr<TEngineConnection> conn = told.lock())
      conn->DropAhead();
  }
}

// Called when a data set is destroyed, because Reached would otherwise use a dead table. Outer
// plans may list it as well, so the whole stack is searched. Entries are nulled rather than
// erased, and Reached skips the null ones.
void TOpenAhead::Forget(const TDBDataSet* DataSet) noexcept {
  for (TOpenAhead* plan = CurrentOpenAhead; plan; plan = plan->FOuter) {
    for (TTable*& table : plan->FTables) {
      if (table == DataSet)
        table = nullptr;
    }
  }
}

// Called between connecting and opening a table. The first listed table to reach a connection
// sends the names for it; later ones find the connection in FTold and return. With A and C on one
// server database and B on another, opening A sends A and C, and opening B sends only B.
void TOpenAhead::Reached(TTable* Table, const std::shared_ptr<TEngineConnection>& Conn) {
  TOpenAhead* plan = CurrentOpenAhead;
  if (!plan || !Conn->OpensAhead())
    return;
  for (const std::weak_ptr<TEngineConnection>& told : plan->FTold) {
    if (told.lock() == Conn)
      return;
  }
  const auto at = std::find(plan->FTables.begin(), plan->FTables.end(), Table);
  if (at == plan->FTables.end())
    return;
  // Recorded before the request goes out, so that the plan's destructor calls DropAhead even if
  // OpenAhead raises. A table that is not in the plan returns above and does not use up the
  // connection's turn.
  plan->FTold.push_back(Conn);
  // The tables after this one that lead to the same database as things
  // stand now; their own opens check again. Names resolve once per name
  // and module.
  const TDatabaseLocation& here = Table->Location();
  std::map<std::pair<std::string, const TComponent*>, bool> same;
  // The table opening now comes first, as OpenAhead expects.
  std::vector<std::string> names{Table->TableName()};
  for (auto it = at + 1; it != plan->FTables.end(); ++it) {
    TTable* t = *it;
    if (!t || t->Active() || t->TableName().empty() || t->DatabaseName().empty())
      continue;
    // The owner belongs to the key because FindDatabase prefers databases of the data set's own
    // module: the same name can lead elsewhere from another module.
    const auto key = std::make_pair(t->DatabaseName(), static_cast<const TComponent*>(t->Owner()));
    auto found = same.find(key);
    if (found == same.end()) {
      bool match = false;
      try {
        const TDatabaseLocation there = ResolveDatabaseName(t->DatabaseName(), t);
        // The same component is enough for a match, since its data sets share its one connection.
        // Without a component the server settings have to be equal.
        match = there.Kind == here.Kind && there.Database == here.Database &&
                (here.Database || there.Server == here.Server);
      } catch (const EDatabaseError&) {
        // Its own open reports it.
      }
      found = same.emplace(key, match).first;
    }
    if (found->second)
      names.push_back(t->TableName());
  }
  Conn->OpenAhead(names);
}

}  // namespace korvane

void TSession::GetAliasNames(TStrings* List) {
  const korvane::TStringsUpdate update(*List);
  // Declared after the update scope and so run before it ends: if an addition fails, the list is
  // emptied rather than left half filled.
  const korvane::TScopeFail clear([&] { List->Clear(); });
  List->Clear();
  for (const korvane::TAlias& alias : korvane::Aliases())
    List->Add(alias.Name);
}

void TSession::GetAliasParams(const std::string& AliasName, TStrings* List) {
  const korvane::TAlias* alias = FindAlias(AliasName);
  // Looked up before the list is touched, so an unknown alias leaves its contents alone.
  if (!alias)
    DatabaseError(Format("Unknown alias '%s'", AliasName));
  const korvane::TStringsUpdate update(*List);
  List->Clear();
  if (alias->Driver == korvane::kDriverPostgreSQL)
    List->Add(std::string("DRIVER=") + korvane::kDriverPostgreSQL);
  if (!alias->Path.empty())
    List->Add("PATH=" + alias->Path);
  // Written as KEY=value lines, the form that TDatabase reads from its Params; a "host" setting of
  // "db1" comes out as "HOST=db1".
  for (const auto& [key, value] : alias->Settings)
    List->Add(UpperCase(key) + "=" + value);
}

bool TSession::IsAlias(const std::string& Name) {
  return FindAlias(Name) != nullptr;
}

void TSession::GetTableNames(const std::string& DatabaseName, TStrings* List) {
  // No context is passed, so no module is preferred as the caller's own when several components
  // bear the name.
  const TDatabaseLocation location = korvane::ResolveDatabaseName(DatabaseName);
  const std::string context =
      Format("Cannot list the tables of database '%s' (%s)", DatabaseName, location.Path);
  // A connected database component lists through its own connection.
  const std::shared_ptr<TEngineConnection> conn =
      location.Database && location.Database->FConnection
          ? location.Database->FConnection
          : korvane::ConnectEngine(location, context);
  // Fetched before the list is cleared, so that a failure leaves the caller's list as it was.
  const std::vector<std::string> names = conn->TableNames(context);
  const korvane::TStringsUpdate update(*List);
  List->Clear();
  for (const std::string& name : names)
    List->Add(name);
}

// ---------------------------------------------------------------------------
// TDatabase

TDatabase::TDatabase(TComponent* AOwner)
    : TComponent(AOwner), FParams(std::make_unique<TStringList>()) {
  // Catches edits made directly on the list that Params() returns, which pass through no setter.
  FParams->OnChanging = TNotifyEvent(this, &TDatabase::ParamsChanging);
  Databases().push_back(this);
}

TDatabase::~TDatabase() {
  // Also here for databases that were not destroyed through delete.
  DoDisconnect();
  std::erase(Databases(), this);
}

// Disconnects while the object is still whole and takes it off the registry, so that no name
// resolves to a component being destroyed. The destructor repeats both steps, which then find
// nothing to do.
void TDatabase::BeforeDestruction() noexcept {
  DoDisconnect();
  std::erase(Databases(), this);
  inherited::BeforeDestruction();
}

void TDatabase::CheckInactive() const {
  if (FConnected)
    DatabaseError(kConnectedDatabase, this);
}

void TDatabase::ParamsChanging(TObject* /*Sender*/) {
  CheckInactive();
}

void TDatabase::SetDatabaseName(const std::string& Value) {
  // Setting the present value again is accepted even while connected; only a real change has to
  // pass the check.
  if (Value == FDatabaseName)
    return;
  CheckInactive();
  FDatabaseName = Value;
}

void TDatabase::SetAliasName(const std::string& Value) {
  if (Value == FAliasName)
    return;
  CheckInactive();
  FAliasName = Value;
}

TStrings* TDatabase::Params() const noexcept {
  return FParams.get();
}

void TDatabase::SetParams(TStrings* Value) {
  // Assigning the list to itself changes nothing. There is no check of the connection here because
  // the changes below go through OnChanging, which raises while connected.
  if (Value == FParams.get())
    return;
  if (Value) {
    FParams->Assign(Value);
  } else {
    FParams->Clear();
  }
}

korvane::TDatabaseLocation TDatabase::Target() const {
  // While connected, the location used for connecting stands, whatever the alias file or the
  // current directory says by now.
  if (FConnected)
    return FLocation;
  TDatabaseLocation location;
  // AliasName comes first, and Params are not read when it is set. After it come the server
  // settings, if DRIVER says postgresql, then PATH, then DatabaseName taken as a path.
  if (!FAliasName.empty()) {
    const korvane::TAlias* alias = FindAlias(FAliasName);
    if (!alias)
      DatabaseError(Format("Unknown alias '%s'", FAliasName), this);
    location = LocationOfAlias(*alias);
  } else {
    std::string path;
    korvane::TServerParams server;
    bool isServer = false;
    for (int i = 0; i < FParams->Count(); ++i) {
      const std::string param = FParams->Strings(i);
      // Splits at the first '=', so a value may hold more of them: "user=a=b" gives "user" and
      // "a=b". Lines without one are skipped.
      const size_t eq = param.find('=');
      if (eq == std::string::npos)
        continue;
      const std::string key = param.substr(0, eq);
      const std::string value = param.substr(eq + 1);
      if (SameText(key, "PATH"))
        path = value;
      // The last DRIVER line decides, and any value other than postgresql means a file or
      // directory.
      if (SameText(key, "DRIVER"))
        isServer = SameText(value, korvane::kDriverPostgreSQL);
      server.emplace_back(key, value);
    }
    if (isServer) {
      try {
        return korvane::ServerLocation(server);
      } catch (const EDatabaseError& e) {
        DatabaseError(e.Message(), this);
      }
    }
    if (path.empty())
      path = FDatabaseName;
    if (path.empty())
      DatabaseError("No AliasName, PATH parameter or DatabaseName is set", this);
    location = LocationOfPath(path);
  }
  return location;
}

void TDatabase::SetConnected(bool Value) {
  // Connected may be read before the properties that say where to connect, so the wish is only
  // noted here and Loaded carries it out.
  if (ComponentState().Contains(csReading)) {
    FStreamedConnected = Value;
    return;
  }
  if (!Value)
    FStreamedConnected = false;
  if (Value == FConnected)
    return;
  if (Value) {
    DoConnect();
    return;
  }
  // Its data sets close first; the first failure among them is reported.
  const std::vector<TDBDataSet*> dataSets = FDataSets;
  // Walks a copy, because closing a data set takes it off FDataSets. A failure leaves the loop
  // before DoDisconnect, so the database stays connected.
  for (TDBDataSet* dataSet : dataSets)
    dataSet->Close();
  DoDisconnect();
}

void TDatabase::DoConnect() {
  const TDatabaseLocation location = Target();
  ConnectTo(location,
            Format("%sCannot connect to database '%s' (%s)",
                   Name().empty() ? std::string() : Name() + ": ", FDatabaseName, location.Path));
}

// Serves DoConnect and also a data set that opens while its database is not connected; Context
// opens the error message in either case.
void TDatabase::ConnectTo(const korvane::TDatabaseLocation& Location, const std::string& Context) {
  korvane::TLoginPrompt login;
  if (FLoginPrompt) {
    login = [this](std::string& UserName, std::string& Password) {
      // Looked up only when a password is asked for, so a program without a dialog can still
      // connect where none is needed.
      const korvane::TLoginDialog dialog = korvane::LoginDialog();
      if (!dialog)
        throw EDatabaseError(
            Format("the server asks for a password and no user interface is running to ask for "
                   "the password of database '%s'; give it in the password file (~/.pgpass or "
                   "PGPASSFILE), PGPASSWORD or a service file",
                   FDatabaseName));
      // The dialog's refusal is a database failure of this connection.
      try {
        return dialog(FDatabaseName, UserName, Password);
      } catch (const EDatabaseError&) {
        throw;
      } catch (const Exception& e) {
        throw EDatabaseError(e.Message());
      }
    };
  }
  // A server connection is the component's own, so that a password given
  // at its login serves only its data sets.
  FConnection = korvane::ConnectEngine(Location, Context, login, /*Private=*/true);
  // The state changes only after ConnectEngine has returned; when it raises, the component stays
  // disconnected.
  FLocation = Location;
  FLocation.Database = this;
  FConnected = true;
}

// Unlike SetConnected(false) this cannot fail, as destruction needs: each data set is closed on
// its own, and an Exception from one does not keep the others open.
void TDatabase::DoDisconnect() noexcept {
  const std::vector<TDBDataSet*> dataSets = FDataSets;
  for (TDBDataSet* dataSet : dataSets) {
    try {
      dataSet->Close();
    } catch (const Exception&) {
      // Nobody can be told at this point; the data set lets go below.
    }
  }
  // Those still listed did not get as far as detaching. Their pointer is cleared so that a later
  // DetachDatabase does not reach into this component.
  for (TDBDataSet* dataSet : FDataSets)
    dataSet->FDatabase = nullptr;
  FDataSets.clear();
  FConnection.reset();
  FLocation = {};
  FConnected = false;
}

TDBDataSet* TDatabase::DataSets(int Index) const {
  if (Index < 0 || Index >= DataSetCount())
    ListIndexError(Index);
  return FDataSets[static_cast<size_t>(Index)];
}

void TDatabase::Loaded() {
  inherited::Loaded();
  if (FStreamedConnected && !ComponentState().Contains(csDesigning)) {
    // Cleared first, so a connection that fails is not tried again from this flag.
    FStreamedConnected = false;
    SetConnected(true);
  }
}

// ---------------------------------------------------------------------------
// TDBDataSet

TDBDataSet::TDBDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TDBDataSet::~TDBDataSet() {
  // Both calls remove pointers to this object that others hold: the open-ahead plans and the
  // database's list.
  korvane::TOpenAhead::Forget(this);
  DetachDatabase();
}

void TDBDataSet::CheckInactive() const {
  if (Active())
    DatabaseError(kOpenDataSet, this);
}

void TDBDataSet::SetDatabaseName(const std::string& Value) {
  if (Value == FDatabaseName)
    return;
  CheckInactive();
  FDatabaseName = Value;
}

std::string TDBDataSet::NamePrefix() const {
  return Name().empty() ? std::string() : Name() + ": ";
}

// Adds the fields in column order, the same index by which GetFieldData asks for values.
void TDBDataSet::AddFieldsOf(const korvane::TEngineCursor& Cursor) {
  const int columns = Cursor.ColumnCount();
  for (int i = 0; i < columns; ++i)
    AddField(Cursor.ColumnName(i), Cursor.ColumnType(i));
}

// Resolves the name anew for every open and enters the data set in the component's list before
// anything is connected. A caller whose later steps fail has to undo this with DetachDatabase.
const korvane::TDatabaseLocation& TDBDataSet::AttachDatabase() {
  if (FDatabaseName.empty())
    DatabaseError("No DatabaseName is set", this);
  try {
    FLocation = korvane::ResolveDatabaseName(FDatabaseName, this);
  } catch (const EAliasFileError& e) {
    // Raised again as its own type, so that handlers can still tell a bad alias file from other
    // database errors.
    throw EAliasFileError(NamePrefix() + e.Message());
  } catch (const EDatabaseError& e) {
    throw EDatabaseError(NamePrefix() + e.Message());
  }
  if (FLocation.Database) {
    FDatabase = FLocation.Database;
    FDatabase->FDataSets.push_back(this);
  }
  return FLocation;
}

// May be called repeatedly: without a database it only clears the location. It also copes with a
// data set that is no longer listed.
void TDBDataSet::DetachDatabase() noexcept {
  // A data set is listed once; closing many in the order they opened finds
  // each at the front.
  if (FDatabase) {
    auto& dataSets = FDatabase->FDataSets;
    const auto it = std::find(dataSets.begin(), dataSets.end(), this);
    if (it != dataSets.end())
      dataSets.erase(it);
  }
  FDatabase = nullptr;
  FLocation = {};
}

std::string TDBDataSet::DescribeDatabase() const {
  return Format("database '%s' (%s)", FDatabaseName, FLocation.Path);
}

void TDBDataSet::ConnectDatabase(const std::string& Context) {
  // The database connects with this data set's words, so that a failure
  // names the table as well.
  if (FDatabase && !FDatabase->Connected())
    FDatabase->ConnectTo(FLocation, Context);
}

// Needs AttachDatabase first, since it works from FLocation. Data sets of a component use its
// private connection; the others get the engine's shared one, without a login prompt.
std::shared_ptr<TEngineConnection> TDBDataSet::Connect(const std::string& Context) {
  ConnectDatabase(Context);
  if (FDatabase && FDatabase->FConnection)
    return FDatabase->FConnection;
  try {
    return korvane::ConnectEngine(FLocation, Context);
  } catch (const EDBEngineError& e) {
    // A bare name that led nowhere was most likely meant as an alias or a
    // database component.
    std::error_code ec;
    // With DatabaseName "Sales" and no such file, component or alias, the message gains the hint.
    // The error code argument keeps fs::exists from raising in place of the engine's error, and
    // both engine codes are kept.
    if (FLocation.Kind == TDatabaseLocation::lkFile && !FDatabase && FLocation.Alias.empty() &&
        FDatabaseName.find('/') == std::string::npos && !fs::exists(FLocation.Path, ec)) {
      throw EDBEngineError(e.ErrorCode(), e.ExtendedCode(),
                           Format("%s; no database component or alias is named '%s' either",
                                  e.Message(), FDatabaseName));
    }
    throw;
  }
}

// ---------------------------------------------------------------------------
// TTable

TTable::TTable(TComponent* AOwner) : TDBDataSet(AOwner) {}

TTable::~TTable() = default;

void TTable::SetTableName(const std::string& Value) {
  if (Value == FTableName)
    return;
  CheckInactive();
  FTableName = Value;
}

std::string TTable::Context() const {
  // Built for every table that opens, and read only when one fails: put
  // together in one piece rather than formatted.
  const std::string& name = Name();
  // Kept in a variable because the views in parts point into it.
  const std::string table = korvane::ShownName(FTableName);
  const std::string_view parts[] = {name,  name.empty() ? "" : ": ", "Cannot open table '",
                                    table, "' of database '",        DatabaseName(),
                                    "' (", Location().Path,          ")"};
  size_t size = 0;
  for (const std::string_view part : parts)
    size += part.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view part : parts)
    out += part;
  return out;
}

void TTable::InternalOpen() {
  if (FTableName.empty())
    DatabaseError("No TableName is set", this);
  // Has to come first: Context and Connect both read the location that it sets. Only then is there
  // something for the scope below to undo.
  AttachDatabase();
  const korvane::TScopeFail detach([&] {
    FCursor.reset();
    DetachDatabase();
  });
  const std::string context = Context();
  const std::shared_ptr<TEngineConnection> conn = Connect(context);
  // After connecting, as it needs the connection, and before OpenTable, which may take the answer
  // requested here.
  korvane::TOpenAhead::Reached(this, conn);
  FCursor = conn->OpenTable(FTableName, context);
  AddFieldsOf(*FCursor);
}

void TTable::InternalClose() {
  FCursor.reset();
  FStepped = false;
  DetachDatabase();
}

bool TTable::InternalFirst() {
  if (!FCursor)
    return false;
  // A new cursor already stands before its first row, so only later calls rewind. FStepped is set
  // before Step, so a call after a failed one rewinds too.
  if (FStepped)
    FCursor->Rewind();
  FStepped = true;
  return FCursor->Step();
}

bool TTable::InternalNext() {
  return FCursor && FCursor->Step();
}

std::int64_t TTable::GetRecordCount() {
  return FCursor ? FCursor->RecordCount() : 0;
}

korvane::TVariant TTable::GetFieldData(int Index) const {
  // A closed table or an index out of range gives an empty value instead of an error.
  if (!FCursor || Index < 0 || Index >= FCursor->ColumnCount())
    return {};
  return FCursor->Value(Index);
}

// ---------------------------------------------------------------------------
// TQuery

TQuery::TQuery(TComponent* AOwner) : TDBDataSet(AOwner), FSQL(std::make_unique<TStringList>()) {
  FSQL->OnChanging = TNotifyEvent(this, &TQuery::SQLChanging);
}

TQuery::~TQuery() = default;

TStrings* TQuery::SQL() const noexcept {
  return FSQL.get();
}

void TQuery::SetSQL(TStrings* Value) {
  if (Value == FSQL.get())
    return;
  if (Value) {
    FSQL->Assign(Value);
  } else {
    FSQL->Clear();
  }
}

void TQuery::SQLChanging(TObject* /*Sender*/) {
  CheckInactive();
}

std::string TQuery::Context() const {
  return Format("%sCannot open query \"%s\" of %s", NamePrefix(), Excerpt(FSQL->Text()),
                DescribeDatabase());
}

void TQuery::InternalOpen() {
  const std::string sql = FSQL->Text();
  // Checked before attaching, so a query without text never connects a database.
  if (IsBlank(sql))
    DatabaseError("No SQL statement is set", this);
  AttachDatabase();
  const korvane::TScopeFail detach([&] {
    FCursor.reset();
    DetachDatabase();
  });
  const std::string context = Context();
  FCursor = Connect(context)->OpenQuery(sql, context);
  AddFieldsOf(*FCursor);
}

void TQuery::InternalClose() {
  FCursor.reset();
  FRows.clear();
  FRecNo = 0;
  FFetchedAll = false;
  DetachDatabase();
}

// Reads one more row to the end of FRows without moving FRecNo, and returns false when there is
// none. FFetchedAll keeps it from stepping a cursor that has reached its end.
bool TQuery::Fetch() {
  if (FFetchedAll || !FCursor)
    return false;
  if (!FCursor->Step()) {
    FFetchedAll = true;
    return false;
  }
  std::vector<korvane::TVariant> row;
  const int columns = FCursor->ColumnCount();
  row.reserve(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i)
    row.push_back(FCursor->Value(i));
  // Appended only when complete, so a value that raises leaves no partial row behind.
  FRows.push_back(std::move(row));
  return true;
}

// Returns to the first row kept; the statement is not run again, and a row is fetched only if none
// has been.
bool TQuery::InternalFirst() {
  FRecNo = 0;
  if (FRows.empty())
    Fetch();
  return !FRows.empty();
}

bool TQuery::InternalNext() {
  // With 3 rows kept and FRecNo 1, 2 < 3 moves to row 2 without fetching. The next call has 3 < 3
  // and must fetch; if nothing comes, FRecNo becomes 3, past the last row, where GetFieldData
  // gives empty values.
  if (FRecNo + 1 < FRows.size() || Fetch()) {
    ++FRecNo;
    return true;
  }
  FRecNo = FRows.size();
  return false;
}

std::int64_t TQuery::GetRecordCount() {
  // Counting reads the rest of the result into memory; the current row stays where it is.
  while (Fetch()) {
  }
  return static_cast<std::int64_t>(FRows.size());
}

korvane::TVariant TQuery::GetFieldData(int Index) const {
  if (FRecNo >= FRows.size() || Index < 0 || static_cast<size_t>(Index) >= FRows[FRecNo].size())
    return {};
  return FRows[FRecNo][static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------
// Published properties and registration

void TDBDataSet::DeclareProperties(korvane::TPropertyList& P) {
  P.String("DatabaseName", &TDBDataSet::DatabaseName, &TDBDataSet::SetDatabaseName);
}

void TTable::DeclareProperties(korvane::TPropertyList& P) {
  P.String("TableName", &TTable::TableName, &TTable::SetTableName);
}

void TQuery::DeclareProperties(korvane::TPropertyList& P) {
  // No setter is given: the list is edited in place, and SQLChanging guards it.
  P.Strings("SQL", &TQuery::SQL);
}

void TDatabase::DeclareProperties(korvane::TPropertyList& P) {
  P.String("AliasName", &TDatabase::AliasName, &TDatabase::SetAliasName);
  // Read while the module loads, applied when it has loaded.
  P.Boolean("Connected", &TDatabase::StoredConnected, &TDatabase::SetConnected, false);
  P.String("DatabaseName", &TDatabase::DatabaseName, &TDatabase::SetDatabaseName);
  P.Boolean("LoginPrompt", &TDatabase::LoginPrompt, &TDatabase::SetLoginPrompt, true);
  P.Strings("Params", &TDatabase::Params);
}

void korvane::RegisterDBTablesClasses() {
  // Module loading creates components by class name, so a new class of this unit has to be added
  // to this list.
  RegisterClasses({TTable::StaticClass(), TQuery::StaticClass(), TDatabase::StaticClass()});
}
