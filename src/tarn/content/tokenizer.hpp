#pragma once
/// The byte-level side of content streams: decoding under the run's size
/// limits with a per-run cache, a lexical tokenizer, the balance and
/// syntax-limit scans, inline-image extraction and the operator rewrites the
/// object model's operation decoder needs.
///
/// Everything here is linear in the bytes it is given and never recurses on
/// input: content streams are the largest untrusted input of a run.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/content/operators.hpp"
#include "tarn/content/summary.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

enum class ContentTokenKind : std::uint8_t {
    /// `text` holds the bytes after "/", undecoded.
    Name,
    /// A run of regular bytes: an operator, a number, true, false, null.
    Bare,
    OpenArray,
    CloseArray,
    /// A literal or hex string, "<<", ">>", or a stray delimiter byte; its
    /// bytes are not kept (`start`/`end` still say where it is).
    Other,
};

/// One lexical token. `text` is a view into the bytes that were tokenized
/// and is empty for every kind but `Name` and `Bare`.
struct ContentToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    std::string_view text;
    /// Offsets of the token's first byte and one past its last byte.
    std::size_t start = 0;
    std::size_t end = 0;
};

/// The token at or after `offset`, skipping white-space (NUL, TAB, LF, FF,
/// CR, space) and comments; nothing at the end of the bytes. An unclosed
/// string runs to the end. The next token starts at the returned `end`.
std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t offset);

/// Decoded content, shared between every user of the same stream in a run.
using ContentBuffer = std::shared_ptr<const std::string>;

/// Decoded content streams of one run, keyed by object identifier, so each
/// stream is decoded (and counted towards the total) once. Lives exactly as
/// long as the run; never shared between runs.
///
/// A stream that cannot be met again (the content of one page) is released
/// after use, so memory follows the largest stream and the shared ones, not
/// the page count; it stays counted, and a file that does meet it again
/// has it decoded anew without counting it twice.
struct ContentCache {
    std::map<PdfObjectId, ContentBuffer> buffers;
    /// Decoded and counted once, buffer dropped: one per page of most
    /// documents, so a hash set.
    std::unordered_set<PdfObjectId> released;
};

/// Drops the buffer of `id`, keeping it counted.
void release_content_stream(ContentCache& cache, PdfObjectId id);

/// Decodes a content stream of `model` under the two size limits.
///
/// A stream whose `id` is in `cache` is returned from it without being
/// counted again. Otherwise the filters are decoded with
/// `max_decoded_stream_size` as cap; a filter that cannot be decoded falls
/// back to the stored bytes. `running_total` (the run's decoded content so
/// far) grows by the decoded length, and the buffer is cached under `id`.
///
/// Errors: `ContentDecodeLimit` (`max_decoded_stream_size`) when the cap is
/// exceeded, by the decoder or by stored bytes too long to fall back to;
/// `TotalContentDecodeLimit` (`max_total_decoded_content_size`) when the
/// running total exceeds that limit or overflows.
PdfResult<ContentBuffer> decode_content_stream_cached(const pdf::Document& model, const pdf::Stream& stream,
                                                      std::optional<PdfObjectId> id, ContentCache& cache,
                                                      std::size_t max_decoded_stream_size,
                                                      std::size_t max_total_decoded_content_size,
                                                      std::size_t& running_total);

/// Decodes every stream reachable from a page's /Contents value without
/// executing it: a stream, or an array (of arrays) of them, through
/// references. `depth` is the nesting level of `contents` (0 for the page's
/// own entry); a level beyond `max_reference_depth` fails with
/// `ReferenceDepth`, as does a reference chain that is too long or cyclic.
/// Decoding errors are those of `decode_content_stream_cached`.
PdfResult<void> check_content_streams(const pdf::Document& model, const pdf::Object& contents,
                                      ContentCache& cache, const SafetyLimits& limits,
                                      std::size_t& running_total, std::size_t depth = 0);

/// One pass over the bytes for what must be known before content is
/// executed: whether it is balanced (see `content_syntax_is_balanced`), the
/// limit findings of `inspect_content_syntax_limits` (held back, since an
/// unbalanced stream reports none), and whether the operation decoder needs
/// the rewritten input of `operation_decoder_input`.
struct ContentSyntaxScan {
    bool balanced = true;
    /// Some operator token is "d0", "d1" or "BI"; without one the rewrite
    /// would return the bytes unchanged.
    bool needs_decoder_rewrite = false;
    /// The most arrays and dictionaries open at once.
    std::size_t max_nesting = 0;
    /// The syntax-limit findings, as `ContentExecutionSummary` names them.
    struct Findings {
        std::vector<RuleFailure> overlong_strings;
        std::vector<RuleFailure> overlong_strings_pdfa_2;
        std::vector<RuleFailure> overlong_names;
        std::vector<RuleFailure> underflow_reals_pdfa_2;
        bool has_odd_hex_string = false;
        bool has_non_hex_character = false;

        /// Appends the findings to `summary` (lists in order, flags or-ed).
        void record_into(ContentExecutionSummary& summary) &&;
    } findings;
};

/// Content whose `max_nesting` stays below this is far from the operation
/// decoder's own nesting bound, so it can be decoded one operation at a
/// time: no decoding failure can come after an operation has run.
inline constexpr std::size_t kStreamedNestingBound = 64;

/// Every finding's description starts with `location`.
ContentSyntaxScan scan_content_syntax(std::string_view bytes, std::string_view location);

/// True when every literal string and hex string is closed, and "<<"/">>"
/// and "["/"]" pair up with no closer before its opener. Unbalanced streams
/// are not executed. Empty content is balanced.
bool content_syntax_is_balanced(std::string_view bytes);

/// Records the limits the object model would hide once it has decoded the
/// bytes: overlong literal strings, odd or malformed hex strings, overlong
/// names and nonzero reals that underflow a float. Every finding's
/// description starts with `location`.
void inspect_content_syntax_limits(std::string_view bytes, std::string_view location,
                                   ContentExecutionSummary& summary);

/// Facts of one inline image dictionary.
struct InlineImage {
    /// The /CS or /ColorSpace value when it is a name (decoded).
    std::optional<std::string> color_space;
    /// The /Intent value when it is a name (decoded).
    std::optional<std::string> rendering_intent;
    /// A filter is LZWDecode or LZW.
    bool has_lzw = false;
    /// A filter is outside the set `is_pdfa2_inline_filter` accepts.
    bool has_invalid_pdfa2_filter = false;
    /// /I or /Interpolate is true.
    bool has_interpolate = false;
};

struct InlineImageTokenization {
    /// In stream order.
    std::vector<InlineImage> images;
    /// The content with each image, "BI" through "EI", replaced by " BI ",
    /// so an executor still meets one BI operator in its place. The input
    /// buffer itself when there were no images.
    ContentBuffer ordinary_content;
};

/// Cuts the inline images out of `bytes` (which must not be null). An image
/// starts at a "BI" operator outside any array; its data begin one byte after
/// "ID" and end at the first "EI" with a white-space or delimiter byte on
/// both sides (or the end of the content after it), else at the end.
InlineImageTokenization tokenize_inline_images(const ContentBuffer& bytes);

/// Replaces every operator token that is exactly "d0" or "d1" by "n", so the
/// glyph-width operands reach a no-op; every other byte is kept.
std::string normalize_digit_suffixed_operators(std::string_view bytes);

/// The bytes handed to the object model's operation decoder for the
/// `ordinary_content` of `tokenize_inline_images`: the rewrite of
/// `normalize_digit_suffixed_operators`, and every "BI" outside an array (an
/// image placeholder) followed by " ID EI". The decoder reads whatever
/// follows "BI" as the image dictionary up to "ID"; without the empty image
/// it would swallow every operator after the first image. One pass.
std::string operation_decoder_input(std::string_view ordinary_content);

/// Which string operands `collect_content_object_limit_findings` measures.
enum class OperandStrings : std::uint8_t {
    /// Every string, by its decoded length.
    All,
    /// Hex strings only: the literal strings of a stream that went through
    /// `inspect_content_syntax_limits` were measured there already (as
    /// written), and one string is one finding.
    HexOnly,
};

/// Checks one operand the object model decoded (arrays element by element)
/// against the integer, real and string limits. Descriptions start with
/// `location`.
void collect_content_object_limit_findings(const pdf::Object& operand, std::string_view location,
                                           ContentExecutionSummary& summary,
                                           OperandStrings strings = OperandStrings::All);

/// Name bytes with every "#" followed by two hex digits replaced by the
/// byte they encode; any other "#" stays.
std::string decode_pdf_name(std::string_view bytes);

/// True for the filters an inline image may use under PDF/A-2 and later:
/// ASCIIHex, ASCII85, Flate, RunLength, CCITTFax and DCT, in full or
/// abbreviated form.
bool is_pdfa2_inline_filter(std::string_view name);


}  // namespace tarn
