#include "protowire/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "common/hex.hpp"

namespace protowire {
namespace {

// Lays out the shortest round-trip digits of a finite, non-zero magnitude. `sci` is the
// scientific form from to_chars ("1.2345e-05"), which holds exactly those digits.
void append_layout(std::string& out, std::string_view sci, bool exponent_form) {
    const auto e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars accepts a minus sign but no plus, and to_chars writes a plus for exponents from 0
    // up. Without this step "+03" would fail to parse and exponent would stay 0.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    if (exponent_form) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(exponent);
        return;
    }
    if (exponent < 0) {
        out += "0.";
        // For 0.05 the digits are "5" and the exponent is -2, so one zero goes between the point
        // and the digits.
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return;
    }
    // Exponent 3 means four digits before the point: 1500 has the digits "15" and gets two zeros
    // and ".0", while 1234.5 has "12345" and is split after the fourth digit.
    const auto int_len = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len);
    }
}

template <class F>
void append_floating(std::string& out, F value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    // Uses signbit because negative zero does not compare below 0 and would lose its sign.
    if (std::signbit(value)) out += '-';
    const F magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        out += "inf";
        return;
    }
    // Zero has to leave here: it is below 1e-4, so it would take the exponent form and come out as
    // "0e0".
    if (magnitude == 0) {
        out += "0.0";
        return;
    }
    char buf[64];
    // Runs on F itself, not on a widened double: 0.1f yields 1e-01, while the same value as a
    // double would need 0.10000000149011612.
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const bool exponent_form = magnitude >= F(1e16) || magnitude < F(1e-4);
    append_layout(out, std::string_view(buf, static_cast<size_t>(res.ptr - buf)), exponent_form);
}

void append_hex_escape(std::string& out, uint32_t code_point) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, code_point, 16);
    out += "\\u{";
    out.append(buf, static_cast<size_t>(res.ptr - buf));
    out += '}';
}

// Length of the well-formed UTF-8 sequence at the start of `s` and its code point, or 0.
size_t utf8_sequence(std::string_view s, uint32_t& code_point) {
    struct Lead {
        unsigned char mask, value;
        size_t len;
        uint32_t min;  // smallest code point of this length; below it the form is overlong
    };
    static constexpr Lead kLeads[] = {{0x80, 0x00, 1, 0},
                                      {0xE0, 0xC0, 2, 0x80},
                                      {0xF0, 0xE0, 3, 0x800},
                                      {0xF8, 0xF0, 4, 0x10000}};
    // Reads the first byte unchecked, so s must not be empty; both callers loop only while bytes
    // remain.
    const auto b0 = static_cast<unsigned char>(s[0]);
    const Lead* lead = nullptr;
    for (const Lead& l : kLeads) {
        // The four patterns exclude each other. A continuation byte (0x80 to 0xBF) or a byte from
        // 0xF8 up matches none of them.
        if ((b0 & l.mask) == l.value) lead = &l;
    }
    if (lead == nullptr) return 0;
    const size_t len = lead->len;
    const uint32_t min = lead->min;
    // Keeps the payload bits of the lead byte. For E2 82 AC that is 0x2; the next two bytes add
    // six bits each, giving 0x82 and then 0x20AC.
    code_point = b0 & static_cast<unsigned char>(~lead->mask);
    if (s.size() < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (b & 0x3F);
    }
    // C0 80, for example, decodes to 0, which is below the minimum of 0x80 for two bytes, and is
    // refused as overlong.
    if (code_point < min || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return 0;
    }
    return len;
}

}  // namespace

void append_double(std::string& out, double value) {
    append_floating(out, value);
}
void append_float(std::string& out, float value) {
    append_floating(out, value);
}

bool is_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        uint32_t cp = 0;
        const size_t len = utf8_sequence(bytes, cp);
        if (len == 0) return false;
        bytes.remove_prefix(len);
    }
    return true;
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        uint32_t cp = 0;
        const size_t len = utf8_sequence(text, cp);
        if (len == 0) {
            const auto b = static_cast<std::uint8_t>(text[0]);
            out += "\\x";
            corvane::append_hex(out, &b, 1);
            text.remove_prefix(1);
            continue;
        }
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
                    append_hex_escape(out, cp);
                } else {
                    out.append(text.substr(0, len));
                }
        }
        text.remove_prefix(len);
    }
    out += '"';
}

}  // namespace protowire
