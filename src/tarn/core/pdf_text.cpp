/*
 * Converts PDF bytes to UTF-8 text for messages and the report. It holds a UTF-8 encoder, a
 * repairing UTF-8 decoder, a strict validator, and the decoding of PDF text strings as UTF-16BE,
 * BOM-prefixed UTF-8 or PDFDocEncoding. It also renders objects as short text and decodes
 * ASCIIHexDecode streams under a size limit. Code points are written through append_utf8, which
 * turns anything that is not a Unicode scalar value into U+FFFD. utf8_lossy and decode_text_string
 * substitute U+FFFD for malformed input instead of failing.
 */
#include "tarn/core/pdf_text.hpp"

#include <array>
#include <cstdio>

#include "pdf/lexer.hpp"

namespace tarn {

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values past 0x10FFFF have no UTF-8 form, so they become U+FFFD; 0xE9 takes
    // the two-byte branch and gives C3 A9.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        // len stays 0 for leads 0x80 to 0xC1 and 0xF5 to 0xFF, and each such byte becomes one
        // U+FFFD.
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        }
        if (len == 0) {
            append_utf8(out, 0xFFFD);
            ++i;
            continue;
        }
        // Maximal subpart: stop at the first byte that cannot continue.
        std::size_t j = 1;
        bool ok = true;
        for (; j < len; ++j) {
            if (i + j >= s.size()) {
                ok = false;
                break;
            }
            auto b = static_cast<unsigned char>(s[i + j]);
            bool valid = (b & 0xC0) == 0x80;
            // Only the second byte has a narrower range: after E0 and F0 it rules out overlong
            // forms, after ED surrogates, after F4 values past U+10FFFF.
            if (j == 1) {
                if (b0 == 0xE0 && b < 0xA0) valid = false;
                if (b0 == 0xED && b > 0x9F) valid = false;
                if (b0 == 0xF0 && b < 0x90) valid = false;
                if (b0 == 0xF4 && b > 0x8F) valid = false;
            }
            if (!valid) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok || cp < min) {
            append_utf8(out, 0xFFFD);
            // j is the index of the byte that failed or the end of input, so only the bytes before
            // it are replaced, and the failing byte is read again as a possible lead. For example,
            // E2 82 41 gives one U+FFFD for E2 82, then A.
            i += j;
            continue;
        }
        append_utf8(out, cp);
        i += len;
    }
    return out;
}

namespace {

constexpr char32_t pdf_doc_char(unsigned char b) {
    constexpr std::array<char32_t, 8> low = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    constexpr std::array<char32_t, 32> high = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD};
    // Bytes 0x18 to 0x1F and 0x80 to 0x9F are looked up in the two tables, 0x7F gives U+FFFD, and
    // 0xA0 is the one other byte remapped; all others keep their own code.
    if (b >= 0x18 && b <= 0x1F) return low[b - 0x18];
    if (b >= 0x80 && b <= 0x9F) return high[b - 0x80];
    if (b == 0x7F) return 0xFFFD;
    if (b == 0xA0) return 0x20AC;
    return b;
}

}  // namespace

std::string decode_text_string(std::string_view bytes) {
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        std::size_t i = 2;
        while (i + 1 < bytes.size()) {
            char32_t u = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
            i += 2;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 < bytes.size()) {
                    char32_t l = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
                    if (l >= 0xDC00 && l <= 0xDFFF) {
                        i += 2;
                        // A high surrogate followed by a low one forms one code point: D83D DE00
                        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
                        continue;
                    }
                }
                // A high surrogate without a low one gives U+FFFD, and the unit after it is read
                // again on its own.
                append_utf8(out, 0xFFFD);
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                append_utf8(out, 0xFFFD);
            } else {
                append_utf8(out, u);
            }
        }
        // An odd byte left at the end gives one U+FFFD.
        if (i < bytes.size()) append_utf8(out, 0xFFFD);
        return out;
    }
    // The EF BB BF prefix is dropped and the rest is repaired by utf8_lossy.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return utf8_lossy(bytes.substr(3));
    // PDFDocEncoding: runs of the bytes it shares with ASCII are copied
    // whole, the others encoded one by one.
    out.reserve(bytes.size());
    const auto same_as_ascii = [](unsigned char b) { return b < 0x18 || (b >= 0x20 && b < 0x7F); };
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t run = i;
        while (run < bytes.size() && same_as_ascii(static_cast<unsigned char>(bytes[run]))) ++run;
        out.append(bytes.data() + i, run - i);
        if (run == bytes.size()) break;
        append_utf8(out, pdf_doc_char(static_cast<unsigned char>(bytes[run])));
        i = run + 1;
    }
    return out;
}

namespace {

// %.6f never uses exponent form, and 64 bytes hold the widest float (39 integer digits plus sign,
// point and six decimals). Trimming then turns 1.500000 into 1.5 and 2.000000 into 2.0.
std::string real_text(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(value));
    std::string s = buf;
    // Trailing zeros go while at least one digit stays after the point.
    if (auto dot = s.find('.'); dot != std::string::npos) {
        while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
    }
    return s;
}

// Nested arrays are rendered recursively; the parser bounds their depth.
void render(const pdf::Object& o, std::string& out) {
    using pdf::ObjectType;
    switch (o.type()) {
    case ObjectType::Null: out += "null"; break;
    case ObjectType::Boolean: out += "boolean"; break;
    case ObjectType::Integer: out += std::to_string(*o.as_integer()); break;
    case ObjectType::Real: out += real_text(*o.as_real()); break;
    case ObjectType::Name: out += "/" + utf8_lossy(o.as_name()->bytes); break;
    case ObjectType::String: out += decode_text_string(o.as_string()->bytes); break;
    case ObjectType::Array: {
        out += "[";
        bool first = true;
        for (const auto& e : *o.as_array()) {
            if (!first) out += ", ";
            first = false;
            render(e, out);
        }
        out += "]";
        break;
    }
    // Dictionaries and streams show only their entry count or data length; references show as
    // number, generation and R, e.g. "12 0 R".
    case ObjectType::Dictionary:
        out += "dictionary(size = " + std::to_string(o.as_dictionary()->size()) + ")";
        break;
    case ObjectType::Stream:
        out += "stream(size = " + std::to_string(o.as_stream()->data.size()) + ")";
        break;
    case ObjectType::Reference: {
        auto r = *o.as_reference();
        out += std::to_string(r.number) + " " + std::to_string(r.generation) + " R";
        break;
    }
    }
}

}  // namespace

std::string object_value_text(const pdf::Object& object) {
    std::string out;
    render(object, out);
    return out;
}

std::string object_text(const pdf::Object& object) {
    if (auto s = object.as_string()) return decode_text_string(s->bytes);
    return object_value_text(object);
}

// Decodes only when /Filter is the name ASCIIHexDecode, otherwise returns no value. Whitespace is
// skipped, '>' ends the data and any other non-hex character is an error. Digits pair up high then
// low, so "4A" gives byte 0x4A.
AsciiHexDecoded decode_ascii_hex_stream(const pdf::Stream& stream, std::size_t limit) {
    const pdf::Object* filter = stream.dict.get("Filter");
    if (!filter || !filter->is_name("ASCIIHexDecode")) return std::nullopt;
    std::string out;
    int high = -1;
    auto too_large = [&] {
        return AsciiHexDecodeError{"decoded stream exceeds configured limit of " + std::to_string(limit) + " bytes"};
    };
    for (unsigned char c : stream.data) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
        if (c == '>') break;
        const int v = pdf::hex_digit_value(c);
        if (v < 0) return AsciiHexDecoded(AsciiHexDecodeError{"invalid ASCII hexadecimal stream"});
        if (high < 0) {
            high = v;
            continue;
        }
        if (out.size() + 1 >= limit) return AsciiHexDecoded(too_large());
        out += static_cast<char>((high << 4) | v);
        high = -1;
    }
    // An odd final digit is the high half with a zero low half: "4" gives 0x40.
    if (high >= 0) {
        if (out.size() + 1 >= limit) return AsciiHexDecoded(too_large());
        out += static_cast<char>(high << 4);
    }
    return AsciiHexDecoded(std::move(out));
}

// Each byte becomes the character of the same code, so bytes from 0x80 up take two UTF-8 bytes
// each.
std::string signature(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) append_utf8(out, b);
    return out;
}

// Unlike utf8_lossy, this stops at the first malformed sequence: a bad lead, a truncated sequence,
// a second byte outside low to high, or a later non-continuation byte all return false. For
// example, ED A0 80 fails because ED limits the second byte to 0x9F.
bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The second byte's range: narrower after E0, ED, F0 and F4, which is
        // what rules out overlong forms, surrogates and values past U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // Checked before indexing, so a lead near the end never reads past the input.
        if (n - i < length) return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace tarn
