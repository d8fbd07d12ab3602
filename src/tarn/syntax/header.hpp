#pragma once
/// The facts about a file's first and last bytes that the header and
/// trailer-identifier rules read: where the header is and what it says, the
/// binary comment, data after the last "%%EOF", linearization, and the
/// trailer identifiers of the first and last cross-reference sections.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarn/core/declared_rules.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/scan/raw_scanner.hpp"

namespace tarn {

struct HeaderSummary {
    /// Position of the first "%PDF-"; nothing when the input has none.
    std::optional<std::size_t> offset;
    /// The header is at offset 0 and its line is "%PDF-" digit "." digit.
    bool has_valid_header = false;
    /// As `has_valid_header`, with the version 1.0 to 1.7.
    bool has_valid_pdfa23_header = false;
    /// The line after the header line starts with "%" and four bytes of
    /// 0x80 or above.
    bool has_binary_comment = false;
    /// Something other than one optional end-of-line marker follows the last
    /// "%%EOF", or the input has no "%%EOF".
    bool has_post_eof_data = false;
    /// The first object after the header, within the first 1,024 bytes, is a
    /// linearization dictionary whose `L` is the input length.
    bool is_linearized = false;
    /// For a linearized file: the section with the smallest offset (the
    /// first-page trailer) has an `ID`.
    bool has_first_linearized_trailer_id = false;
    /// For a linearized file: `trailer_id` of the section with the smallest
    /// offset.
    std::optional<std::string> first_linearized_trailer_id;
    /// `trailer_id` of the section with the largest offset.
    std::optional<std::string> last_trailer_id;

    friend bool operator==(const HeaderSummary&, const HeaderSummary&) = default;
};

/// Computes the header facts from the input and its raw index (for the
/// trailer identifiers). Never fails; bounded parsers only.
HeaderSummary inspect_header(std::string_view bytes, const RawScanIndex& index);

struct ValidationFailures;

/// The file-header rules of the PDF/A profiles, in their fixed order:
/// header form, binary comment, data after the last %%EOF. Nothing under
/// PDF/UA-1.
void validate_header(ValidationProfile profile, const HeaderSummary& header, ValidationFailures& failures);
inline constexpr DeclaredRule kHeaderRules[] = {
    {"PDFA1B-HEADER-001", kPdfAProfiles},
    {"PDFA1B-HEADER-BINARY-COMMENT-001", kPdfAProfiles},
    {"PDFA1B-POST-EOF-DATA-001", kPdfAProfiles},
};

/// PDFUA1-HEADER-001: the header must be %PDF-1.n with n from 0 to 7.
void validate_pdfua_header(const HeaderSummary& header, ValidationFailures& failures);
inline constexpr DeclaredRule kPdfUaHeaderRules[] = {{"PDFUA1-HEADER-001", kPdfUa1Profiles}};

}  // namespace tarn
