#pragma once
/// What content execution records about the streams it reads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/model.hpp"
#include "tarn/core/shown_bytes.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/syntax/object_limits.hpp"

namespace tarn {


/// A colour space some painting operation used.
struct SelectedColorSpace {
    /// The colour space as resolved (a name for device spaces).
    pdf::Object value;
    /// Location, then what it painted (" text", " path painting", ...).
    std::string context;
};

struct ExtGStateUse {
    pdf::Dictionary dictionary;
    ResourceKey key{ResourceKey::Indirect{}};
};

/// The text one text-showing operator showed, with its marked-content
/// surroundings. Simple fonts keep only the byte values of a run, which is
/// all their checks read; composite fonts split their codes string by
/// string, so their runs name a slice of the font's `shown_bytes`
/// (`FontUse::run_bytes`).
struct FontTextRun {
    std::optional<PdfObjectId> page_object_id;
    /// MCID of the innermost open marked-content sequence that has one.
    std::optional<std::int64_t> marked_content_id;
    /// How many bytes the font showed before this run: for a font that keeps
    /// its bytes, where the run starts in `shown_bytes`.
    std::size_t shown_offset = 0;
    /// The run's byte values and length.
    ShownBytes shown;
    /// An enclosing marked-content sequence carries /ActualText.
    bool actual_text_present = false;
    /// Shown in rendering mode 3: the font checks leave such bytes out
    /// after a font's first use.
    bool invisible = false;
};

/// A long document records one run per text-showing operator: kept in
/// chunks, the list grows without the copies and the doubled capacity of
/// one contiguous block.
using FontTextRuns = std::deque<FontTextRun>;

/// One font as used by text showing; one record per resource key.
struct FontUse {
    /// The font object, resolved.
    pdf::Object object;
    std::string description;
    ResourceKey key{ResourceKey::Indirect{}};
    /// The rendering mode of the latest use.
    std::int64_t rendering_mode = 0;
    /// The rendering mode of the first use, which decides whether the font
    /// is visible.
    std::int64_t first_rendering_mode = 0;
    /// Every byte shown with a composite font, in order; empty for a simple
    /// font (`merges_runs`), whose runs keep their byte values instead, so
    /// that a long document does not hold its text.
    std::string shown_bytes;
    /// Bytes shown with the font so far, repeats included.
    std::size_t shown_count = 0;
    /// One run per text-showing operator, except that a run of a simple
    /// font continues the previous one (never the first) when page,
    /// marked-content identifier, /ActualText and visibility all agree: a
    /// long document keeps a few runs per page instead of one per line, and
    /// every byte keeps the same facts. Composite fonts keep every string
    /// apart, since their codes are split string by string.
    FontTextRuns text_runs;
    /// The font's /Subtype is a simple font's, written directly.
    bool merges_runs = false;

    /// The bytes one of this font's runs showed; only a font that keeps its
    /// bytes (not `merges_runs`) has them.
    std::string_view run_bytes(const FontTextRun& run) const {
        return std::string_view(shown_bytes).substr(std::min(run.shown_offset, shown_bytes.size()), run.shown.count);
    }
    /// What the font checks count: the first run whatever its mode, then
    /// every visible run.
    ShownBytes counted_bytes() const {
        ShownBytes counted;
        bool first = true;
        for (const FontTextRun& run : text_runs) {
            if (first || !run.invisible) counted.merge(run.shown);
            first = false;
        }
        return counted;
    }
};

enum class XObjectUseKind : std::uint8_t { Painted, Appearance, Alternate, ExplicitMask, SoftMask };

struct XObjectUse {
    pdf::Object object;
    ResourceKey key{ResourceKey::Indirect{}};
    std::size_t occurrences = 0;
    bool painted = false;
    bool alternate = false;
    bool explicit_mask = false;
    bool soft_mask = false;
    bool appearance = false;
};

struct FormXObjectUse {
    /// How many times the form was executed.
    std::size_t references = 0;
    /// Marked content with an MCID was met inside it (or inside a form it drew).
    bool contains_mcid = false;
};

/// Findings of the content streams of one run. Operand and syntax lists feed
/// the object-limit rules; the rest is read by the font, colour, graphics,
/// structure and annotation rules.
struct ContentExecutionSummary {
    /// Deduplicated by colour space and context: a page filling a million
    /// paths with one space says nothing more than one fill does.
    std::vector<SelectedColorSpace> selected_color_spaces;
    /// One per ExtGState key.
    std::vector<ExtGStateUse> extgstates;
    std::vector<FontUse> fonts;
    std::vector<RuleFailure> excessive_graphics_state_nesting;

    /// Integer operands outside the 32-bit signed range.
    std::vector<RuleFailure> out_of_range_integers;
    /// Real operands above 32767 in magnitude, or not finite.
    std::vector<RuleFailure> out_of_range_reals;
    /// Nonzero real tokens smaller in magnitude than the smallest normal float.
    std::vector<RuleFailure> underflow_reals_pdfa_2;
    /// Names longer than 127 bytes once "#xx" escapes are decoded.
    std::vector<RuleFailure> overlong_names;
    /// Strings longer than 65535 bytes.
    std::vector<RuleFailure> overlong_strings;
    /// Strings longer than 32767 bytes (the stricter limit, so it also holds
    /// every entry of `overlong_strings`).
    std::vector<RuleFailure> overlong_strings_pdfa_2;

    /// /Lang values of marked-content property lists rejected by each
    /// level's language-tag grammar.
    std::vector<RuleFailure> language_failures;
    std::vector<RuleFailure> language_failures_pdfa23;
    std::vector<RuleFailure> language_failures_pdfua1;
    /// Text shown where nothing supplies a language.
    std::vector<RuleFailure> text_language_failures;
    std::vector<RuleFailure> span_actual_text_language_failures;
    std::vector<RuleFailure> span_alt_text_language_failures;
    std::vector<RuleFailure> span_expansion_text_language_failures;

    std::vector<RuleFailure> artifacts_inside_tagged_content;
    std::vector<RuleFailure> tagged_content_inside_artifacts;
    std::vector<RuleFailure> untagged_content;

    /// Forms, patterns and appearances drawing with their page's resources.
    std::vector<RuleFailure> inherited_resources;
    std::vector<RuleFailure> icc_cmyk_overprint;

    /// Location of the first inline image with each defect.
    std::optional<std::string> inline_image_lzw_context;
    std::optional<std::string> inline_image_invalid_filter_context;
    std::optional<std::string> inline_image_interpolate_context;

    /// Decoded bytes of every stream execution read (a shared stream counts
    /// at each execution).
    std::size_t decoded_content_bytes = 0;

    std::map<ResourceKey, XObjectUse> xobjects;
    std::map<PdfObjectId, FormXObjectUse> form_xobjects;
    /// Non-standard rendering intent names, with where each was first used.
    std::map<std::string, std::string> invalid_rendering_intents;
    /// Operators outside the PDF 1.4 set, with where each was first met.
    std::map<std::string, std::string> undefined_operators;
    std::set<std::size_t> pages_with_transparency;

    bool has_annotations = false;
    bool has_widget_annotations = false;
    bool has_page_or_annotation_actions = false;
    /// A hex string with an odd number of digits was seen.
    bool has_odd_hex_string = false;
    /// A hex string with a byte that is neither a hex digit nor white-space.
    bool has_non_hex_character = false;
    bool uses_default_gray = false;
};

/// The operand findings the object-limit rules judge with the objects' own.
inline OperandLimitFindings operand_limit_findings(const ContentExecutionSummary& content) {
    return {content.out_of_range_integers, content.out_of_range_reals, content.underflow_reals_pdfa_2,
            content.overlong_names,        content.overlong_strings,   content.overlong_strings_pdfa_2};
}

}  // namespace tarn
