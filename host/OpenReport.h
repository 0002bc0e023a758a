// OpenReport: how the data sets of an opener ended after its Active was set,
// as `korvane open` lists them and the designer's "Test open" shows them.
// Knows only the class library, not the opener's class: the caller lists
// the opener's entries, so that a host which takes the opener from a loaded
// package can report on it as the command does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/data/DB.h"

class TComponent;

namespace korvane::host {

// A data set's name as a component of Module refers to it: "Table1" for one
// of Module, "Other.Table1" for one of another module.
std::string DataSetName(const TComponent* Module, const TDataSet* DataSet);

// The DatabaseName of a database data set, "-" for none.
std::string DatabaseNameOf(const TDataSet* DataSet);

// Tells "failed" from "closed": a data set whose BeforeOpen ran while the
// openers worked was attempted. Each data set's own handler still runs
// after ours; the handlers are put back when the object goes. OnAttempt,
// when set, is called for each attempt (a progress line).
//
// It also times each attempt: from the start of its BeforeOpen to the end
// of its AfterOpen, or, for one that failed, to the start of the next
// attempt or the caller's Finish (so its error display counts too).
class TOpenAttempts {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TOpenAttempts(std::function<void()> OnAttempt = {});
  ~TOpenAttempts();
  TOpenAttempts(const TOpenAttempts&) = delete;
  TOpenAttempts& operator=(const TOpenAttempts&) = delete;

  void Watch(TDataSet* DataSet);
  bool Attempted(const TDataSet* DataSet) const { return FAttempted.contains(DataSet); }
  // An opener's walk has ended: the attempt still running ends too.
  void Finish();
  // How long the data set's open took (the first, if it was opened twice);
  // zero for one never attempted.
  TClock::duration Elapsed(const TDataSet* DataSet) const;

 private:
  struct THook {
    TDataSet* DataSet;
    TDataSetNotifyEvent Previous;
    TDataSetNotifyEvent PreviousAfter;
  };
  void End(TClock::time_point Now);

  std::function<void()> FOnAttempt;
  std::vector<THook> FHooks;
  std::unordered_set<const TDataSet*> FWatched;
  std::unordered_set<const TDataSet*> FAttempted;
  std::unordered_map<const TDataSet*, TClock::duration> FElapsed;
  const TDataSet* FRunning = nullptr;
  TClock::time_point FStarted;
};

// One entry of an opener's list: the data set it names, or none, with the
// name the file stored for it when that named nothing.
struct TListedDataSet {
  TDataSet* DataSet = nullptr;
  std::string StoredName;
  // Why the component it names cannot be opened here ("class TADOTable is
  // not available here"), when it names one of a class the program lacks.
  std::string Unavailable;
};

struct TOpenerOutcome {
  int Open = 0;
  int Failed = 0;
  int Closed = 0;
  int Missing = 0;
  // Entries naming a data set of a class the program lacks: listed, never
  // a fault.
  int Unavailable = 0;
  // A record count that could not be read (reported on the error stream).
  bool CountFailed = false;
  // The open data sets, each once, with their record counts.
  std::vector<std::pair<TDataSet*, std::int64_t>> Opened;

  bool Faulty() const noexcept { return CountFailed || Failed > 0 || Missing > 0; }
};

// Writes "Title: 6 data sets: 5 open, 1 failed" and the table of the
// entries (number, name, kind, database, state, records) on Out; a record
// count that fails goes to Err after ErrPrefix. Module is the opener's
// module, for the data sets' names. With Total (the time the opener's
// Active took), the table also has each attempted data set's open time,
// and a last line gives the total.
TOpenerOutcome PrintOpenerReport(
    std::ostream& Out, std::ostream& Err, std::string_view ErrPrefix, const std::string& Title,
    const TComponent* Module, const std::vector<TListedDataSet>& Entries,
    const TOpenAttempts& Attempts,
    std::optional<TOpenAttempts::TClock::duration> Total = std::nullopt);

// "12.3 ms" (below ten seconds), else "12.3 s".
std::string FormatDuration(TOpenAttempts::TClock::duration Time);

}  // namespace korvane::host
