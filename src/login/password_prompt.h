// The sysop types a new password: twice with echo off at a terminal, or once as a line of
// standard input when that is a pipe or a file (for scripts). Never from the command line,
// where every user of the machine could read it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace quorvex {

/// How often a sysop at a terminal is asked when the two entries differ or break the rules.
inline constexpr int kPasswordTries = 3;

/// The password read from fd (prompts written to prompts); nothing, with error set, when the
/// input ended, or the two entries differ or the password breaks the rules kPasswordTries
/// times at a terminal (once from a pipe or a file).
std::optional<std::string> readNewPassword(int fd, FILE* prompts, std::string& error);

/// Overwrites a password's bytes before its memory is given back.
void forgetPassword(std::string& password);

}  // namespace quorvex
