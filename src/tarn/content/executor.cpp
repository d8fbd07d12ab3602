#include "tarn/content/executor.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "pdf/content.hpp"
#include "tarn/core/validation_failures.hpp"
#include "tarn/core/pdf_text.hpp"
#include "tarn/structure/language.hpp"

namespace tarn {

namespace {

// Streams nest through recursion (a form draws a form draws a glyph ...), so
// whatever the configured reference depth, the machine stack sets a ceiling.
constexpr std::size_t kMaxStreamNesting = 512;

// Beyond this many saved states a viewer may refuse the page.
constexpr std::size_t kGraphicsStateNestingThreshold = 28;

// Formats an identifier as object number, a space, then generation, for example "12 0"; font
// descriptions use this form.
std::string id_text(PdfObjectId id) {
    return std::to_string(id.object_number) + " " + std::to_string(id.generation);
}

// Only these four intents count as standard; `record_rendering_intent` records any other name as
// invalid.
bool is_standard_rendering_intent(std::string_view name) {
    return name == "Perceptual" || name == "RelativeColorimetric" || name == "Saturation" ||
           name == "AbsoluteColorimetric";
}

// Returns a pointer to the name's bytes, or null when the object is null or is not a name; the
// pointer stays valid only while the object does.
const std::string* name_of(const pdf::Object* object) {
    if (object == nullptr) return nullptr;
    const auto* name = object->as_name();
    return name ? &name->bytes : nullptr;
}

// Like `name_of`, but for string objects, whether hex or literal.
const std::string* string_of(const pdf::Object* object) {
    if (object == nullptr) return nullptr;
    const auto* string = object->as_string();
    return string ? &string->bytes : nullptr;
}

// The operands of an operation the general reader built, as the executor
// reads them (`PlainOperands` reads the plain reader's the same way).
class ObjectOperands {
public:
    // Keeps a reference to the operation's operand vector, so it must not outlive that vector. The
    // accessors do not check bounds: callers compare `size()` first.
    explicit ObjectOperands(const std::vector<pdf::Object>& operands) : operands_(operands) {}

    std::size_t size() const { return operands_.size(); }
    std::optional<std::string_view> name(std::size_t i) const {
        if (const auto* n = name_of(&operands_[i])) return *n;
        return std::nullopt;
    }
    std::optional<std::string_view> string(std::size_t i) const {
        if (const auto* s = string_of(&operands_[i])) return *s;
        return std::nullopt;
    }
    std::optional<std::int64_t> integer(std::size_t i) const {
        if (const auto* value = operands_[i].as_integer()) return *value;
        return std::nullopt;
    }
    // Joins the string elements of the array operand at `i` and skips everything else, so TJ's
    // [(AB) -120 (C)] appends "ABC".
    void append_array_strings(std::size_t i, std::string& out) const {
        if (const auto* array = operands_[i].as_array())
            for (const auto& element : *array)
                if (const auto* s = string_of(&element)) out += *s;
    }
    const pdf::Dictionary* dictionary(std::size_t i) const { return operands_[i].as_dictionary(); }

private:
    const std::vector<pdf::Object>& operands_;
};

// Names of the device spaces, abbreviations included (inline images use them).
const char* device_space(std::string_view name) {
    // Maps a full name or its inline-image abbreviation to the canonical name, e.g. "G" to
    // "DeviceGray". Any other name gives null, and the caller then looks it up among the
    // ColorSpace resources.
    if (name == "DeviceGray" || name == "G") return "DeviceGray";
    if (name == "DeviceRGB" || name == "RGB") return "DeviceRGB";
    if (name == "DeviceCMYK" || name == "CMYK") return "DeviceCMYK";
    return nullptr;
}

// Device spaces are recorded as names; these live for the whole process so
// graphics states can point at them like at resolved resources.
const pdf::Object& device_object(std::string_view canonical) {
    // Function-local statics are built once and keep stable addresses. Pointer comparisons in
    // `record_color_space` and `add_color_space` depend on that.
    static const pdf::Object gray = pdf::Name{"DeviceGray"};
    static const pdf::Object rgb = pdf::Name{"DeviceRGB"};
    static const pdf::Object cmyk = pdf::Name{"DeviceCMYK"};
    static const pdf::Object pattern = pdf::Name{"Pattern"};
    if (canonical == "DeviceRGB") return rgb;
    if (canonical == "DeviceCMYK") return cmyk;
    if (canonical == "Pattern") return pattern;
    // Any other text falls back to DeviceGray; callers pass only canonical names or "Pattern".
    return gray;
}

}  // namespace

/// One stream being executed: its context, place and machine state.
struct ContentExecutor::Frame {
    // The resources searched first and the page's resources used as fallback, plus the flags that
    // select colour and PDF/UA checks.
    ResourceContext context;
    std::string location;
    /// The page or form the findings are about.
    std::optional<PdfObjectId> owner;
    // The current graphics state; `q` copies it onto `saved` and `Q` restores it.
    GraphicsState state;
    std::vector<GraphicsState> saved;
    /// Saved states of the invoking streams, for the nesting checks.
    std::size_t base_q_depth = 0;
    // Open BMC/BDC records, innermost last. `EMC` pops one, and a form starts with a copy of its
    // caller's stack.
    std::vector<MarkedContent> marked;
    bool in_text_object = false;
    /// Stream nesting level (0 for a page's contents).
    std::size_t depth = 0;
    /// Names found only through inherited resources; null when the stream
    /// has resources of its own.
    std::set<std::string>* inherited_names = nullptr;
    // The inline images tokenized out of the stream running in this frame, matched in order to its
    // BI operators; `next_image` indexes the next unmatched one.
    const std::vector<InlineImage>* images = nullptr;
    std::size_t next_image = 0;
    /// Colour spaces already recorded from this stream, with their usage:
    /// the location is the frame's, so recording one again changes
    /// nothing, and skipping it spares building its context text.
    std::vector<std::pair<const pdf::Object*, std::string_view>> recorded_color_uses;
};

// `running_total` and `summary` are held by reference, so the decoded-size total and every finding
// build up in the caller's objects.
ContentExecutor::ContentExecutor(const pdf::Document& document, const SafetyLimits& limits, ContentCache& cache,
                                 const TaggedTextLanguage& tagged_text_language, std::size_t& running_total,
                                 ContentExecutionSummary& summary, ContentExecutionOptions options)
    : document_(document),
      limits_(limits),
      cache_(cache),
      tagged_text_language_(tagged_text_language),
      running_total_(running_total),
      options_(options),
      summary_(summary) {
    // A catalog language covers every text; a catalog that cannot be read
    // supplies none.
    if (auto catalog = resolve_catalog(document, limits.max_reference_depth); catalog && *catalog) {
        // Counts as a catalog language only when /Lang resolves to a string. In that case the text
        // and Span language checks never fail.
        if (const auto* lang = (*catalog)->dictionary->get("Lang")) {
            auto resolved = resolve_optional(document, *lang, limits.max_reference_depth);
            catalog_has_lang_ = resolved && *resolved && (*resolved)->is_string();
        }
    }
}

// The stream depth bound is the smaller of the configured reference depth and 512: with 1000
// configured the bound is 512, with 100 it is 100.
std::size_t ContentExecutor::nesting_limit() const { return std::min(limits_.max_reference_depth, kMaxStreamNesting); }

PdfResult<const pdf::Object*> ContentExecutor::resolve_opt(const pdf::Object& object) const {
    return resolve_optional(document_, object, limits_.max_reference_depth);
}

// ------------------------------------------------------------------ pages

PdfResult<void> ContentExecutor::execute_page(const PageEntry& page, std::size_t page_number) {
    // A page that does not resolve to a dictionary ends the whole run with an error rather than
    // being skipped.
    const pdf::Dictionary* dictionary = page.resolve(document_);
    if (dictionary == nullptr) return std::unexpected(PdfError(PdfError::UnexpectedObject{"page is not a dictionary"}));
    // `current_page_` keys `pages_with_transparency`, and the page's object id keys text runs and
    // structure-language lookups, for every stream run under this page.
    current_page_ = page_number;
    current_page_object_id_ = page.object_id();
    const std::string location = "page " + std::to_string(page_number);

    // Resources: the page's own, else the nearest ancestor's.
    const pdf::Dictionary* resources = nullptr;
    bool inherited = false;
    {
        const pdf::Dictionary* node = dictionary;
        Visited visited;
        // Walks from the page up through /Parent. `level` counts nodes, so the page itself is
        // level 0. A /Resources entry that does not resolve to a dictionary is passed over and the
        // search keeps climbing.
        for (std::size_t level = 0; node != nullptr; ++level) {
            if (level > limits_.max_reference_depth)
                return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
            if (const auto* entry = node->get("Resources")) {
                auto resolved = resolve_opt(*entry);
                if (!resolved) return std::unexpected(resolved.error());
                if (*resolved && (*resolved)->is_dictionary()) {
                    resources = (*resolved)->as_dictionary();
                    // E.g. a page without /Resources whose parent has them: found at level 1, so
                    // `inherited` is true.
                    inherited = level > 0;
                    break;
                }
            }
            const auto* parent = node->get("Parent");
            if (parent == nullptr) break;
            if (const auto* reference = parent->as_reference()) {
                // A /Parent reference met twice means a cycle, and it is reported as a
                // reference-depth error.
                if (!visited.insert(reference->number, reference->generation))
                    return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
            }
            auto resolved = resolve_opt(*parent);
            if (!resolved) return std::unexpected(resolved.error());
            // A /Parent that resolves to something other than a dictionary ends the walk;
            // `resources` then stays null and resource lookups find nothing.
            node = *resolved ? (*resolved)->as_dictionary() : nullptr;
        }
    }

    Frame frame;
    // The page's resources serve both as its own and as the page fallback. Appearance and glyph
    // frames pass false for the last flag; page content passes true, and forms drawn from it copy
    // this context.
    frame.context = ResourceContext{resources, resources, inherited, options_.inspect_pdfua_content, false, true};
    frame.location = location;
    frame.owner = current_page_object_id_;

    // The group's colour space is recorded under "page N/Group" before any content runs.
    if (auto result = record_group(frame, *dictionary); !result) return result;
    if (const auto* contents = dictionary->get("Contents")) {
        // The set of indirect /Contents arrays already run; it lives only for this page.
        std::set<PdfObjectId> arrays;
        if (auto result = execute_contents(frame, *contents, 0, arrays); !result) return result;
    }

    if (dictionary->contains("AA")) summary_.has_page_or_annotation_actions = true;
    const auto* annots_entry = dictionary->get("Annots");
    if (annots_entry == nullptr) return {};
    auto annots = resolve_opt(*annots_entry);
    if (!annots) return std::unexpected(annots.error());
    if (!*annots || !(*annots)->is_array()) return {};
    const auto& list = *(*annots)->as_array();
    // Entries that resolve to nothing dictionary-based are skipped. Every other annotation sets
    // the summary flags, and its appearances run with the page's resources.
    for (std::size_t index = 0; index < list.size(); ++index) {
        auto annot = resolve_opt(list[index]);
        if (!annot) return std::unexpected(annot.error());
        const pdf::Dictionary* annotation = *annot ? (*annot)->dictionary_based() : nullptr;
        if (annotation == nullptr) continue;
        summary_.has_annotations = true;
        if (const auto* subtype = annotation->get("Subtype"); subtype && subtype->is_name("Widget"))
            summary_.has_widget_annotations = true;
        if (annotation->contains("A") || annotation->contains("AA")) summary_.has_page_or_annotation_actions = true;
        const auto* ap_entry = annotation->get("AP");
        if (ap_entry == nullptr) continue;
        auto ap = resolve_opt(*ap_entry);
        if (!ap) return std::unexpected(ap.error());
        const pdf::Dictionary* appearances = *ap ? (*ap)->as_dictionary() : nullptr;
        if (appearances == nullptr) continue;
        // Normal, rollover and down appearances run in this order. The location reads e.g. "page
        // 3/annotation 0/appearance /N".
        for (const char* key : {"N", "R", "D"}) {
            const auto* entry = appearances->get(key);
            if (entry == nullptr) continue;
            const std::string where = location + "/annotation " + std::to_string(index) + "/appearance /" + key;
            if (auto result = execute_appearance_entry(*entry, resources, where); !result) return result;
        }
    }
    return {};
}

// `entry` is either one appearance stream or a dictionary of state streams; each stream found runs
// as a form in its own fresh frame.
PdfResult<void> ContentExecutor::execute_appearance_entry(const pdf::Object& entry,
                                                          const pdf::Dictionary* page_resources,
                                                          const std::string& location) {
    // Each appearance starts from a clean machine, as a page does. The
    // streams of a state dictionary share the location of their key: the
    // location texts name no appearance state.
    auto run_one = [&](const pdf::Object& value) -> PdfResult<void> {
        auto resolved = resolve_opt(value);
        if (!resolved) return std::unexpected(resolved.error());
        if (!*resolved || !(*resolved)->is_stream()) return {};
        std::optional<PdfObjectId> id;
        if (const auto* reference = value.as_reference()) id = PdfObjectId::from(*reference);
        // A direct stream is keyed by its location text, so direct streams of one state dictionary
        // share one `xobjects` entry and add to its `occurrences`.
        ResourceKey key = id ? ResourceKey{ResourceKey::Indirect{id->object_number, id->generation}}
                             : ResourceKey{ResourceKey::Direct{location}};
        // `try_emplace` keeps the first object stored under a key; later uses only raise the count
        // and set flags.
        auto [it, inserted] = summary_.xobjects.try_emplace(key);
        if (inserted) {
            it->second.object = **resolved;
            it->second.key = key;
        }
        it->second.occurrences += 1;
        it->second.appearance = true;

        Frame frame;
        frame.context =
            ResourceContext{page_resources, page_resources, false, options_.inspect_pdfua_content, false, false};
        frame.location = location;
        frame.owner = current_page_object_id_;
        // `count_reference` is false, so appearances never add to `form_xobjects[...].references`,
        // which the form-structure rule reads.
        return execute_form(frame, *(*resolved)->as_stream(), id, location, false);
    };
    auto resolved = resolve_opt(entry);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved) return {};
    if ((*resolved)->is_stream()) return run_one(entry);
    if (const auto* states = (*resolved)->as_dictionary()) {
        for (const auto& state : states->entries()) {
            if (auto result = run_one(state.value); !result) return result;
        }
    }
    return {};
}

// A /Group that resolves to a dictionary with /S /Transparency marks the page being run, even when
// the owner is a form. Its /CS space is recorded under the frame location plus "/Group".
PdfResult<void> ContentExecutor::record_group(Frame& frame, const pdf::Dictionary& owner) {
    const auto* entry = owner.get("Group");
    if (entry == nullptr) return {};
    auto group = resolve_opt(*entry);
    if (!group) return std::unexpected(group.error());
    const pdf::Dictionary* dictionary = *group ? (*group)->as_dictionary() : nullptr;
    if (dictionary == nullptr) return {};
    if (const auto* s = dictionary->get("S"); s && s->is_name("Transparency"))
        summary_.pages_with_transparency.insert(current_page_);
    const auto* cs = dictionary->get("CS");
    if (cs == nullptr) return {};
    auto space = resolve_opt(*cs);
    if (!space) return std::unexpected(space.error());
    if (!*space) return {};
    add_color_space(**space, frame.location + "/Group");
    return {};
}

// --------------------------------------------------------------- streams

PdfResult<void> ContentExecutor::execute_contents(Frame& frame, const pdf::Object& contents, std::size_t level,
                                                  std::set<PdfObjectId>& arrays) {
    // `level` grows with each array nesting, so nested /Contents arrays are bounded by the
    // reference depth.
    if (level > limits_.max_reference_depth)
        return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
    auto resolved = resolve_opt(contents);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved) return {};
    if (const auto* array = (*resolved)->as_array()) {
        // An indirect array met again is skipped: arrays sharing arrays would
        // otherwise multiply the work with every level.
        if (const auto* reference = contents.as_reference())
            if (!arrays.insert(PdfObjectId::from(*reference)).second) return {};
        // The parts of an array run as one stream: state carries across them.
        for (const auto& part : *array) {
            // Parts run on the same frame, so a `q` in one part can be matched by a `Q` in the
            // next.
            if (auto result = execute_contents(frame, part, level + 1, arrays); !result) return result;
        }
        return {};
    }
    if (const auto* stream = (*resolved)->as_stream()) {
        std::optional<PdfObjectId> id;
        if (const auto* reference = contents.as_reference()) id = PdfObjectId::from(*reference);
        if (auto result = execute_stream(frame, *stream, id); !result) return result;
        // Only a stream that is the /Contents itself or a direct element of the top array (level 0
        // or 1) is released. `binary_search` relies on `single_use_page_content_` being sorted,
        // which `single_use_page_content` guarantees.
        if (id && level <= 1 &&
            std::binary_search(single_use_page_content_.begin(), single_use_page_content_.end(), *id))
            release_content_stream(cache_, *id);
        return {};
    }
    return {};
}

PdfResult<void> ContentExecutor::execute_stream(Frame& frame, const pdf::Stream& stream,
                                                std::optional<PdfObjectId> id) {
    // The decode counts against both the per-stream and the running total limits; exceeding either
    // ends the run with that error.
    auto decoded = decode_content_stream_cached(document_, stream, id, cache_, limits_.max_decoded_stream_size,
                                                limits_.max_total_decoded_content_size, running_total_);
    if (!decoded) return std::unexpected(decoded.error());
    const ContentBuffer& buffer = *decoded;
    summary_.decoded_content_bytes += buffer->size();

    // Images are recorded as their BI operators are executed, so "the first
    // inline image" is the first one drawn, even when it sits in a form drawn
    // before this stream's own. Images no BI operator reaches (the stream is
    // not executed, or the decoder did not hand one over) are recorded where
    // execution of the stream stops.
    auto tokenized = tokenize_inline_images(buffer);
    // Records the inline images from index `first` on at the frame's location. It covers images
    // that no BI operator was matched to.
    auto record_images_from = [&](std::size_t first) {
        for (std::size_t i = first; i < tokenized.images.size(); ++i)
            record_inline_image(tokenized.images[i], frame.location);
    };
    const std::string_view content = *tokenized.ordinary_content;

    // Operands are measured before the operation runs. Hex strings, numbers, arrays and
    // dictionaries are checked against the object limits.
    auto run = [&](const pdf::Operation& op) -> PdfResult<void> {
        // Names have no limit here, and literal strings were measured as
        // written by the syntax-limit scan: measuring them again would
        // report one string twice.
        for (const auto& operand : op.operands) {
            if (operand.is_name() || (operand.is_string() && !operand.as_string()->hex)) continue;
            collect_content_object_limit_findings(operand, frame.location, summary_, OperandStrings::HexOnly);
        }
        return execute_operation(frame, op.op, ObjectOperands(op.operands));
    };
    // `tokenized` is local to this call, so `finish` records the leftover images and puts back the
    // caller's image pointer and index. The same frame may run several /Contents parts in turn.
    const auto* previous_images = frame.images;
    const std::size_t previous_next = frame.next_image;
    auto finish = [&] {
        record_images_from(frame.next_image);
        frame.images = previous_images;
        frame.next_image = previous_next;
    };

    // Plain content is read once, whole, before any operation runs: the
    // syntax pass would find nothing in it.
    if (stream_depth_ == operation_buffers_.size()) operation_buffers_.push_back(std::make_unique<OperationBuffer>());
    OperationBuffer& plain = *operation_buffers_[stream_depth_];
    // Streams nest as deep as the limits allow; only the first levels keep
    // their storage from one stream to the next.
    auto release_plain = [&] {
        // Below `kRetainedOperationBufferLevels` the buffer is trimmed and kept for the next
        // stream at that depth; deeper buffers are freed.
        if (stream_depth_ >= kRetainedOperationBufferLevels) release_operation_buffer(plain);
        else trim_operation_buffer(plain);
    };
    // When the plain reader accepts the whole stream, the syntax scan and the general decoder are
    // skipped. `stream_depth_` is raised only while its operations run, so nested streams take the
    // next buffer.
    if (read_plain_content(content, plain)) {
        frame.images = &tokenized.images;
        frame.next_image = 0;
        ++stream_depth_;
        PdfResult<void> result;
        // Its numbers are within the limit checks' ranges, its names and
        // literal strings within the syntax pass's: nothing to measure.
        for (std::size_t i = 0; i < plain.operations.size() && result; ++i) {
            const PlainOperation& op = plain.operations[i];
            // The operator name is the `name_size` bytes at the operation's offset into the
            // content.
            result = execute_operation(frame, content.substr(op.offset, op.name_size), PlainOperands(plain, content, op));
        }
        --stream_depth_;
        release_plain();
        if (!result) return result;
        finish();
        return {};
    }
    release_plain();

    // The syntax scan runs on content the plain reader refused. An unbalanced stream runs no
    // operation and keeps none of its syntax findings; only its inline images are recorded.
    ContentSyntaxScan syntax = scan_content_syntax(content, frame.location);
    if (!syntax.balanced) {
        record_images_from(0);
        return {};
    }
    std::move(syntax.findings).record_into(summary_);
    // Most content needs no rewrite for the decoder; it then reads the
    // decoded bytes themselves.
    std::string rewritten;
    // The rewritten copy is made only when the scan asks for it; otherwise the decoder reads the
    // content view directly.
    if (syntax.needs_decoder_rewrite) rewritten = operation_decoder_input(content);
    const std::string_view input = syntax.needs_decoder_rewrite ? std::string_view(rewritten) : content;

    // The decoder fails only on nesting beyond its own bound, and such a
    // stream is as unreadable as an unbalanced one: it must fail before any
    // of its operations runs. Content nested that deep is decoded whole
    // first; all other content is read one operation at a time.
    std::vector<pdf::Operation> decoded_whole;
    // Content whose nesting reaches `kStreamedNestingBound` is decoded whole first. A decode
    // failure then records the images and returns before any operation has changed the summary.
    const bool streamed = syntax.max_nesting < kStreamedNestingBound;
    if (!streamed) {
        auto operations = pdf::decode_operations(input);
        if (!operations) {
            record_images_from(0);
            return {};
        }
        decoded_whole = std::move(*operations);
    }

    frame.images = &tokenized.images;
    frame.next_image = 0;
    if (streamed) {
        pdf::OperationReader reader(input);
        pdf::Operation op;
        for (;;) {
            // `next` yields an error, false at the end, or true with `op` filled; either of the
            // first two ends reading without an error.
            auto more = reader.next(op);
            // Shallow content cannot reach the decoder's nesting bound; were
            // it to, reading would end here.
            if (!more || !*more) break;
            if (auto result = run(op); !result) return result;
        }
    } else {
        for (const auto& op : decoded_whole)
            if (auto result = run(op); !result) return result;
    }
    finish();
    return {};
}

// Each inline-image context (LZW, invalid filter, Interpolate) keeps only its first location for
// the whole run. The rendering intent is checked for every image.
void ContentExecutor::record_inline_image(const InlineImage& image, const std::string& stream_location) {
    const std::string location = stream_location + "/inline image";
    if (image.has_lzw && !summary_.inline_image_lzw_context) summary_.inline_image_lzw_context = location;
    if (image.has_invalid_pdfa2_filter && !summary_.inline_image_invalid_filter_context)
        summary_.inline_image_invalid_filter_context = location;
    if (image.has_interpolate && !summary_.inline_image_interpolate_context)
        summary_.inline_image_interpolate_context = location;
    if (image.rendering_intent) record_rendering_intent(*image.rendering_intent, location);
}

// -------------------------------------------------------------- resources

PdfResult<const pdf::Object*> ContentExecutor::resource(Frame& frame, std::string_view category,
                                                        std::string_view name) {
    // Resolves the category dictionary (e.g. /Font) and returns the entry for `name` unresolved. A
    // missing or non-dictionary category gives null.
    auto lookup = [&](const pdf::Dictionary* resources) -> PdfResult<const pdf::Object*> {
        if (resources == nullptr) return nullptr;
        const auto* entry = resources->get(category);
        if (entry == nullptr) return nullptr;
        auto dictionary = resolve_opt(*entry);
        if (!dictionary) return std::unexpected(dictionary.error());
        if (!*dictionary || !(*dictionary)->is_dictionary()) return nullptr;
        const auto* value = (*dictionary)->as_dictionary()->get(name);
        return value;
    };
    auto own = lookup(frame.context.resources);
    if (!own) return own;
    const pdf::Object* found = *own;
    // The page's resources are searched only when they differ from the frame's own. For a form
    // without /Resources both may be the same dictionary.
    if (found == nullptr && frame.context.page_resources != frame.context.resources) {
        auto page = lookup(frame.context.page_resources);
        if (!page) return page;
        found = *page;
    }
    // Set only for a stream without resources of its own: every name it resolves, wherever found,
    // is reported later by `finish_inherited`.
    if (found != nullptr && frame.inherited_names != nullptr) frame.inherited_names->insert(std::string(name));
    return found;
}

ResourceKey ContentExecutor::resource_key(const Frame& frame, const pdf::Object& entry, std::string_view category,
                                          std::string_view name) const {
    // Indirect entries are keyed by object id, so one object under several names is counted once.
    // Direct entries are keyed by text such as "page 1/Font /F1".
    if (const auto* reference = entry.as_reference())
        return ResourceKey{ResourceKey::Indirect{reference->number, reference->generation}};
    return ResourceKey{ResourceKey::Direct{frame.location + "/" + std::string(category) + " /" + std::string(name)}};
}

// ------------------------------------------------------------- operations

template <typename Operands>
PdfResult<void> ContentExecutor::execute_operation(Frame& frame, std::string_view op, const Operands& operands) {
    using O = ContentOperator;
    // Shared by both operand readers, so plain and general content record the same findings.
    const ContentOperator code = content_operator(op);
    // The last operand is the one read by operators whose name comes after numeric components, as
    // in "0.2 0.5 1 /P0 scn".
    auto last_name = [&]() -> std::optional<std::string_view> {
        if (operands.size() == 0) return std::nullopt;
        return operands.name(operands.size() - 1);
    };
    // Glyph procedures that declare d1 take their colour from the text, so their colour operators
    // and paints record no colour space.
    const bool colors_ignored = frame.context.uncolored_type3_glyph;

    switch (code) {
    case O::q: {
        // Counts saved states including those of invoking streams. With threshold 28 the 28th
        // nested `q` gives depth 28 and no finding; the 29th reports "depth 29", and so does each
        // deeper one.
        const std::size_t depth = frame.base_q_depth + frame.saved.size();
        // Reaching `max_reference_depth` saved states aborts the run with a reference-depth error.
        if (depth >= limits_.max_reference_depth)
            return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
        frame.saved.push_back(frame.state);
        if (depth + 1 > kGraphicsStateNestingThreshold)
            summary_.excessive_graphics_state_nesting.push_back(
                {frame.owner, frame.location + " reaches graphics-state nesting depth " + std::to_string(depth + 1)});
        return {};
    }
    case O::Q:
        // `saved` holds only this frame's states, so an unmatched `Q` is ignored and cannot
        // restore a state from an invoking stream.
        if (!frame.saved.empty()) {
            frame.state = std::move(frame.saved.back());
            frame.saved.pop_back();
        }
        return {};
    case O::BT:
        frame.in_text_object = true;
        return {};
    case O::ET:
        frame.in_text_object = false;
        return {};
    case O::Tf: {
        // Tf needs a name and a size. A name that does not resolve to a font dictionary leaves the
        // current font as it was.
        if (operands.size() < 2) return {};
        const auto font_name = operands.name(0);
        if (!font_name) return {};
        auto entry = resource(frame, "Font", *font_name);
        if (!entry) return std::unexpected(entry.error());
        if (*entry == nullptr) return {};
        auto font = resolve_opt(**entry);
        if (!font) return std::unexpected(font.error());
        if (!*font || !(*font)->is_dictionary()) return {};
        ResourceKey key = resource_key(frame, **entry, "Font", *font_name);
        std::string description;
        if (auto id = key.object_id()) description = "font object " + id_text(*id);
        else description = frame.location + " font /" + std::string(*font_name);
        frame.state.font = SelectedFont{*font, std::move(description), std::move(key)};
        return {};
    }
    case O::Tr:
        // A non-integer operand leaves the mode unchanged.
        if (operands.size() != 0)
            if (const auto mode = operands.integer(0)) frame.state.rendering_mode = *mode;
        return {};
    case O::TJ: {
        std::string bytes;
        if (operands.size() != 0) operands.append_array_strings(operands.size() - 1, bytes);
        return record_font_use(frame, bytes);
    }
    case O::Tj:
    case O::Quote:
    case O::DoubleQuote: {
        // Tj, ' and " all carry the shown string last; " has its two spacing numbers before it.
        const auto s = operands.size() == 0 ? std::nullopt : operands.string(operands.size() - 1);
        return record_font_use(frame, s.value_or(std::string_view()));
    }
    case O::CS:
    case O::cs:
        if (colors_ignored) return {};
        return select_color_space(frame, code == O::CS, last_name());
    case O::SC:
    case O::SCN:
    case O::sc:
    case O::scn: {
        if (colors_ignored) return {};
        const bool stroking = code == O::SC || code == O::SCN;
        const pdf::Object*& space = stroking ? frame.state.stroking_space : frame.state.nonstroking_space;
        // Setting a colour before any space is selected implies DeviceGray, so a later paint
        // records a space.
        if (space == nullptr) space = &device_object("DeviceGray");
        const bool pattern = stroking ? frame.state.stroking_pattern : frame.state.nonstroking_pattern;
        // A pattern name is kept only while the side's space is a pattern space; selecting a new
        // space with CS/cs clears it.
        if (pattern) {
            auto& pattern_name = stroking ? frame.state.stroking_pattern_name : frame.state.nonstroking_pattern_name;
            if (const auto n = last_name()) pattern_name = std::string(*n);
        }
        return {};
    }
    case O::G:
    case O::g:
    case O::RG:
    case O::rg:
    case O::K:
    case O::k: {
        if (colors_ignored) return {};
        const bool stroking = code == O::G || code == O::RG || code == O::K;
        const char* device = (code == O::G || code == O::g)     ? "DeviceGray"
                             : (code == O::RG || code == O::rg) ? "DeviceRGB"
                                                                : "DeviceCMYK";
        // Device colour operators replace the space and clear the pattern and ICC CMYK flags. The
        // color-space-selected flag and the stored pattern name are left as they were.
        if (stroking) {
            frame.state.stroking_space = &device_object(device);
            frame.state.stroking_pattern = false;
            frame.state.stroking_icc_cmyk = false;
        } else {
            frame.state.nonstroking_space = &device_object(device);
            frame.state.nonstroking_pattern = false;
            frame.state.nonstroking_icc_cmyk = false;
        }
        return {};
    }
    case O::gs:
        if (const auto n = last_name()) return apply_extgstate(frame, std::string(*n));
        return {};
    case O::ri:
        if (const auto n = last_name()) record_rendering_intent(*n, frame.location);
        return {};
    case O::f:
    case O::F:
    // f, F and f* fill; S and s stroke; B, B*, b and b* do both. Other path operators record
    // nothing.
    case O::fStar: return record_paint(frame, false, true, " path painting");
    case O::S:
    case O::s: return record_paint(frame, true, false, " path painting");
    case O::B:
    case O::BStar:
    case O::b:
    case O::bStar: return record_paint(frame, true, true, " path painting");
    // The untagged-content check runs first, even when the shading name resolves to nothing.
    case O::sh: {
        record_untagged_content(frame, "shading");
        const auto n = last_name();
        if (!n) return {};
        auto entry = resource(frame, "Shading", *n);
        if (!entry) return std::unexpected(entry.error());
        if (*entry == nullptr) return {};
        auto shading = resolve_opt(**entry);
        if (!shading) return std::unexpected(shading.error());
        const pdf::Dictionary* dictionary = *shading ? (*shading)->dictionary_based() : nullptr;
        if (dictionary == nullptr) return {};
        if (const auto* cs = dictionary->get("ColorSpace")) {
            auto space = resolve_opt(*cs);
            if (!space) return std::unexpected(space.error());
            // The shading's space is recorded under e.g. "page 1/Shading /Sh0 shading", with no
            // per-frame memory and no default-space substitution.
            if (*space) add_color_space(**space, frame.location + "/Shading /" + std::string(*n) + " shading");
        }
        return {};
    }
    case O::BI: {
        record_untagged_content(frame, "inline image");
        // Each BI takes the next tokenized image in order. Surplus BIs match nothing, and surplus
        // images are recorded by `finish`.
        if (frame.images != nullptr && frame.next_image < frame.images->size()) {
            const auto& image = (*frame.images)[frame.next_image++];
            record_inline_image(image, frame.location);
            if (image.color_space && !colors_ignored) {
                const pdf::Object* space = nullptr;
                // Abbreviations such as /RGB map to device spaces. Other names are looked up among
                // ColorSpace resources, and a name not found records no space.
                if (const char* device = device_space(*image.color_space)) {
                    space = &device_object(device);
                } else {
                    auto entry = resource(frame, "ColorSpace", *image.color_space);
                    if (!entry) return std::unexpected(entry.error());
                    if (*entry) {
                        auto resolved = resolve_opt(**entry);
                        if (!resolved) return std::unexpected(resolved.error());
                        space = *resolved;
                    }
                }
                if (space) return record_color_space(frame, space, " inline image");
            }
        }
        return {};
    }
    case O::Do:
        if (const auto n = last_name()) return execute_xobject(frame, std::string(*n));
        return {};
    case O::BMC: return begin_marked_content(frame, operands, false);
    case O::BDC: return begin_marked_content(frame, operands, true);
    case O::EMC:
        if (!frame.marked.empty()) frame.marked.pop_back();
        return {};
    case O::Unknown:
        // Keeps only the first location where each undefined operator appears.
        summary_.undefined_operators.try_emplace(std::string(op), frame.location);
        return {};
    default: return {};
    }
}

// Resolves the operand to a space: a device name, Pattern, or a ColorSpace resource. A name that
// does not resolve leaves the state unchanged. Nothing is recorded here; painting records the
// space.
PdfResult<void> ContentExecutor::select_color_space(Frame& frame, bool stroking,
                                                    std::optional<std::string_view> n) {
    if (!n) return {};
    const pdf::Object* space = nullptr;
    if (const char* device = device_space(*n)) {
        space = &device_object(device);
    } else if (*n == "Pattern") {
        space = &device_object("Pattern");
    } else {
        auto entry = resource(frame, "ColorSpace", *n);
        if (!entry) return std::unexpected(entry.error());
        if (*entry == nullptr) return {};
        auto resolved = resolve_opt(**entry);
        if (!resolved) return std::unexpected(resolved.error());
        space = *resolved;
        if (space == nullptr) return {};
    }
    ColorSpaceSelection selection;
    if (space->is_name("Pattern")) selection.is_pattern = true;
    if (const auto* array = space->as_array(); array && !array->empty()) {
        // [/Pattern /DeviceRGB] (an uncoloured pattern space) counts as a pattern space like the
        // bare name.
        if ((*array)[0].is_name("Pattern")) selection.is_pattern = true;
        if ((*array)[0].is_name("ICCBased") && array->size() > 1) {
            auto profile = resolve_opt((*array)[1]);
            if (!profile) return std::unexpected(profile.error());
            if (*profile && (*profile)->is_stream())
                if (const auto* components = (*profile)->as_stream()->dict.get("N"))
                    selection.is_icc_cmyk = components->as_integer() && *components->as_integer() == 4;
        }
    }
    auto& state = frame.state;
    if (stroking) {
        state.stroking_space = space;
        state.stroking_pattern = selection.is_pattern;
        state.stroking_icc_cmyk = selection.is_icc_cmyk;
        state.stroking_color_space_selected = true;
        state.stroking_pattern_name.reset();
    } else {
        state.nonstroking_space = space;
        state.nonstroking_pattern = selection.is_pattern;
        state.nonstroking_icc_cmyk = selection.is_icc_cmyk;
        state.nonstroking_color_space_selected = true;
        state.nonstroking_pattern_name.reset();
    }
    return {};
}

PdfResult<void> ContentExecutor::record_color_space(Frame& frame, const pdf::Object* space, std::string_view usage) {
    if (space == nullptr) return {};
    // A (space, usage) pair already recorded from this frame is skipped. The location is the
    // frame's, so recording it again would change nothing.
    for (const auto& [seen, seen_usage] : frame.recorded_color_uses)
        if (seen == space && seen_usage == usage) return {};
    // A handful per stream; a stream that selects ever new spaces is simply
    // not remembered past that.
    if (frame.recorded_color_uses.size() < 16) frame.recorded_color_uses.emplace_back(space, usage);
    // Holds up to 16 pairs; later new pairs are still recorded but not remembered.
    const pdf::Object* recorded = space;
    // A device space drawn under a default colour space is drawn in the default.
    if (const auto* n = name_of(space)) {
        const char* device = device_space(*n);
        if (device != nullptr) {
            // Maps the device space to its default, e.g. DeviceRGB to "DefaultRGB". When that
            // resource resolves, it is recorded in place of the device space.
            const std::string default_name =
                std::string("Default") + (std::string_view(device) == "DeviceGray"  ? "Gray"
                                          : std::string_view(device) == "DeviceRGB" ? "RGB"
                                                                                    : "CMYK");
            auto entry = resource(frame, "ColorSpace", default_name);
            if (!entry) return std::unexpected(entry.error());
            if (*entry) {
                auto resolved = resolve_opt(**entry);
                if (!resolved) return std::unexpected(resolved.error());
                if (*resolved) {
                    recorded = *resolved;
                    if (default_name == "DefaultGray") summary_.uses_default_gray = true;
                }
            }
        }
    }
    // The usage text is appended to the location, e.g. "page 1 path painting".
    add_color_space(*recorded, frame.location + std::string(usage));
    return {};
}

PdfResult<void> ContentExecutor::record_paint(Frame& frame, bool stroke, bool fill, std::string_view usage) {
    // `substr(1)` drops the leading space, so the untagged finding reads "contains path painting".
    record_untagged_content(frame, usage.substr(1));
    auto& state = frame.state;
    // Side 0 is stroking and side 1 filling; each runs only when the operator paints that side.
    for (int side = 0; side < 2; ++side) {
        const bool stroking = side == 0;
        if (stroking ? !stroke : !fill) continue;
        if (!frame.context.uncolored_type3_glyph) {
            if (auto result = record_color_space(frame, stroking ? state.stroking_space : state.nonstroking_space, usage);
                !result)
                return result;
        }
        const bool icc_cmyk = stroking ? state.stroking_icc_cmyk : state.nonstroking_icc_cmyk;
        const bool overprint = stroking ? state.stroking_overprint : state.nonstroking_overprint;
        // Reports ICCBased CMYK painted with that side's overprint on and a nonzero OPM, e.g. OPM
        // 1 gives "overprint mode 1 and enabled overprinting".
        if (icc_cmyk && overprint && state.overprint_mode != 0 && usage == " path painting")
            summary_.icc_cmyk_overprint.push_back(
                {frame.owner, frame.location + " paints ICCBased CMYK with overprint mode " +
                                  std::to_string(state.overprint_mode) + " and enabled overprinting"});
        const bool pattern = stroking ? state.stroking_pattern : state.nonstroking_pattern;
        const auto& pattern_name = stroking ? state.stroking_pattern_name : state.nonstroking_pattern_name;
        // A pattern runs only when the space is a pattern space and scn named one.
        // `execute_pattern` runs each pattern key once per run.
        if (pattern && pattern_name) {
            const std::string copy = *pattern_name;
            if (auto result = execute_pattern(frame, copy); !result) return result;
        }
    }
    return {};
}

PdfResult<void> ContentExecutor::apply_extgstate(Frame& frame, const std::string& name) {
    auto entry = resource(frame, "ExtGState", name);
    if (!entry) return std::unexpected(entry.error());
    if (*entry == nullptr) return {};
    auto resolved = resolve_opt(**entry);
    if (!resolved) return std::unexpected(resolved.error());
    const pdf::Dictionary* dictionary = *resolved ? (*resolved)->as_dictionary() : nullptr;
    if (dictionary == nullptr) return {};
    ResourceKey key = resource_key(frame, **entry, "ExtGState", name);
    // Each ExtGState key is listed in the summary once, however often `gs` selects it.
    if (extgstate_keys_.insert(key).second) summary_.extgstates.push_back({*dictionary, key});

    auto& state = frame.state;
    const auto* op_upper = dictionary->get("OP");
    const auto* op_lower = dictionary->get("op");
    // /OP true sets stroking and, without /op, filling too. With /OP true and /op false stroking
    // is on and filling off. Non-boolean values are ignored.
    if (op_upper && op_upper->as_bool()) {
        state.stroking_overprint = *op_upper->as_bool();
        // Without /op the stroking setting applies to filling as well.
        if (op_lower == nullptr) state.nonstroking_overprint = *op_upper->as_bool();
    }
    if (op_lower && op_lower->as_bool()) state.nonstroking_overprint = *op_lower->as_bool();
    if (const auto* opm = dictionary->get("OPM"); opm && opm->as_integer()) state.overprint_mode = *opm->as_integer();
    if (const auto* font = dictionary->get("Font")) {
        auto array = resolve_opt(*font);
        if (!array) return std::unexpected(array.error());
        if (*array && (*array)->is_array() && !(*array)->as_array()->empty()) {
            // /Font in an ExtGState is [font size]; only the first element is taken. It becomes
            // the current font when it resolves to a dictionary.
            const auto& reference = (*array)->as_array()->front();
            auto font_object = resolve_opt(reference);
            if (!font_object) return std::unexpected(font_object.error());
            if (*font_object && (*font_object)->is_dictionary()) {
                ResourceKey font_key = resource_key(frame, reference, "ExtGState", name + "/Font");
                std::string description = font_key.object_id() ? "font object " + id_text(*font_key.object_id())
                                                               : frame.location + " ExtGState /" + name + " font";
                state.font = SelectedFont{*font_object, std::move(description), std::move(font_key)};
            }
        }
    }

    // Transparency: a soft mask, a constant alpha below 1, or a blend mode
    // other than Normal/Compatible.
    bool transparency = false;
    if (const auto* smask = dictionary->get("SMask"); smask && !smask->is_name("None")) transparency = true;
    for (const char* alpha : {"CA", "ca"})
        if (const auto* value = dictionary->get(alpha))
            if (auto number = value->number(); number && *number < 1.0) transparency = true;
    if (const auto* bm = dictionary->get("BM")) {
        auto is_normal = [](const pdf::Object& o) { return o.is_name("Normal") || o.is_name("Compatible"); };
        if (bm->is_name() && !is_normal(*bm)) transparency = true;
        if (const auto* modes = bm->as_array())
            for (const auto& mode : *modes)
                if (mode.is_name() && !is_normal(mode)) transparency = true;
    }
    if (transparency) summary_.pages_with_transparency.insert(current_page_);
    return {};
}

// Keeps only the first location of each non-standard intent.
void ContentExecutor::record_rendering_intent(std::string_view intent, const std::string& location) {
    if (!is_standard_rendering_intent(intent)) summary_.invalid_rendering_intents.try_emplace(std::string(intent), location);
}

// ------------------------------------------------------------------- text

PdfResult<void> ContentExecutor::record_font_use(Frame& frame, std::string_view bytes) {
    // Modes 0, 2, 4 and 6 fill; 1, 2, 5 and 6 stroke; 3 and 7 neither. Mode 2 therefore records
    // both spaces, and mode 3 records neither.
    const auto mode = frame.state.rendering_mode;
    const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    record_untagged_content(frame, "text");
    if (!frame.context.uncolored_type3_glyph) {
        if (fills)
            if (auto r = record_color_space(frame, frame.state.nonstroking_space, " text"); !r) return r;
        if (strokes)
            if (auto r = record_color_space(frame, frame.state.stroking_space, " text"); !r) return r;
    }

    std::optional<std::int64_t> mcid;
    bool actual_text = false;
    bool lang = false;
    // Takes the innermost MCID. ActualText and Lang count from any enclosing marked content.
    for (auto it = frame.marked.rbegin(); it != frame.marked.rend(); ++it) {
        if (!mcid && it->mcid) mcid = it->mcid;
        actual_text = actual_text || it->actual_text_present;
        lang = lang || it->lang_present;
    }
    // The check is skipped when any enclosing marked content or the catalog has /Lang. Otherwise
    // the structure tree must give a language for this page's object id and the MCID.
    if (frame.context.inspect_pdfua_content && !lang && !catalog_has_lang_) {
        const bool structure_lang =
            mcid && current_page_object_id_ && tagged_text_language_.contains({*current_page_object_id_, *mcid});
        if (!structure_lang)
            summary_.text_language_failures.push_back(
                {frame.owner, frame.location + " text has no local, inherited, or catalog /Lang"});
    }

    // Text shown with no font still gets the tagging, colour and language checks above, but no
    // font use is recorded.
    if (!frame.state.font) return {};
    const SelectedFont& font = *frame.state.font;
    bool inserted = false;
    // `last_font_` caches the last key and its index, so consecutive shows with one font skip the
    // map lookup.
    if (!last_font_ || last_font_->first != font.key) {
        auto [it, added] = font_indices_.try_emplace(font.key, summary_.fonts.size());
        inserted = added;
        if (inserted) {
            // Growing the list may move every font's runs.
            flush_shown_bytes();
            summary_.fonts.push_back(FontUse{*font.object, font.description, font.key, mode, mode, {}, 0, {}});
            const pdf::Object* subtype = font.object->as_dictionary()->get("Subtype");
            // Fonts with a name subtype other than Type0, CIDFontType0 or CIDFontType2 merge their
            // runs and keep no shown bytes, only counts.
            summary_.fonts.back().merges_runs =
                subtype && subtype->is_name() && !subtype->is_name("Type0") && !subtype->is_name("CIDFontType0") &&
                !subtype->is_name("CIDFontType2");
        }
        last_font_.emplace(font.key, it->second);
    }
    FontUse& use = summary_.fonts[last_font_->second];
    // The run's start within everything shown with this font: the count before these bytes are
    // added.
    const std::size_t offset = use.shown_count;
    if (!use.merges_runs) use.shown_bytes.append(bytes);
    use.shown_count += bytes.size();
    use.rendering_mode = mode;
    const bool invisible = mode == 3;
    FontTextRun* last = use.text_runs.size() >= 2 ? &use.text_runs.back() : nullptr;
    // Merges into the last run when page, MCID, ActualText and visibility match and the bytes
    // follow on, e.g. a run at offset 0 with count 5 and a 3-byte show at offset 5 becomes count
    // 8. Merging needs at least two runs already.
    if (use.merges_runs && last && last->page_object_id == current_page_object_id_ && last->marked_content_id == mcid &&
        last->actual_text_present == actual_text && last->invisible == invisible &&
        last->shown_offset + last->shown.count == offset) {
        // The flags of merged bytes gather in `pending_flags_` and reach the run only on flush;
        // switching to another run flushes the previous one first.
        if (pending_run_ != last) {
            flush_shown_bytes();
            ShownBytes::clear(pending_flags_);
            pending_run_ = last;
        }
        ShownBytes::flag(pending_flags_, bytes);
        last->shown.count += bytes.size();
    } else {
        use.text_runs.push_back(
            FontTextRun{current_page_object_id_, mcid, offset, ShownBytes::of(bytes), actual_text, invisible});
    }
    // Glyph procedures run when a Type 3 font is first added; `execute_type3_glyphs` also guards
    // by key.
    if (inserted) {
        if (const auto* subtype = font.object->as_dictionary()->get("Subtype"); subtype && subtype->is_name("Type3")) {
            const SelectedFont copy = font;
            return execute_type3_glyphs(frame, copy);
        }
    }
    return {};
}

// Writes the gathered flags into the pending run and forgets it; nothing happens when no run is
// pending.
void ContentExecutor::flush_shown_bytes() {
    if (pending_run_ == nullptr) return;
    pending_run_->shown.add_flags(pending_flags_);
    pending_run_ = nullptr;
}

PdfResult<void> ContentExecutor::execute_type3_glyphs(Frame& frame, const SelectedFont& font) {
    // Shares `executed_once_` with patterns, so each font key's glyphs run at most once per run.
    if (!executed_once_.insert(font.key).second) return {};
    const pdf::Dictionary& dictionary = *font.object->as_dictionary();
    const auto* procs_entry = dictionary.get("CharProcs");
    if (procs_entry == nullptr) return {};
    auto procs = resolve_opt(*procs_entry);
    if (!procs) return std::unexpected(procs.error());
    if (!*procs || !(*procs)->is_dictionary()) return {};
    // Glyphs draw with the font's resources, else the page's.
    const pdf::Dictionary* resources = frame.context.page_resources;
    if (const auto* entry = dictionary.get("Resources")) {
        auto resolved = resolve_opt(*entry);
        if (!resolved) return std::unexpected(resolved.error());
        if (*resolved && (*resolved)->is_dictionary()) resources = (*resolved)->as_dictionary();
    }
    // The depth check comes before the first glyph, so a font at the bound fails even with no
    // procedures.
    if (frame.depth + 1 > nesting_limit())
        return std::unexpected(PdfError(PdfError::ReferenceDepth{nesting_limit()}));
    for (const auto& glyph : (*procs)->as_dictionary()->entries()) {
        auto proc = resolve_opt(glyph.value);
        if (!proc) return std::unexpected(proc.error());
        if (!*proc || !(*proc)->is_stream()) continue;
        std::optional<PdfObjectId> id;
        if (const auto* reference = glyph.value.as_reference()) id = PdfObjectId::from(*reference);
        // A glyph that declares d1 takes its colour from the text that shows it.
        bool uncolored = false;
        {
            auto decoded = decode_content_stream_cached(document_, *(*proc)->as_stream(), id, cache_,
                                                        limits_.max_decoded_stream_size,
                                                        limits_.max_total_decoded_content_size, running_total_);
            if (!decoded) return std::unexpected(decoded.error());
            const std::string_view bytes = **decoded;
            std::size_t offset = 0;
            // Scans bare tokens until the first d1 anywhere in the procedure. The decoded bytes go
            // out of scope before the glyph runs.
            while (auto token = next_content_token(bytes, offset)) {
                if (token->kind == ContentTokenKind::Bare && token->text == "d1") {
                    uncolored = true;
                    break;
                }
                offset = token->end;
            }
        }
        // A glyph starts with a fresh graphics state and no marked content. Its location reads
        // e.g. "page 1/CharProc /a", and the owner stays the page or form showing the text.
        Frame glyph_frame;
        glyph_frame.context = ResourceContext{resources, frame.context.page_resources, false,
                                              frame.context.inspect_pdfua_content, uncolored, false};
        glyph_frame.location = frame.location + "/CharProc /" + glyph.key;
        glyph_frame.owner = frame.owner;
        glyph_frame.depth = frame.depth + 1;
        if (auto result = execute_stream(glyph_frame, *(*proc)->as_stream(), id); !result) return result;
    }
    return {};
}

// ------------------------------------------------------- marked content

template <typename Operands>
PdfResult<void> ContentExecutor::begin_marked_content(Frame& frame, const Operands& operands, bool with_properties) {
    MarkedContent record;
    // The tag is the first operand. /Artifact marks the record as an artifact whatever the
    // properties.
    const auto tag = operands.size() == 0 ? std::nullopt : operands.name(0);
    record.is_artifact = tag && *tag == "Artifact";
    const pdf::Dictionary* properties = nullptr;
    std::optional<PdfObjectId> properties_id;
    if (with_properties && operands.size() >= 2) {
        // Properties are either an inline dictionary or a /Properties resource. Only a resource
        // entry that is a reference supplies an id for language findings.
        if (const auto* dictionary = operands.dictionary(1)) {
            properties = dictionary;
        } else if (const auto n = operands.name(1)) {
            auto entry = resource(frame, "Properties", *n);
            if (!entry) return std::unexpected(entry.error());
            if (*entry) {
                if (const auto* reference = (*entry)->as_reference()) properties_id = PdfObjectId::from(*reference);
                auto resolved = resolve_opt(**entry);
                if (!resolved) return std::unexpected(resolved.error());
                if (*resolved) properties = (*resolved)->as_dictionary();
            }
        }
    }
    bool has_actual_text = false, has_alt = false, has_e = false;
    if (properties != nullptr) {
        // Resolves a property value. A missing key or any value that is not a string counts as
        // absent.
        auto entry_string = [&](std::string_view key) -> PdfResult<const std::string*> {
            const auto* value = properties->get(key);
            if (value == nullptr) return nullptr;
            auto resolved = resolve_opt(*value);
            if (!resolved) return std::unexpected(resolved.error());
            return string_of(*resolved);
        };
        if (const auto* mcid = properties->get("MCID"); mcid && mcid->as_integer()) record.mcid = *mcid->as_integer();
        auto actual = entry_string("ActualText");
        if (!actual) return std::unexpected(actual.error());
        has_actual_text = *actual != nullptr;
        auto alt = entry_string("Alt");
        if (!alt) return std::unexpected(alt.error());
        has_alt = *alt != nullptr;
        auto expansion = entry_string("E");
        if (!expansion) return std::unexpected(expansion.error());
        has_e = *expansion != nullptr;
        auto lang = entry_string("Lang");
        if (!lang) return std::unexpected(lang.error());
        if (*lang != nullptr) {
            record.lang_present = true;
            const std::string context = frame.location + " marked-content property list";
            const auto object = properties_id ? properties_id : frame.owner;
            // The braced list runs all three language inspections before any result is checked, so
            // every profile's findings are gathered first.
            for (auto r : {inspect_dictionary(document_, limits_, *properties, object, context, summary_.language_failures),
                           inspect_dictionary_pdfa23(document_, limits_, *properties, object, context,
                                                     summary_.language_failures_pdfa23),
                           inspect_dictionary_pdfua1(document_, limits_, *properties, object, context,
                                                     summary_.language_failures_pdfua1)})
                if (!r) return std::unexpected(r.error());
        }
    }
    record.actual_text_present = has_actual_text;
    // Marked content counts as tagged exactly when its properties give an integer /MCID.
    record.is_tagged_content = record.mcid.has_value();

    // Nesting checks apply only under the page content flag. E.g. BDC /Artifact inside BDC /P
    // <</MCID 0>> gives an artifact-inside-tagged finding.
    if (frame.context.inspect_pdfua_content && frame.context.tagged_by_marked_content) {
        const bool inside_tagged = std::any_of(frame.marked.begin(), frame.marked.end(),
                                               [](const MarkedContent& m) { return m.is_tagged_content; });
        const bool inside_artifact = std::any_of(frame.marked.begin(), frame.marked.end(),
                                                 [](const MarkedContent& m) { return m.is_artifact; });
        if (record.is_artifact && inside_tagged)
            summary_.artifacts_inside_tagged_content.push_back(
                {frame.owner, frame.location + " contains /Artifact marked content inside tagged content"});
        if (record.is_tagged_content && inside_artifact)
            summary_.tagged_content_inside_artifacts.push_back(
                {frame.owner, frame.location + " contains tagged content inside /Artifact marked content"});
    }
    if (frame.context.inspect_pdfua_content) {
        // A Span carrying ActualText, Alt or E needs a language: its own, an enclosing one, the
        // catalog's, or the structure tree's for the nearest MCID (its own first).
        if (tag && *tag == "Span" && (has_actual_text || has_alt || has_e)) {
            bool lang = record.lang_present || catalog_has_lang_ ||
                        std::any_of(frame.marked.begin(), frame.marked.end(),
                                    [](const MarkedContent& m) { return m.lang_present; });
            if (!lang) {
                std::optional<std::int64_t> mcid = record.mcid;
                for (auto it = frame.marked.rbegin(); !mcid && it != frame.marked.rend(); ++it) mcid = it->mcid;
                lang = mcid && current_page_object_id_ &&
                       tagged_text_language_.contains({*current_page_object_id_, *mcid});
            }
            if (!lang) {
                const std::string prefix = frame.location + " Span marked content ";
                const std::string suffix = " has no local, inherited, or catalog /Lang";
                if (has_actual_text)
                    summary_.span_actual_text_language_failures.push_back({frame.owner, prefix + "/ActualText" + suffix});
                if (has_alt) summary_.span_alt_text_language_failures.push_back({frame.owner, prefix + "/Alt" + suffix});
                if (has_e) summary_.span_expansion_text_language_failures.push_back({frame.owner, prefix + "/E" + suffix});
            }
        }
    }
    if (record.mcid) {
        // Every form on the stack, outer ones included, is marked as holding MCIDs;
        // `validate_form_structure` reads this.
        for (const auto& id : form_stack_) summary_.form_xobjects[id].contains_mcid = true;
    }
    frame.marked.push_back(record);
    return {};
}

// Applies only to frames inspected for PDF/UA under the page content flag.
void ContentExecutor::record_untagged_content(Frame& frame, std::string_view what) {
    if (!frame.context.inspect_pdfua_content || !frame.context.tagged_by_marked_content) return;
    // Covered when any enclosing marked content is an artifact or has an MCID. Forms copy their
    // caller's stack, so a form drawn inside tagged content counts as covered.
    const bool covered = std::any_of(frame.marked.begin(), frame.marked.end(), [](const MarkedContent& m) {
        return m.is_artifact || m.is_tagged_content;
    });
    if (!covered)
        summary_.untagged_content.push_back({frame.owner, frame.location + " contains " + std::string(what) +
                                                              " that is neither /Artifact nor tagged real content"});
}

// --------------------------------------------------------- forms, images

PdfResult<void> ContentExecutor::execute_xobject(Frame& frame, const std::string& name) {
    auto entry = resource(frame, "XObject", name);
    if (!entry) return std::unexpected(entry.error());
    if (*entry == nullptr) return {};
    auto resolved = resolve_opt(**entry);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved || !(*resolved)->is_stream()) return {};
    const pdf::Stream& stream = *(*resolved)->as_stream();
    const std::string location = frame.location + "/XObject /" + name;
    ResourceKey key = resource_key(frame, **entry, "XObject", name);

    // Adds a use under `use_key`, keeping the first object stored, raising `occurrences` and
    // setting the flag for this kind of use.
    auto record_use = [&](const pdf::Object& object, const ResourceKey& use_key, XObjectUseKind kind) {
        auto [it, inserted] = summary_.xobjects.try_emplace(use_key);
        if (inserted) {
            it->second.object = object;
            it->second.key = use_key;
        }
        it->second.occurrences += 1;
        switch (kind) {
            case XObjectUseKind::Painted: it->second.painted = true; break;
            case XObjectUseKind::Appearance: it->second.appearance = true; break;
            case XObjectUseKind::Alternate: it->second.alternate = true; break;
            case XObjectUseKind::ExplicitMask: it->second.explicit_mask = true; break;
            case XObjectUseKind::SoftMask: it->second.soft_mask = true; break;
        }
    };
    record_use(**resolved, key, XObjectUseKind::Painted);

    const auto* subtype = stream.dict.get("Subtype");
    if (subtype && subtype->is_name("Image")) {
        record_untagged_content(frame, "image XObject");
        // Only stream values are recorded, so a colour-key /Mask array adds nothing. Direct
        // streams are keyed by text like "…/XObject /Im0/Mask".
        auto related = [&](const pdf::Object& value, const std::string& where, XObjectUseKind kind) -> PdfResult<void> {
            auto object = resolve_opt(value);
            if (!object) return std::unexpected(object.error());
            if (!*object || !(*object)->is_stream()) return {};
            ResourceKey related_key = value.as_reference()
                                          ? ResourceKey{ResourceKey::Indirect{value.as_reference()->number,
                                                                              value.as_reference()->generation}}
                                          : ResourceKey{ResourceKey::Direct{where}};
            record_use(**object, related_key, kind);
            return {};
        };
        if (const auto* alternates_entry = stream.dict.get("Alternates")) {
            auto alternates = resolve_opt(*alternates_entry);
            if (!alternates) return std::unexpected(alternates.error());
            if (*alternates && (*alternates)->is_array()) {
                const auto& list = *(*alternates)->as_array();
                // Each /Alternates element is a dictionary whose /Image stream is recorded as an
                // alternate. Elements that are not dictionaries are skipped.
                for (std::size_t i = 0; i < list.size(); ++i) {
                    auto alternate = resolve_opt(list[i]);
                    if (!alternate) return std::unexpected(alternate.error());
                    const pdf::Dictionary* dictionary = *alternate ? (*alternate)->as_dictionary() : nullptr;
                    if (dictionary == nullptr) continue;
                    if (const auto* image = dictionary->get("Image"))
                        if (auto r = related(*image, location + "/Alternate " + std::to_string(i),
                                             XObjectUseKind::Alternate);
                            !r)
                            return r;
                }
            }
        }
        if (const auto* mask = stream.dict.get("Mask"))
            if (auto r = related(*mask, location + "/Mask", XObjectUseKind::ExplicitMask); !r) return r;
        if (const auto* smask = stream.dict.get("SMask"))
            if (auto r = related(*smask, location + "/SMask", XObjectUseKind::SoftMask); !r) return r;
        if (const auto* cs = stream.dict.get("ColorSpace"); cs && !frame.context.uncolored_type3_glyph) {
            auto space = resolve_opt(*cs);
            if (!space) return std::unexpected(space.error());
            if (*space) {
                const pdf::Object* recorded = *space;
                // Device names map to the shared device objects, so `record_color_space` treats
                // them like operator spaces and applies the Default spaces.
                if (const auto* n = name_of(recorded))
                    if (const char* device = device_space(*n)) recorded = &device_object(device);
                // Images name their space directly, so defaults apply as for operators.
                // Recorded under the image's location, which the frame's
                // memory of recorded spaces does not cover.
                Frame& f = frame;
                const std::string saved = f.location;
                // The frame's memory of recorded spaces is cleared while recording under the image
                // location, and it is put back afterwards. Location and memory are restored before
                // the result is checked.
                auto saved_uses = std::exchange(f.recorded_color_uses, {});
                f.location = location;
                auto r = record_color_space(f, recorded, "");
                f.location = saved;
                f.recorded_color_uses = std::move(saved_uses);
                if (!r) return r;
            }
        }
        return {};
    }
    if (subtype && subtype->is_name("Form")) {
        std::optional<PdfObjectId> id;
        if (const auto* reference = (*entry)->as_reference()) id = PdfObjectId::from(*reference);
        // Forms drawn by Do add to the reference count that the form-structure rule reads.
        return execute_form(frame, stream, id, location, true);
    }
    return {};
}

PdfResult<void> ContentExecutor::execute_form(Frame& frame, const pdf::Stream& form, std::optional<PdfObjectId> id,
                                              const std::string& location, bool count_reference) {
    // A form drawing itself, directly or through others, is not entered again.
    if (id && std::find(form_stack_.begin(), form_stack_.end(), *id) != form_stack_.end()) return {};
    // `form_invocations_` counts every form execution in the run, appearances and tiling patterns
    // included.
    if (form_invocations_ >= limits_.max_form_invocations)
        return std::unexpected(PdfError(PdfError::FormInvocationLimit{limits_.max_form_invocations}));
    if (frame.depth + 1 > nesting_limit()) return std::unexpected(PdfError(PdfError::ReferenceDepth{nesting_limit()}));
    ++form_invocations_;
    if (id && count_reference) summary_.form_xobjects[*id].references += 1;

    // The form sees the caller's graphics state and marked-content stack as copies, so nothing it
    // changes leaks out. `base_q_depth` adds the caller's saved states to the nesting count.
    Frame inner;
    inner.location = location;
    inner.owner = id ? id : frame.owner;
    inner.state = frame.state;
    inner.marked = frame.marked;
    inner.base_q_depth = frame.base_q_depth + frame.saved.size();
    inner.depth = frame.depth + 1;
    inner.context = frame.context;
    std::set<std::string> inherited_names;
    bool own = false;
    // Own resources replace the frame's resources; the page fallback stays. Without them the form
    // collects the names it resolves for `finish_inherited`.
    if (const auto* entry = form.dict.get("Resources")) {
        auto resolved = resolve_opt(*entry);
        if (!resolved) return std::unexpected(resolved.error());
        if (*resolved && (*resolved)->is_dictionary()) {
            inner.context.resources = (*resolved)->as_dictionary();
            own = true;
        }
    }
    if (!own) inner.inherited_names = &inherited_names;

    // The group is recorded with the inner frame, so its space is listed under the form's
    // location.
    if (auto r = record_group(inner, form.dict); !r) return r;
    if (id) form_stack_.push_back(*id);
    auto result = execute_stream(inner, form, id);
    // The form leaves the stack before the result is checked, so the stack stays balanced on
    // errors.
    if (id) form_stack_.pop_back();
    if (!result) return result;
    return finish_inherited(inner);
}

// Deduplicated by object address and context text: one space used at two locations is listed
// twice, once per location.
void ContentExecutor::add_color_space(const pdf::Object& space, std::string context) {
    if (recorded_spaces_.emplace(&space, context).second)
        summary_.selected_color_spaces.push_back({space, std::move(context)});
}

PdfResult<void> ContentExecutor::finish_inherited(Frame& frame) {
    // A frame with own resources has a null pointer, and a form that resolved no names has an
    // empty set; neither is reported.
    if (frame.inherited_names == nullptr || frame.inherited_names->empty()) return {};
    std::string names;
    // The names come from a `std::set`, so they are sorted, e.g. "page 2/XObject /Fm0 refers to
    // resources inherited from its page: F1, Im3".
    for (const auto& n : *frame.inherited_names) {
        if (!names.empty()) names += ", ";
        names += n;
    }
    summary_.inherited_resources.push_back(
        {frame.owner, frame.location + " refers to resources inherited from its page: " + names});
    return {};
}

PdfResult<void> ContentExecutor::execute_pattern(Frame& frame, const std::string& name) {
    auto entry = resource(frame, "Pattern", name);
    if (!entry) return std::unexpected(entry.error());
    if (*entry == nullptr) return {};
    ResourceKey key = resource_key(frame, **entry, "Pattern", name);
    // Each pattern key runs once per run, so a shared pattern is recorded only under its first
    // location.
    if (!executed_once_.insert(key).second) return {};
    auto resolved = resolve_opt(**entry);
    if (!resolved) return std::unexpected(resolved.error());
    if (!*resolved) return {};
    const pdf::Dictionary* dictionary = (*resolved)->dictionary_based();
    if (dictionary == nullptr) return {};
    const auto* type = dictionary->get("PatternType");
    const std::string location = frame.location + "/Pattern /" + name;
    // A shading pattern (type 2) records only its shading's colour space, under e.g. "…/Pattern
    // /P0 shading".
    if (type && type->as_integer() && *type->as_integer() == 2) {
        const auto* shading_entry = dictionary->get("Shading");
        if (shading_entry == nullptr) return {};
        auto shading = resolve_opt(*shading_entry);
        if (!shading) return std::unexpected(shading.error());
        const pdf::Dictionary* shading_dictionary = *shading ? (*shading)->dictionary_based() : nullptr;
        if (shading_dictionary == nullptr) return {};
        if (const auto* cs = shading_dictionary->get("ColorSpace")) {
            auto space = resolve_opt(*cs);
            if (!space) return std::unexpected(space.error());
            if (*space) add_color_space(**space, location + " shading");
        }
        return {};
    }
    // A tiling pattern (type 1) stored as a stream runs as a form without counting a reference; it
    // has an id only when its entry is indirect.
    if (type && type->as_integer() && *type->as_integer() == 1 && (*resolved)->is_stream()) {
        std::optional<PdfObjectId> id = key.object_id();
        return execute_form(frame, *(*resolved)->as_stream(), id, location, false);
    }
    return {};
}

// -------------------------------------------------------------------- run

namespace {

// The content streams that exactly one page names, directly or as an
// element of its /Contents array; the others can be met again.
std::vector<PdfObjectId> single_use_page_content(const pdf::Document& document, std::span<const PageEntry> pages,
                                                 const SafetyLimits& limits) {
    // Every naming, sorted: an identifier named once is a run of one.
    std::vector<PdfObjectId> uses;
    // Collects every reference named as /Contents or as an element of a /Contents array. A page
    // whose /Contents fails to resolve adds only its direct reference.
    uses.reserve(pages.size());
    for (const PageEntry& page : pages) {
        const pdf::Dictionary* dictionary = page.resolve(document);
        const pdf::Object* contents = dictionary ? dictionary->get("Contents") : nullptr;
        if (contents == nullptr) continue;
        if (const auto* reference = contents->as_reference()) uses.push_back(PdfObjectId::from(*reference));
        auto resolved = resolve_optional(document, *contents, limits.max_reference_depth);
        if (!resolved || !*resolved) continue;
        if (const auto* array = (*resolved)->as_array())
            for (const auto& part : *array)
                if (const auto* reference = part.as_reference()) uses.push_back(PdfObjectId::from(*reference));
    }
    std::sort(uses.begin(), uses.end());
    std::vector<PdfObjectId> single;
    // Scans runs of equal ids in the sorted list and keeps runs of length one, e.g. [4, 7, 7, 9]
    // gives [4, 9].
    for (std::size_t i = 0; i < uses.size();) {
        std::size_t j = i + 1;
        while (j < uses.size() && uses[j] == uses[i]) ++j;
        if (j - i == 1) single.push_back(uses[i]);
        i = j;
    }
    return single;
}

}  // namespace

PdfResult<void> execute_content(const pdf::Document& document, std::span<const PageEntry> pages, ContentCache& cache,
                                const TaggedTextLanguage& tagged_text_language, const SafetyLimits& limits,
                                std::size_t& running_total, ContentExecutionSummary& summary,
                                ContentExecutionOptions options) {
    ContentExecutor executor(document, limits, cache, tagged_text_language, running_total, summary, options);
    // The list must be in place before the first page, because `execute_contents` consults it
    // after each stream.
    executor.set_single_use_page_content(single_use_page_content(document, pages, limits));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (auto result = executor.execute_page(pages[i], i + 1); !result) return result;
    }
    // Called once, after every page has run successfully; an error from a page skips it.
    executor.finish();
    return {};
}

PdfResult<ContentExecutionSummary> execute_content(const pdf::Document& document, std::span<const PageEntry> pages,
                                                   ContentCache& cache,
                                                   const TaggedTextLanguage& tagged_text_language,
                                                   const SafetyLimits& limits, std::size_t& running_total,
                                                   ContentExecutionOptions options) {
    // Wraps the overload above with a fresh summary; on error the partial summary is discarded.
    ContentExecutionSummary summary;
    if (auto result = execute_content(document, pages, cache, tagged_text_language, limits, running_total, summary,
                                      options);
        !result)
        return std::unexpected(result.error());
    return summary;
}

// ------------------------------------------------------------------ rules

void validate_content_tagging(const ContentExecutionSummary& content, ValidationFailures& failures) {
    // The `consteval` lambda forces each rule-id lookup in `kContentTaggingRules` to happen at
    // compile time.
    constexpr auto rule = [](std::string_view id) consteval { return declared_rule(kContentTaggingRules, id); };
    aggregate_failures(content.artifacts_inside_tagged_content, rule("PDFUA1-ARTIFACT-NESTED-001"), failures);
    aggregate_failures(content.tagged_content_inside_artifacts, rule("PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001"),
                       failures);
    aggregate_failures(content.untagged_content, rule("PDFUA1-CONTENT-TAGGING-001"), failures);
}

void validate_form_structure(const ContentExecutionSummary& content, ValidationFailures& failures) {
    for (const auto& [id, use] : content.form_xobjects) {
        // Reports a form that holds MCIDs and is referenced by Do at least twice, e.g. three
        // references read "is referenced 3 times". Appearance and pattern runs never add
        // references.
        if (!use.contains_mcid || use.references < 2) continue;
        failures.push(failure(declared_rule(kFormStructureRules, "PDFUA1-FORM-STRUCTURE-001"),
                              "Form XObject (" + std::to_string(id.object_number) + ", " +
                                  std::to_string(id.generation) + ") contains marked content with MCIDs and is referenced " +
                                  std::to_string(use.references) + " times; its semantic parent is not unique",
                              id, FailureCategory::Conformance));
    }
}

}  // namespace tarn
