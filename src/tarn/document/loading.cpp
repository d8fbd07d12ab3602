/*
 * Turns the input bytes into the parser's object model, refusing input that is too large or has
 * too many indexed objects before any parsing. A repaired copy, when repair produces one, is
 * loaded strictly first. The input itself is then loaded strictly, and leniently only when the
 * strict error is an indirect-object error.
 */
#include "tarn/document/loading.hpp"

#include "tarn/document/repair.hpp"

namespace tarn {

std::expected<pdf::Document, PdfError> load_document(std::string_view bytes, const SafetyLimits& limits,
                                                      const RawScanIndex& index) {
    if (bytes.size() > limits.max_input_size)
        return std::unexpected(PdfError(PdfError::InputTooLarge{bytes.size(), limits.max_input_size}));
    if (auto r = index.enforce_object_limit(limits); !r) return std::unexpected(r.error());

    const pdf::LoadOptions strict{pdf::ParseMode::Strict, limits.max_decoded_stream_size};
    const pdf::LoadOptions lenient{pdf::ParseMode::Lenient, limits.max_decoded_stream_size};

    if (auto repaired = repair_for_parser(bytes, &index.keyword_positions, &index.object_headers)) {
        auto copy = std::make_shared<const std::string>(std::move(*repaired));
        auto first = pdf::Document::load(copy, strict);
        if (first) return std::move(*first);
        // When bytes come before the header, this branch always returns. The input is tried
        // leniently first, then the repaired copy strictly a second time, and that second error is
        // the one reported.
        const std::size_t header = bytes.find("%PDF-");
        if (header != std::string_view::npos && header > 0) {
            if (auto from_input = pdf::Document::load_borrowed(bytes, lenient))
                return std::move(*from_input);
            auto again = pdf::Document::load(copy, strict);
            if (again) return std::move(*again);
            return std::unexpected(PdfError::parse(std::move(again).error()));
        }
    }

    auto strict_load = pdf::Document::load_borrowed(bytes, strict);
    if (strict_load) return std::move(*strict_load);
    if (strict_load.error().kind != pdf::ErrorKind::IndirectObject)
        return std::unexpected(PdfError::parse(std::move(strict_load).error()));
    auto lenient_load = pdf::Document::load_borrowed(bytes, lenient);
    if (lenient_load) return std::move(*lenient_load);
    // The strict error is reported, not the lenient one.
    return std::unexpected(PdfError::parse(std::move(strict_load).error()));
}

}  // namespace tarn
