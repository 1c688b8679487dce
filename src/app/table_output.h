// Rows the sysop's commands print: aligned columns for a person, tabs for a program.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quorvex {

/// Prints rows to out as aligned columns (columns) or tab-separated.
void printTable(const std::vector<std::vector<std::string>>& rows, bool columns,
                FILE* out = stdout);

}  // namespace quorvex
