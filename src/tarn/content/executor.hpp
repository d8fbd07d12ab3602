#pragma once
/// Runs every content stream a document draws (pages, forms, patterns, Type 3
/// glyph procedures, annotation appearances) through a small graphics-state
/// and marked-content machine, and records what is really used.
///
/// Nothing is rasterised. Work is bounded three ways: each stream is decoded
/// once per run (the content cache), form executions are counted against
/// `max_form_invocations`, and nesting of streams inside streams (and of `q`
/// inside a stream) against `max_reference_depth`.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/content.hpp"
#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/content/plain_content.hpp"
#include "tarn/content/summary.hpp"
#include "tarn/content/tokenizer.hpp"
#include "tarn/core/declared_rules.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

struct ValidationFailures;

struct SelectedFont {
    /// The font object, resolved; borrowed from the object model.
    const pdf::Object* object = nullptr;
    std::string description;
    ResourceKey key{ResourceKey::Indirect{}};
};

struct ColorSpaceSelection {
    bool is_pattern = false;
    bool is_icc_cmyk = false;
};

/// The tracked part of the graphics state. A new state has no font,
/// rendering mode 0, overprint mode 0 and every flag false.
struct GraphicsState {
    std::optional<SelectedFont> font;
    std::int64_t rendering_mode = 0;
    std::int64_t overprint_mode = 0;
    bool stroking_pattern = false;
    bool nonstroking_pattern = false;
    bool stroking_overprint = false;
    bool nonstroking_overprint = false;
    bool stroking_icc_cmyk = false;
    bool nonstroking_icc_cmyk = false;
    bool stroking_color_space_selected = false;
    bool nonstroking_color_space_selected = false;

    // Bookkeeping beyond the flags: the spaces themselves, so painting can
    // record them, and the pattern chosen by SCN/scn.
    const pdf::Object* stroking_space = nullptr;
    const pdf::Object* nonstroking_space = nullptr;
    std::optional<std::string> stroking_pattern_name;
    std::optional<std::string> nonstroking_pattern_name;
};

/// What a stream is executed with.
struct ResourceContext {
    const pdf::Dictionary* resources = nullptr;
    const pdf::Dictionary* page_resources = nullptr;
    bool resources_are_inherited = false;
    bool inspect_pdfua_content = false;
    bool uncolored_type3_glyph = false;
    /// Paintings here are tagged by the marked content around them: page
    /// content and the forms and patterns it draws. An annotation appearance
    /// is tagged through its annotation's structure element and a glyph
    /// procedure where its text is shown, so neither (nor anything they draw)
    /// feeds the untagged-content and artifact-nesting findings.
    bool tagged_by_marked_content = false;
};

/// One open marked-content sequence.
struct MarkedContent {
    std::optional<std::int64_t> mcid;
    bool actual_text_present = false;
    bool lang_present = false;
    bool is_artifact = false;
    bool is_tagged_content = false;
};

struct ContentExecutionOptions {
    /// Record the PDF/UA marked-content, text-language and Span findings
    /// (set for PDF/UA-1 validation).
    bool inspect_pdfua_content = false;
};

/// State of one run over all pages. Borrows the object model, the cache,
/// the language pairs, the running decoded total and the summary it fills;
/// all must outlive it.
class ContentExecutor {
public:
    ContentExecutor(const pdf::Document& document, const SafetyLimits& limits, ContentCache& cache,
                    const TaggedTextLanguage& tagged_text_language, std::size_t& running_total,
                    ContentExecutionSummary& summary, ContentExecutionOptions options = {});

    /// Executes one page (1-based `page_number`): its group, contents and
    /// annotation appearances.
    /// Errors: `UnexpectedObject` ("page is not a dictionary"), the decoding
    /// limits, `FormInvocationLimit`, `ReferenceDepth`.
    PdfResult<void> execute_page(const PageEntry& page, std::size_t page_number);

    /// Completes the summary once the last page has run.
    void finish() { flush_shown_bytes(); }

    /// Page content streams that no other page names: their buffers are
    /// released once the page has run.
    /// `ids` ascending, each once.
    void set_single_use_page_content(std::vector<PdfObjectId> ids) { single_use_page_content_ = std::move(ids); }

private:
    struct Frame;

    PdfResult<void> execute_contents(Frame& frame, const pdf::Object& contents, std::size_t level,
                                     std::set<PdfObjectId>& arrays);
    PdfResult<void> execute_stream(Frame& frame, const pdf::Stream& stream, std::optional<PdfObjectId> id);
    /// Runs one operation whose operands come from either reader: the
    /// general one's objects or the plain reader's values.
    template <typename Operands>
    PdfResult<void> execute_operation(Frame& frame, std::string_view op, const Operands& operands);
    PdfResult<void> execute_xobject(Frame& frame, const std::string& name);
    PdfResult<void> execute_form(Frame& frame, const pdf::Stream& form, std::optional<PdfObjectId> id,
                                 const std::string& location, bool count_reference);
    PdfResult<void> execute_pattern(Frame& frame, const std::string& name);
    PdfResult<void> execute_type3_glyphs(Frame& frame, const SelectedFont& font);
    PdfResult<void> execute_appearance_entry(const pdf::Object& entry, const pdf::Dictionary* page_resources,
                                             const std::string& location);

    PdfResult<const pdf::Object*> resource(Frame& frame, std::string_view category, std::string_view name);
    ResourceKey resource_key(const Frame& frame, const pdf::Object& entry, std::string_view category,
                             std::string_view name) const;
    PdfResult<void> record_font_use(Frame& frame, std::string_view bytes);
    PdfResult<void> record_color_space(Frame& frame, const pdf::Object* space, std::string_view usage);
    PdfResult<void> record_paint(Frame& frame, bool stroke, bool fill, std::string_view usage);
    PdfResult<void> select_color_space(Frame& frame, bool stroking, std::optional<std::string_view> name);
    PdfResult<void> apply_extgstate(Frame& frame, const std::string& name);
    template <typename Operands>
    PdfResult<void> begin_marked_content(Frame& frame, const Operands& operands, bool with_properties);
    void record_untagged_content(Frame& frame, std::string_view what);
    void record_rendering_intent(std::string_view intent, const std::string& location);
    /// The first-occurrence inline-image contexts and the image's rendering
    /// intent, at "<stream_location>/inline image".
    void record_inline_image(const InlineImage& image, const std::string& stream_location);
    PdfResult<void> record_group(Frame& frame, const pdf::Dictionary& owner);
    PdfResult<void> finish_inherited(Frame& frame);
    void add_color_space(const pdf::Object& space, std::string context);

    PdfResult<const pdf::Object*> resolve_opt(const pdf::Object& object) const;
    std::size_t nesting_limit() const;

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    ContentCache& cache_;
    const TaggedTextLanguage& tagged_text_language_;
    std::size_t& running_total_;
    ContentExecutionOptions options_;
    bool catalog_has_lang_ = false;

    ContentExecutionSummary& summary_;
    std::map<ResourceKey, std::size_t> font_indices_;
    /// The font most recently shown, as key and index into the summary's
    /// fonts: text mostly keeps to one font, so most strings find theirs
    /// without a lookup.
    std::optional<std::pair<ResourceKey, std::size_t>> last_font_;
    /// The text run of a simple font most recently extended, and the byte
    /// values shown into it since, one flag byte each: a run grows by many
    /// short strings, and folding flags into its bit set string by string
    /// cost more than flagging the text. Folded in when another run is
    /// extended, a font is first shown (the fonts may move) and the summary
    /// is taken; a run's byte count is always current.
    FontTextRun* pending_run_ = nullptr;
    alignas(16) unsigned char pending_flags_[256];
    void flush_shown_bytes();
    std::vector<PdfObjectId> single_use_page_content_;
    std::vector<PdfObjectId> form_stack_;
    /// Operations of plain streams, one buffer per level of streams being
    /// executed inside one another (a form runs while its caller's
    /// operations are still held).
    std::vector<std::unique_ptr<OperationBuffer>> operation_buffers_;
    static constexpr std::size_t kRetainedOperationBufferLevels = 4;
    std::size_t stream_depth_ = 0;
    std::size_t form_invocations_ = 0;
    std::size_t current_page_ = 0;
    std::optional<PdfObjectId> current_page_object_id_;
    /// Patterns and Type 3 fonts are executed once per run, by key.
    std::set<ResourceKey> executed_once_;
    /// Colour spaces already recorded, by object (owned by the document, or
    /// one of the static device names) and context.
    std::set<std::pair<const pdf::Object*, std::string>> recorded_spaces_;
    std::set<ResourceKey> extgstate_keys_;
};

/// Executes every page in order and records what was used in `summary`,
/// which starts empty (filled in place: the summary is large, and a short
/// document's pages cost less than moving it).
/// `running_total` is the run's decoded-content total, shared with any other
/// decoding of content in the same run.
PdfResult<void> execute_content(const pdf::Document& document, std::span<const PageEntry> pages, ContentCache& cache,
                                const TaggedTextLanguage& tagged_text_language, const SafetyLimits& limits,
                                std::size_t& running_total, ContentExecutionSummary& summary,
                                ContentExecutionOptions options = {});
/// The same, returning the summary.
PdfResult<ContentExecutionSummary> execute_content(const pdf::Document& document, std::span<const PageEntry> pages,
                                                   ContentCache& cache,
                                                   const TaggedTextLanguage& tagged_text_language,
                                                   const SafetyLimits& limits, std::size_t& running_total,
                                                   ContentExecutionOptions options = {});

/// PDF/UA-1: nested artifacts, tagged content inside artifacts and untagged
/// content, each aggregated into one failure.
void validate_content_tagging(const ContentExecutionSummary& content, ValidationFailures& failures);
inline constexpr DeclaredRule kContentTaggingRules[] = {
    {"PDFUA1-ARTIFACT-NESTED-001", kPdfUa1Profiles},
    {"PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", kPdfUa1Profiles},
    {"PDFUA1-CONTENT-TAGGING-001", kPdfUa1Profiles},
};

/// PDF/UA-1: one failure per form XObject with MCIDs executed twice or more,
/// in identifier order.
void validate_form_structure(const ContentExecutionSummary& content, ValidationFailures& failures);
inline constexpr DeclaredRule kFormStructureRules[] = {
    {"PDFUA1-FORM-STRUCTURE-001", kPdfUa1Profiles},
};

}  // namespace tarn
