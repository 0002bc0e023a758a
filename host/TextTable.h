// TextTable: listings in aligned columns, as the commands print them.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::host {

class TTextTable {
 public:
  // RightAligned[i] aligns column i to the right (numbers); missing entries
  // mean left.
  explicit TTextTable(std::vector<std::string> Header, std::vector<bool> RightAligned = {});

  void AddRow(std::vector<std::string> Cells);
  bool Empty() const noexcept { return FRows.empty(); }

  // The header and the rows, each line starting with Indent. The last
  // column is not padded.
  void Print(std::ostream& Out, std::string_view Indent) const;

 private:
  std::vector<std::string> FHeader;
  std::vector<bool> FRight;
  std::vector<std::vector<std::string>> FRows;
};

// The width of UTF-8 text on a terminal, counted in code points.
std::size_t TextWidth(std::string_view Text) noexcept;

// A value as one cell: tabs, line breaks and other control characters
// escaped ("\n", "\x01"), and cut to at most MaxWidth code points, the cut
// marked with "...".
std::string CellText(std::string_view Value, std::size_t MaxWidth);

}  // namespace korvane::host
