/*
 * Turns a finished TCheckReport into text, JSON or SARIF. PrintCheckReport picks the printer, and
 * each one walks the openers in report order without changing the report. The text printer writes
 * as it goes and passes names and messages through Printable; the other two build the whole
 * document in memory and leave the escaping to Dump. CheckRules ties the formats to the findings:
 * its order sets the text headings and the SARIF rule indexes, so a rule used by a finding must be
 * listed there.
 */
#include "host/CheckReport.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "host/BuildInfo.h"
#include "host/TextTable.h"

namespace korvane::host {

namespace {

using TJson = nlohmann::ordered_json;

std::string Plural(std::size_t N, const char* One, const char* Many) {
  return std::to_string(N) + ' ' + (N == 1 ? One : Many);
}

// Every character outside ASCII escaped, so that nothing in a value acts
// on a terminal the output is shown on; bytes that are not UTF-8 cannot be
// told in JSON and become U+FFFD.
void Dump(const TJson& Document, std::ostream& Out) {
  // The library's default error handler throws on bytes that are not UTF-8; replace keeps an odd
  // file name from costing the whole report.
  Out << Document.dump(2, ' ', true, TJson::error_handler_t::replace) << '\n';
}

// Lets a script tell a missing value from a real one by type, where the text report shows "-" or
// "(none)".
TJson OrNull(const std::string& Value) {
  return Value.empty() ? TJson(nullptr) : TJson(Value);
}

void PrintText(const TCheckReport& Report, std::ostream& Out) {
  // Also tells, after the loop, whether any opener was printed, so that the blank line before the
  // summary is left out when there was none.
  bool first = true;
  for (const TCheckedOpener& o : Report.Openers) {
    if (!first)
      Out << '\n';
    first = false;
    Out << Printable(o.Name) << " (" << Printable(o.File) << ")\n";
    if (o.Order.empty()) {
      Out << "  opening order: empty\n";
    } else {
      TTextTable order({"#", "Name", "Kind", "Database"}, {true, false, false, false});
      for (const TCheckedEntry& e : o.Order)
        order.AddRow({std::to_string(e.Number), e.Name.empty() ? "(none)" : e.Name,
                      e.Kind.empty() ? "-" : e.Kind, e.Database.empty() ? "-" : e.Database});
      Out << "  opening order:\n";
      order.Print(Out, "    ");
    }
    // Set at the first unavailable entry, so the heading appears once, and not at all when there
    // is none.
    bool unavailable = false;
    for (const TCheckedEntry& e : o.Order) {
      if (e.Unavailable.empty())
        continue;
      if (!unavailable)
        Out << "  data sets of classes not available here (not counted):\n";
      unavailable = true;
      Out << "    entry " << e.Number << ": " << Printable(e.Name) << ": "
          << Printable(e.Unavailable) << '\n';
    }
    // Rules that share a heading are listed together, in list order.
    std::string_view printed;
    // UnresolvedEntryRule and EmptyEntryRule share a section: the first prints the findings of
    // both and the second is skipped. Only the section just printed is remembered, so rules that
    // share one must stay next to each other in CheckRules.
    for (const TCheckRule* rule : CheckRules) {
      if (rule->Section == printed)
        continue;
      bool heading = false;
      for (const TCheckFinding& f : o.Findings) {
        // The view makes this a comparison of the heading's text; two char pointers would be
        // compared by address.
        if (std::string_view(f.Rule->Section) != rule->Section)
          continue;
        if (!heading)
          Out << "  " << rule->Section << ":\n";
        heading = true;
        Out << "    " << Printable(f.Message) << '\n';
      }
      printed = rule->Section;
    }
    Out << "  "
        << (o.Findings.empty() ? "nothing found" : Plural(o.Findings.size(), "finding", "findings"))
        << '\n';
  }
  if (!first)
    Out << '\n';
  const std::size_t findings = Report.FindingCount();
  Out << "checked " << Plural(Report.Openers.size(), "opener", "openers") << " in "
      << Plural(Report.Files.size(), "file", "files") << ": "
      << (findings ? Plural(findings, "finding", "findings") : "nothing found") << '\n';
}

// Findings go into one flat array, each repeating its file and opener so that it can be read
// alone. Under an opener, "findings" is just their number.
void PrintJson(const TCheckReport& Report, std::ostream& Out) {
  TJson openers = TJson::array();
  TJson findings = TJson::array();
  for (const TCheckedOpener& o : Report.Openers) {
    TJson order = TJson::array();
    for (const TCheckedEntry& e : o.Order) {
      TJson entry = {{"entry", e.Number},
                     {"name", OrNull(e.Name)},
                     {"kind", OrNull(e.Kind)},
                     {"database", OrNull(e.Database)}};
      // Only on an entry whose data set is of a class the program lacks.
      if (!e.Unavailable.empty())
        entry["unavailable"] = e.Unavailable;
      order.push_back(std::move(entry));
    }
    openers.push_back({{"opener", o.Name},
                       {"file", o.File},
                       {"order", std::move(order)},
                       {"findings", o.Findings.size()}});
    for (const TCheckFinding& f : o.Findings) {
      const TFormPlace& p = f.Place;
      findings.push_back({{"file", o.File},
                          {"line", p.Line ? TJson(p.Line) : TJson(nullptr)},
                          {"column", p.Line ? TJson(p.Column) : TJson(nullptr)},
                          {"offset", p.Offset ? TJson(*p.Offset) : TJson(nullptr)},
                          {"rule", f.Rule->Id},
                          {"message", f.Message},
                          {"opener", o.Name},
                          {"entry", f.Entry}});
    }
  }
  Dump({{"files", Report.Files},
        {"openers", std::move(openers)},
        {"findings", std::move(findings)},
        {"summary",
         {{"files", Report.Files.size()},
          {"openers", Report.Openers.size()},
          {"findings", Report.FindingCount()}}}},
       Out);
}

// The folder relative file names are taken from, as the base of their URIs.
const char* const kSourceRoot = "SRCROOT";

void PrintSarif(const TCheckReport& Report, std::ostream& Out) {
  TJson rules = TJson::array();
  // Written in CheckRules order, which is what lets ruleIndex below point into this array.
  for (const TCheckRule* rule : CheckRules)
    rules.push_back({{"id", rule->Id},
                     {"name", rule->Name},
                     {"shortDescription", {{"text", rule->Description}}},
                     {"defaultConfiguration", {{"level", "warning"}}}});
  bool relative = false;
  TJson results = TJson::array();
  for (const TCheckedOpener& o : Report.Openers) {
    for (const TCheckFinding& f : o.Findings) {
      TJson artifact = {{"uri", FileUri(o.File)}};
      // A relative name is given a base to be resolved against, and one such name is enough for
      // the run to declare that base further down.
      if (!std::filesystem::path(o.File).is_absolute()) {
        artifact["uriBaseId"] = kSourceRoot;
        relative = true;
      }
      TJson physical = {{"artifactLocation", std::move(artifact)}};
      // A line and column are preferred, then a byte offset. With neither, the result names the
      // file alone and has no region.
      if (f.Place.Line)
        physical["region"] = {{"startLine", f.Place.Line}, {"startColumn", f.Place.Column}};
      else if (f.Place.Offset)
        physical["region"] = {{"byteOffset", *f.Place.Offset}};
      std::size_t index = 0;
      // The loop has no other end than a match, so it relies on f.Rule pointing at one of the
      // rules in CheckRules. A duplicate finding stops at index 2.
      while (CheckRules[index] != f.Rule)
        ++index;
      results.push_back({{"ruleId", f.Rule->Id},
                         {"ruleIndex", index},
                         {"level", "warning"},
                         {"message", {{"text", o.Name + ": " + f.Message}}},
                         {"locations", {{{"physicalLocation", std::move(physical)}}}}});
    }
  }
  // The run can be called successful because a form that fails to load ends the command before any
  // report is printed.
  TJson run = {
      {"tool",
       {{"driver", {{"name", "korvane"}, {"version", Version}, {"rules", std::move(rules)}}}}},
      {"invocations", {{{"executionSuccessful", true}}}}};
  if (relative) {
    // With an error code, current_path does not throw but gives an empty path, which the next step
    // would turn into "/". The base is therefore declared only when there was no error.
    std::error_code error;
    std::string here = std::filesystem::current_path(error).string();
    if (!here.ends_with('/'))
      here += '/';  // a base URI names a folder
    if (!error)
      run["originalUriBaseIds"] = {{kSourceRoot, {{"uri", FileUri(here)}}}};
  }
  // Columns count characters, as the messages of the text report do.
  run["columnKind"] = "unicodeCodePoints";
  run["results"] = std::move(results);
  Dump({{"$schema",
         "https://docs.oasis-open.org/sarif/sarif/v2.1.0/os/schemas/sarif-schema-2.1.0.json"},
        {"version", "2.1.0"},
        {"runs", TJson::array({std::move(run)})}},
       Out);
}

}  // namespace

// Counted afresh from the openers at each call, so the summaries and the exit status rest on the
// same findings.
std::size_t TCheckReport::FindingCount() const noexcept {
  std::size_t n = 0;
  for (const TCheckedOpener& o : Openers)
    n += o.Findings.size();
  return n;
}

void PrintCheckReport(const TCheckReport& Report, TCheckFormat Format, std::ostream& Out) {
  switch (Format) {
    case TCheckFormat::Text:
      PrintText(Report, Out);
      break;
    case TCheckFormat::Json:
      PrintJson(Report, Out);
      break;
    case TCheckFormat::Sarif:
      PrintSarif(Report, Out);
      break;
  }
  Out.flush();
}

std::string FileUri(std::string_view FileName) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = FileName.starts_with('/') ? "file://" : "";
  for (const char c : FileName) {
    // Where char is signed, a byte above 0x7F would be negative and index outside hex. As
    // unsigned, 0xC3 gives the digits at 12 and 3, "%C3".
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += hex[b >> 4];
      uri += hex[b & 0xF];
    }
  }
  return uri;
}

}  // namespace korvane::host
