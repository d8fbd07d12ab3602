/*
 * Tests the two parsers of ParsedDate and the instants they convert to. One parser reads PDF date
 * strings with a "D:" prefix on the hybrid calendar; the other reads ISO-style XMP dates on the
 * proleptic Gregorian calendar. dates_equivalent compares a PDF date with an XMP date. Expected
 * fields are built with fields(), whose month is zero-based, and pdf_instant and xmp_instant parse
 * and convert in one step. Dates without a zone resolve through the process time zone, which
 * ScopedTimeZone sets from TZ for one scope and restores afterwards.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tarn/xmp/date.hpp"

namespace tarn {
namespace {

/// Sets TZ for one scope and puts the previous value back.
class ScopedTimeZone {
public:
    // The old value is copied because setenv may overwrite the storage getenv returned. tzset
    // makes the C library reread TZ, so local-time conversion sees the new zone at once.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // An unset TZ stays unset instead of being given a value, and tzset runs again so later tests
    // convert with the original zone.
    ~ScopedTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Copies are deleted so the old value is put back exactly once.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // Empty when TZ was unset on entry.
    std::optional<std::string> saved_;
};

// 24 × 60 × 60 × 1000 milliseconds.
constexpr std::int64_t kDayMillis = 86'400'000;

// Builds an expected ParsedDate field by field. month_index counts from 0, so March is 2, while
// day counts from 1.
ParsedDate fields(std::int32_t year, std::int32_t month_index, std::int32_t day, std::int32_t hour,
                  std::int32_t minute, std::int32_t second, std::int32_t millisecond, DateZone zone,
                  CalendarKind calendar) {
    ParsedDate d;
    d.year = year;
    d.month_index = month_index;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.millisecond = millisecond;
    d.zone = zone;
    d.calendar = calendar;
    return d;
}

// A local zone's offset is 0 here and not used: the environment's zone decides the offset when the
// date is converted.
const DateZone kLocal{DateZone::Kind::Local, 0};
// Offset in minutes east of UTC: +01'30 is 90 and -08 is -480.
DateZone fixed(std::int32_t minutes) { return DateZone{DateZone::Kind::Fixed, minutes}; }

// Returns 0 after recording a failed parse or conversion, so each case still reaches its
// comparison. Because 0 is also the epoch, the recorded failure is what marks the bad input.
std::int64_t pdf_instant(const std::string& text) {
    const auto date = ParsedDate::from_pdf(text);
    EXPECT_TRUE(date.has_value()) << text;
    if (!date) return 0;
    const auto instant = date->instant_millis();
    EXPECT_TRUE(instant.has_value()) << text;
    return instant.value_or(0);
}

std::int64_t xmp_instant(const std::string& text) {
    const auto date = ParsedDate::from_xmp(text);
    EXPECT_TRUE(date.has_value()) << text;
    if (!date) return 0;
    const auto instant = date->instant_millis();
    EXPECT_TRUE(instant.has_value()) << text;
    return instant.value_or(0);
}

TEST(PdfDate, ParsesFieldsAndZones) {
    const auto H = CalendarKind::HybridGregorian;
    struct Case {
        std::string text;
        ParsedDate expected;
    };
    // A shorter date keeps defaults for the fields it leaves out: month index 0, day 1, time 0 and
    // a local zone. Z, or a bare + or - with no digits, means a fixed offset of zero.
    const std::vector<Case> cases = {
        {"D:2024", fields(2024, 0, 1, 0, 0, 0, 0, kLocal, H)},
        {"D:202403", fields(2024, 2, 1, 0, 0, 0, 0, kLocal, H)},
        {"D:20240305", fields(2024, 2, 5, 0, 0, 0, 0, kLocal, H)},
        {"D:2024030507", fields(2024, 2, 5, 7, 0, 0, 0, kLocal, H)},
        {"D:202403050708", fields(2024, 2, 5, 7, 8, 0, 0, kLocal, H)},
        {"D:20240305070809", fields(2024, 2, 5, 7, 8, 9, 0, kLocal, H)},
        {"D:20240305070809Z", fields(2024, 2, 5, 7, 8, 9, 0, fixed(0), H)},
        {"D:20240305070809Z00", fields(2024, 2, 5, 7, 8, 9, 0, fixed(0), H)},
        {"D:20240305070809Z00'00", fields(2024, 2, 5, 7, 8, 9, 0, fixed(0), H)},
        {"D:20240305070809Z00'00'", fields(2024, 2, 5, 7, 8, 9, 0, fixed(0), H)},
        {"D:20240305070809+01'30'", fields(2024, 2, 5, 7, 8, 9, 0, fixed(90), H)},
        {"D:20240305070809-01'30", fields(2024, 2, 5, 7, 8, 9, 0, fixed(-90), H)},
        {"D:20240305070809-08", fields(2024, 2, 5, 7, 8, 9, 0, fixed(-480), H)},
        {"D:20240305070809+23'59", fields(2024, 2, 5, 7, 8, 9, 0, fixed(23 * 60 + 59), H)},
        {"D:20240305070809+", fields(2024, 2, 5, 7, 8, 9, 0, fixed(0), H)},
        {"D:20240305070809-", fields(2024, 2, 5, 7, 8, 9, 0, fixed(0), H)},
        // The one trailing mark is dropped wherever it stands.
        {"D:2024'", fields(2024, 0, 1, 0, 0, 0, 0, kLocal, H)},
        {"D:20240305070809+05'", fields(2024, 2, 5, 7, 8, 9, 0, fixed(300), H)},
        // Leap days follow the calendar of the date.
        {"D:20240229", fields(2024, 1, 29, 0, 0, 0, 0, kLocal, H)},
        {"D:15000229", fields(1500, 1, 29, 0, 0, 0, 0, kLocal, H)},
        {"D:00000101", fields(0, 0, 1, 0, 0, 0, 0, kLocal, H)},
        // Decimal digits of other scripts count with their values: Arabic-Indic,
        // Extended Arabic-Indic, Devanagari and fullwidth.
        {"D:\u0662\u0660\u0662\u0664\u0660\u0663\u0660\u0665", fields(2024, 2, 5, 0, 0, 0, 0, kLocal, H)},
        {"D:\u06F2\u06F0\u06F2\u06F4\u06F1\u06F2", fields(2024, 11, 1, 0, 0, 0, 0, kLocal, H)},
        {"D:2024030507080\u0669+\u0966\u0967'\uFF13\uFF10", fields(2024, 2, 5, 7, 8, 9, 0, fixed(90), H)},
        {"D:20240305070809Z\u0660\u0660", fields(2024, 2, 5, 7, 8, 9, 0, fixed(0), H)},
    };
    for (const auto& c : cases) {
        const auto parsed = ParsedDate::from_pdf(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(PdfDate, RejectsMalformedText) {
    // Each must give no date. +23'59 parses while +24 and +25'00 do not, so offset hours run 0 to
    // 23 and minutes 0 to 59. Z takes only a zero offset. 10 October 1582 falls in the days the
    // hybrid calendar skips.
    const std::vector<std::string> rejected = {
        "",
        "20240305",
        "d:2024",
        "D 2024",
        "D:",
        "D:202",
        "D:20X4",
        // A lone digit where a two-digit part would start.
        "D:20240",
        "D:2024030",
        "D:202403050",
        "D:20240305070",
        "D:2024030507080",
        // A zone only after complete seconds.
        "D:202401011200Z",
        "D:2024Z",
        "D:2024030507080Z",
        // Two closing marks.
        "D:2024''",
        "D:20240101120000+01'00''",
        // Zone contents.
        "D:20240101120000+25'00",
        "D:20240101120000+24",
        "D:20240101120000+01'60",
        "D:20240101120000+01'0",
        "D:20240101120000+1",
        "D:20240101120000+01:00",
        "D:20240101120000+01x00",
        "D:20240101120000Z01",
        "D:20240101120000Z00'01",
        "D:20240101120000Z0",
        "D:20240101120000Z00x00",
        "D:20240101120000X",
        "D:20240101120000 ",
        // Longer than the longest form.
        "D:20240305070809+01'00x",
        // Field bounds and days the calendar lacks.
        "D:20241301",
        "D:20240001",
        "D:20240100",
        "D:20240132",
        "D:20240230",
        "D:20230229",
        "D:20240431",
        "D:20240101240000",
        "D:20240101126000",
        "D:20240101120060",
        "D:15821010",
        // Characters that look like digits but are no decimal digits:
        // superscript two (another number category) and a mathematical bold
        // digit, which lies outside the first plane and takes two units.
        "D:\u00B2024",
        "D:\U0001D7D0024",
        "D:2024\xFF\xFE",
    };
    for (const auto& text : rejected) {
        EXPECT_FALSE(ParsedDate::from_pdf(text).has_value()) << text;
    }
}

TEST(XmpDate, ParsesFieldsAndZones) {
    const auto P = CalendarKind::ProlepticGregorian;
    struct Case {
        std::string text;
        ParsedDate expected;
    };
    // Unlike the PDF form, a year may have fewer than four digits ("24" is year 24) and may be
    // negative. Fractional seconds are cut to milliseconds, not rounded: .1234 gives 123, .999999
    // gives 999 and .05 gives 50. On the proleptic calendar 10 October 1582 exists.
    const std::vector<Case> cases = {
        {"2024", fields(2024, 0, 1, 0, 0, 0, 0, kLocal, P)},
        {"24", fields(24, 0, 1, 0, 0, 0, 0, kLocal, P)},
        {"-0044-03-15", fields(-44, 2, 15, 0, 0, 0, 0, kLocal, P)},
        {"2024-03", fields(2024, 2, 1, 0, 0, 0, 0, kLocal, P)},
        {"2024-03-05", fields(2024, 2, 5, 0, 0, 0, 0, kLocal, P)},
        {"2024-03-05T07:08", fields(2024, 2, 5, 7, 8, 0, 0, kLocal, P)},
        {"2024-03-05T07:08:09", fields(2024, 2, 5, 7, 8, 9, 0, kLocal, P)},
        {"2024-03-05T07:08Z", fields(2024, 2, 5, 7, 8, 0, 0, fixed(0), P)},
        {"2024-03-05T07:08:09Z", fields(2024, 2, 5, 7, 8, 9, 0, fixed(0), P)},
        {"2024-03-05T07:08:09+05:30", fields(2024, 2, 5, 7, 8, 9, 0, fixed(330), P)},
        {"2024-03-05T07:08-08:00", fields(2024, 2, 5, 7, 8, 0, 0, fixed(-480), P)},
        {"2024-03-05T07:08:09.5Z", fields(2024, 2, 5, 7, 8, 9, 500, fixed(0), P)},
        {"2024-03-05T07:08:09.05", fields(2024, 2, 5, 7, 8, 9, 50, kLocal, P)},
        {"2024-03-05T07:08:09.1234Z", fields(2024, 2, 5, 7, 8, 9, 123, fixed(0), P)},
        {"2024-03-05T07:08:09.999999-01:00", fields(2024, 2, 5, 7, 8, 9, 999, fixed(-60), P)},
        {"1582-10-10", fields(1582, 9, 10, 0, 0, 0, 0, kLocal, P)},
        {"2000-02-29", fields(2000, 1, 29, 0, 0, 0, 0, kLocal, P)},
    };
    for (const auto& c : cases) {
        const auto parsed = ParsedDate::from_xmp(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(XmpDate, RejectsMalformedText) {
    // The proleptic calendar has no 29 February in 1500 or 1900. Hour 24 is refused, as are a
    // fraction without seconds, an offset without its colon and a zone on a date with no time.
    const std::vector<std::string> rejected = {
        "",
        "-",
        "yesterday",
        "20245",
        "2024-",
        "2024-13-01",
        "2024-00-01",
        "2024-01-00",
        "2024-01-32",
        "2024-02-30",
        "2023-02-29",
        "1500-02-29",
        "1900-02-29",
        "2024-1-05",
        "2024-01-5",
        "2024-01-01T25:00",
        "2024-01-01T24:00",
        "2024-01-01T12",
        "2024-01-01T12:",
        "2024-01-01T12:60",
        "2024-01-01T12:00:60",
        "2024-01-01T12:00:00.",
        "2024-01-01T12:00.5",
        "2024-01-01T12:00+24:00",
        "2024-01-01T12:00+05:60",
        "2024-01-01T12:00+05",
        "2024-01-01T12:00+0530",
        "2024-01-01T12:00Zx",
        "2024-01-01T12:00:00+05:30x",
        "2024-01-01Z",
        "2024-01-01 ",
        "2024-01-01T",
        // A time needs the full date.
        "2024T12:00",
        "2024-01T12:00",
        // Only ASCII digits.
        "\uFF12\uFF10\uFF12\uFF14",
    };
    for (const auto& text : rejected) {
        EXPECT_FALSE(ParsedDate::from_xmp(text).has_value()) << text;
    }
}

TEST(DateInstant, FixedOffsetsNameTheSameInstant) {
    EXPECT_EQ(xmp_instant("1970-01-01T00:00Z"), 0);
    EXPECT_EQ(xmp_instant("1970-01-02T00:00:00.001Z"), kDayMillis + 1);
    // 00:00 at +01:00 is 23:00 UTC on the day before, one hour before the epoch: -3,600,000 ms.
    EXPECT_EQ(pdf_instant("D:19700101000000+01'00'"), -3'600'000);

    struct Case {
        std::string pdf;
        std::string xmp;
        bool equivalent;
    };
    // dates_equivalent takes the PDF string first and the XMP string second. It is true only when
    // both parse and name the same millisecond; for example, 00:00 at +13'45 is 10:15 UTC on the
    // previous day. Swapping the arguments fails because neither parser reads the other's form.
    const std::vector<Case> cases = {
        {"D:20240101120000+01'00'", "2024-01-01T11:00:00Z", true},
        {"D:20240101120000+01'00", "2024-01-01T12:00:00+01:00", true},
        {"D:20240101120000-05'30'", "2024-01-01T17:30:00Z", true},
        {"D:20240101120000+05", "2024-01-01T07:00Z", true},
        {"D:20240101120000Z", "2024-01-01T12:00:00Z", true},
        {"D:20240101120000Z00'00", "2024-01-01T12:00Z", true},
        {"D:20240101120000+", "2024-01-01T12:00:00Z", true},
        {"D:20240101120000-", "2024-01-01T12:00:00Z", true},
        {"D:20240101000000+13'45", "2023-12-31T10:15:00Z", true},
        {"D:20240101120000Z", "2024-01-01T12:00:00.000Z", true},
        // Different instants.
        {"D:20240101120000+01'00'", "2024-01-01T12:00:00Z", false},
        {"D:20240101120000-01'00'", "2024-01-01T11:00:00Z", false},
        {"D:20240101120000Z", "2024-01-01T12:00:00.5Z", false},
        {"D:20240101120001Z", "2024-01-01T12:00:00Z", false},
        // Either side not parsing.
        {"D:202401011200Z", "2024-01-01T12:00Z", false},
        {"D:20240101120000+25'00", "2024-01-02T13:00Z", false},
        {"D:20240101120000Z", "yesterday", false},
        {"2024-01-01T12:00:00Z", "D:20240101120000Z", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dates_equivalent(c.pdf, c.xmp), c.equivalent) << c.pdf << " vs " << c.xmp;
    }
}

TEST(DateInstant, CalendarSwitchOf1582) {
    // In the hybrid calendar 4 October 1582 (Julian) is followed directly by
    // 15 October (Gregorian); the proleptic calendar has every day between.
    EXPECT_EQ(pdf_instant("D:15821015000000Z") - pdf_instant("D:15821004000000Z"), kDayMillis);
    EXPECT_EQ(xmp_instant("1582-10-15T00:00Z") - xmp_instant("1582-10-05T00:00Z"), 10 * kDayMillis);
    // From 15 October 1582 on, both calendars give the same instant for the same written date.
    EXPECT_EQ(pdf_instant("D:15821015000000Z"), xmp_instant("1582-10-15T00:00Z"));

    struct Case {
        std::string pdf;
        std::string xmp;
        bool equivalent;
    };
    // Hybrid 4 October 1582 is proleptic 14 October, ten days later. In 1500 the gap is also ten
    // days, so Julian 29 February is proleptic 10 March and 1 March is 11 March.
    const std::vector<Case> cases = {
        {"D:15821004000000Z", "1582-10-14T00:00Z", true},
        {"D:15821004000000Z", "1582-10-04T00:00Z", false},
        {"D:15821015000000Z", "1582-10-15T00:00Z", true},
        // Julian leap day of a year the Gregorian calendar does not leap.
        {"D:15000229000000Z", "1500-03-10T00:00Z", true},
        {"D:15000301000000Z", "1500-03-11T00:00Z", true},
        // The first day of the era is two days earlier on the proleptic
        // Gregorian count.
        {"D:00010101000000Z", "0000-12-30T00:00Z", true},
        {"D:00010101000000Z", "0001-01-01T00:00Z", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dates_equivalent(c.pdf, c.xmp), c.equivalent) << c.pdf << " vs " << c.xmp;
    }
}

TEST(DateInstant, LocalDatesUseTheZoneOfTheEnvironment) {
    struct Case {
        const char* zone;
        // The zone's offset in January and in July 2024, as XMP offsets.
        const char* january;
        const char* july;
    };
    // Each zone's January and July offsets are what a local date must take on those dates.
    // Chatham's quarter-hour offsets and Kolkata's half hour test minutes as well as hours.
    const std::vector<Case> cases = {
        {"UTC", "+00:00", "+00:00"},
        {"America/New_York", "-05:00", "-04:00"},
        {"Asia/Kolkata", "+05:30", "+05:30"},
        {"Pacific/Chatham", "+13:45", "+12:45"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        SCOPED_TRACE(c.zone);
        // Both local: the same wall-clock time is the same instant.
        EXPECT_TRUE(dates_equivalent("D:20240101", "2024-01-01"));
        EXPECT_TRUE(dates_equivalent("D:20240101120000", "2024-01-01T12:00:00"));
        EXPECT_TRUE(dates_equivalent("D:20240715093000", "2024-07-15T09:30"));
        EXPECT_FALSE(dates_equivalent("D:20240101", "2024-01-02"));
        // The local side takes the offset in effect on its own date.
        EXPECT_TRUE(dates_equivalent("D:20240101", std::string("2024-01-01T00:00") + c.january));
        EXPECT_TRUE(dates_equivalent("D:20240715093000", std::string("2024-07-15T09:30") + c.july));
        // replace(3, 1, "'") turns an XMP offset such as "-04:00" into the PDF form "-04'00". Here
        // the PDF side is fixed and the XMP side local, the reverse of the line before.
        EXPECT_TRUE(dates_equivalent(std::string("D:20240715093000") + std::string(c.july).replace(3, 1, "'"),
                                     "2024-07-15T09:30"));
    }
}

TEST(DateInstant, LocalTimesAroundTransitions) {
    struct Case {
        const char* zone;
        std::string local_pdf;
        std::string local_xmp;
        // The same instant with the offset that must have been chosen.
        std::string fixed_xmp;
    };
    const std::vector<Case> cases = {
        // Skipped by the spring transition: the offset from before it applies.
        {"America/New_York", "D:20240310023000", "2024-03-10T02:30", "2024-03-10T02:30-05:00"},
        {"Pacific/Chatham", "D:20240929030000", "2024-09-29T03:00", "2024-09-29T03:00+12:45"},
        // Repeated by the autumn transition: the first occurrence.
        {"America/New_York", "D:20241103013000", "2024-11-03T01:30", "2024-11-03T01:30-04:00"},
        {"Pacific/Chatham", "D:20240407031500", "2024-04-07T03:15", "2024-04-07T03:15+13:45"},
        // Either side of the transitions, the ordinary offsets.
        {"America/New_York", "D:20240310013000", "2024-03-10T01:30", "2024-03-10T01:30-05:00"},
        {"America/New_York", "D:20240310033000", "2024-03-10T03:30", "2024-03-10T03:30-04:00"},
        {"America/New_York", "D:20241103023000", "2024-11-03T02:30", "2024-11-03T02:30-05:00"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        SCOPED_TRACE(c.zone + std::string(" ") + c.local_pdf);
        // The fixed-offset instant is the reference, and both parsers' local forms must match it
        // under the scoped zone.
        const std::int64_t expected = xmp_instant(c.fixed_xmp);
        EXPECT_EQ(pdf_instant(c.local_pdf), expected);
        EXPECT_EQ(xmp_instant(c.local_xmp), expected);
    }
}

TEST(DateInstant, RestoresTheZoneItFound) {
    // The guard itself: later tests must not inherit a zone.
    const char* before = getenv("TZ");
    // Kept as a copy, since setenv may overwrite what getenv returned. An unset TZ is kept as
    // nullopt, so the check also catches a zone left set where none was before.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    {
        ScopedTimeZone zone("Asia/Kolkata");
        ASSERT_STREQ(getenv("TZ"), "Asia/Kolkata");
    }
    const char* after = getenv("TZ");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, saved);
}

TEST(DateInstant, ImpossibleFieldsGiveNoInstant) {
    const auto P = CalendarKind::ProlepticGregorian;
    const auto H = CalendarKind::HybridGregorian;
    // Month indices 12 and -1, 30 February, 29 February 1500 on the proleptic calendar and 10
    // October 1582 on the hybrid one. Also day 0, hour 24, minute 60, second 60, milliseconds 1000
    // and -1, and the extreme 32-bit years under both a fixed and a local zone. instant_millis
    // must check fields built by hand, not only parsed ones.
    const std::vector<ParsedDate> impossible = {
        fields(2024, 12, 1, 0, 0, 0, 0, fixed(0), P),
        fields(2024, -1, 1, 0, 0, 0, 0, fixed(0), P),
        fields(2024, 1, 30, 0, 0, 0, 0, fixed(0), P),
        fields(1500, 1, 29, 0, 0, 0, 0, fixed(0), P),
        fields(1582, 9, 10, 0, 0, 0, 0, fixed(0), H),
        fields(2024, 0, 0, 0, 0, 0, 0, fixed(0), P),
        fields(2024, 0, 1, 24, 0, 0, 0, fixed(0), P),
        fields(2024, 0, 1, 0, 60, 0, 0, fixed(0), P),
        fields(2024, 0, 1, 0, 0, 60, 0, fixed(0), P),
        fields(2024, 0, 1, 0, 0, 0, 1000, fixed(0), P),
        fields(2024, 0, 1, 0, 0, 0, -1, fixed(0), P),
        fields(std::numeric_limits<std::int32_t>::max(), 0, 1, 0, 0, 0, 0, fixed(0), P),
        fields(std::numeric_limits<std::int32_t>::min(), 0, 1, 0, 0, 0, 0, kLocal, P),
    };
    for (const auto& date : impossible) {
        EXPECT_FALSE(date.instant_millis().has_value())
            << date.year << "-" << date.month_index << "-" << date.day << " " << date.hour << ":" << date.minute
            << ":" << date.second << "." << date.millisecond;
    }
    // The same hand-built fields on the calendar that has the day do give one.
    EXPECT_TRUE(fields(1500, 1, 29, 0, 0, 0, 0, fixed(0), H).instant_millis().has_value());
    EXPECT_TRUE(fields(1582, 9, 10, 0, 0, 0, 0, fixed(0), P).instant_millis().has_value());
}

}  // namespace
}  // namespace tarn
