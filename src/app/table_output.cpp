#include "app/table_output.h"

#include <algorithm>

namespace quorvex {

void printTable(const std::vector<std::vector<std::string>>& rows, bool columns, FILE* out) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += columns ? "  " : "\t";
      line += row[i];
      if (columns && i + 1 < row.size()) line.append(widths[i] - row[i].size(), ' ');
    }
    while (columns && !line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(out, "%s\n", line.c_str());
  }
}

}  // namespace quorvex
