// The standard security handler: the primitives it builds on against published
// vectors, and the whole handler against files qpdf encrypts at test time, so
// key derivation and decryption are checked against an independent writer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/crypt/detail/primitives.hpp"
#include "pdf/crypt/security_handler.hpp"

namespace tarn::pdf {
namespace {

// Turns each pair of hex digits into one byte, so "4142" gives "AB". A trailing odd digit is
// ignored because the loop needs both characters of a pair, and a pair std::stoi cannot parse
// makes it throw.
std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Writes each byte as two lowercase digits, high nibble first, so 0xAB becomes "ab". The expected
// values below are lowercase so they compare directly with this output.
std::string to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // c is unsigned char, so c >> 4 stays within 0..15 even for bytes above 0x7F.
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0xF]);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Primitives

TEST(CryptPrimitives, Rc4KnownAnswers) {
    struct Case {
        std::string_view key, plain, cipher_hex;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    // Each case runs both ways: the key and plaintext must give the listed ciphertext, and the
    // ciphertext must give the plaintext back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Comparing hex rather than raw bytes makes a failure print readable digits.
        EXPECT_EQ(to_hex(detail::rc4(c.key, c.plain)), c.cipher_hex);
        // Symmetric: the same call decrypts.
        EXPECT_EQ(detail::rc4(c.key, from_hex(c.cipher_hex)), c.plain);
    }
    EXPECT_EQ(detail::rc4("", "data"), "") << "an empty key is refused, not passed to nettle";
}

TEST(CryptPrimitives, AesCbcKnownAnswers) {
    // The CBC vectors published with the AES modes of operation.
    const std::string iv = from_hex("000102030405060708090a0b0c0d0e0f");
    // 64 bytes is exactly four blocks, so no padding is involved. The 64-byte ciphertexts below
    // show that aes_cbc_encrypt adds none.
    const std::string plain = from_hex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    struct Case {
        const char* name;
        std::string key, cipher;
    };
    const Case cases[] = {
        {"AES-128", from_hex("2b7e151628aed2a6abf7158809cf4f3c"),
         from_hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                  "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7")},
        {"AES-256", from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
         from_hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                  "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::aes_cbc_encrypt(c.key, iv, plain), c.cipher);
        EXPECT_EQ(detail::aes_cbc_decrypt(c.key, iv, c.cipher), plain);
        // Prefixed with its IV, as stored in a file. The last plaintext byte
        // is 0x10 but the block is not sixteen 0x10 bytes, so nothing is cut.
        EXPECT_EQ(detail::aes_decrypt_with_iv(c.key, iv + c.cipher), plain);
    }
    // Each call breaks one size rule, using the AES-128 key: 20 bytes of data is not a whole
    // number of 16-byte blocks, 15 bytes is not a valid key length, and 8 bytes is half an IV.
    // Each gives an empty string.
    const std::string key = cases[0].key;
    EXPECT_EQ(detail::aes_cbc_decrypt(key, iv, plain.substr(0, 20)), "") << "partial block";
    EXPECT_EQ(detail::aes_cbc_decrypt(key.substr(0, 15), iv, plain), "") << "short key";
    EXPECT_EQ(detail::aes_cbc_decrypt(key, iv.substr(0, 8), plain), "") << "short IV";
}

TEST(CryptPrimitives, AesPaddingIsRemovedOnlyWhenWellFormed) {
    const std::string key = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = from_hex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    // Encrypts the given bytes as they are, padding included, and puts the IV in front as a file
    // stores it. Each case therefore controls its final block exactly.
    auto stored = [&](const std::string& padded) {
        return iv + detail::aes_cbc_encrypt(key, iv, padded);
    };
    const std::string fifteen = "fifteen bytes!!";
    const std::string sixteen = "sixteen bytes!!!";
    struct Case {
        const char* name;
        std::string data;
        std::string expected;
    };
    // For the two-block case: 16 + 11 + 5 = 32 bytes, the last byte is 0x05 and the last five
    // bytes all equal it, so five are cut and 27 remain. In "padding bytes disagree" the last byte
    // says 3 but the two before it are 02 03, so all 16 stay.
    const Case cases[] = {
        {"one padding byte", stored(fifteen + "\x01"), fifteen},
        {"a whole padding block", stored(sixteen + std::string(16, '\x10')), sixteen},
        {"empty plaintext", stored(std::string(16, '\x10')), ""},
        {"two blocks, five padding bytes", stored(sixteen + "eleven byte" + std::string(5, '\x05')),
         sixteen + "eleven byte"},
        // Not well formed: the bytes stay as decrypted.
        {"padding byte zero", stored(fifteen + '\0'), fifteen + '\0'},
        {"padding byte above 16", stored(fifteen + "\x11"), fifteen + "\x11"},
        {"padding bytes disagree", stored("thirteen byte" + std::string("\x03\x02\x03")),
         "thirteen byte" + std::string("\x03\x02\x03")},
        // Truncated data.
        {"shorter than the IV", iv.substr(0, 10), ""},
        {"only the IV", iv, ""},
        {"partial block after the IV", iv + "abc", ""},
        {"trailing partial block dropped", stored(fifteen + "\x01") + "xyz", fifteen},
    };
    // The first 16 bytes are taken as the IV. Fewer than 16, or no whole block after them, gives
    // an empty string, and a partial block after whole ones is ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::aes_decrypt_with_iv(key, c.data), c.expected);
    }
}

TEST(CryptPrimitives, ObjectKeyBytesAndLengths) {
    // Expected values computed independently with Python's hashlib: MD5 of
    // the key, 78 56 34 (the object number's low three bytes, high byte
    // dropped), 02 01 (generation), optionally "sAlT".
    const ObjectId id{0x12345678, 0x0102};
    const std::string key5 = from_hex("0102030405");
    std::string key16;
    for (int i = 0; i < 16; ++i) key16.push_back(static_cast<char>(i));
    // The result length follows the key: a 5-byte key gives 10 bytes (key length plus 5), the
    // salted form gives 16, and a 16-byte key is capped at 16 rather than 21.
    EXPECT_EQ(to_hex(detail::object_key(key5, id, false)), "cb9b600066d3412d533b");
    EXPECT_EQ(to_hex(detail::object_key(key5, id, true)), "1207787f11ca711f05fffd23f1f713b2");
    EXPECT_EQ(to_hex(detail::object_key(key16, id, false)), "a711ed50b7987df69314d11238df7549");
}

TEST(CryptPrimitives, Revision6HashKnownAnswers) {
    // Expected values from an independent Python model (hashlib and the
    // `cryptography` package's AES). The salts were picked for how many
    // rounds they take, so an off-by-one in the stopping rule shows.
    std::string udata;
    // udata holds bytes 0 through 47, the 48-byte size of /U that the owner form takes as extra
    // input. The user-form cases pass an empty string instead.
    for (int i = 0; i < 48; ++i) udata.push_back(static_cast<char>(i));
    struct Case {
        const char* name;
        std::string password, salt, udata, expected_hex;
    };
    const Case cases[] = {
        {"stops at round 64, an earlier check would stop at 63", "",
         from_hex("6900010203040506"), "",
         "b371c306b9baf323dbf9502e1020eaf37691afeaaba44183b522d277c871660c"},
        {"stops at round 66, whose last byte is exactly 66 - 32", "",
         from_hex("5e00090909090909"), "",
         "3971489280979f1fc0d0ea6a47d4d636a5bdd87d605899e28f2507bee251cf1d"},
        {"runs to round 78", "", from_hex("0000010203040506"), "",
         "7c4e3ad42ec453492a6ba4e5d07975b814729a75bbaa76fa47e47310fcb23289"},
        {"empty password, 75 rounds", "", from_hex("0011223344556677"), "",
         "c2e2dc9383748384b0ef05fdbc769d3879a739cffd5a05a7d6bb2958d0f9ccf0"},
        {"password and 48 bytes of /U (owner form)", "owner", from_hex("0011223344556677"), udata,
         "4c31e9215dfaf720d8ff8fba171c59f2baa308e1ff749af06c58fcb4c05c114a"},
        {"UTF-8 password", "p\xc3\xa4ssw\xc3\xb6rd", from_hex("8877665544332211"), "",
         "4ed8117961f3850a2652466317b353038bff2f11cfd561a66025c79af55df7e0"},
    };
    // Every salt here is eight bytes. The digest is compared as hex so that a mismatch shows which
    // value came back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_hex(detail::revision6_hash(c.password, c.salt, c.udata)), c.expected_hex);
    }
}

// ---------------------------------------------------------------------------
// A tiny reader for the files qpdf writes with object streams off: classic
// cross-reference table, direct stream lengths. It keeps strings as stored,
// so the test sees the ciphertext the handler has to decrypt.

class TinyReader {
public:
    // The reader keeps only a view, so text must outlive it; read_stored_file meets this by
    // passing the caller's string. pos lets a reader start at an xref or object offset.
    explicit TinyReader(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

    // Dispatches on the first non-space character and checks "<<" before "<" so a dictionary is
    // not read as a hex string. Keywords match by prefix, and anything else goes to the number
    // reader.
    std::optional<Object> object() {
        skip_space();
        if (pos_ >= text_.size()) return std::nullopt;
        const char c = text_[pos_];
        if (c == '/') return Object(Name{name_bytes()});
        if (c == '(') return literal_string();
        if (c == '<' && peek(1) == '<') return dictionary();
        if (c == '<') return hex_string();
        if (c == '[') return array();
        // The comma operator runs skip before the Object is built and returned.
        if (starts_with("true")) return skip(4), Object(true);
        if (starts_with("false")) return skip(5), Object(false);
        if (starts_with("null")) return skip(4), Object(Null{});
        return number_or_reference();
    }

    // Skips whitespace and comments, then consumes the word only when the text starts with it.
    // Nothing after the word is checked, so it also matches the start of a longer token.
    bool keyword(std::string_view word) {
        skip_space();
        if (!starts_with(word)) return false;
        skip(word.size());
        return true;
    }

    std::size_t pos() const { return pos_; }
    void set_pos(std::size_t pos) { pos_ = pos; }

private:
    // Returns '\0' past the end. Because is_space counts '\0', a lookahead at the end reads as a
    // delimiter.
    char peek(std::size_t ahead) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    bool starts_with(std::string_view word) const { return text_.substr(pos_).starts_with(word); }
    void skip(std::size_t n) { pos_ += n; }
    // Whitespace as PDF defines it, NUL included.
    static bool is_space(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }
    static bool is_delimiter(char c) {
        return is_space(c) || std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
    }
    // A '%' starts a comment that runs to the next CR or LF. The loop then continues, so comments
    // and whitespace may alternate.
    void skip_space() {
        while (pos_ < text_.size()) {
            if (is_space(text_[pos_])) {
                ++pos_;
            } else if (text_[pos_] == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }
    // Starts on the '/', which is not part of the name. "#20" becomes one byte, so "/A#20B" yields
    // "A B", provided both digits come before the end of the text.
    std::string name_bytes() {
        ++pos_;
        std::string out;
        while (pos_ < text_.size() && !is_delimiter(text_[pos_])) {
            if (text_[pos_] == '#' && pos_ + 2 < text_.size()) {
                out += from_hex(text_.substr(pos_ + 1, 2));
                pos_ += 3;
            } else {
                out.push_back(text_[pos_++]);
            }
        }
        return out;
    }
    // Escapes are decoded to the bytes they stand for; every other byte, raw CR and LF included,
    // is kept as stored, so encrypted strings reach the handler unchanged.
    std::optional<Object> literal_string() {
        ++pos_;
        std::string out;
        // depth counts unescaped parentheses, so "(a(b)c)" reads as "a(b)c" and only the balancing
        // ')' ends the string.
        int depth = 1;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '\\' && pos_ < text_.size()) {
                char e = text_[pos_++];
                switch (e) {
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                // A backslash before an end of line is a continuation: it is dropped together with
                // a CR, a LF or a CR LF pair.
                case '\r':
                    if (peek(0) == '\n') ++pos_;
                    break;
                case '\n': break;
                default:
                    // One to three octal digits form a byte, so "\101" gives 'A', while "\0a"
                    // stops after the zero because 'a' is not octal.
                    if (e >= '0' && e <= '7') {
                        int value = e - '0';
                        for (int i = 0; i < 2 && peek(0) >= '0' && peek(0) <= '7'; ++i) {
                            value = value * 8 + (text_[pos_++] - '0');
                        }
                        out.push_back(static_cast<char>(value));
                    } else {
                        // Any other escaped character stands for itself, so "\(" and "\\" give '('
                        // and '\'.
                        out.push_back(e);
                    }
                }
                continue;
            }
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) return Object(String{out, false});
            out.push_back(c);
        }
        // Running off the end without the closing parenthesis yields no object, which fails the
        // enclosing dictionary or array.
        return std::nullopt;
    }
    std::optional<Object> hex_string() {
        // The string runs to the first '>' after the opening '<', and whitespace between digits is
        // dropped.
        const std::size_t end = text_.find('>', pos_);
        if (end == std::string_view::npos) return std::nullopt;
        std::string digits;
        for (char c : text_.substr(pos_ + 1, end - pos_ - 1)) {
            if (!is_space(c)) digits.push_back(c);
        }
        // An odd digit count gets a trailing zero, so "<abc>" gives the bytes 0xab 0xc0. The true
        // flag records the hex form.
        if (digits.size() % 2) digits.push_back('0');
        pos_ = end + 1;
        return Object(String{from_hex(digits), true});
    }
    // Reads key-value pairs until ">>". A key that is not a name, or a value that cannot be read,
    // aborts the whole dictionary.
    std::optional<Object> dictionary() {
        pos_ += 2;
        Dictionary dict;
        while (!keyword(">>")) {
            auto key = object();
            if (!key || !key->is_name()) return std::nullopt;
            auto value = object();
            if (!value) return std::nullopt;
            dict.set(key->as_name()->bytes, std::move(*value));
        }
        return Object(std::move(dict));
    }
    // Collects items until ']'; any unreadable item aborts the array.
    std::optional<Object> array() {
        ++pos_;
        Array items;
        while (!keyword("]")) {
            auto item = object();
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Object(std::move(items));
    }
    // Reads a token up to the next delimiter. A '.' makes it a float; otherwise it is an integer
    // that may open an "N G R" reference.
    std::optional<Object> number_or_reference() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_delimiter(text_[pos_])) ++pos_;
        const std::string token(text_.substr(start, pos_ - start));
        if (token.empty()) return std::nullopt;
        if (token.find('.') != std::string::npos) return Object(std::stof(token));
        const std::int64_t value = std::stoll(token);
        // "N G R": look ahead for the generation and the R.
        const std::size_t after = pos_;
        skip_space();
        const std::size_t gen_start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        if (pos_ > gen_start) {
            const auto generation =
                std::stoi(std::string(text_.substr(gen_start, pos_ - gen_start)));
            // Requiring a delimiter or the end after R stops a keyword that merely starts with R
            // from being taken as a reference.
            if (keyword("R") && (pos_ >= text_.size() || is_delimiter(text_[pos_]))) {
                return Object(Reference{static_cast<std::uint32_t>(value),
                                        static_cast<std::uint16_t>(generation)});
            }
        }
        pos_ = after;
        return Object(value);
    }

    std::string_view text_;
    std::size_t pos_;
};

// Holds an object's value and, for a stream, the Length bytes after the stream keyword exactly as
// stored, still encrypted.
struct StoredObject {
    Object value;
    std::string stream_data;  // raw bytes for streams, as stored
};

// Holds the trailer and every in-use object the cross-reference table lists, keyed by object
// number and generation.
struct StoredFile {
    Dictionary trailer;
    std::map<ObjectId, StoredObject> objects;

    // Only an indirect reference to a listed object resolves. A null pointer, a direct object or
    // an unknown id all give nullptr, so callers check one result.
    const StoredObject* get(const Object* ref) const {
        if (ref == nullptr || !ref->is_reference()) return nullptr;
        auto it = objects.find(ref->as_reference()->id());
        return it == objects.end() ? nullptr : &it->second;
    }
};

// Follows the last startxref to one classic xref section and records its in-use entries. It then
// reads the trailer and parses each listed object at its offset; any failing step fails the whole
// read.
std::optional<StoredFile> read_stored_file(const std::string& text) {
    // rfind picks the last startxref, and 9 is the keyword's length, so the reader starts just
    // after it.
    const std::size_t startxref = text.rfind("startxref");
    if (startxref == std::string::npos) return std::nullopt;
    TinyReader reader(text, startxref + 9);
    auto xref_offset = reader.object();
    if (!xref_offset || !xref_offset->is_integer()) return std::nullopt;
    reader.set_pos(static_cast<std::size_t>(*xref_offset->as_integer()));
    if (!reader.keyword("xref")) return std::nullopt;
    StoredFile file;
    std::vector<std::pair<ObjectId, std::size_t>> offsets;
    // Each subsection is headed "first count", and subsections repeat until the trailer keyword.
    // Each entry is an offset, a generation and a one-letter type.
    while (!reader.keyword("trailer")) {
        auto first = reader.object();
        auto count = reader.object();
        if (!first || !count || !first->is_integer() || !count->is_integer()) return std::nullopt;
        for (std::int64_t i = 0; i < *count->as_integer(); ++i) {
            auto offset = reader.object();
            auto generation = reader.object();
            if (!offset || !generation || !offset->is_integer()) return std::nullopt;
            // Only 'n' entries are kept, numbered first + i. In the "0 7" subsection plain_pdf
            // writes, entry 0 is the free 'f' head and entries 1 to 6 become objects 1 to 6.
            if (reader.keyword("n")) {
                offsets.push_back({{static_cast<std::uint32_t>(*first->as_integer() + i),
                                    static_cast<std::uint16_t>(*generation->as_integer())},
                                   static_cast<std::size_t>(*offset->as_integer())});
            } else if (!reader.keyword("f")) {
                return std::nullopt;
            }
        }
    }
    auto trailer = reader.object();
    if (!trailer || !trailer->is_dictionary()) return std::nullopt;
    file.trailer = *trailer->as_dictionary();
    for (const auto& [id, offset] : offsets) {
        TinyReader object_reader(text, offset);
        // These two reads pass over "N G" before obj; they are not compared with the id from the
        // table.
        object_reader.object();
        object_reader.object();
        if (!object_reader.keyword("obj")) return std::nullopt;
        auto value = object_reader.object();
        if (!value) return std::nullopt;
        StoredObject stored{std::move(*value), {}};
        if (stored.value.is_dictionary() && object_reader.keyword("stream")) {
            std::size_t data = object_reader.pos();
            // The data begins after one optional CR and one optional LF following the keyword,
            // covering "stream\n" and "stream\r\n".
            if (text[data] == '\r') ++data;
            if (text[data] == '\n') ++data;
            // Length must be a direct integer; a reference to a length object makes the read fail.
            const Object* length = stored.value.as_dictionary()->get("Length");
            if (length == nullptr || !length->is_integer()) return std::nullopt;
            // If Length overshoots the text, substr stops at the end.
            stored.stream_data = text.substr(data, static_cast<std::size_t>(*length->as_integer()));
        }
        file.objects.emplace(id, std::move(stored));
    }
    return file;
}

// ---------------------------------------------------------------------------
// Fixtures generated with qpdf

// The plain input: one page with a content stream, an XMP packet and an Info
// dictionary whose strings have lengths around the AES block size.
constexpr std::string_view kContent =
    "BT /F1 12 Tf 20 100 Td (Hello, encrypted world) Tj ET\n0 0 m 100 100 l S\n";
constexpr std::string_view kMetadata =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
// Under AES, the 26-byte Title needs two blocks with six padding bytes. The 16-byte Subject fills
// one block and so gets a whole extra padding block, and the empty Author is a padding block
// alone.
const std::map<std::string, std::string> kInfo = {
    {"Title", "tarn (crypt) fixture title"},  // 26 bytes, escaped in the file
    {"Subject", "sixteen bytes!!!"},          // exactly one AES block
    {"Author", ""},
};

std::string plain_pdf() {
    // The order fixes object numbers 1 to 6, which the references inside these strings and the
    // trailer depend on. The Title's escaped parentheses decode to the 26 bytes in kInfo.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(kContent.size()) + " >>\nstream\n" +
            std::string(kContent) + "\nendstream",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(kMetadata.size()) +
            " >>\nstream\n" + std::string(kMetadata) + "\nendstream",
        "<< /Title (tarn \\(crypt\\) fixture title) /Subject (sixteen bytes!!!) /Author () >>",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its "N 0 obj" line is appended, so it points at the object
        // number as the xref requires.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The subsection covers objects + 1 = 7 numbers because object 0 is the free-list head,
    // written with generation 65535.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[21];
        // Each entry is exactly 20 bytes: a ten-digit offset, a space, five generation digits, a
        // space, 'n', a space and a newline. entry has room for these plus the terminating NUL.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    // /Size is again 7, and startxref gives the offset of the "xref" keyword recorded before the
    // table was written.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

struct RunResult {
    int status = -1;
    std::string output;
};

// Runs the command through the shell with stderr discarded and collects stdout. status stays -1 if
// popen fails; otherwise it is pclose's wait status, which is 0 only for a normal exit with code
// 0.
RunResult run(const std::string& command) {
    RunResult result;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// A missing or unreadable file gives an empty string, which read_stored_file then refuses because
// it has no startxref.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct QpdfCase {
    const char* name;
    const char* encrypt_args;  // between the owner password and "--"
    int revision;
    CryptMethod method;        // strings and streams alike in these files
    bool encrypt_metadata;
};

// Each case lists the revision, method and metadata flag that SecurityHandler must report for the
// file qpdf writes from those arguments.
const QpdfCase kQpdfCases[] = {
    {"r2-rc4-40", "40", 2, CryptMethod::Rc4, true},
    {"r3-rc4-128", "128 --use-aes=n", 3, CryptMethod::Rc4, true},
    {"r4-rc4-128", "128 --use-aes=n --force-V4", 4, CryptMethod::Rc4, true},
    {"r4-rc4-clear-metadata", "128 --use-aes=n --cleartext-metadata", 4, CryptMethod::Rc4, false},
    {"r4-aes-128", "128 --use-aes=y", 4, CryptMethod::AesV2, true},
    {"r4-aes-clear-metadata", "128 --use-aes=y --cleartext-metadata", 4, CryptMethod::AesV2, false},
    {"r5-aes-256", "256 --force-R5", 5, CryptMethod::AesV3, true},
    {"r6-aes-256", "256", 6, CryptMethod::AesV3, true},
    {"r6-aes-clear-metadata", "256 --cleartext-metadata", 6, CryptMethod::AesV3, false},
};

// Everything one case needs, read once per suite. It holds the parsed file, its encryption
// dictionary and first /ID string, and qpdf's key in hex. It also holds the three objects the
// tests use with their ids, and the same settings encrypted with a user password.
struct Generated {
    StoredFile file;
    Dictionary encrypt;
    std::string id0;
    std::string qpdf_key_hex;
    ObjectId content_id, metadata_id, info_id;
    // These point into file.objects. They stay valid when Generated is moved into generated_,
    // because moving a std::map keeps its nodes in place.
    const StoredObject* content = nullptr;
    const StoredObject* metadata = nullptr;
    const StoredObject* info = nullptr;
    std::string qpdf_content;  // qpdf's own decryption of the content stream
    // The same settings with user password "secret".
    Dictionary encrypt_with_user_password;
    std::string id0_with_user_password;
};

class QpdfEncrypted : public ::testing::Test {
protected:
    // Runs once for the whole suite. It probes for qpdf, then fills one temporary directory with
    // the plain input and every encrypted variant; problems go to skip_reason_ or error_ for SetUp
    // to report.
    static void SetUpTestSuite() {
        if (run("qpdf --version").status != 0) {
            skip_reason_ = "qpdf is not on PATH";
            return;
        }
        // The system's temporary directory (TMPDIR), as the other fixtures use.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-crypt-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the writable pattern.data() is
        // passed; pattern then holds the created path.
        if (mkdtemp(pattern.data()) == nullptr) {
            error_ = "mkdtemp failed";
            return;
        }
        dir_ = pattern;
        const std::string input = dir_ + "/plain.pdf";
        // The temporary stream is flushed and closed at the end of this statement, before qpdf
        // reads the file.
        std::ofstream(input, std::ios::binary) << plain_pdf();
        for (const QpdfCase& c : kQpdfCases) {
            auto generated = generate(c, input);
            if (!generated) {
                // Failures are collected rather than returned early, so SetUp reports every case
                // that could not be produced.
                error_ += std::string("could not generate or read ") + c.name + "; ";
                continue;
            }
            generated_.emplace(c.name, std::move(*generated));
        }
    }

    static void TearDownTestSuite() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        generated_.clear();
    }

    void SetUp() override {
        // A missing qpdf skips the tests; any failure after qpdf was found fails them instead.
        if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
        ASSERT_TRUE(error_.empty()) << error_;
    }

    // Encrypts the input twice with the same arguments, once with an empty user password and once
    // with "secret". It then reads back both files and everything the tests compare.
    static std::optional<Generated> generate(const QpdfCase& c, const std::string& input) {
        // Uncompressed streams and no object streams keep the output readable
        // by the tiny reader above; RC4 needs the weak-crypto switch.
        const std::string qpdf =
            "qpdf --allow-weak-crypto --compress-streams=n --object-streams=disable ";
        const std::string path = dir_ + "/" + c.name + ".pdf";
        const std::string user_path = dir_ + "/" + c.name + "-user.pdf";
        // '' is the empty user password quoted for the shell, and "owner" is the owner password in
        // both runs. "--" ends the encryption options before the input and output paths.
        if (run(qpdf + "--encrypt '' owner " + c.encrypt_args + " -- " + input + " " + path)
                .status != 0 ||
            run(qpdf + "--encrypt secret owner " + c.encrypt_args + " -- " + input + " " +
                user_path)
                    .status != 0) {
            return std::nullopt;
        }
        Generated g;
        auto file = read_stored_file(read_file(path));
        auto user_file = read_stored_file(read_file(user_path));
        if (!file || !user_file) return std::nullopt;
        g.file = std::move(*file);
        if (!encryption_of(g.file, g.encrypt, g.id0) ||
            !encryption_of(*user_file, g.encrypt_with_user_password, g.id0_with_user_password)) {
            return std::nullopt;
        }

        // "Encryption key = <hex>"
        const std::string shown =
            run("qpdf --show-encryption --show-encryption-key " + path).output;
        const std::string label = "Encryption key = ";
        const std::size_t at = shown.find(label);
        if (at == std::string::npos) return std::nullopt;
        // The key's hex digits run from the end of the label to the end of that line.
        g.qpdf_key_hex = shown.substr(at + label.size(), shown.find('\n', at) - at - label.size());

        // Finds the content stream as a reader would: trailer /Root, then catalog /Pages, then its
        // first /Kids entry, then that page's /Contents.
        const StoredObject* root = g.file.get(g.file.trailer.get("Root"));
        if (root == nullptr || !root->value.is_dictionary()) return std::nullopt;
        const Dictionary& catalog = *root->value.as_dictionary();
        const StoredObject* pages = g.file.get(catalog.get("Pages"));
        if (pages == nullptr) return std::nullopt;
        const Object* kids = pages->value.as_dictionary()->get("Kids");
        if (kids == nullptr || !kids->is_array() || kids->as_array()->empty()) return std::nullopt;
        const StoredObject* page = g.file.get(&kids->as_array()->front());
        if (page == nullptr) return std::nullopt;
        const Object* contents = page->value.as_dictionary()->get("Contents");
        g.content = g.file.get(contents);
        g.metadata = g.file.get(catalog.get("Metadata"));
        g.info = g.file.get(g.file.trailer.get("Info"));
        if (g.content == nullptr || g.metadata == nullptr || g.info == nullptr) return std::nullopt;
        // get succeeded for each of these entries, so each is a reference and as_reference is not
        // null.
        g.content_id = contents->as_reference()->id();
        g.metadata_id = catalog.get("Metadata")->as_reference()->id();
        g.info_id = g.file.trailer.get("Info")->as_reference()->id();
        g.qpdf_content = run("qpdf --show-object=" + std::to_string(g.content_id.number) +
                             " --raw-stream-data " + path)
                             .output;
        return g;
    }

    // Takes the /Encrypt dictionary through its reference, plus the first /ID string, which key
    // derivation needs. Returns false if either is missing or of the wrong kind.
    static bool encryption_of(const StoredFile& file, Dictionary& encrypt, std::string& id0) {
        const StoredObject* dict = file.get(file.trailer.get("Encrypt"));
        const Object* ids = file.trailer.get("ID");
        if (dict == nullptr || !dict->value.is_dictionary() || ids == nullptr ||
            !ids->is_array() || ids->as_array()->empty() ||
            !ids->as_array()->front().is_string()) {
            return false;
        }
        encrypt = *dict->value.as_dictionary();
        id0 = ids->as_array()->front().as_string()->bytes;
        return true;
    }

    // at throws for an unknown name. SetUp's check of error_ means every case in kQpdfCases exists
    // by the time a test body runs.
    static const Generated& generated(const char* name) { return generated_.at(name); }

    // These are static so the files generated once in SetUpTestSuite are shared by every test in
    // the suite.
    static inline std::string skip_reason_;
    static inline std::string error_;
    static inline std::string dir_;
    static inline std::map<std::string, Generated> generated_;
};

TEST_F(QpdfEncrypted, KeysAndDecryptedValuesMatchQpdf) {
    for (const QpdfCase& c : kQpdfCases) {
        SCOPED_TRACE(c.name);
        const Generated& g = generated(c.name);
        // No password is passed, so opening succeeds only because these files have an empty user
        // password.
        auto handler = SecurityHandler::open(g.encrypt, g.id0);
        ASSERT_TRUE(handler.has_value()) << handler.error().message;
        EXPECT_EQ(handler->revision(), c.revision);
        EXPECT_EQ(handler->string_method(), c.method);
        EXPECT_EQ(handler->stream_method(), c.method);
        EXPECT_EQ(handler->encrypt_metadata(), c.encrypt_metadata);
        // The file key must equal qpdf's byte for byte.
        EXPECT_EQ(to_hex(handler->file_key()), g.qpdf_key_hex);

        const Dictionary& info = *g.info->value.as_dictionary();
        for (const auto& [key, plain] : kInfo) {
            SCOPED_TRACE(key);
            const Object* stored = info.get(key);
            ASSERT_TRUE(stored != nullptr && stored->is_string());
            // Strings inside the Info dictionary are decrypted with the Info object's own number
            // and generation. Under AES, even the empty Author is stored as a whole padding block.
            auto decrypted = handler->decrypt_string(g.info_id, stored->as_string()->bytes);
            ASSERT_TRUE(decrypted.has_value());
            EXPECT_EQ(*decrypted, plain);
        }

        const Dictionary& content_dict = *g.content->value.as_dictionary();
        // The content dictionary holds only /Length, so every generated file must report it as
        // encrypted.
        EXPECT_TRUE(handler->stream_is_encrypted(content_dict));
        auto content = handler->decrypt_stream(g.content_id, g.content->stream_data, content_dict);
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(*content, kContent);
        EXPECT_EQ(*content, g.qpdf_content);

        // With metadata in clear the stored packet is already plain text and
        // must come back untouched.
        const Dictionary& metadata_dict = *g.metadata->value.as_dictionary();
        EXPECT_EQ(handler->stream_is_encrypted(metadata_dict), c.encrypt_metadata);
        // The stored packet equals the plain one exactly when the case keeps metadata in clear.
        EXPECT_EQ(g.metadata->stream_data == kMetadata, !c.encrypt_metadata);
        auto metadata =
            handler->decrypt_stream(g.metadata_id, g.metadata->stream_data, metadata_dict);
        ASSERT_TRUE(metadata.has_value());
        EXPECT_EQ(*metadata, kMetadata);
    }
}

TEST_F(QpdfEncrypted, NonEmptyUserPasswordIsRefused) {
    for (const QpdfCase& c : kQpdfCases) {
        SCOPED_TRACE(c.name);
        const Generated& g = generated(c.name);
        auto handler =
            SecurityHandler::open(g.encrypt_with_user_password, g.id0_with_user_password);
        // With "secret" as the user password, the empty password no longer opens the file. The
        // refusal must be an Encryption error whose message mentions the password.
        ASSERT_FALSE(handler.has_value());
        EXPECT_EQ(handler.error().kind, ErrorKind::Encryption);
        EXPECT_NE(handler.error().message.find("password"), std::string::npos)
            << handler.error().message;
    }
}

// Mutations of real dictionaries: each case changes one thing, so the
// unchanged dictionary opening proves the change is what the handler refuses
// or tolerates.
using Mutation = std::function<void(Dictionary&)>;

// Dereferences /CF and the named filter without checks, so it is used only on bases written with
// crypt filters.
Dictionary& crypt_filter(Dictionary& encrypt, std::string_view name = "StdCF") {
    return *encrypt.get("CF")->as_dictionary()->get(name)->as_dictionary();
}

// key and value are captured by copy, so each Mutation stays usable after its arguments are gone.
Mutation set_entry(std::string key, Object value) {
    return [key, value](Dictionary& d) { d.set(key, value); };
}

Mutation erase_entry(std::string key) {
    return [key](Dictionary& d) { d.erase(key); };
}

Mutation cut_string(std::string key, std::size_t size) {
    return [key, size](Dictionary& d) {
        // The String is copied and written back whole, so its fields other than bytes keep their
        // values.
        String s = *d.get(key)->as_string();
        s.bytes.resize(size);
        d.set(key, s);
    };
}

// XOR with 0x01 flips the lowest bit of one byte, the smallest change that alters the value.
Mutation flip_byte(std::string key, std::size_t index) {
    return [key, index](Dictionary& d) {
        String s = *d.get(key)->as_string();
        s.bytes[index] = static_cast<char>(s.bytes[index] ^ 0x01);
        d.set(key, s);
    };
}

TEST_F(QpdfEncrypted, MalformedDictionariesAreRefused) {
    struct Case {
        const char* name;
        const char* base;
        Mutation mutate;
    };
    // Each case names a base file and one change. The last group alters password data or key
    // inputs, so the derived key no longer validates.
    const Case cases[] = {
        {"filter not Standard", "r3-rc4-128", set_entry("Filter", Name{"Adobe.PubSec"})},
        {"filter missing", "r3-rc4-128", erase_entry("Filter")},
        {"filter a string", "r3-rc4-128", set_entry("Filter", String{"Standard"})},
        {"V 99", "r3-rc4-128", set_entry("V", std::int64_t{99})},
        {"V 3 (unpublished)", "r3-rc4-128", set_entry("V", std::int64_t{3})},
        {"V 0", "r3-rc4-128", set_entry("V", std::int64_t{0})},
        {"V missing", "r3-rc4-128", erase_entry("V")},
        {"V a real", "r3-rc4-128", set_entry("V", 2.0f)},
        {"R 7", "r6-aes-256", set_entry("R", std::int64_t{7})},
        {"R 1", "r3-rc4-128", set_entry("R", std::int64_t{1})},
        {"R missing", "r3-rc4-128", erase_entry("R")},
        {"R 4 with V 5", "r6-aes-256", set_entry("R", std::int64_t{4})},
        {"R 5 with V 2", "r3-rc4-128", set_entry("R", std::int64_t{5})},
        {"Length 2^40", "r3-rc4-128", set_entry("Length", std::int64_t{1} << 40)},
        {"Length not a multiple of 8", "r3-rc4-128", set_entry("Length", std::int64_t{41})},
        {"Length negative", "r3-rc4-128", set_entry("Length", std::int64_t{-128})},
        {"Length in bytes outside V 4", "r3-rc4-128", set_entry("Length", std::int64_t{16})},
        {"Length 2^40 with V 4", "r4-rc4-128", set_entry("Length", std::int64_t{1} << 40)},
        {"Length a name", "r3-rc4-128", set_entry("Length", Name{"128"})},
        {"O missing", "r3-rc4-128", erase_entry("O")},
        {"O short", "r3-rc4-128", cut_string("O", 31)},
        {"O an integer", "r3-rc4-128", set_entry("O", std::int64_t{0})},
        {"U missing", "r4-aes-128", erase_entry("U")},
        {"U shorter than the checked part", "r4-aes-128", cut_string("U", 15)},
        {"U short for R 2", "r2-rc4-40", cut_string("U", 31)},
        {"P missing", "r3-rc4-128", erase_entry("P")},
        {"P a real", "r3-rc4-128", set_entry("P", -4.0f)},
        {"P beyond 32 bits", "r3-rc4-128", set_entry("P", std::int64_t{1} << 40)},
        {"R 6 U short", "r6-aes-256", cut_string("U", 47)},
        {"R 6 UE short", "r6-aes-256", cut_string("UE", 31)},
        {"R 6 UE a name", "r6-aes-256", set_entry("UE", Name{"UE"})},
        {"R 6 OE missing", "r6-aes-256", erase_entry("OE")},
        {"R 5 O short", "r5-aes-256", cut_string("O", 40)},
        {"CF an array", "r4-aes-128", set_entry("CF", Array{})},
        {"StmF names an undeclared filter", "r4-aes-128", set_entry("StmF", Name{"Other"})},
        {"StrF a string", "r4-aes-128", set_entry("StrF", String{"StdCF"})},
        {"EFF names an undeclared filter", "r4-aes-128", set_entry("EFF", Name{"Other"})},
        {"unknown CFM in use", "r4-aes-128",
         [](Dictionary& d) { crypt_filter(d).set("CFM", Name{"AESV9"}); }},
        {"CFM a string", "r4-aes-128",
         [](Dictionary& d) { crypt_filter(d).set("CFM", String{"AESV2"}); }},
        {"AESV3 with V 4", "r4-aes-128",
         [](Dictionary& d) { crypt_filter(d).set("CFM", Name{"AESV3"}); }},
        {"crypt filter not a dictionary", "r4-aes-128",
         [](Dictionary& d) { d.get("CF")->as_dictionary()->set("StdCF", Name{"AESV2"}); }},
        {"EncryptMetadata an integer", "r4-aes-128", set_entry("EncryptMetadata", std::int64_t{0})},
        // Wrong password data: every input of the key derivation matters.
        {"U hash changed (R 2)", "r2-rc4-40", flip_byte("U", 31)},
        {"U hash changed (R 4)", "r4-rc4-128", flip_byte("U", 0)},
        {"O changed (R 3)", "r3-rc4-128", flip_byte("O", 5)},
        {"P changed (R 4)", "r4-aes-128", set_entry("P", std::int64_t{-8})},
        {"EncryptMetadata changed (R 4)", "r4-aes-128", set_entry("EncryptMetadata", false)},
        {"U hash changed (R 5)", "r5-aes-256", flip_byte("U", 3)},
        {"U validation salt changed (R 6)", "r6-aes-256", flip_byte("U", 33)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Generated& g = generated(c.base);
        // The base must open unmodified, so any refusal below comes from the mutation alone.
        ASSERT_TRUE(SecurityHandler::open(g.encrypt, g.id0).has_value());
        Dictionary encrypt = g.encrypt;
        // The mutation works on a copy, leaving the shared generated dictionary intact for later
        // cases.
        c.mutate(encrypt);
        auto handler = SecurityHandler::open(encrypt, g.id0);
        ASSERT_FALSE(handler.has_value());
        EXPECT_EQ(handler.error().kind, ErrorKind::Encryption);
    }
    // The first /ID string is part of the MD5 key.
    const Generated& g = generated("r4-aes-128");
    // One extra byte on the first /ID string changes the MD5 input, so the key no longer
    // validates.
    auto handler = SecurityHandler::open(g.encrypt, g.id0 + "x");
    ASSERT_FALSE(handler.has_value());
    EXPECT_EQ(handler.error().kind, ErrorKind::Encryption);
}

TEST_F(QpdfEncrypted, ToleratedDeviationsStillGiveQpdfsKey) {
    struct Case {
        const char* name;
        const char* base;
        Mutation mutate;
    };
    // In "P stored unsigned", 4294967292 is 2^32 − 4, which has the same 32-bit pattern as −4.
    const Case cases[] = {
        {"O longer than 32 bytes", "r3-rc4-128",
         [](Dictionary& d) {
             String o = *d.get("O")->as_string();
             o.bytes += "padding";
             d.set("O", o);
         }},
        {"P stored unsigned", "r3-rc4-128", set_entry("P", std::int64_t{4294967292})},
        {"V 4 without top-level Length (CF gives bytes)", "r4-rc4-128", erase_entry("Length")},
        {"V 4 with CF Length in bits", "r4-rc4-128",
         [](Dictionary& d) {
             d.erase("Length");
             // Here the crypt filter's /Length is given in bits, while a later case gives the
             // top-level /Length as 16 bytes.
             crypt_filter(d).set("Length", std::int64_t{128});
         }},
        {"V 4 top-level Length in bytes", "r4-rc4-128", set_entry("Length", std::int64_t{16})},
        {"AESV2 with a short stated length", "r4-aes-128", set_entry("Length", std::int64_t{40})},
        {"unused crypt filter with unknown method", "r4-aes-128",
         [](Dictionary& d) {
             // No stream or string selects this filter, so its unknown CFM must not stop the
             // handler from opening.
             Dictionary odd;
             odd.set("CFM", Name{"Unknown"});
             d.get("CF")->as_dictionary()->set("Odd", odd);
         }},
        {"R 6 /Perms damaged", "r6-aes-256", flip_byte("Perms", 0)},
        {"R 6 /Perms missing", "r6-aes-256", erase_entry("Perms")},
        {"R 6 U longer than 48 bytes", "r6-aes-256",
         [](Dictionary& d) {
             String u = *d.get("U")->as_string();
             // Adds one NUL after the 48 bytes of /U.
             u.bytes += '\0';
             d.set("U", u);
         }},
        {"R 5 Length ignored", "r5-aes-256", set_entry("Length", std::int64_t{1} << 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Generated& g = generated(c.base);
        Dictionary encrypt = g.encrypt;
        c.mutate(encrypt);
        auto handler = SecurityHandler::open(encrypt, g.id0);
        ASSERT_TRUE(handler.has_value()) << handler.error().message;
        // A match shows that the tolerated change did not alter the derived key.
        EXPECT_EQ(to_hex(handler->file_key()), g.qpdf_key_hex);
    }
}

TEST_F(QpdfEncrypted, CryptFilterSelection) {
    // Builds a Dictionary from key-value pairs, so each case's stream dictionary fits in one
    // expression.
    auto dict = [](std::initializer_list<std::pair<const char*, Object>> entries) {
        Dictionary d;
        for (const auto& [key, value] : entries) d.set(key, value);
        return d;
    };
    // Decode parameters that name a crypt filter, the form a /Crypt filter entry takes.
    auto params = [&](const char* name) { return dict({{"Name", Name{name}}}); };
    struct Case {
        const char* name;
        const char* base;
        Mutation mutate_encrypt;  // may be empty
        Dictionary stream;
        bool decrypted;           // false: the stored bytes come back as they are
    };
    // Every case decrypts the same content stream. "Crypt ignored before V 4" names Identity yet
    // expects decryption. "Crypt overrides clear metadata" expects a Metadata stream in a
    // clear-metadata file to be decrypted.
    const Case cases[] = {
        {"default stream filter", "r4-aes-128", {}, Dictionary{}, true},
        {"Crypt naming the declared filter", "r4-aes-128", {},
         dict({{"Filter", Name{"Crypt"}}, {"DecodeParms", params("StdCF")}}), true},
        {"Crypt first in an array, parameters in an array", "r4-aes-128", {},
         dict({{"Filter", Array{Name{"Crypt"}, Name{"FlateDecode"}}},
               {"DecodeParms", Array{params("StdCF"), Null{}}}}),
         true},
        {"Crypt later in the array takes the parameters at its index", "r4-aes-128", {},
         dict({{"Filter", Array{Name{"ASCIIHexDecode"}, Name{"Crypt"}}},
               {"DecodeParms", Array{params("Identity"), params("StdCF")}}}),
         true},
        {"Crypt with a one-element parameter array", "r4-aes-128", {},
         dict({{"Filter", Name{"Crypt"}}, {"DecodeParms", Array{params("StdCF")}}}), true},
        {"Crypt naming Identity", "r4-aes-128", {},
         dict({{"Filter", Name{"Crypt"}}, {"DecodeParms", params("Identity")}}), false},
        {"Crypt without parameters is Identity", "r4-aes-128", {},
         dict({{"Filter", Array{Name{"Crypt"}}}}), false},
        {"Crypt without /Name is Identity", "r6-aes-256", {},
         dict({{"Filter", Name{"Crypt"}}, {"DecodeParms", Dictionary{}}}), false},
        {"Crypt overrides clear metadata", "r6-aes-clear-metadata", {},
         dict({{"Type", Name{"Metadata"}},
               {"Filter", Name{"Crypt"}},
               {"DecodeParms", params("StdCF")}}),
         true},
        {"Crypt ignored before V 4", "r3-rc4-128", {},
         dict({{"Filter", Name{"Crypt"}}, {"DecodeParms", params("Identity")}}), true},
        {"metadata encrypted by default", "r4-rc4-128", {}, dict({{"Type", Name{"Metadata"}}}),
         true},
        {"metadata in clear", "r4-aes-clear-metadata", {}, dict({{"Type", Name{"Metadata"}}}),
         false},
        {"StmF Identity", "r4-aes-128", set_entry("StmF", Name{"Identity"}), Dictionary{}, false},
        {"StmF Identity, /EFF for embedded files", "r4-aes-128",
         [](Dictionary& d) {
             // With StmF Identity and /EFF set, only streams of /Type /EmbeddedFile get StdCF; the
             // next case checks that other streams stay as stored.
             d.set("StmF", Name{"Identity"});
             d.set("EFF", Name{"StdCF"});
         },
         dict({{"Type", Name{"EmbeddedFile"}}}), true},
        {"/EFF leaves other streams to StmF", "r4-aes-128",
         [](Dictionary& d) {
             d.set("StmF", Name{"Identity"});
             d.set("EFF", Name{"StdCF"});
         },
         Dictionary{}, false},
        {"CFM None", "r6-aes-256",
         [](Dictionary& d) { crypt_filter(d).set("CFM", Name{"None"}); }, Dictionary{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Generated& g = generated(c.base);
        Dictionary encrypt = g.encrypt;
        if (c.mutate_encrypt) c.mutate_encrypt(encrypt);
        auto handler = SecurityHandler::open(encrypt, g.id0);
        ASSERT_TRUE(handler.has_value()) << handler.error().message;
        // The content stream's real ciphertext, whatever dictionary it is
        // presented with.
        const std::string& stored = g.content->stream_data;
        // stream_is_encrypted and decrypt_stream must agree. When the first says false, the second
        // returns the stored bytes untouched.
        EXPECT_EQ(handler->stream_is_encrypted(c.stream), c.decrypted);
        auto data = handler->decrypt_stream(g.content_id, stored, c.stream);
        ASSERT_TRUE(data.has_value()) << data.error().message;
        EXPECT_EQ(*data, c.decrypted ? std::string(kContent) : stored);
    }

    // A stream naming a filter /CF does not declare cannot be read.
    const Generated& g = generated("r4-aes-128");
    auto handler = SecurityHandler::open(g.encrypt, g.id0);
    ASSERT_TRUE(handler.has_value());
    // /Name refers to a filter that /CF does not declare.
    const Dictionary undeclared =
        dict({{"Filter", Name{"Crypt"}}, {"DecodeParms", params("Missing")}});
    // /Name is given as a string instead of a name.
    const Dictionary bad_name = dict({{"Filter", Name{"Crypt"}},
                                      {"DecodeParms", dict({{"Name", String{"StdCF"}}})}});
    for (const Dictionary* stream : {&undeclared, &bad_name}) {
        auto data = handler->decrypt_stream(g.content_id, g.content->stream_data, *stream);
        ASSERT_FALSE(data.has_value());
        EXPECT_EQ(data.error().kind, ErrorKind::Encryption);
        // Both still count as encrypted: a filter is requested even though it cannot be resolved,
        // and decrypt_stream fails instead of passing the data through.
        EXPECT_TRUE(handler->stream_is_encrypted(*stream));
    }
}

TEST_F(QpdfEncrypted, StringFilterIdentityLeavesStringsAlone) {
    const Generated& g = generated("r4-aes-128");
    Dictionary encrypt = g.encrypt;
    // Identity as the string filter turns string decryption off.
    encrypt.set("StrF", Name{"Identity"});
    auto handler = SecurityHandler::open(encrypt, g.id0);
    ASSERT_TRUE(handler.has_value());
    EXPECT_EQ(handler->string_method(), CryptMethod::None);
    const std::string& stored = g.info->value.as_dictionary()->get("Title")->as_string()->bytes;
    // The stored ciphertext comes back unchanged.
    EXPECT_EQ(handler->decrypt_string(g.info_id, stored), stored);
}

TEST_F(QpdfEncrypted, ObjectIdentitySelectsTheKey) {
    // Decrypting with another object's number or generation must not give
    // the plain text: the per-object key really depends on both.
    for (const char* name : {"r3-rc4-128", "r4-aes-128"}) {
        SCOPED_TRACE(name);
        const Generated& g = generated(name);
        auto handler = SecurityHandler::open(g.encrypt, g.id0);
        ASSERT_TRUE(handler.has_value());
        const std::string& stored = g.info->value.as_dictionary()->get("Title")->as_string()->bytes;
        // One id changes only the number and the other sets only the generation to 1.
        const ObjectId other_number{g.info_id.number + 1, g.info_id.generation};
        const ObjectId other_generation{g.info_id.number, 1};
        EXPECT_EQ(handler->decrypt_string(g.info_id, stored), kInfo.at("Title"));
        // Both results must differ from the Title, showing that number and generation each enter
        // the per-object key.
        EXPECT_NE(handler->decrypt_string(other_number, stored), kInfo.at("Title"));
        EXPECT_NE(handler->decrypt_string(other_generation, stored), kInfo.at("Title"));
    }
}

}  // namespace
}  // namespace tarn::pdf
