#pragma once
/// Dates of the document information dictionary ("D:20240101120000+01'00'")
/// and of XMP ("2024-01-01T11:00:00Z"), and their comparison as instants.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

/// Which calendar the day fields count in.
enum class CalendarKind : std::uint8_t {
    /// Julian before 15 October 1582, Gregorian from then on (PDF dates).
    HybridGregorian,
    /// Gregorian throughout (XMP dates).
    ProlepticGregorian,
};

/// The zone of a date: a fixed offset, or none given, in which case the
/// local zone of the machine (the TZ environment variable) applies.
struct DateZone {
    enum class Kind : std::uint8_t { Fixed, Local };
    Kind kind = Kind::Local;
    /// Minutes east of UTC; meaningful for `Fixed` only.
    std::int32_t offset_minutes = 0;

    friend bool operator==(const DateZone&, const DateZone&) = default;
};

struct ParsedDate {
    std::int32_t year = 0;
    /// 0 for January.
    std::int32_t month_index = 0;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    DateZone zone;
    CalendarKind calendar = CalendarKind::ProlepticGregorian;

    /// A PDF date string, as decoded text; nothing when it does not parse.
    static std::optional<ParsedDate> from_pdf(std::string_view text);
    /// An XMP date value; nothing when it does not parse.
    static std::optional<ParsedDate> from_xmp(std::string_view text);

    /// Milliseconds since 1970-01-01T00:00:00Z, or nothing when the date
    /// lies outside what the calendar arithmetic can represent.
    std::optional<std::int64_t> instant_millis() const;

    friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

/// Both texts parse (the first as a PDF date, the second as an XMP date)
/// and name the same instant.
bool dates_equivalent(std::string_view pdf_text, std::string_view xmp_text);

}  // namespace tarn
