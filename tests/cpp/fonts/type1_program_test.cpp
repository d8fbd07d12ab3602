/*
 * Tests the Type 1 font reader against fonts built by a small writer in this file. The writer
 * turns a Program description into PFA binary, PFA hexadecimal or PFB bytes: charstrings are
 * encrypted with key 4330 after lenIV filler bytes, then the whole private text with key 55665
 * after four zero bytes. The bytes go to CachedType1Program or to the free decoding functions.
 * Each test compares the names, widths and encoding that come back with the Program that produced
 * them, so the writer and the reader must agree on every byte of layout and encryption.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/fonts/type1_program.hpp"

namespace tarn {
namespace {

// ---------------------------------------------------------------------------
// A small Type 1 writer: the encryption of the format and programs in PFA
// (binary or hexadecimal eexec) and PFB form.

std::string encrypt(std::string_view plain, std::uint16_t r) {
    // Each ciphertext byte is the plain byte XOR the high byte of the running key r.
    std::string out;
    for (char ch : plain) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ (r >> 8));
        // The key advances from the ciphertext byte, not the plain one, so a decryptor can follow
        // r from the bytes it reads; the uint16_t cast keeps r modulo 65536.
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Reads digits in pairs; an odd trailing digit is dropped because the loop needs both characters
// of a pair.
std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// line counts bytes, not digits, and must be nonzero: with 32, each line holds 64 digits and ends
// in CR LF.
std::string to_hex(std::string_view bytes, std::size_t line) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
        if ((i + 1) % line == 0) out += "\r\n";
    }
    return out;
}

// Charstring numbers in each of the format's encodings.
std::string small(int v) { return std::string(1, static_cast<char>(v + 139)); }  // -107..107
// Two-byte form for 108..1131: the first byte is 247 plus the high part of v-108, the second is
// the low part; 720 gives 612 = 2*256+100, so bytes 249 and 100.
std::string positive(int v) {  // 108..1131
    return {static_cast<char>(247 + (v - 108) / 256), static_cast<char>((v - 108) % 256)};
}
// Same split of -v-108 from base 251; -1131 gives 1023 = 3*256+255, so bytes 254 and 255.
std::string negative(int v) {  // -1131..-108
    return {static_cast<char>(251 + (-v - 108) / 256), static_cast<char>((-v - 108) % 256)};
}
// Escape byte 255 followed by the two's-complement value, most significant byte first; it also
// encodes values a shorter form could, which the five-bytes-small-value case relies on.
std::string wide(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {'\xFF', static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
            static_cast<char>(u)};
}
// Picks the shortest encoding for v, so num(720) is two bytes and num(100000) is five.
std::string num(int v) {
    if (v >= -107 && v <= 107) return small(v);
    if (v >= 108 && v <= 1131) return positive(v);
    if (v >= -1131 && v <= -108) return negative(v);
    return wide(v);
}

// Command bytes; the two-byte commands start with the escape byte 12.
const std::string kHsbw = "\x0D";
const std::string kSbw = "\x0C\x07";
const std::string kDiv = "\x0C\x0C";
const std::string kCallsubr = "\x0A";
const std::string kReturn = "\x0B";
const std::string kEndchar = "\x0E";
const std::string kHstem = "\x01";
const std::string kCallothersubr = "\x0C\x10";
const std::string kPop = "\x0C\x11";
const std::string kSeac = "\x0C\x06";

// A font to build; each test copies the sample and edits one field, and the writer functions below
// turn it into bytes.
struct Program {
    // Unset means no /lenIV entry is written, and the writer then encrypts with 4 filler bytes.
    std::optional<int> len_iv;
    std::vector<std::pair<int, std::string>> subrs;                  // index, plain charstring
    std::vector<std::pair<std::string, std::string>> glyphs;         // name, plain charstring
    // reader_definition may be emptied, or define a different name, to test names the reader knows
    // without a definition and names it must not accept.
    std::string reader = "RD";                                       // name used before binary data
    std::string reader_definition = "/RD{string currentfile exch readstring pop}executeonly def\n";
    std::string encoding = "/Encoding StandardEncoding def\n";
};

// A negative lenIV stores the charstring as is, which lets tests plant readable bytes; otherwise
// len_iv filler bytes are prepended before encryption.
std::string encrypt_charstring(const Program& p, std::string_view plain) {
    const int len_iv = p.len_iv.value_or(4);
    if (len_iv < 0) return std::string(plain);
    return encrypt(std::string(static_cast<std::size_t>(len_iv), 'x') + std::string(plain), 4330);
}

// The length counts the stored bytes including the lenIV filler: a 4-byte charstring with the
// default lenIV gives "8 RD " followed by 8 bytes.
std::string binary_entry(const Program& p, std::string_view plain) {
    const std::string data = encrypt_charstring(p, plain);
    return std::to_string(data.size()) + " " + p.reader + " " + data;
}

// Builds the decrypted eexec text: the Private dict with lenIV when set, the Subrs entries closed
// by NP, the CharStrings dict closed by ND, then the PostScript that ends the font.
std::string private_text(const Program& p) {
    std::string t = "dup /Private 8 dict dup begin\n" + p.reader_definition +
                    "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
                    "/BlueValues [-15 0 700 715] def\n/password 5839 def\n";
    if (p.len_iv) t += "/lenIV " + std::to_string(*p.len_iv) + " def\n";
    t += "/OtherSubrs [{} {} {} {systemdict /internaldict known not {pop 3} if} executeonly] def\n";
    // The array size is the number of pairs given, while each entry uses the index its pair names.
    t += "/Subrs " + std::to_string(p.subrs.size()) + " array\n";
    for (const auto& [index, code] : p.subrs) t += "dup " + std::to_string(index) + " " + binary_entry(p, code) + " NP\n";
    t += "ND\n2 index /CharStrings " + std::to_string(p.glyphs.size()) + " dict dup begin\n";
    for (const auto& [name, code] : p.glyphs) t += "/" + name + " " + binary_entry(p, code) + " ND\n";
    t += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
    return t;
}

std::string clear_text(const Program& p) {
    return "%!PS-AdobeFont-1.0: TestFont 001.000\n11 dict begin\n/FontName /TestFont def\n/PaintType 0 def\n"
           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n" +
           p.encoding + "currentdict end\ncurrentfile eexec\r\n";
}

// Four zero bytes before the text make the ciphertext start with 0xD9: not
// whitespace and not a hex digit, as binary eexec data must.
std::string eexec_binary(const Program& p) { return encrypt(std::string(4, '\0') + private_text(p), 55665); }

// Eight lines of 64 zeros, 512 in all, then cleartomark.
std::string trailer() {
    std::string t;
    for (int i = 0; i < 8; ++i) t += std::string(64, '0') + "\n";
    return t + "cleartomark\n";
}

// In binary form the raw ciphertext follows the header directly; in hex form it is written as
// lines of 64 digits.
std::string pfa_binary(const Program& p) { return clear_text(p) + eexec_binary(p) + "\n" + trailer(); }
std::string pfa_hex(const Program& p) { return clear_text(p) + to_hex(eexec_binary(p), 32) + "\n" + trailer(); }

// Header: marker byte 128, the type, then a little-endian 32-bit length; announced overrides that
// length so tests can make it disagree with the payload.
std::string segment(std::uint8_t type, std::string_view payload, std::optional<std::uint32_t> announced = {}) {
    const std::uint32_t n = announced.value_or(static_cast<std::uint32_t>(payload.size()));
    std::string s = {'\x80', static_cast<char>(type), static_cast<char>(n), static_cast<char>(n >> 8),
                     static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
    return s + std::string(payload);
}
// Clear text as type 1, encrypted part as type 2, trailer as type 1, then the type 3 end marker,
// which carries no length.
std::string pfb(const Program& p) {
    return segment(1, clear_text(p)) + segment(2, eexec_binary(p)) + segment(1, trailer()) + "\x80\x03";
}

CachedType1Program program_of(std::string bytes) {
    return CachedType1Program(std::make_shared<const std::string>(std::move(bytes)));
}

std::set<std::string> names_of(const Program& p) {
    std::set<std::string> names;
    for (const auto& [name, code] : p.glyphs) names.insert(name);
    return names;
}

// Widths: .notdef 250 and A 667 through hsbw, B 556 through sbw, and space 720, whose operands
// subroutine 0 pushes before hsbw runs; kSampleWidths lists the same values.
Program sample_program() {
    Program p;
    p.subrs = {{0, small(0) + num(720) + kReturn}, {1, kReturn}};
    p.glyphs = {{".notdef", small(0) + positive(250) + kHsbw + kEndchar},
                {"A", num(10) + num(667) + kHsbw + num(100) + num(200) + "\x15" + kEndchar},
                {"B", small(0) + small(0) + num(556) + small(0) + kSbw + kEndchar},
                {"space", small(0) + kCallsubr + kHsbw + kEndchar}};
    return p;
}

const std::map<std::string, double> kSampleWidths = {{".notdef", 250}, {"A", 667}, {"B", 556}, {"space", 720}};

// ---------------------------------------------------------------------------

TEST(Type1Decryption, KnownAnswers) {
    // Worked out by hand from the format's constants.
    EXPECT_EQ(type1_eexec_decrypt(from_hex("d9d66f633b846a")), "dup");
    // Decryption drops the first n plain bytes: with n 0 the four filler bytes come back as zeros,
    // and with n at or past the 7-byte ciphertext nothing is left.
    EXPECT_EQ(type1_charstring_decrypt(from_hex("10bf31704fd90a"), 4), std::string({'\xBD', '\x8B', '\x0D'}));
    EXPECT_EQ(type1_charstring_decrypt(from_hex("10bf31704fd90a"), 0), std::string({0, 0, 0, 0, '\xBD', '\x8B', '\x0D'}));
    EXPECT_EQ(type1_charstring_decrypt(from_hex("10bf31704fd90a"), 7), "");
    EXPECT_EQ(type1_charstring_decrypt(from_hex("10bf31704fd90a"), 100), "");
    // Exactly four leading bytes are dropped in eexec decryption, so three bytes of ciphertext
    // give an empty result.
    EXPECT_EQ(type1_eexec_decrypt(from_hex("d9d66f")), "");
    EXPECT_EQ(type1_eexec_decrypt(""), "");
}

TEST(Type1Decryption, InvertsTheWriter) {
    std::string text;
    // Because 37 is odd, i*37+11 modulo 256 visits every byte value, each twice over 512 steps, so
    // every input byte is exercised.
    for (int i = 0; i < 512; ++i) text.push_back(static_cast<char>(i * 37 + 11));
    // The leading bytes are the prefix the decryptors discard: four for eexec, and as many as the
    // lenIV argument for charstrings.
    EXPECT_EQ(type1_eexec_decrypt(encrypt("abcd" + text, 55665)), text);
    EXPECT_EQ(type1_charstring_decrypt(encrypt("ab" + text, 4330), 2), text);
}

// Payloads are joined up to a type 3 marker, and a bad segment ends the read with what came
// before. Input that does not open with a type 1 segment comes back unchanged, as the last four
// cases show.
TEST(Type1PfbPayload, ConcatenatesSegmentsUntilTheEnd) {
    const struct {
        std::string name;
        std::string bytes;
        std::string payload;
    } cases[] = {
        {"three segments", segment(1, "clear ") + segment(2, "\x01\x02") + segment(1, " tail") + "\x80\x03",
         "clear \x01\x02 tail"},
        {"stops at type 3", segment(1, "a") + "\x80\x03" + segment(1, "b"), "a"},
        {"second segment longer than the rest", segment(1, "clear") + segment(2, "\x01\x02\x03", 100), "clear"},
        {"length with the high byte set", segment(1, "clear") + segment(2, "xyz", 0x80000003u), "clear"},
        {"missing marker", segment(1, "first") + "xy" + segment(2, "second"), "first"},
        {"header cut short", segment(1, "first") + std::string("\x80\x02\x05\x00", 4), "first"},
        {"empty segment", segment(1, "") + segment(2, "z") + "\x80\x03", "z"},
        {"no end segment", segment(1, "a") + segment(2, "b"), "ab"},
        {"PFA text kept", "%!PS-AdobeFont-1.0 eexec", "%!PS-AdobeFont-1.0 eexec"},
        {"marker with another type kept", std::string("\x80\x02\x01\x00\x00\x00z", 7),
         std::string("\x80\x02\x01\x00\x00\x00z", 7)},
        {"lone marker kept", "\x80", "\x80"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(type1_pfb_payload(c.bytes), c.payload) << c.name;
}

// After the first "eexec", even one inside a comment, whitespace is skipped. Four hex digits next
// mean hex data, read across whitespace until a non-hex character, with an odd last digit dropped;
// anything else is returned raw.
TEST(Type1EexecCiphertext, BinaryAndHexadecimalForms) {
    const std::string binary = "\xD9\xD6\x6F\x63\x3B\x84\x6A";
    const struct {
        std::string name;
        std::string bytes;
        std::string ciphertext;
    } cases[] = {
        {"binary after CR LF", "currentfile eexec\r\n" + binary, binary},
        {"binary after a space", "eexec " + binary + "\n0000 cleartomark", binary + "\n0000 cleartomark"},
        {"hex with line breaks", "eexec\n d9d6\r\n6F63 3b\t84\n6a\n", binary},
        {"hex ends at the trailer", "eexec\nd9d66f633b846a\n0000\n00cleartomark", binary + std::string(3, '\0')},
        {"odd final digit dropped", "eexec\nd9d66f633b846a5", binary},
        {"first eexec only", "%eexec\neexec d9d6", "eexec d9d6"},
        {"three hex digits are binary", "eexec\nd9dx", "d9dx"},
        {"nothing after it", "currentfile eexec\n", ""},
        {"no eexec", "%!PS-AdobeFont-1.0 d9d66f63", ""},
    };
    // In the trailer case the digits 0000, 00 and the c of cleartomark make seven, so the odd last
    // one is dropped and three zero bytes follow.
    for (const auto& c : cases) EXPECT_EQ(type1_eexec_ciphertext(c.bytes), c.ciphertext) << c.name;
}

// One sample in three containers must give the same names and widths, and a standard-encoding base
// each time.
TEST(Type1Program, SameNamesAndWidthsInEveryForm) {
    const Program p = sample_program();
    const struct {
        std::string name;
        std::string bytes;
    } forms[] = {{"PFA binary", pfa_binary(p)}, {"PFA hex", pfa_hex(p)}, {"PFB", pfb(p)}};
    for (const auto& form : forms) {
        auto program = program_of(form.bytes);
        EXPECT_EQ(program.char_names(), names_of(p)) << form.name;
        EXPECT_EQ(program.charstring_widths(), kSampleWidths) << form.name;
        EXPECT_TRUE(program.encoding().standard_base) << form.name;
    }
}

// Announcing 3 bytes more than the data makes the type 2 segment unreadable, so the payload stops
// after the clear text: no glyphs, yet the clear-text encoding is still read.
TEST(Type1Program, PfbWithAnOverlongBinarySegmentKeepsOnlyTheClearText) {
    const Program p = sample_program();
    const std::string encrypted = eexec_binary(p);
    auto program = program_of(segment(1, clear_text(p)) +
                              segment(2, encrypted, static_cast<std::uint32_t>(encrypted.size() + 3)) + "\x80\x03");
    EXPECT_TRUE(program.char_names().empty());
    EXPECT_TRUE(program.charstring_widths().empty());
    EXPECT_TRUE(program.encoding().standard_base);
}

// Covers no lenIV entry, 0, 1, 4 and -1 (unencrypted charstrings); names and widths must match in
// every case.
TEST(Type1Program, LenIvSelectsTheCharstringEncryption) {
    for (const std::optional<int> len_iv : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{1},
                                            std::optional<int>{4}, std::optional<int>{-1}}) {
        Program p = sample_program();
        p.len_iv = len_iv;
        auto program = program_of(pfa_binary(p));
        const std::string label = len_iv ? std::to_string(*len_iv) : "default";
        EXPECT_EQ(program.char_names(), names_of(p)) << label;
        EXPECT_EQ(program.charstring_widths(), kSampleWidths) << label;
    }
}

TEST(Type1Program, ReadersOfBinaryData) {
    const struct {
        std::string reader;
        std::string definition;
    } cases[] = {
        {"RD", "/RD{string currentfile exch readstring pop}executeonly def\n"},
        {"-|", "/-|{string currentfile exch readstring pop}executeonly def\n"},
        {"-|", ""},  // the customary names need no definition
        {"rd", "/rd {string currentfile exch readstring pop} bind def\n"},
    };
    for (const auto& c : cases) {
        Program p = sample_program();
        p.reader = c.reader;
        p.reader_definition = c.definition;
        // Only subroutine 0 is kept, the one the space glyph calls, so each case still yields all
        // four sample widths.
        p.subrs = {{0, small(0) + num(720) + kReturn}};
        auto program = program_of(pfa_binary(p));
        EXPECT_EQ(program.char_names(), names_of(p)) << c.reader << " " << c.definition;
        EXPECT_EQ(program.charstring_widths(), kSampleWidths) << c.reader << " " << c.definition;
    }
    // An undefined reader name is not one: its data is not stepped over.
    Program p = sample_program();
    // reader_definition still defines RD, so the entries use a name the private text never
    // defines.
    p.reader = "rd";
    EXPECT_TRUE(program_of(pfa_binary(p)).char_names().empty());
}

// Glyph A's stored bytes spell entry-like text and a closing of CharStrings. The reader must step
// over them by their length, so only A and B are found. A is listed but has no width, since those
// bytes are run as charstring code and do not yield one.
TEST(Type1Program, BinaryDataNeverPosesAsEntries) {
    Program p;
    p.len_iv = -1;  // stored as is, so the bytes below are seen verbatim
    p.glyphs = {{"A", " /Fake 1 RD x ND /CharStrings end " + small(0) + num(500) + kHsbw},
                {"B", small(0) + num(600) + kHsbw}};
    auto program = program_of(pfa_binary(p));
    EXPECT_EQ(program.char_names(), (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(program.charstring_widths(), (std::map<std::string, double>{{"B", 600}}));
}

// Multiplies the top operand by 2^31 forty times over, through divisions.
std::string overflow_by_division() {
    std::string code;
    // Each round pushes 1 and 2147483647; the first div leaves 1/2147483647 and the second divides
    // the value below by it. After 40 rounds the value is past 2^1240, beyond the range of a
    // double.
    for (int round = 0; round < 40; ++round) code += small(1) + wide(2147483647) + kDiv + kDiv;
    return code;
}

// Each case becomes a glyph g<i> in one font. The width is hsbw's second operand or sbw's third,
// and there is none when the charstring fails first: more than 24 operands, division by zero,
// missing subroutines, bad pops or cut-short numbers.
TEST(Type1Widths, NumbersAndCommandsBeforeTheSideBearing) {
    const struct {
        std::string name;
        std::string code;
        std::optional<double> width;
    } cases[] = {
        {"one byte low", small(0) + small(-107) + kHsbw, -107},
        {"one byte high", small(0) + small(107) + kHsbw, 107},
        {"two bytes positive low", small(0) + positive(108) + kHsbw, 108},
        {"two bytes positive high", small(0) + positive(1131) + kHsbw, 1131},
        {"two bytes negative low", small(0) + negative(-108) + kHsbw, -108},
        {"two bytes negative high", small(0) + negative(-1131) + kHsbw, -1131},
        {"five bytes", small(0) + wide(100000) + kHsbw, 100000},
        {"five bytes negative", small(0) + wide(-70000) + kHsbw, -70000},
        {"five bytes small value", small(0) + wide(600) + kHsbw, 600},
        {"div as the width", small(0) + num(1001) + small(2) + kDiv + kHsbw, 500.5},
        {"div as the side bearing", small(50) + small(3) + kDiv + num(600) + kHsbw, 600},
        {"div chained", small(0) + wide(6000) + small(2) + kDiv + small(3) + kDiv + kHsbw, 1000},
        {"sbw", small(10) + small(20) + num(640) + small(0) + kSbw, 640},
        {"sbw with a vertical advance", small(0) + small(0) + num(500) + num(-1000) + kSbw, 500},
        {"callsubr pushing operands", small(0) + small(0) + kCallsubr + kHsbw, 720},
        {"callsubr holding hsbw", small(2) + kCallsubr + kEndchar, 480},
        {"empty subroutine first", small(1) + kCallsubr + small(0) + num(300) + kHsbw, 300},
        {"othersubr arguments popped back", small(0) + num(640) + small(1) + small(3) + kCallothersubr + kPop + kHsbw,
         640},
        {"hint before the side bearing", small(0) + small(50) + kHstem + small(0) + num(300) + kHsbw, 300},
        {"extra operands", small(7) + small(0) + num(300) + kHsbw, 300},
        {"24 operands", std::string(22, static_cast<char>(139)) + small(0) + num(300) + kHsbw, 300},
        // No width.
        {"25 operands", std::string(23, static_cast<char>(139)) + small(0) + num(300) + kHsbw, std::nullopt},
        {"endchar only", kEndchar, std::nullopt},
        {"empty", "", std::nullopt},
        {"hsbw short of operands", num(300) + kHsbw, std::nullopt},
        {"sbw short of operands", small(0) + num(300) + small(0) + kSbw, std::nullopt},
        {"hint clears the operands", small(0) + num(300) + kHstem + kHsbw, std::nullopt},
        {"seac first", small(0) + small(0) + small(0) + small(65) + small(66) + kSeac, std::nullopt},
        {"div by zero", small(0) + num(500) + small(0) + kDiv + kHsbw, std::nullopt},
        {"div short of operands", small(5) + kDiv + kHsbw, std::nullopt},
        {"div overflowing", small(0) + wide(2147483647) + overflow_by_division() + kHsbw, std::nullopt},
        {"missing subroutine", small(0) + small(0) + small(9) + kCallsubr + num(300) + kHsbw, std::nullopt},
        {"negative subroutine", small(-1) + kCallsubr + small(0) + num(300) + kHsbw, std::nullopt},
        {"fractional subroutine", small(1) + small(2) + kDiv + kCallsubr + small(0) + num(300) + kHsbw, std::nullopt},
        {"pop with nothing popped", small(0) + kPop + kHsbw, std::nullopt},
        {"othersubr count over the operands", small(5) + small(3) + kCallothersubr + small(0) + num(9) + kHsbw,
         std::nullopt},
        {"five byte number cut short", small(0) + "\xFF\x00\x00", std::nullopt},
        {"two byte number cut short", small(0) + "\xF7", std::nullopt},
        {"escape cut short", small(0) + num(300) + "\x0C", std::nullopt},
        {"reserved command", small(0) + num(300) + "\x02" + kHsbw, std::nullopt},
        {"top-level return", small(0) + num(300) + kReturn + kHsbw, std::nullopt},
    };
    Program p;
    // Subroutine 0 pushes 0 and 720, subroutine 1 is empty, and subroutine 2 runs hsbw itself with
    // width 480, for the callsubr cases.
    p.subrs = {{0, small(0) + num(720) + kReturn}, {1, kReturn}, {2, small(0) + num(480) + kHsbw}};
    for (std::size_t i = 0; i < std::size(cases); ++i) p.glyphs.emplace_back("g" + std::to_string(i), cases[i].code);
    auto program = program_of(pfa_binary(p));
    const auto& widths = program.charstring_widths();
    EXPECT_EQ(program.char_names(), names_of(p));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto it = widths.find("g" + std::to_string(i));
        // A glyph missing from the map reads as nullopt, so the no-width cases compare equal to
        // their expectation.
        const std::optional<double> width = it == widths.end() ? std::nullopt : std::optional(it->second);
        EXPECT_EQ(width, cases[i].width) << cases[i].name;
    }
}

TEST(Type1Widths, SubroutineNestingIsBounded) {
    // Subroutine k calls k + 1; the last pushes the operands of hsbw.
    const auto chain = [](int length) {
        Program p;
        // The glyph calls subroutine 0, so a chain of length n nests n calls before the last
        // subroutine pushes 0 and 250.
        for (int k = 0; k + 1 < length; ++k) p.subrs.emplace_back(k, small(k + 1) + kCallsubr + kReturn);
        p.subrs.emplace_back(length - 1, small(0) + num(250) + kReturn);
        p.glyphs = {{"A", small(0) + kCallsubr + kHsbw}};
        return program_of(pfa_binary(p)).charstring_widths();
    };
    // Nesting exactly kMaxType1SubrDepth calls still gives the width; one more gives none.
    EXPECT_EQ(chain(static_cast<int>(kMaxType1SubrDepth)), (std::map<std::string, double>{{"A", 250}}));
    EXPECT_TRUE(chain(static_cast<int>(kMaxType1SubrDepth) + 1).empty());
}

TEST(Type1Hostile, RecursionAndFanOutEndWithoutAWidth) {
    Program p;
    // Self-recursion, and subroutines that call the next one twenty times
    // each, within the nesting bound: 20^8 calls if nothing bounded the work
    // per glyph.
    p.subrs = {{0, small(0) + kCallsubr}};
    // Subroutine k pushes k+1 and calls it 20 times; subroutine 9 just returns and ends the
    // fan-out.
    for (int k = 1; k < 9; ++k) {
        std::string code;
        for (int n = 0; n < 20; ++n) code += small(k + 1) + kCallsubr;
        p.subrs.emplace_back(k, code + kReturn);
    }
    p.subrs.emplace_back(9, kReturn);
    // The ok glyph checks that runaway glyphs cost only their own width, not the rest of the font.
    p.glyphs = {{"self", small(0) + kCallsubr + small(0) + num(300) + kHsbw},
                {"fan", small(1) + kCallsubr + small(0) + num(300) + kHsbw},
                {"ok", small(0) + num(300) + kHsbw}};
    auto program = program_of(pfa_binary(p));
    EXPECT_EQ(program.char_names(), names_of(p));
    EXPECT_EQ(program.charstring_widths(), (std::map<std::string, double>{{"ok", 300}}));
}

// Private parts written by hand, stored unencrypted (lenIV -1) so the
// binary lengths can lie.
TEST(Type1Hostile, MalformedPrivateParts) {
    const std::string w = small(0) + num(500) + kHsbw;  // 4 bytes
    const struct {
        std::string name;
        std::string text;
        std::set<std::string> names;
    } cases[] = {
        {"length past the end", "/lenIV -1 def /CharStrings 2 dict dup begin /A 4 RD " + w + " ND /B 9 RD " + w,
         {"A"}},
        {"length too large to read", "/lenIV -1 def /CharStrings 2 dict dup begin /A 4 RD " + w +
                                         " ND /B 99999999999999999999999 RD " + w + " ND /C 4 RD " + w + " ND",
         {"A"}},
        {"huge counts", "/lenIV -1 def /Subrs 2147483647 array dup 2147483646 4 RD " + w +
                            " NP /CharStrings 9999999999999 dict dup begin /A 4 RD " + w + " ND end",
         {"A"}},
        {"negative length", "/lenIV -1 def /CharStrings 2 dict dup begin /A -4 RD " + w + " ND /B 4 RD " + w + " ND",
         {"B"}},
        {"name without data", "/lenIV -1 def /CharStrings 2 dict dup begin /A RD /B 4 RD " + w + " ND", {"B"}},
        {"entries outside CharStrings", "/lenIV -1 def /A 4 RD " + w + " ND /CharStrings 1 dict dup begin /B 4 RD " +
                                            w + " ND end /C 4 RD " + w + " ND",
         {"B"}},
        {"unterminated string", "/lenIV -1 def /CharStrings 2 dict dup begin /A 4 RD " + w + " ND (open /B 4 RD " + w,
         {"A"}},
        {"huge lenIV", "/lenIV 99999999999 def /CharStrings 1 dict dup begin /A 4 RD " + w + " ND", {"A"}},
    };
    for (const auto& c : cases) {
        // The file is only the clear header and the encrypted text, with no Private dict or
        // trailer, so each case's text is all the reader sees.
        auto program = program_of("%!PS-AdobeFont-1.0\ncurrentfile eexec\r\n" +
                                  encrypt(std::string(4, '\0') + c.text, 55665));
        EXPECT_EQ(program.char_names(), c.names) << c.name;
        // Kept names may lack a width, but no width may appear for a name that is not kept.
        for (const auto& [name, width] : program.charstring_widths()) {
            EXPECT_TRUE(c.names.contains(name)) << c.name << ": " << name;
        }
    }
}

// Cuts each form at every length. Whatever is read must be a subset of the full result with the
// same widths, and no encoding entries may appear, since the sample uses StandardEncoding.
TEST(Type1Hostile, EveryTruncationReadsASubsetOfTheWhole) {
    const Program p = sample_program();
    for (const std::string& whole : {pfa_binary(p), pfa_hex(p), pfb(p)}) {
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            auto program = program_of(whole.substr(0, cut));
            for (const auto& name : program.char_names()) EXPECT_TRUE(names_of(p).contains(name)) << cut;
            for (const auto& [name, width] : program.charstring_widths())
                EXPECT_EQ(kSampleWidths.at(name), width) << cut << " " << name;
            for (const auto& [code, name] : program.encoding().names) ADD_FAILURE() << cut << " " << name;
        }
    }
}

TEST(Type1Program, EmptyAndNullBytes) {
    // A null byte pointer behaves as an empty program, with a default encoding.
    CachedType1Program null_program(nullptr);
    EXPECT_TRUE(null_program.char_names().empty());
    EXPECT_TRUE(null_program.charstring_widths().empty());
    EXPECT_EQ(null_program.encoding(), Type1ProgramEncoding{});
    // Starts like a PFB type 1 segment but holds no font; no names, and the encoding stays
    // default.
    auto not_a_font = program_of("\x80\x01 garbage { ( < / %");
    EXPECT_TRUE(not_a_font.char_names().empty());
    EXPECT_EQ(not_a_font.encoding(), Type1ProgramEncoding{});
}

// Entries count only in the form dup code /name put with an integer code from 0 to 255, and a
// later entry for a code wins. Text in comments or strings is ignored. StandardEncoding without
// def leaves the base unset, as the comment-or-string case shows.
TEST(Type1Encoding, ClearTextEntries) {
    const struct {
        std::string name;
        std::string encoding;
        std::map<std::uint8_t, std::string> names;
        bool standard;
    } cases[] = {
        {"standard", "/Encoding StandardEncoding def\n", {}, true},
        {"array",
         "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\ndup 32 /space put\n"
         "dup 0 /zero put\ndup 255 /ydieresis put\nreadonly def\n",
         {{0, "zero"}, {32, "space"}, {65, "A"}, {255, "ydieresis"}},
         false},
        {"codes out of range", "/Encoding 256 array\ndup 256 /X put dup -1 /Y put dup 1.5 /Z put dup 66 /B put def\n",
         {{66, "B"}}, false},
        {"later entry wins", "/Encoding 256 array dup 65 /A put dup 65 /Alpha put readonly def\n", {{65, "Alpha"}},
         false},
        {"not quite entries", "/Encoding 256 array dup 65 A put dup /B 66 put 65 /C put dup 67 /D def\n", {}, false},
        {"inside a comment or string", "% dup 65 /A put\n(dup 66 /B put) pop\n/Encoding StandardEncoding\n", {},
         false},
        {"none", "", {}, false},
    };
    for (const auto& c : cases) {
        Program p = sample_program();
        p.encoding = c.encoding;
        // Checked in PFA and PFB, since both put p.encoding in the clear text.
        for (const std::string& bytes : {pfa_binary(p), pfb(p)}) {
            auto program = program_of(bytes);
            EXPECT_EQ(program.encoding().names, c.names) << c.name;
            EXPECT_EQ(program.encoding().standard_base, c.standard) << c.name;
        }
    }
}

TEST(Type1Encoding, ReadsOnlyTheClearText) {
    // Encoding text after eexec is ignored even though it is plain text here.
    auto program = program_of("/Encoding 256 array dup 65 /A put readonly def currentfile eexec dup 66 /B put "
                              "/Encoding StandardEncoding def");
    EXPECT_EQ(program.encoding().names, (std::map<std::uint8_t, std::string>{{65, "A"}}));
    EXPECT_FALSE(program.encoding().standard_base);
}

// Names start after a slash and end at the next slash or whitespace. Text after whitespace up to
// the next slash is dropped, and empty names are skipped.
TEST(Type1Charset, SplitAtSlashes) {
    const struct {
        std::string charset;
        std::vector<std::string> names;
    } cases[] = {
        {"/A/B /C", {"A", "B", "C"}},
        {"/space/exclam\n/quotedbl\r/numbersign", {"space", "exclam", "quotedbl", "numbersign"}},
        {"//A// /B", {"A", "B"}},
        {"lead/A", {"A"}},
        {"/A B C/D", {"A", "D"}},
        {"/ A", {}},
        {"/A\tx/B", {"A", "B"}},
        {"/.notdef/a.sc/uni0041", {".notdef", "a.sc", "uni0041"}},
        {"", {}},
        {"no slashes", {}},
        {"/", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(type1_charset_names(c.charset), c.names) << c.charset;
}

}  // namespace
}  // namespace tarn
