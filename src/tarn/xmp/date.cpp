#include "tarn/xmp/date.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "tarn/xmp/unicode.hpp"

namespace tarn {
namespace {

// ---------------------------------------------------------------------------
// Text handling

/// UTF-16 code units of UTF-8 text. Malformed sequences become U+FFFD, which
/// is no digit and no delimiter, so they simply make the date not parse.
std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0xFFFD;
        if (auto decoded = decode_utf8(text, i)) cp = *decoded;
        else ++i;
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

/// The digit value of a decimal-digit code unit, or -1. Digits outside the
/// Basic Multilingual Plane take two code units, and a lone surrogate is no
/// digit, so they never count.
int unicode_digit(char16_t unit) { return decimal_digit_value(unit).value_or(-1); }

// ---------------------------------------------------------------------------
// Calendar arithmetic. Years are astronomical (0 is 1 BC); everything is
// 64-bit and callers keep the inputs small enough not to overflow.

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool gregorian_leap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool julian_leap(std::int64_t year) { return year % 4 == 0; }

/// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t days_from_gregorian(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(year, 400);
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;
    const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

/// Days since 1970-01-01 (Gregorian) of a proleptic Julian date.
std::int64_t days_from_julian(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t cycle = floor_div(year, 4);
    const std::int64_t year_of_cycle = year - cycle * 4;
    const std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;
    const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
    // 1970-01-01 Gregorian is 1969-12-19 Julian, day 719470 of this count.
    return cycle * 1461 + year_of_cycle * 365 + day_of_year - 719470;
}

/// The first Gregorian day of the hybrid calendar, 15 October 1582; the day
/// before it is 4 October 1582 (Julian).
bool before_gregorian_switch(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year != 1582) return year < 1582;
    if (month != 10) return month < 10;
    return day < 15;
}

bool uses_julian(CalendarKind calendar, std::int64_t year, std::int64_t month, std::int64_t day) {
    return calendar == CalendarKind::HybridGregorian && before_gregorian_switch(year, month, day);
}

/// The day exists on the calendar: within its month, and not one of the ten
/// days the hybrid calendar skips in October 1582.
bool day_exists(CalendarKind calendar, std::int64_t year, std::int64_t month, std::int64_t day) {
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr std::array<int, 12> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool julian = uses_julian(calendar, year, month, day);
    const bool leap = julian ? julian_leap(year) : gregorian_leap(year);
    const std::int64_t length = kLengths[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
    if (day > length) return false;
    if (calendar == CalendarKind::HybridGregorian && year == 1582 && month == 10 && day > 4 && day < 15) {
        return false;
    }
    return true;
}

bool time_fields_valid(const ParsedDate& date) {
    return date.hour >= 0 && date.hour <= 23 && date.minute >= 0 && date.minute <= 59 && date.second >= 0 &&
           date.second <= 59 && date.millisecond >= 0 && date.millisecond <= 999;
}

// ---------------------------------------------------------------------------
// Local time zone

/// The local zone's offset (seconds east of UTC) in effect at `instant`.
std::optional<std::int64_t> local_offset_at(std::int64_t instant) {
    const auto t = static_cast<std::time_t>(instant);
    if (static_cast<std::int64_t>(t) != instant) return std::nullopt;
    std::tm parts{};
    if (localtime_r(&t, &parts) == nullptr) return std::nullopt;
    return static_cast<std::int64_t>(parts.tm_gmtoff);
}

/// The instant (seconds) of `local` seconds of wall-clock time, counted as if
/// it were UTC. A repeated wall-clock time is taken at its first occurrence;
/// one skipped by a forward transition takes the offset in effect before the
/// transition, so it lands after the gap by the gap's width.
std::optional<std::int64_t> local_to_instant(std::int64_t local) {
    constexpr std::int64_t kDay = 86400;
    // The offsets that can apply at this wall-clock time: those in effect a
    // day either side bracket any transition near it, and following the
    // offset from the naive instant catches the common case directly.
    std::vector<std::int64_t> candidates;
    for (const std::int64_t probe : {local - kDay, local, local + kDay}) {
        const auto offset = local_offset_at(probe);
        if (!offset) return std::nullopt;
        candidates.push_back(*offset);
    }
    for (int step = 0; step < 2; ++step) {
        const auto offset = local_offset_at(local - candidates.back());
        if (!offset) return std::nullopt;
        candidates.push_back(*offset);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // A consistent offset is one in effect at the instant it produces. The
    // largest consistent offset gives the earliest instant.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const auto offset = local_offset_at(local - *it);
        if (!offset) return std::nullopt;
        if (*offset == *it) return local - *it;
    }
    // A gap. The earliest candidate instant lies before the transition, so
    // the offset there is the one in effect before it.
    const auto before = local_offset_at(local - candidates.back());
    if (!before) return std::nullopt;
    return local - *before;
}

// ---------------------------------------------------------------------------
// Parsing helpers

/// Two decimal digits at `at`, or -1.
int two_unicode_digits(const std::u16string& units, std::size_t at) {
    if (at + 1 >= units.size()) return -1;
    const int high = unicode_digit(units[at]);
    const int low = unicode_digit(units[at + 1]);
    if (high < 0 || low < 0) return -1;
    return high * 10 + low;
}

struct AsciiCursor {
    std::string_view text;
    std::size_t at = 0;

    bool done() const { return at == text.size(); }
    bool take(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool peek_digit() const { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }
    /// Exactly two ASCII digits, or -1.
    int two_digits() {
        if (at + 2 > text.size()) return -1;
        const char a = text[at];
        const char b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        at += 2;
        return (a - '0') * 10 + (b - '0');
    }
};

}  // namespace

std::optional<ParsedDate> ParsedDate::from_pdf(std::string_view text) {
    std::u16string units = to_utf16(text);
    if (units.size() < 2 || units[0] != u'D' || units[1] != u':') return std::nullopt;
    if (units.back() == u'\'') {
        // Writers often close the offset as +01'00'; the closing mark is
        // dropped, but two in a row is not a date.
        if (units[units.size() - 2] == u'\'') return std::nullopt;
        units.pop_back();
    }
    const std::size_t length = units.size();
    if (length < 6 || length > 22) return std::nullopt;

    ParsedDate date;
    date.calendar = CalendarKind::HybridGregorian;
    date.zone = DateZone{DateZone::Kind::Local, 0};

    int year = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        const int digit = unicode_digit(units[i]);
        if (digit < 0) return std::nullopt;
        year = year * 10 + digit;
    }
    date.year = year;

    // Month, day, hour, minute, second: each may be missing only with
    // everything after it. Values outside a calendar's usual bounds (month
    // 1-12, day 1-31 and within its month, hour 0-23, minute and second
    // 0-59; no leap second) do not parse.
    struct Field {
        std::size_t at;
        int minimum;
        int maximum;
        std::int32_t ParsedDate::*target;
    };
    static constexpr std::array<Field, 5> kFields = {{
        {6, 1, 12, &ParsedDate::month_index},
        {8, 1, 31, &ParsedDate::day},
        {10, 0, 23, &ParsedDate::hour},
        {12, 0, 59, &ParsedDate::minute},
        {14, 0, 59, &ParsedDate::second},
    }};
    int month = 1;
    for (const Field& field : kFields) {
        if (length == field.at) break;
        const int value = two_unicode_digits(units, field.at);
        if (value < field.minimum || value > field.maximum) return std::nullopt;
        if (field.target == &ParsedDate::month_index) {
            month = value;
        } else {
            date.*field.target = value;
        }
    }
    date.month_index = month - 1;
    // A day the calendar does not have (30 February, 10 October 1582) does
    // not parse: normalising it into the next month would let two different
    // texts name the same day and pass as consistent.
    if (!day_exists(date.calendar, date.year, month, date.day)) return std::nullopt;

    if (length > 16) {
        const char16_t sign = units[16];
        const std::size_t rest = length - 17;  // units after the zone mark
        if (sign == u'Z') {
            // UTC, optionally spelled with a zero offset after the mark.
            if (rest != 0) {
                if (rest != 2 && rest != 5) return std::nullopt;
                if (two_unicode_digits(units, 17) != 0) return std::nullopt;
                if (rest == 5 && (units[19] != u'\'' || two_unicode_digits(units, 20) != 0)) return std::nullopt;
            }
            date.zone = DateZone{DateZone::Kind::Fixed, 0};
        } else if (sign == u'+' || sign == u'-') {
            int hours = 0;
            int minutes = 0;
            if (rest != 0) {
                if (rest != 2 && rest != 5) return std::nullopt;
                hours = two_unicode_digits(units, 17);
                if (hours < 0 || hours > 23) return std::nullopt;
                if (rest == 5) {
                    if (units[19] != u'\'') return std::nullopt;
                    minutes = two_unicode_digits(units, 20);
                    if (minutes < 0 || minutes > 59) return std::nullopt;
                }
            }
            const int offset = hours * 60 + minutes;
            date.zone = DateZone{DateZone::Kind::Fixed, sign == u'-' ? -offset : offset};
        } else {
            return std::nullopt;
        }
    }
    return date;
}

std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
    // The XMP date form: every field after the year is exactly two ASCII
    // digits, and a time needs the full date before it.
    AsciiCursor cursor{text};
    ParsedDate date;
    date.calendar = CalendarKind::ProlepticGregorian;
    date.zone = DateZone{DateZone::Kind::Local, 0};

    const bool negative = cursor.take('-');
    int year = 0;
    int year_digits = 0;
    while (year_digits < 4 && cursor.peek_digit()) {
        year = year * 10 + (text[cursor.at] - '0');
        ++cursor.at;
        ++year_digits;
    }
    if (year_digits == 0) return std::nullopt;
    date.year = negative ? -year : year;

    int month = 1;
    bool have_day = false;
    if (cursor.take('-')) {
        month = cursor.two_digits();
        if (month < 1 || month > 12) return std::nullopt;
        if (cursor.take('-')) {
            date.day = cursor.two_digits();
            if (date.day < 1 || date.day > 31) return std::nullopt;
            have_day = true;
        }
    }
    date.month_index = month - 1;
    // As for PDF dates, a day past the end of its month does not parse.
    if (!day_exists(date.calendar, date.year, month, date.day)) return std::nullopt;

    if (have_day && cursor.take('T')) {
        date.hour = cursor.two_digits();
        if (date.hour < 0 || date.hour > 23) return std::nullopt;
        if (!cursor.take(':')) return std::nullopt;
        date.minute = cursor.two_digits();
        if (date.minute < 0 || date.minute > 59) return std::nullopt;
        if (cursor.take(':')) {
            date.second = cursor.two_digits();
            if (date.second < 0 || date.second > 59) return std::nullopt;
            if (cursor.take('.')) {
                if (!cursor.peek_digit()) return std::nullopt;
                // Only milliseconds are kept; further digits are read and
                // dropped.
                int kept = 0;
                int millis = 0;
                while (cursor.peek_digit()) {
                    if (kept < 3) {
                        millis = millis * 10 + (text[cursor.at] - '0');
                        ++kept;
                    }
                    ++cursor.at;
                }
                for (; kept < 3; ++kept) millis *= 10;
                date.millisecond = millis;
            }
        }
        if (cursor.take('Z')) {
            date.zone = DateZone{DateZone::Kind::Fixed, 0};
        } else if (!cursor.done() && (text[cursor.at] == '+' || text[cursor.at] == '-')) {
            const bool west = text[cursor.at] == '-';
            ++cursor.at;
            const int hours = cursor.two_digits();
            if (hours < 0 || hours > 23) return std::nullopt;
            if (!cursor.take(':')) return std::nullopt;
            const int minutes = cursor.two_digits();
            if (minutes < 0 || minutes > 59) return std::nullopt;
            const int offset = hours * 60 + minutes;
            date.zone = DateZone{DateZone::Kind::Fixed, west ? -offset : offset};
        }
    }
    if (!cursor.done()) return std::nullopt;
    return date;
}

std::optional<std::int64_t> ParsedDate::instant_millis() const {
    // Hand-built dates may hold anything; refuse what the parsers would not
    // produce, and years far enough out to overflow the millisecond count.
    if (year < -1'000'000 || year > 1'000'000) return std::nullopt;
    const std::int64_t month = static_cast<std::int64_t>(month_index) + 1;
    if (!day_exists(calendar, year, month, day) || !time_fields_valid(*this)) return std::nullopt;
    if (zone.kind == DateZone::Kind::Fixed && (zone.offset_minutes < -24 * 60 || zone.offset_minutes > 24 * 60)) {
        return std::nullopt;
    }

    const std::int64_t days = uses_julian(calendar, year, month, day) ? days_from_julian(year, month, day)
                                                                       : days_from_gregorian(year, month, day);
    const std::int64_t local_seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    std::int64_t instant_seconds = 0;
    if (zone.kind == DateZone::Kind::Fixed) {
        instant_seconds = local_seconds - static_cast<std::int64_t>(zone.offset_minutes) * 60;
    } else {
        // Pick up the current TZ, which may have changed since the last call.
        tzset();
        const auto instant = local_to_instant(local_seconds);
        if (!instant) return std::nullopt;
        instant_seconds = *instant;
    }
    return instant_seconds * 1000 + millisecond;
}

bool dates_equivalent(std::string_view pdf_text, std::string_view xmp_text) {
    const auto pdf = ParsedDate::from_pdf(pdf_text);
    if (!pdf) return false;
    const auto xmp = ParsedDate::from_xmp(xmp_text);
    if (!xmp) return false;
    const auto a = pdf->instant_millis();
    const auto b = xmp->instant_millis();
    return a && b && *a == *b;
}

}  // namespace tarn
