/*
 * Reads the profile a document names for itself from its parsed XMP identification properties, and
 * turns any ambiguity into an error rather than a guess. declared_profile picks the PDF/A or the
 * PDF/UA branch by which identification schema is present. Each branch demands exactly one part
 * value that parses as an integer, then maps part, and for PDF/A the conformance, to a profile.
 * declared_profiles reuses both branch helpers when both schemas are present, and otherwise falls
 * back to declared_profile.
 */
#include "tarn/validation/declared_profile.hpp"

#include "tarn/core/quoted.hpp"
#include "tarn/xmp/predefined.hpp"

namespace tarn {

namespace {

// Wraps a message as an InvalidProfileDeclaration error, so each rejection below is a single call.
ValidationError invalid(std::string message) {
    return ValidationError(ValidationError::InvalidProfileDeclaration{std::move(message)});
}

// Conformance must be exactly one character and is compared case-sensitively, so a missing
// conformance, "b" or "BB" yields no profile. Part 1 has no U level, while parts 2 and 3 accept U,
// B and A.
std::optional<ValidationProfile> pdfa_profile(std::int32_t part, const std::optional<std::string>& conformance) {
    if (!conformance || conformance->size() != 1) return std::nullopt;
    const char c = (*conformance)[0];
    switch (part) {
        case 1:
            if (c == 'B') return ValidationProfile::PdfA1b;
            if (c == 'A') return ValidationProfile::PdfA1a;
            return std::nullopt;
        case 2:
            if (c == 'U') return ValidationProfile::PdfA2u;
            if (c == 'B') return ValidationProfile::PdfA2b;
            if (c == 'A') return ValidationProfile::PdfA2a;
            return std::nullopt;
        case 3:
            if (c == 'U') return ValidationProfile::PdfA3u;
            if (c == 'B') return ValidationProfile::PdfA3b;
            if (c == 'A') return ValidationProfile::PdfA3a;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

ValidationResult<ValidationProfile> declared_pdfa_profile(const XmpMetadata& xmp) {
    // Zero values and two or more values are both rejected, and the message quotes every value
    // found.
    if (xmp.pdfa_parts.size() != 1)
        return std::unexpected(invalid("expected exactly one pdfaid:part value, found " + quoted_values(xmp.pdfa_parts)));
    const std::string& value = xmp.pdfa_parts.front();
    const auto part = xmp_integer_value(value);
    if (!part) return std::unexpected(invalid("pdfaid:part value " + quoted_value(value) + " is not an integer"));
    // An absent conformance is allowed at this point and passed on as empty; pdfa_profile then
    // rejects it, because none of its cases accepts an empty conformance.
    if (xmp.pdfa_conformances.size() > 1)
        return std::unexpected(invalid("expected at most one pdfaid:conformance value, found " +
                                       quoted_values(xmp.pdfa_conformances)));
    std::optional<std::string> conformance;
    if (!xmp.pdfa_conformances.empty()) conformance = xmp.pdfa_conformances.front();
    // When no profile matches, the message names the conformance as Some(quoted value) or None.
    // For example, part 2 with conformance "b" is rejected here.
    if (auto profile = pdfa_profile(*part, conformance)) return *profile;
    return std::unexpected(invalid("pdfaid:part " + std::to_string(*part) + " and pdfaid:conformance " +
                                   (conformance ? "Some(" + quoted_value(*conformance) + ")" : std::string("None")) +
                                   " do not identify a supported PDF/A profile"));
}

ValidationResult<ValidationProfile> declared_pdfua_profile(const XmpMetadata& xmp) {
    if (xmp.pdfua_parts.size() != 1)
        return std::unexpected(invalid("expected exactly one pdfuaid:part value, found " + quoted_values(xmp.pdfua_parts)));
    const std::string& value = xmp.pdfua_parts.front();
    const auto part = xmp_integer_value(value);
    if (!part) return std::unexpected(invalid("pdfuaid:part value " + quoted_value(value) + " is not an integer"));
    // Only part 1 maps to a profile, and PDF/UA has no conformance value to consult.
    if (*part == 1) return ValidationProfile::PdfUa1;
    return std::unexpected(
        invalid("pdfuaid:part " + std::to_string(*part) + " does not identify a supported PDF/UA profile"));
}

}  // namespace

ValidationResult<ValidationProfile> declared_profile(const PdfDocument& document) {
    // The parse error is checked before the XMP's presence, so metadata that exists but cannot be
    // parsed is reported as an invalid declaration, not a missing one.
    if (document.xmp_parse_error)
        return std::unexpected(invalid("XMP metadata could not be parsed: " + *document.xmp_parse_error));
    if (!document.xmp) return std::unexpected(ValidationError(ValidationError::MissingProfileDeclaration{}));
    const XmpMetadata& xmp = *document.xmp;
    // Both schemas together are an error for the single-profile query; declared_profiles handles
    // that case before it gets here.
    if (xmp.pdfa_identification_present) {
        if (xmp.pdfua_identification_present)
            return std::unexpected(invalid("both PDF/A and PDF/UA identification schemas are present"));
        return declared_pdfa_profile(xmp);
    }
    if (xmp.pdfua_identification_present) return declared_pdfua_profile(xmp);
    return std::unexpected(ValidationError(ValidationError::MissingProfileDeclaration{}));
}

ValidationResult<std::vector<ValidationProfile>> declared_profiles(const PdfDocument& document) {
    // The two-profile path is taken only for parsed XMP that carries both schemas. If both
    // declarations are invalid, the PDF/A error is the one returned, and on success the PDF/A
    // profile comes first.
    if (document.xmp && document.xmp->pdfa_identification_present && document.xmp->pdfua_identification_present &&
        !document.xmp_parse_error) {
        auto pdfa = declared_pdfa_profile(*document.xmp);
        if (!pdfa) return std::unexpected(pdfa.error());
        auto pdfua = declared_pdfua_profile(*document.xmp);
        if (!pdfua) return std::unexpected(pdfua.error());
        return std::vector<ValidationProfile>{*pdfa, *pdfua};
    }
    auto single = declared_profile(document);
    if (!single) return std::unexpected(single.error());
    return std::vector<ValidationProfile>{*single};
}

}  // namespace tarn
