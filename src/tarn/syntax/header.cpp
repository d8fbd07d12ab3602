/*
 * Derives the header, binary-comment, end-of-file, linearization and trailer-identifier facts from
 * the raw bytes and the raw scan index, then turns them into PDF/A and PDF/UA failures.
 * inspect_header fills a HeaderSummary. The two validate functions only read that summary, so they
 * can run in either order, and each appends its failures in a fixed sequence.
 */
#include "tarn/syntax/header.hpp"

#include <algorithm>

#include "tarn/core/validation_failures.hpp"

namespace tarn {

namespace {

constexpr std::string_view kHeader = "%PDF-";
// A linearization dictionary must be the first object of the file; anything
// that starts later is not one.
constexpr std::size_t kLinearizationWindow = 1024;

constexpr bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// Needs five bytes from line_start: a '%' then four bytes of 0x80 or above. A file that ends
// sooner gives false instead of being read past its end.
bool has_binary_comment_at(std::string_view bytes, std::size_t line_start) {
    if (line_start + 5 > bytes.size() || bytes[line_start] != '%') return false;
    for (std::size_t i = line_start + 1; i < line_start + 5; ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) return false;
    }
    return true;
}

// rfind finds the last marker; e.g. a file ending '%%EOF\r\n' gives false, while '%%EOF\n\n' gives
// true because only one end-of-line may follow.
bool has_post_eof_data(std::string_view bytes) {
    const std::size_t eof = bytes.rfind("%%EOF");
    if (eof == std::string_view::npos) return true;
    const std::string_view rest = bytes.substr(eof + 5);
    return !(rest.empty() || rest == "\n" || rest == "\r" || rest == "\r\n");
}

// After whitespace and comments are skipped, the first object must start inside the window and
// follow an 'n g obj' header. Its dictionary needs a non-null Linearized entry and an L equal to
// the whole input length, so bytes added after linearization make the file count as not
// linearized.
bool is_linearized(std::string_view bytes, std::size_t after_header_line) {
    auto parser = RawParser::bounded(bytes, after_header_line);
    parser.skip_whitespace_and_comments();
    const std::size_t start = parser.position;
    if (start >= kLinearizationWindow) return false;
    const auto header = indirect_object_header(bytes, start);
    if (!header) return false;
    parser.position = header->after_obj;
    const auto value = parser.parse_value();
    if (!value) return false;
    const RawValue* linearized = value->dictionary_value("Linearized");
    if (linearized == nullptr || linearized->is<RawValue::Null>()) return false;
    const RawValue* length = value->dictionary_value("L");
    const auto declared = length != nullptr ? length->integer() : std::nullopt;
    // The comparison is done in __int128, so an L outside the size_t range is simply unequal.
    return declared && *declared == static_cast<__int128>(bytes.size());
}

}  // namespace

HeaderSummary inspect_header(std::string_view bytes, const RawScanIndex& index) {
    HeaderSummary summary;
    // The first '%PDF-' anywhere is recorded as the offset even when it is not at the start; the
    // validity flags also require offset 0.
    const std::size_t header = bytes.find(kHeader);
    if (header != std::string_view::npos) {
        summary.offset = header;
        const RawLine line = read_line(bytes, header);
        // A header line of exactly eight bytes, such as '%PDF-1.7', lets bytes 5 to 7 be read
        // directly; '%PDF-1.10' fails the length test.
        if (header == 0 && line.text.size() == 8) {
            summary.has_valid_header = is_digit(bytes[5]) && bytes[6] == '.' && is_digit(bytes[7]);
            // Digits compare as characters, so 1.0 to 1.7 pass and 1.8 or 2.0 fail.
            summary.has_valid_pdfa23_header = summary.has_valid_header && bytes[5] == '1' && bytes[7] <= '7';
        }
        // The binary comment and linearization are looked for after the header line even when the
        // header is not at offset 0.
        summary.has_binary_comment = has_binary_comment_at(bytes, line.next);
        summary.is_linearized = is_linearized(bytes, line.next);
    }
    summary.has_post_eof_data = has_post_eof_data(bytes);

    // Sections are ranked by offset, not by their order in the list; with no sections both
    // identifiers stay empty.
    if (!index.revisions.empty()) {
        const auto by_offset = [](const Revision& a, const Revision& b) { return a.offset < b.offset; };
        const Revision& last = *std::max_element(index.revisions.begin(), index.revisions.end(), by_offset);
        if (last.trailer) summary.last_trailer_id = trailer_id(*last.trailer);
        if (summary.is_linearized) {
            const Revision& first = *std::min_element(index.revisions.begin(), index.revisions.end(), by_offset);
            if (first.trailer) summary.first_linearized_trailer_id = trailer_id(*first.trailer);
            summary.has_first_linearized_trailer_id = summary.first_linearized_trailer_id.has_value();
        }
    }
    return summary;
}

void validate_header(ValidationProfile profile, const HeaderSummary& header, ValidationFailures& failures) {
    const auto part = pdfa_part(profile);
    if (!part) return;
    // Part 1 accepts any n.m version; parts 2 and later also require 1.0 to 1.7.
    const bool header_ok = *part == 1 ? header.has_valid_header : header.has_valid_pdfa23_header;
    if (!header_ok)
        failures.push(failure(declared_rule(kHeaderRules, "PDFA1B-HEADER-001"),
                              "the file must start with a PDF header in the form %PDF-n.m", std::nullopt,
                              FailureCategory::Conformance));
    if (!header.has_binary_comment)
        failures.push(failure(declared_rule(kHeaderRules, "PDFA1B-HEADER-BINARY-COMMENT-001"),
                              "the PDF header must be immediately followed by a comment with four bytes above 127",
                              std::nullopt, FailureCategory::Conformance));
    if (header.has_post_eof_data)
        failures.push(failure(declared_rule(kHeaderRules, "PDFA1B-POST-EOF-DATA-001"),
                              "data follows the last %%EOF marker", std::nullopt, FailureCategory::Conformance));
}

// Takes no profile, so the caller decides when this PDF/UA rule runs.
void validate_pdfua_header(const HeaderSummary& header, ValidationFailures& failures) {
    if (!header.has_valid_pdfa23_header)
        failures.push(failure(declared_rule(kPdfUaHeaderRules, "PDFUA1-HEADER-001"),
                              "the file header must match %PDF-1.n with n between 0 and 7", std::nullopt,
                              FailureCategory::Conformance));
}

}  // namespace tarn
