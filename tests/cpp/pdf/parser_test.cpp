/*
 * Tests for the PDF lexer, parser and dictionary, each feeding literal text to `parse_object`,
 * `parse_indirect_object`, `Lexer`, `literal_string_run_end` or `parse_number` and checking the
 * result through `to_debug_string`, typed accessors or token fields. Several tests run the same
 * input in Strict and Lenient mode to show that Strict returns an `ErrorKind` where Lenient still
 * yields a value. The Dictionary test builds the same key set in seven different ways and checks
 * every lookup in each. Only the reals test touches shared process state: it switches `LC_NUMERIC`
 * and restores it at the end.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "pdf/lexer.hpp"
#include "pdf/object.hpp"
#include "pdf/parser.hpp"

namespace tarn::pdf {
namespace {

// Pairs an input text with the exact `to_debug_string` rendering expected after parsing.
struct ValueCase {
    const char* text;
    const char* rendered;  // to_debug_string of the parsed value
};

TEST(Parser, ReadsEveryKindOfValue) {
    // Worked examples from the table: `#42` inside a name is a hex escape giving `B`, while the
    // incomplete `#4` stays as written. Octal escapes are read as `\101` to `A` and `\061` to `1`,
    // and byte 7 is re-rendered as `\007`. In hex strings, white-space is ignored and an odd final
    // digit is padded with 0, so `<4 8 6>` becomes `4860`. A bare CR and a CRLF each become one
    // LF. An unknown escape such as `\q` drops its backslash. A repeated key keeps its last value.
    const ValueCase cases[] = {
        {"null", "null"},
        {"true", "true"},
        {"false", "false"},
        {"42", "42"},
        {"-17", "-17"},
        {"+5", "5"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"3.5", "3.5"},
        {"-.25", "-0.25"},
        {"4.", "4"},
        {"/Name", "/Name"},
        {"/A#42C", "/ABC"},
        {"/A#4", "/A#4"},
        {"/", "/"},
        {"(hello)", "(hello)"},
        {"(a(b)c)", "(a\\(b\\)c)"},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", "(\\012\\015\\011\\010\\014\\(\\)\\\\)"},
        {"(\\101\\7\\0619)", "(A\\00719)"},
        {"(line\\\ncontinued)", "(linecontinued)"},
        {"(cr\rlf\r\nend)", "(cr\\012lf\\012end)"},
        {"(\\q)", "(q)"},
        {"<48656C6C6F>", "<48656C6C6F>"},
        {"<4 8 6>", "<4860>"},
        {"<>", "<>"},
        {"[1 2 0 R /x]", "[1 2 0 R /x]"},
        {"[1 2 3]", "[1 2 3]"},
        {"<< /A 1 /B [true] >>", "<</A 1/B [true]>>"},
        {"<</A 1/A 2/B 3>>", "<</A 2/B 3>>"},
        {"12 0 R", "12 0 R"},
        {"[]", "[]"},
    };
    // Every case must parse; on failure the parser's error message is printed beside the input.
    for (const auto& c : cases) {
        auto v = parse_object(c.text);
        ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().message;
        EXPECT_EQ(to_debug_string(*v), c.rendered) << c.text;
    }
}

// The same byte written as hex and as a literal differs only in the `hex` flag; the bytes compare
// equal.
TEST(Parser, KeepsStringFormAndIntegerOverflowBecomesReal) {
    auto hex = parse_object("<41>");
    ASSERT_TRUE(hex);
    EXPECT_TRUE(hex->as_string()->hex);
    auto lit = parse_object("(A)");
    ASSERT_TRUE(lit);
    EXPECT_FALSE(lit->as_string()->hex);
    EXPECT_EQ(hex->as_string()->bytes, lit->as_string()->bytes);

    // Twenty nines exceed the largest int64 (about 9.22e18), so the value is stored as a real near
    // 1e20 rather than failing.
    auto big = parse_object("99999999999999999999");
    ASSERT_TRUE(big);
    ASSERT_TRUE(big->is_real());
    EXPECT_FLOAT_EQ(*big->as_real(), 1e20f);
}

// The second `/B` overwrites the value 1 with 3 in the first slot, so the size stays 2 and `/A`
// stays second.
TEST(Parser, RepeatedKeyKeepsFirstPositionAndLastValue) {
    auto v = parse_object("<< /B 1 /A 2 /B 3 >>");
    ASSERT_TRUE(v);
    const auto& entries = v->as_dictionary()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "B");
    EXPECT_EQ(*entries[0].value.as_integer(), 3);
    EXPECT_EQ(entries[1].key, "A");
}

TEST(Parser, LargeDictionariesKeepOrderAndLookups) {
    std::string text = "<<";
    // Keys run from K499 down to K0 with values 0 up to 499, so K0 maps to 499 and K1 to 498; K10
    // first gets 489, then the trailing `/K10 -1` overrides it without adding an entry.
    for (int i = 0; i < 500; ++i) text += " /K" + std::to_string(499 - i) + " " + std::to_string(i);
    text += " /K10 -1 >>";
    auto v = parse_object(text);
    ASSERT_TRUE(v);
    const Dictionary& d = *v->as_dictionary();
    EXPECT_EQ(d.size(), 500u);
    EXPECT_EQ(d.entries().front().key, "K499");
    EXPECT_EQ(*d.get("K10")->as_integer(), -1);
    EXPECT_EQ(*d.get("K0")->as_integer(), 499);
    EXPECT_EQ(d.get("K500"), nullptr);
    // The copy is changed by `set` and `erase`; `erase` returns true because K0 is present, and
    // unrelated keys keep their values.
    Dictionary copy = d;
    copy.set("New", Object(std::int64_t{7}));
    EXPECT_TRUE(copy.erase("K0"));
    EXPECT_EQ(*copy.get("New")->as_integer(), 7);
    EXPECT_EQ(copy.get("K0"), nullptr);
    EXPECT_EQ(*copy.get("K1")->as_integer(), 498);
}

// Lookups skip dictionaries whose key bits rule a key out: however a
// dictionary came to hold its keys (parsed, repeated, set one by one, copied,
// assigned, moved, after an erase), each of them is still found, and keys it
// does not hold are not.
TEST(Dictionary, EveryWayOfGettingKeysKeepsThemFindable) {
    // Every third key is K plus its index; the others repeat one letter 1 to 7 times, plus one `z`
    // per full 26 (i=1 gives `BB`, i=27 gives `BBBBBBBz`). Letter and `z` count together fix i, so
    // all 40 are distinct. The empty key at index 40 is beyond every count and so is only ever
    // checked as absent.
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i)
        keys.push_back(i % 3 == 0 ? "K" + std::to_string(i)
                                  : std::string(1 + i % 7, char('A' + i % 26)) + std::string(i / 26, 'z'));
    keys.push_back("");
    // Builds the text form with each key mapped to its index. With `repeat`, `keys[0]` is written
    // again with the same value 0, so the duplicate path runs without changing any expected value.
    // On a parse failure it records the failure and returns an empty Dictionary.
    auto parsed = [&](std::size_t count, bool repeat) {
        std::string text = "<<";
        for (std::size_t i = 0; i < count; ++i) text += " /" + keys[i] + " " + std::to_string(i);
        if (repeat) text += " /" + keys[0] + " 0";
        auto value = parse_object(text + " >>");
        EXPECT_TRUE(value && value->as_dictionary()) << text;
        return value && value->as_dictionary() ? *value->as_dictionary() : Dictionary();
    };
    auto set_one_by_one = [&](std::size_t count) {
        Dictionary d;
        for (std::size_t i = 0; i < count; ++i) d.set(keys[i], Object(std::int64_t(i)));
        return d;
    };
    // The sizes sit on both sides of 16 and also include a small and a full key set.
    for (const std::size_t count : {std::size_t{3}, std::size_t{15}, std::size_t{16}, std::size_t{40}}) {
        Dictionary assigned;
        // Assignment into an existing default-constructed Dictionary, from a temporary.
        assigned = parsed(count, false);
        Dictionary moved_from = set_one_by_one(count);
        const Dictionary moved = std::move(moved_from);
        // `keys[1]` is erased and set again to 1, its own index, so the same value check applies
        // to this case.
        Dictionary erased = set_one_by_one(count);
        ASSERT_TRUE(erased.erase(keys[1]));
        erased.set(keys[1], Object(std::int64_t{1}));
        const std::pair<const char*, Dictionary> cases[] = {
            {"parsed", parsed(count, false)}, {"repeated", parsed(count, true)},  {"set", set_one_by_one(count)},
            {"copied", Dictionary(parsed(count, true))}, {"assigned", assigned}, {"moved", moved},
            {"erased and set again", erased},
        };
        // In every variant, each inserted key must map to its index, while the keys beyond `count`
        // and `Absent` must not be found.
        for (const auto& [name, d] : cases) {
            ASSERT_EQ(d.size(), count) << name;
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_NE(d.get(keys[i]), nullptr) << name << " " << count << " /" << keys[i];
                EXPECT_EQ(*d.get(keys[i])->as_integer(), static_cast<std::int64_t>(i)) << name << " /" << keys[i];
            }
            for (std::size_t i = count; i < keys.size(); ++i) EXPECT_EQ(d.get(keys[i]), nullptr) << name << " /" << keys[i];
            EXPECT_EQ(d.get("Absent"), nullptr) << name;
        }
    }
}

// Each case is one defect. Strict must refuse it with `IndirectObject`, while Lenient must return
// some value; the Lenient value's content is not checked here.
TEST(Parser, StrictRefusesWhatLenientRepairs) {
    const char* cases[] = {
        "[1 2",             // unterminated array
        "<< /A 1",          // unterminated dictionary
        "<< /A >>",         // key without value
        "<< 1 /A >>",       // key that is not a name
        "[1 ) 2]",          // stray parenthesis
        "<< /A <12zz> >>",  // bad hex digit
        "[1 foo 2]",        // unknown keyword
    };
    for (const char* text : cases) {
        auto strict = parse_object(text, ParseMode::Strict);
        ASSERT_FALSE(strict.has_value()) << text;
        EXPECT_EQ(strict.error().kind, ErrorKind::IndirectObject) << text;
        auto lenient = parse_object(text, ParseMode::Lenient);
        EXPECT_TRUE(lenient.has_value()) << text;
    }
}

// An input `kMaxNestingDepth + 10` brackets deep fails with `Limit` in both modes, while exactly
// `kMaxNestingDepth` balanced pairs parse, so the bound itself is allowed.
TEST(Parser, NestingDeeperThanTheBoundIsAnErrorInBothModes) {
    std::string deep(static_cast<std::size_t>(kMaxNestingDepth) + 10, '[');
    for (auto mode : {ParseMode::Strict, ParseMode::Lenient}) {
        auto v = parse_object(deep, mode);
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error().kind, ErrorKind::Limit);
    }
    std::string ok(static_cast<std::size_t>(kMaxNestingDepth), '[');
    ok += std::string(static_cast<std::size_t>(kMaxNestingDepth), ']');
    EXPECT_TRUE(parse_object(ok).has_value());
    // A million brackets must not exhaust the stack either.
    std::string huge(1'000'000, '[');
    EXPECT_FALSE(parse_object(huge, ParseMode::Lenient).has_value());
}

// 70000 exceeds the largest 16-bit generation, 65535, and a negative object number is refused too.
// In both cases the numbers stay plain integers.
TEST(Parser, ReferencesNeedValidNumbers) {
    auto v = parse_object("[1 70000 R]", ParseMode::Lenient);
    ASSERT_TRUE(v);
    // Generation beyond 16 bits: not a reference; "R" is junk and dropped.
    EXPECT_EQ(to_debug_string(*v), "[1 70000]");
    auto neg = parse_object("[-1 0 R]", ParseMode::Lenient);
    ASSERT_TRUE(neg);
    EXPECT_EQ(to_debug_string(*neg), "[-1 0]");
}

// The CRLF after `stream` is not part of the data. `/Length 5` then takes `hello`, and
// `data_offset` is that byte's position in the whole input.
TEST(Parser, IndirectObjectsWithStreams) {
    std::string data = "1 0 obj\n<< /Length 5 >>\nstream\r\nhello\nendstream\nendobj\n";
    auto o = parse_indirect_object(data, 0, ParseMode::Strict, nullptr);
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->id, (ObjectId{1, 0}));
    ASSERT_TRUE(o->object.is_stream());
    EXPECT_EQ(o->object.as_stream()->data, "hello");
    EXPECT_EQ(o->object.as_stream()->data_offset, data.find("hello"));

    // Indirect /Length through the resolver.
    std::string indirect = "2 0 obj <</Length 9 0 R>> stream\nabc\nendstream endobj";
    // Only object 9 resolves, to length 3. Any other reference yields no length.
    auto resolver = [](const Reference& r) -> std::optional<std::int64_t> {
        if (r.number == 9) return 3;
        return std::nullopt;
    };
    auto o2 = parse_indirect_object(indirect, 0, ParseMode::Strict, resolver);
    ASSERT_TRUE(o2) << o2.error().message;
    EXPECT_EQ(o2->object.as_stream()->data, "abc");
}

// Every case has a `/Length` that is wrong, absent, unresolvable (no resolver is passed) or
// negative. Strict fails, while Lenient finds `endstream` by searching, both with and without a
// prebuilt `KeywordIndex`, and drops the line end before it, including the CRLF in the `missing`
// case.
TEST(Parser, WrongStreamLengthStrictFailsLenientFindsEndstream) {
    struct Case {
        const char* name;
        std::string text;
        const char* data;
    };
    const Case cases[] = {
        {"too long", "1 0 obj <</Length 50>> stream\nabc\nendstream endobj", "abc"},
        {"too short", "1 0 obj <</Length 1>> stream\nabc\nendstream endobj", "abc"},
        {"missing", "1 0 obj <<>> stream\r\nabc\r\nendstream endobj", "abc"},
        {"unresolvable", "1 0 obj <</Length 8 0 R>> stream\nabc\nendstream endobj", "abc"},
        {"negative", "1 0 obj <</Length -4>> stream\nabc\nendstream endobj", "abc"},
    };
    for (const auto& c : cases) {
        auto strict = parse_indirect_object(c.text, 0, ParseMode::Strict, nullptr);
        ASSERT_FALSE(strict) << c.name;
        EXPECT_EQ(strict.error().kind, ErrorKind::IndirectObject) << c.name;
        for (bool with_index : {false, true}) {
            KeywordIndex index(c.text);
            auto lenient = parse_indirect_object(c.text, 0, ParseMode::Lenient, nullptr,
                                                 with_index ? &index : nullptr);
            ASSERT_TRUE(lenient) << c.name;
            EXPECT_EQ(lenient->object.as_stream()->data, c.data) << c.name;
        }
    }
}

TEST(Parser, MalformedIndirectObjectsAreIndirectObjectErrors) {
    const char* cases[] = {
        "1 0 obj << /A 1 >>",           // no endobj
        "1 0 obj endobj",               // empty body
        "1 obj 1 endobj",               // no generation
        "1 0 objx 1 endobj",            // keyword glued
        "1 0 obj <</Length 3>> stream\nabcendobj",  // no endstream
    };
    // Each malformed shape must fail in Strict mode with `IndirectObject`, not with a generic
    // error kind.
    for (const char* text : cases) {
        auto o = parse_indirect_object(text, 0, ParseMode::Strict, nullptr);
        ASSERT_FALSE(o) << text;
        EXPECT_EQ(o.error().kind, ErrorKind::IndirectObject) << text;
    }
    // Starting offset 100 lies past the end of this 16-byte input, so the parse fails.
    EXPECT_FALSE(parse_indirect_object("1 0 obj 1 endobj", 100, ParseMode::Strict, nullptr));
}

TEST(Lexer, CommentsAndWhitespaceAreSkipped) {
    // The explicit length keeps the embedded NUL, which, like tab, form feed and space, is skipped
    // as white-space; the `%x` comment ends at the bare CR.
    const std::string text("% comment\n\0\t\f 1 %x\r/N", 22);
    Lexer lexer(text);
    Token a = lexer.next();
    EXPECT_EQ(a.type, TokenType::Integer);
    Token b = lexer.next();
    EXPECT_EQ(b.type, TokenType::Name);
    EXPECT_EQ(b.text, "N");
    EXPECT_EQ(lexer.next().type, TokenType::End);
}

// Digits are decoded two at a time until anything else: pairs broken by
// white-space, odd counts and bad bytes at every place must read as a
// digit-by-digit reader reads them, and the next token must follow.
TEST(Lexer, HexStringsDecodeWhateverTheSpacing) {
    // For `HexString` cases, `bytes` is the decoded content. For example, `<486>` reads 48 and
    // then pads the lone 6 to 60.
    struct Case {
        std::string text;
        TokenType type;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"<48656C6c6F>", TokenType::HexString, "Hello"},
        {"<>", TokenType::HexString, ""},
        {"<4>", TokenType::HexString, "\x40"},
        {"<486>", TokenType::HexString, "H`"},
        {"<4 8\n6 5\t6C>", TokenType::HexString, "Hel"},
        {"< 48 65 6 >", TokenType::HexString, "He`"},
        {"<4865 6c6c6>", TokenType::HexString, "Hell`"},
        {std::string("<48\r\n\f\0 65>", 11), TokenType::HexString, "He"},
        {"<48z5>", TokenType::Error, ""},
        {"<4865z>", TokenType::Error, ""},
        {"<z>", TokenType::Error, ""},
        {"<4865", TokenType::Error, ""},
    };
    for (const auto& c : cases) {
        // `/Next` follows every case so that the token after the string can be checked.
        const std::string text = c.text + "/Next";
        Lexer lexer(std::string_view(text.data(), text.size()));
        Token t = lexer.next();
        EXPECT_EQ(t.type, c.type) << c.text;
        if (c.type == TokenType::HexString) EXPECT_EQ(t.text, c.bytes) << c.text;
        Token next = lexer.next();
        // Whenever the case has a closing `>`, the next token must be `/Next`, even after an error
        // token such as `<48z5>`. An unterminated case runs into the suffix, so nothing is
        // expected after it.
        if (c.text.back() == '>') {
            EXPECT_EQ(next.type, TokenType::Name) << c.text;
            EXPECT_EQ(next.text, "Next") << c.text;
        }
    }
}

// The run search reads blocks of sixteen bytes, then words of eight: a stop
// byte at every offset within and across blocks and words, and each kind of
// stop, must be found first.
TEST(Lexer, LiteralStringRunsEndAtTheFirstStopByte) {
    // A stop is placed at each offset of a run of `a` bytes, with a `)` two bytes later. With the
    // flag true, every stop, CR included, ends the run at its own offset. With the flag false, CR
    // is passed over and the later `)` ends the run.
    for (const char stop : {'\\', '(', ')', '\r'}) {
        for (std::size_t at = 0; at < 44; ++at) {
            std::string data(47, 'a');
            data[at] = stop;
            data[at + 2] = ')';  // a later stop never wins
            const std::size_t expected = stop == '\r' ? (at + 2) : at;
            EXPECT_EQ(literal_string_run_end(data, 0, true), at) << int(stop) << " at " << at;
            EXPECT_EQ(literal_string_run_end(data, 0, false), expected) << int(stop) << " at " << at;
            if (at > 0) {
                // Starting on the stop byte itself returns that position at once.
                EXPECT_EQ(literal_string_run_end(data, at, true), at);
            }
        }
    }
    // Bytes around the stop values, and the high half, are not stops.
    EXPECT_EQ(literal_string_run_end(std::string("\x27\x2a\x5b\x5d\x0c\xa8\xa9\xdc\x0d\x80xyz"), 0, false), 13u);
    // A run with no stop ends at the string's length; starting at the end returns the end.
    EXPECT_EQ(literal_string_run_end(std::string(100, 'x'), 3, true), 100u);
    EXPECT_EQ(literal_string_run_end(std::string("abc"), 3, true), 3u);
}

// Reals read the same under any process locale, and values beyond a float
// saturate to infinity or vanish to zero.
TEST(Lexer, RealsIgnoreTheLocaleAndSaturate) {
    // A 401-digit integer part is beyond float range, so it becomes infinity; the tiny value
    // underflows to 0. The 30-digit text has no point but is still lexed as a Real.
    const std::string huge = "1" + std::string(400, '0') + ".5";
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const std::string wide_integer = "123456789012345678901234567890";
    struct Case {
        std::string text;
        float value;
    } cases[] = {
        {"3.25", 3.25f}, {"-.5", -0.5f},       {"+4.", 4.0f},
        {huge, std::numeric_limits<float>::infinity()}, {"-" + huge, -std::numeric_limits<float>::infinity()},
        {tiny, 0.0f},    {wide_integer, 1.2345679e29f},
    };
    // `LC_NUMERIC` is process-wide, so the current setting is saved here and restored after the
    // loop; otherwise it would leak into later tests. Locales the system lacks are skipped.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (!std::setlocale(LC_NUMERIC, locale)) continue;
        for (const auto& c : cases) {
            Lexer lexer(c.text);
            const Token token = lexer.next();
            EXPECT_EQ(token.type, TokenType::Real) << c.text.substr(0, 20) << " under " << locale;
            EXPECT_EQ(token.real, c.value) << c.text.substr(0, 20) << " under " << locale;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Short reals are read by one division, longer ones by from_chars: both
// must give the float that rounding the exact decimal value gives, at every
// length around the switch and at every place of the point.
TEST(Lexer, ShortAndLongRealsRoundAlike) {
    // Covers every length from 1 to 18, every point position including first and last, all three
    // signs and three start offsets.
    const std::string digits = "9876543210123456789";
    for (std::size_t length = 1; length <= 18; ++length) {
        for (std::size_t point = 0; point <= length; ++point) {
            for (const char* sign : {"", "-", "+"}) {
                for (std::size_t start : {0u, 3u, 9u}) {
                    // The modulus keeps the substring inside the 19 digits; for length 18 it is 2,
                    // so start 9 reads from offset 1.
                    std::string body = digits.substr(start % (digits.size() - length + 1), length);
                    body.insert(point, ".");
                    const std::string text = sign + body;
                    double exact = 0;
                    // `from_chars` is given the unsigned body because it does not accept `+`. The
                    // sign is applied afterwards, and the double is then rounded to float.
                    std::from_chars(body.data(), body.data() + body.size(), exact);
                    const float expected = static_cast<float>(std::string_view(sign) == "-" ? -exact : exact);
                    bool is_integer = true;
                    std::int64_t integer = 0;
                    float real = 0;
                    // A text with a decimal point must report a real, never an integer.
                    ASSERT_TRUE(parse_number(text, is_integer, integer, real)) << text;
                    EXPECT_FALSE(is_integer) << text;
                    EXPECT_EQ(real, expected) << text;
                }
            }
        }
    }
    // Zeros keep their sign, as the decimal text has it.
    bool is_integer = true;
    std::int64_t integer = 0;
    float real = 1;
    // `-0.000` must give negative zero, checked through `signbit` because `-0.0f == 0`.
    ASSERT_TRUE(parse_number("-0.000", is_integer, integer, real));
    EXPECT_TRUE(real == 0 && std::signbit(real));
}

TEST(Lexer, MalformedNumbersAreKeywords) {
    // Texts that look numeric but are malformed come back as one Keyword token whose text is
    // unchanged.
    for (const char* text : {"1.2.3", "--5", "+", ".", "1-2"}) {
        Lexer lexer(text);
        Token t = lexer.next();
        EXPECT_EQ(t.type, TokenType::Keyword) << text;
        EXPECT_EQ(t.text, text);
    }
}

}  // namespace
}  // namespace tarn::pdf
