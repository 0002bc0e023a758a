/*
 * Times the opening of data sets and prints what became of them. Watch wraps a data set's
 * BeforeOpen and AfterOpen so that attempts and their durations are recorded while an opener runs;
 * Finish must follow, to close an attempt that never reached AfterOpen. The report then combines
 * these records with each data set's present state into a table and a count per state, which it
 * also returns to the caller.
 */
#include "host/OpenReport.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "host/TextTable.h"
#include "platform/data/DBTables.h"

namespace korvane::host {

// A data set owned by another named component gets that owner's name in front: Orders owned by
// Data shows as "Data.Orders" in a report on Main, but as "Orders" in one on Data itself.
std::string DataSetName(const TComponent* Module, const TDataSet* DataSet) {
  if (DataSet->Owner() != Module && DataSet->Owner() && !DataSet->Owner()->Name().empty())
    return DataSet->Owner()->Name() + "." + DataSet->Name();
  return DataSet->Name();
}

std::string DatabaseNameOf(const TDataSet* DataSet) {
  if (const auto* db = dynamic_cast<const TDBDataSet*>(DataSet))
    return db->DatabaseName().empty() ? "-" : db->DatabaseName();
  return "-";
}

TOpenAttempts::TOpenAttempts(std::function<void()> OnAttempt) : FOnAttempt(std::move(OnAttempt)) {}

// The wrapped handlers capture this object, so they must be gone before it is. The watched data
// sets must therefore still exist here.
TOpenAttempts::~TOpenAttempts() {
  for (THook& hook : FHooks) {
    hook.DataSet->BeforeOpen = std::move(hook.Previous);
    hook.DataSet->AfterOpen = std::move(hook.PreviousAfter);
  }
}

// Does nothing when no attempt is running, so calling it after an AfterOpen has already ended the
// attempt is harmless.
void TOpenAttempts::End(TClock::time_point Now) {
  if (FRunning)
    FElapsed.emplace(FRunning, Now - FStarted);
  FRunning = nullptr;
}

void TOpenAttempts::Finish() {
  End(TClock::now());
}

TOpenAttempts::TClock::duration TOpenAttempts::Elapsed(const TDataSet* DataSet) const {
  const auto it = FElapsed.find(DataSet);
  return it == FElapsed.end() ? TClock::duration::zero() : it->second;
}

void TOpenAttempts::Watch(TDataSet* DataSet) {
  // A data set listed by two openers is hooked once; a second hook would wrap the first and report
  // each attempt twice.
  if (!DataSet || !FWatched.insert(DataSet).second)
    return;
  FHooks.push_back({DataSet, DataSet->BeforeOpen, DataSet->AfterOpen});
  TDataSetNotifyEvent previous = DataSet->BeforeOpen;
  const std::string name = previous.HandlerName();
  DataSet->BeforeOpen = TDataSetNotifyEvent(
      [this, previous = std::move(previous)](TDataSet* Sender) {
        // One clock reading both ends the previous attempt and starts this one. A failed data set
        // never reaches AfterOpen, so its time runs until here: if A starts at 0 ms and fails, and
        // B starts at 31 ms, A is given 31 ms.
        const TClock::time_point now = TClock::now();
        End(now);
        FRunning = Sender;
        FStarted = now;
        // Recorded before the earlier handler runs, so that an open which that handler stops with
        // an exception still counts as attempted.
        FAttempted.insert(Sender);
        if (FOnAttempt)
          FOnAttempt();
        if (previous)
          previous(Sender);
      },
      name);
  TDataSetNotifyEvent after = DataSet->AfterOpen;
  const std::string afterName = after.HandlerName();
  DataSet->AfterOpen = TDataSetNotifyEvent(
      [this, after = std::move(after)](TDataSet* Sender) {
        if (after)
          after(Sender);
        // The earlier handler's time is included. If another data set began opening in the
        // meantime, this attempt was already ended by that one's BeforeOpen, and the running
        // attempt must not be cut short.
        if (FRunning == Sender)
          End(TClock::now());
      },
      afterName);
}

// Switches to seconds from 10000 ms: 1234.56 ms gives "1234.6 ms", 12345 ms gives "12.3 s".
std::string FormatDuration(TOpenAttempts::TClock::duration Time) {
  const double ms = std::chrono::duration<double, std::milli>(Time).count();
  char text[32];
  if (ms < 10000)
    std::snprintf(text, sizeof text, "%.1f ms", ms);
  else
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
  return text;
}

TOpenerOutcome PrintOpenerReport(std::ostream& Out, std::ostream& Err, std::string_view ErrPrefix,
                                 const std::string& Title, const TComponent* Module,
                                 const std::vector<TListedDataSet>& Entries,
                                 const TOpenAttempts& Attempts,
                                 std::optional<TOpenAttempts::TClock::duration> Total) {
  TOpenerOutcome r;
  std::vector<std::string> notes;
  std::vector<std::string> header{"#", "Name", "Kind", "Database", "State", "Records"};
  std::vector<bool> right{true, false, false, false, false, true};
  if (Total) {
    header.push_back("Time");
    right.push_back(true);
  }
  TTextTable table(std::move(header), std::move(right));
  // The open time of an attempted data set, when asked for.
  const auto add = [&](std::vector<std::string> Row, const TDataSet* DataSet) {
    // With timings on, every row needs this extra cell to match the header, even when it is blank.
    if (Total)
      Row.push_back(
          DataSet && Attempts.Attempted(DataSet) ? FormatDuration(Attempts.Elapsed(DataSet)) : "");
    table.AddRow(std::move(Row));
  };
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    TDataSet* ds = Entries[i].DataSet;
    const std::string number = std::to_string(i + 1);
    if (!ds && !Entries[i].Unavailable.empty()) {
      const std::string& stored = Entries[i].StoredName;
      const std::string& why = Entries[i].Unavailable;
      // "class TADOTable is not available here": the kind is the class.
      const std::size_t space = why.find(' ', 6);
      // 6 is the length of "class ", so the text must begin that way, as UnavailableClass builds
      // it. In the example the next space is at 15, and the 9 characters from 6 are "TADOTable".
      add({number, stored, why.substr(6, space - 6), "-", "unavailable", ""}, nullptr);
      notes.push_back(stored + ": " + why);
      ++r.Unavailable;
      continue;
    }
    if (!ds) {
      const std::string& stored = Entries[i].StoredName;
      add({number, stored.empty() ? "(none)" : stored, "-", "-", "missing", ""}, nullptr);
      ++r.Missing;
      continue;
    }
    const std::string name = DataSetName(Module, ds);
    if (!ds->Active()) {
      // An inactive data set counts as failed if its BeforeOpen ran while watched, and as closed
      // if no attempt was seen.
      const bool attempted = Attempts.Attempted(ds);
      add({number, name, ds->ClassName(), DatabaseNameOf(ds), attempted ? "failed" : "closed", ""},
          ds);
      ++(attempted ? r.Failed : r.Closed);
      continue;
    }
    std::string records;
    try {
      const std::int64_t count = ds->RecordCount();
      records = std::to_string(count);
      // A data set listed twice gets two rows and counts twice as open, but enters Opened once, so
      // that a caller printing records from it does not repeat them.
      if (std::none_of(r.Opened.begin(), r.Opened.end(),
                       [ds](const auto& p) { return p.first == ds; }))
        r.Opened.emplace_back(ds, count);
    } catch (const EDatabaseError& e) {
      Err << ErrPrefix << Printable(name)
          << ": cannot count the records: " << Printable(e.Message()) << '\n';
      records = "?";
      // The data set still counts as open, but stays out of Opened because it has no count to go
      // with it.
      r.CountFailed = true;
    }
    add({number, name, ds->ClassName(), DatabaseNameOf(ds), "open", records}, ds);
    ++r.Open;
  }

  Out << Printable(Title) << ": ";
  // Without entries neither the table nor the total time is printed.
  if (Entries.empty()) {
    Out << "no data sets\n";
    return r;
  }
  Out << Entries.size() << (Entries.size() == 1 ? " data set" : " data sets");
  // The first state shown follows a colon and later ones a comma, with zero counts left out: "3
  // data sets: 2 open, 1 failed".
  const char* sep = ": ";
  const std::pair<int, const char*> states[] = {{r.Open, "open"},
                                                {r.Failed, "failed"},
                                                {r.Closed, "closed"},
                                                {r.Missing, "missing"},
                                                {r.Unavailable, "unavailable"}};
  for (const auto& [count, word] : states) {
    if (count == 0)
      continue;
    Out << sep << count << ' ' << word;
    sep = ", ";
  }
  Out << '\n';
  table.Print(Out, "  ");
  for (const std::string& note : notes)
    Out << "  " << Printable(note) << '\n';
  if (Total)
    Out << "  Total: " << FormatDuration(*Total) << '\n';
  return r;
}

}  // namespace korvane::host
