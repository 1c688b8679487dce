// The caller picks the characters their terminal shows by example: the same small box drawn
// once in code page 437 bytes and once in UTF-8, each labelled.
#pragma once

#include <string>

#include "caller/line_caller.h"
#include "line/charset.h"

namespace quorvex {

/// The question's last row, below the samples; Enter takes Auto.
inline constexpr char kCharsetQuestion[] =
    "A)uto (the board decides), P)C (code page 437), U)TF-8 [A]: ";

/// The two sample boxes with their labels, as the bytes that go out unchanged.
std::string charsetSamples();

/// Shows the samples and asks; the caller's choice.
Charset askCharset(LineCaller& caller);

/// What the caller is told after choosing, by name of the set.
std::string charsetChosenText(Charset charset);

}  // namespace quorvex
