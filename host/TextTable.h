// TextTable: listings in aligned columns, as the commands print them, and
// the escaping that keeps every value read from a form file or a database
// from acting on the terminal or forging lines of the output.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::host {

class TTextTable {
 public:
  // RightAligned[i] aligns column i to the right (numbers); missing entries
  // mean left. Every cell (the header too) is shown as CellText(cell,
  // MaxWidth) shows it.
  explicit TTextTable(std::vector<std::string> Header, std::vector<bool> RightAligned = {},
                      std::size_t MaxWidth = std::numeric_limits<std::size_t>::max());

  void AddRow(std::vector<std::string> Cells);
  bool Empty() const noexcept { return FRows.empty(); }

  // The header and the rows, each line starting with Indent, the columns
  // padded to the same display width. The last column is not padded.
  void Print(std::ostream& Out, std::string_view Indent) const;

 private:
  std::vector<std::string> FHeader;
  std::vector<bool> FRight;
  std::size_t FMaxWidth;
  std::vector<std::vector<std::string>> FRows;
};

// The columns UTF-8 text takes on a terminal: two for East Asian wide and
// full-width characters, none for combining marks and zero-width
// characters, one for the rest (an invalid byte counts one). The same
// whatever the user's locale is.
std::size_t TextWidth(std::string_view Text) noexcept;

// A value read from a form file or a database (a name, a path, SQL, a
// message) as it may be printed: control characters (C0, DEL and C1), the
// bidirectional controls and the backslash shown as escapes ("\n", "\r",
// "\t", "\\", "\x1b", "\u009b", "\u202e"), each byte of invalid UTF-8 as
// "\xNN". Everything else is kept.
std::string Printable(std::string_view Value);

// A value as one cell: Printable, and cut to at most MaxWidth display
// columns, the cut marked with "...".
std::string CellText(std::string_view Value, std::size_t MaxWidth);

}  // namespace korvane::host
