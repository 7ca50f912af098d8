#pragma once
// Building blocks of the log-line rendering of messages: numbers and quoted text in the forms the
// log lines use.

#include <string>
#include <string_view>

namespace protowire {

// Shortest text that reads back as the same double: 1.0, 0.5, -0.0, 1e16, 1.5e-5, NaN, inf.
// Plain decimal for magnitudes from 1e-4 up to (not including) 1e16, exponent form otherwise;
// a whole number in decimal form keeps one fractional digit.
void append_double(std::string& out, double value);
void append_float(std::string& out, float value);

// The text in double quotes; '"' and '\' are escaped, and so are control characters (\n, \t,
// \r, \0, others as \u{hex}, C1 controls included). Bytes that are not UTF-8 appear as \xHH.
void append_quoted(std::string& out, std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_utf8(std::string_view bytes);

}  // namespace protowire
