// CheckReport: what korvane check found, gathered first and then printed in
// the form asked for: the text a person reads, JSON for scripts, or SARIF
// 2.1.0 for code-scanning views.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "host/FormPlaces.h"

namespace korvane::host {

enum class TCheckFormat { Text, Json, Sarif };

// The kinds of finding. Their ids are stable: scripts and code-scanning
// views key on them.
struct TCheckRule {
  const char* Id;           // "unresolved-entry"
  const char* Name;         // "UnresolvedEntry"
  const char* Section;      // the heading the text report lists it under
  const char* Description;  // one sentence
};

inline constexpr TCheckRule UnresolvedEntryRule{
    "unresolved-entry", "UnresolvedEntry", "entries that name nothing",
    "An entry of an opener's list stores the name of a data set that none of the modules read "
    "holds."};
inline constexpr TCheckRule EmptyEntryRule{"empty-entry", "EmptyEntry", "entries that name nothing",
                                           "An entry of an opener's list names no data set."};
inline constexpr TCheckRule DuplicateDataSetRule{
    "duplicate-data-set", "DuplicateDataSet", "data sets listed twice",
    "A data set is named by more than one entry of an opener's list."};
inline constexpr TCheckRule ForeignDataSetRule{
    "foreign-data-set", "ForeignDataSet", "data sets of another module",
    "An entry of an opener's list names a data set of another module."};

// Every rule, in the order the text report prints their sections.
inline constexpr const TCheckRule* CheckRules[] = {&UnresolvedEntryRule, &EmptyEntryRule,
                                                   &DuplicateDataSetRule, &ForeignDataSetRule};

struct TCheckFinding {
  const TCheckRule* Rule = nullptr;
  // As the text report prints it under its opener ("entry 3 names Table9:
  // MainForm has no component Table9").
  std::string Message;
  int Entry = 0;     // the entry of the list it is about, from 1
  TFormPlace Place;  // in the opener's file; not Known when the file did not give it
};

// One entry of an opener's list as the report shows it.
struct TCheckedEntry {
  int Number = 0;
  std::string Name;  // as the opener's module names it; the stored name when it found nothing
  std::string Kind;  // the data set's class; empty when the entry found nothing
  std::string Database;
  // Why a data set of a class the program lacks is not checked ("class
  // TADOTable is not available here"); such an entry is no finding.
  std::string Unavailable = {};
};

struct TCheckedOpener {
  std::string Name;  // "Module.Opener"
  std::string File;
  std::vector<TCheckedEntry> Order;
  std::vector<TCheckFinding> Findings;  // by section, each in list order
};

struct TCheckReport {
  std::vector<std::string> Files;  // as named on the command line
  std::vector<TCheckedOpener> Openers;

  std::size_t FindingCount() const noexcept;
};

// Prints the whole report on Out in Format. The JSON and SARIF output is
// ASCII: every other character is escaped, and a byte that is not UTF-8
// (a file name in an 8-bit code page, say) reads as U+FFFD.
void PrintCheckReport(const TCheckReport& Report, TCheckFormat Format, std::ostream& Out);

// A file name as a URI reference: a relative one stays relative, an
// absolute one becomes a file: URI; bytes other than letters, digits,
// "-._~" and "/" are percent-encoded, so the URI names the file exactly.
std::string FileUri(std::string_view FileName);

}  // namespace korvane::host
