// The board check: what a visit with these settings would read, as findings.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "config/finding.h"
#include "host/file_system.h"
#include "visit/visit_settings.h"

namespace quorvex {

/// The findings of checking what a visit with these settings would read; the bulletins new
/// since the caller's last call are listed when lastCallGiven.
std::vector<Finding> boardFindings(FileSystem& files, const VisitSettings& visit,
                                   bool lastCallGiven);

/// One finding as --check prints it, without the line end.
std::string findingLine(const Finding& finding);

/// Before a listener or a door serves anyone: the check --check makes of visit. When some callers'
/// every visit would end with a failure message, prints those problems to errors in --check's
/// words and gives false: the board is not served. Every other problem goes to warn.
bool boardMayServe(FileSystem& files, const VisitSettings& visit, FILE* errors,
                   const std::function<void(const std::string&)>& warn);

}  // namespace quorvex
