#include "host/OpenReport.h"

#include <algorithm>
#include <ostream>

#include "host/TextTable.h"
#include "platform/data/DBTables.h"

namespace korvane::host {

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

TOpenAttempts::~TOpenAttempts() {
  for (THook& hook : FHooks)
    hook.DataSet->BeforeOpen = std::move(hook.Previous);
}

void TOpenAttempts::Watch(TDataSet* DataSet) {
  if (!DataSet || !FWatched.insert(DataSet).second)
    return;
  FHooks.push_back({DataSet, DataSet->BeforeOpen});
  TDataSetNotifyEvent previous = DataSet->BeforeOpen;
  const std::string name = previous.HandlerName();
  DataSet->BeforeOpen = TDataSetNotifyEvent(
      [this, previous = std::move(previous)](TDataSet* Sender) {
        FAttempted.insert(Sender);
        if (FOnAttempt)
          FOnAttempt();
        if (previous)
          previous(Sender);
      },
      name);
}

TOpenerOutcome PrintOpenerReport(std::ostream& Out, std::ostream& Err, std::string_view ErrPrefix,
                                 const std::string& Title, const TComponent* Module,
                                 const std::vector<TListedDataSet>& Entries,
                                 const TOpenAttempts& Attempts) {
  TOpenerOutcome r;
  TTextTable table({"#", "Name", "Kind", "Database", "State", "Records"},
                   {true, false, false, false, false, true});
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    TDataSet* ds = Entries[i].DataSet;
    const std::string number = std::to_string(i + 1);
    if (!ds) {
      const std::string& stored = Entries[i].StoredName;
      table.AddRow({number, stored.empty() ? "(none)" : stored, "-", "-", "missing", ""});
      ++r.Missing;
      continue;
    }
    const std::string name = DataSetName(Module, ds);
    if (!ds->Active()) {
      const bool attempted = Attempts.Attempted(ds);
      table.AddRow(
          {number, name, ds->ClassName(), DatabaseNameOf(ds), attempted ? "failed" : "closed", ""});
      ++(attempted ? r.Failed : r.Closed);
      continue;
    }
    std::string records;
    try {
      const std::int64_t count = ds->RecordCount();
      records = std::to_string(count);
      if (std::none_of(r.Opened.begin(), r.Opened.end(),
                       [ds](const auto& p) { return p.first == ds; }))
        r.Opened.emplace_back(ds, count);
    } catch (const EDatabaseError& e) {
      Err << ErrPrefix << Printable(name)
          << ": cannot count the records: " << Printable(e.Message()) << '\n';
      records = "?";
      r.CountFailed = true;
    }
    table.AddRow({number, name, ds->ClassName(), DatabaseNameOf(ds), "open", records});
    ++r.Open;
  }

  Out << Printable(Title) << ": ";
  if (Entries.empty()) {
    Out << "no data sets\n";
    return r;
  }
  Out << Entries.size() << (Entries.size() == 1 ? " data set" : " data sets");
  const char* sep = ": ";
  const std::pair<int, const char*> states[] = {
      {r.Open, "open"}, {r.Failed, "failed"}, {r.Closed, "closed"}, {r.Missing, "missing"}};
  for (const auto& [count, word] : states) {
    if (count == 0)
      continue;
    Out << sep << count << ' ' << word;
    sep = ", ";
  }
  Out << '\n';
  table.Print(Out, "  ");
  return r;
}

}  // namespace korvane::host
