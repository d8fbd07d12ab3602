/*
 * Runs a set of document-level checks on the catalog, the page boundaries, optional-content
 * configurations and the EmbeddedFiles name tree, and appends each finding to the
 * `DocumentFeatureSummary` it is given. `inspect_catalog_features` builds one `CatalogFeatures`,
 * runs its four passes in a fixed order and stops at the first resolution or limit error, leaving
 * earlier findings in the summary. The passes share the summary and two pieces of state in the
 * object: the set of /AF targets that `embedded_files` collects before walking the tree, and a
 * per-stream cache of embedded PDF/A verdicts. Every tree walk is bounded by `max_reference_depth`
 * and `max_object_count`.
 */
#include "tarn/structure/catalog_features.hpp"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tarn/core/pdf_text.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

namespace {

// Accepts ASCII letters, digits and "+", "-", ".", "_". Spaces, ";" and any parameters are
// rejected.
bool is_mime_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
}

// A dictionary or a stream's dictionary, read through references.
PdfResult<const pdf::Dictionary*> dictionary_of(const pdf::Document& document, const pdf::Object* value,
                                                const SafetyLimits& limits) {
    // A null entry gives nullptr rather than an error, so `get()` results can be passed straight
    // in.
    if (!value) return nullptr;
    auto resolved = resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    return *resolved ? (*resolved)->dictionary_based() : nullptr;
}

// Only an indirect value has an id, so findings about direct objects carry none.
std::optional<PdfObjectId> reference_id(const pdf::Object* value) {
    if (value && value->as_reference()) return PdfObjectId::from(*value->as_reference());
    return std::nullopt;
}

// The state of one inspection. It holds references to the caller's document, catalog, limits,
// callback and summary, so all of them must outlive it.
class CatalogFeatures {
public:
    CatalogFeatures(const pdf::Document& document, const pdf::Dictionary& catalog,
                    std::optional<PdfObjectId> catalog_id, const SafetyLimits& limits, FeatureDemand demand,
                    const EmbeddedPdfaCheck& embedded_pdfa, DocumentFeatureSummary& summary)
        : document_(document),
          catalog_(catalog),
          catalog_id_(catalog_id),
          limits_(limits),
          demand_(demand),
          embedded_pdfa_(embedded_pdfa),
          summary_(summary) {}

    // Most catalog checks test only for a key's presence with `contains_key`. /NeedsRendering,
    // /Names, /Perms and /AcroForm are resolved through references.
    PdfResult<void> catalog_entries() {
        const std::size_t depth = limits_.max_reference_depth;
        summary_.contains_optional_content = contains_key(catalog_, "OCProperties");
        summary_.catalog_has_acro_form = contains_key(catalog_, "AcroForm");
        summary_.catalog_has_action_candidates = summary_.catalog_has_acro_form ||
                                                 contains_key(catalog_, "OpenAction") ||
                                                 contains_key(catalog_, "AA") || contains_key(catalog_, "Outlines");
        if (contains_key(catalog_, "Requirements"))
            summary_.catalog_with_requirements.push_back({catalog_id_, "document catalog contains /Requirements"});
        auto rendering = present_entry(document_, catalog_, "NeedsRendering", depth);
        if (!rendering) return std::unexpected(rendering.error());
        // Reports unless the value is the boolean false. True, an integer 0 or a name each give a
        // finding, while an entry that resolves to nothing gives none.
        if (*rendering && !((*rendering)->as_bool() && !*(*rendering)->as_bool()))
            summary_.catalog_with_needs_rendering.push_back(
                {catalog_id_, "document catalog contains a non-false /NeedsRendering value"});

        auto names = dictionary_of(document_, catalog_.get("Names"), limits_);
        if (!names) return std::unexpected(names.error());
        if (*names) {
            // Set only when /Names resolves to a dictionary; otherwise the summary keeps whatever
            // it held before.
            summary_.contains_embedded_files_name = contains_key(**names, "EmbeddedFiles");
            if (contains_key(**names, "AlternatePresentations"))
                summary_.catalog_with_alternate_presentations.push_back(
                    {catalog_id_, "document name dictionary contains /AlternatePresentations"});
        }

        const pdf::Object* perms_entry = catalog_.get("Perms");
        auto perms = dictionary_of(document_, perms_entry, limits_);
        if (!perms) return std::unexpected(perms.error());
        bool doc_mdp = false;
        if (*perms) {
            doc_mdp = contains_key(**perms, "DocMDP");
            // At most one finding per permissions dictionary: the first key other than /UR3 or
            // /DocMDP reports, and the loop stops.
            for (const pdf::DictEntry& entry : (*perms)->entries()) {
                if (entry.key == "UR3" || entry.key == "DocMDP") continue;
                summary_.permissions_with_invalid_keys.push_back(
                    {reference_id(perms_entry), "permissions dictionary contains a key other than /UR3 or /DocMDP"});
                break;
            }
        }

        auto form = dictionary_of(document_, catalog_.get("AcroForm"), limits_);
        if (!form) return std::unexpected(form.error());
        if (*form && contains_key(**form, "XFA"))
            summary_.acro_forms_with_xfa.push_back(
                {reference_id(catalog_.get("AcroForm")), "the catalog AcroForm contains /XFA"});
        // The digest-key check runs only when /Perms has /DocMDP. `*form` may be null here, and
        // `signature_references` accepts that.
        if (doc_mdp) return signature_references(*perms, *form);
        return {};
    }

    PdfResult<void> pages(std::span<const PageEntry> pages) {
        static constexpr std::string_view kBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
        // Page numbers in messages are 1-based: index 0 is reported as "page 1".
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const pdf::Dictionary* page = pages[i].resolve(document_);
            if (!page) continue;
            // The page's text is built only for a finding: most pages have none.
            const auto number = [i] { return std::to_string(i + 1); };
            for (std::string_view key : kBoxes) {
                const pdf::Object* entry = page->get(key);
                if (!entry) continue;
                // Each box present is checked separately, so a page can report up to five
                // findings.
                auto valid = boundary_size_valid(*entry);
                if (!valid) return std::unexpected(valid.error());
                if (!*valid)
                    summary_.invalid_page_boundaries.push_back(
                        {pages[i].object_id(), "page " + number() + " has an invalid /" + std::string(key) + " size"});
            }
            if (contains_key(*page, "PresSteps"))
                summary_.pages_with_pres_steps.push_back({pages[i].object_id(), "page " + number() + " contains /PresSteps"});
        }
        return {};
    }

    // Only reference members of /OCGs are counted as declared groups. Configurations are /D, when
    // present, followed by each /Configs entry, and messages number them by that list's index.
    PdfResult<void> optional_content() {
        auto properties = dictionary_of(document_, catalog_.get("OCProperties"), limits_);
        if (!properties) return std::unexpected(properties.error());
        if (!*properties) return {};
        const std::size_t depth = limits_.max_reference_depth;
        // Every optional content group the document declares.
        std::set<PdfObjectId> groups;
        auto ocgs = present_entry(document_, **properties, "OCGs", depth);
        if (!ocgs) return std::unexpected(ocgs.error());
        if (*ocgs && (*ocgs)->as_array())
            for (const pdf::Object& group : *(*ocgs)->as_array())
                if (group.as_reference()) groups.insert(PdfObjectId::from(*group.as_reference()));

        std::vector<const pdf::Object*> configurations;
        if (const pdf::Object* d = (*properties)->get("D")) configurations.push_back(d);
        auto configs = present_entry(document_, **properties, "Configs", depth);
        if (!configs) return std::unexpected(configs.error());
        if (*configs && (*configs)->as_array())
            for (const pdf::Object& c : *(*configs)->as_array()) configurations.push_back(&c);

        std::set<std::string> names;
        for (std::size_t index = 0; index < configurations.size(); ++index) {
            auto configuration = dictionary_of(document_, configurations[index], limits_);
            if (!configuration) return std::unexpected(configuration.error());
            if (!*configuration) continue;
            const std::string prefix = "optional-content configuration " + std::to_string(index);
            auto name = present_entry(document_, **configuration, "Name", depth);
            if (!name) return std::unexpected(name.error());
            const pdf::String* text = *name ? (*name)->as_string() : nullptr;
            // Names are compared by raw bytes. A missing or empty name is reported and not added
            // to the set, so it can never count as a duplicate; the duplicate is decoded only for
            // the message.
            if (!text || text->bytes.empty())
                summary_.optional_content_missing_names.push_back({std::nullopt, prefix + " has no nonempty /Name"});
            else if (!names.insert(text->bytes).second)
                summary_.optional_content_duplicate_names.push_back(
                    {std::nullopt, prefix + " duplicates /Name \"" + decode_text_string(text->bytes) + "\""});
            if (contains_key(**configuration, "AS"))
                summary_.optional_content_as_entries.push_back({std::nullopt, prefix + " contains /AS"});
            auto order = present_entry(document_, **configuration, "Order", depth);
            if (!order) return std::unexpected(order.error());
            // Without /Order nothing is checked. With one, a single missing declared group gives
            // one finding for the configuration.
            if (*order) {
                auto listed = order_groups(**order);
                if (!listed) return std::unexpected(listed.error());
                for (const PdfObjectId& group : groups)
                    if (!listed->contains(group)) {
                        summary_.optional_content_invalid_orders.push_back({std::nullopt, prefix + " /Order omits an OCG"});
                        break;
                    }
            }
        }
        return {};
    }

    PdfResult<void> embedded_files() {
        auto names = dictionary_of(document_, catalog_.get("Names"), limits_);
        if (!names) return std::unexpected(names.error());
        if (!*names) return {};
        const pdf::Object* tree = (*names)->get("EmbeddedFiles");
        if (!tree) return {};
        if (demand_.has(FeatureDemand::AssociatedFiles))
            if (auto r = collect_associated_files(); !r) return r;
        return walk_name_tree(*tree);
    }

private:
    PdfResult<bool> boundary_size_valid(const pdf::Object& entry) {
        auto resolved = resolve_optional(document_, entry, limits_.max_reference_depth);
        if (!resolved) return std::unexpected(resolved.error());
        const pdf::Array* box = *resolved ? (*resolved)->as_array() : nullptr;
        // A box that is not a four-element array, or has an element that is not a number, counts
        // as invalid and is reported rather than treated as an error.
        if (!box || box->size() != 4) return false;
        double v[4];
        for (std::size_t i = 0; i < 4; ++i) {
            auto number = resolve_optional(document_, (*box)[i], limits_.max_reference_depth);
            if (!number) return std::unexpected(number.error());
            if (!*number || !(*number)->number()) return false;
            v[i] = *(*number)->number();
        }
        const double width = std::fabs(v[2] - v[0]);
        const double height = std::fabs(v[3] - v[1]);
        // Corners may come in either order because of `fabs`. Example: [0 0 612 792] gives 612 by
        // 792, which is valid; [0 0 2 792] has width 2, below 3, and is reported.
        return width >= 3 && width <= 14400 && height >= 3 && height <= 14400;
    }

    // The groups an /Order lists, nested arrays included (bounded and
    // cycle-safe like every walk of the document).
    PdfResult<std::set<PdfObjectId>> order_groups(const pdf::Object& order) {
        std::set<PdfObjectId> listed;
        std::set<PdfObjectId> seen_arrays;
        std::vector<std::pair<const pdf::Object*, std::size_t>> stack{{&order, 0}};
        std::size_t steps = 0;
        while (!stack.empty()) {
            auto [value, depth] = stack.back();
            stack.pop_back();
            if (depth > limits_.max_reference_depth)
                return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
            if (++steps > limits_.max_object_count)
                return std::unexpected(PdfError(PdfError::TooManyObjects{steps, limits_.max_object_count}));
            if (const pdf::Reference* r = value->as_reference()) {
                listed.insert(PdfObjectId::from(*r));
                if (!seen_arrays.insert(PdfObjectId::from(*r)).second) continue;
            }
            auto resolved = resolve_optional(document_, *value, limits_.max_reference_depth);
            if (!resolved) return std::unexpected(resolved.error());
            // Values that do not resolve to arrays, such as group dictionaries, are leaves.
            if (!*resolved || !(*resolved)->as_array()) continue;
            for (const pdf::Object& member : *(*resolved)->as_array()) stack.push_back({&member, depth + 1});
        }
        return listed;
    }

    // Gathers the /DocMDP signature and each /AcroForm field's /V. `checked` is keyed by resolved
    // dictionary address, so a signature reached both ways is inspected once. Any /Reference entry
    // holding a /DigestLocation, /DigestMethod or /DigestValue key gives one finding, identified
    // by that entry's reference.
    PdfResult<void> signature_references(const pdf::Dictionary* perms, const pdf::Dictionary* form) {
        std::vector<const pdf::Object*> signatures;
        if (perms)
            if (const pdf::Object* mdp = perms->get("DocMDP")) signatures.push_back(mdp);
        if (form) {
            auto fields = present_entry(document_, *form, "Fields", limits_.max_reference_depth);
            if (!fields) return std::unexpected(fields.error());
            if (*fields && (*fields)->as_array())
                for (const pdf::Object& field : *(*fields)->as_array()) {
                    auto dictionary = dictionary_of(document_, &field, limits_);
                    if (!dictionary) return std::unexpected(dictionary.error());
                    if (*dictionary)
                        if (const pdf::Object* value = (*dictionary)->get("V")) signatures.push_back(value);
                }
        }
        std::set<const pdf::Dictionary*> checked;
        for (const pdf::Object* signature : signatures) {
            auto dictionary = dictionary_of(document_, signature, limits_);
            if (!dictionary) return std::unexpected(dictionary.error());
            if (!*dictionary || !checked.insert(*dictionary).second) continue;
            auto references = present_entry(document_, **dictionary, "Reference", limits_.max_reference_depth);
            if (!references) return std::unexpected(references.error());
            if (!*references || !(*references)->as_array()) continue;
            for (const pdf::Object& reference : *(*references)->as_array()) {
                auto entry = dictionary_of(document_, &reference, limits_);
                if (!entry) return std::unexpected(entry.error());
                if (!*entry) continue;
                if (contains_key(**entry, "DigestLocation") || contains_key(**entry, "DigestMethod") ||
                    contains_key(**entry, "DigestValue"))
                    summary_.signature_refs_with_digest_keys.push_back(
                        {reference_id(&reference),
                         "signature reference contains a forbidden digest key in the presence of DocMDP"});
            }
        }
        return {};
    }

    // Every /AF array of the document names the specifications associated
    // with something.
    PdfResult<void> collect_associated_files() {
        std::vector<const pdf::Object*> stack;
        for (const auto& [id, object] : document_.objects()) {
            // The stack is reset per object and reuses its storage.
            stack.assign(1, &object);
            while (!stack.empty()) {
                const pdf::Object* current = stack.back();
                stack.pop_back();
                if (const pdf::Dictionary* dictionary = current->dictionary_based()) {
                    if (const pdf::Object* af = dictionary->get("AF")) {
                        auto list = resolve_optional(document_, *af, limits_.max_reference_depth);
                        if (!list) return std::unexpected(list.error());
                        if (*list && (*list)->as_array())
                            for (const pdf::Object& member : *(*list)->as_array())
                                if (member.as_reference()) associated_.insert(PdfObjectId::from(*member.as_reference()));
                    }
                    for (const pdf::DictEntry& entry : dictionary->entries())
                        if (entry.value.is_dictionary() || entry.value.is_array() || entry.value.is_stream())
                            stack.push_back(&entry.value);
                } else if (const pdf::Array* array = current->as_array()) {
                    for (const pdf::Object& member : *array)
                        if (member.is_dictionary() || member.is_array() || member.is_stream()) stack.push_back(&member);
                }
            }
        }
        return {};
    }

    // An iterative depth-first walk. A `leaving` marker is pushed below a node's kids, so it is
    // popped after them and `ancestors` holds exactly the referenced nodes on the current path. A
    // kid whose id is already on the path is skipped as a cycle. A node reachable through two
    // branches is visited each time, bounded by the step limit.
    PdfResult<void> walk_name_tree(const pdf::Object& root) {
        struct Node {
            const pdf::Object* value;
            std::size_t depth;
            std::optional<PdfObjectId> leaving;
        };
        std::vector<Node> stack{{&root, 0, std::nullopt}};
        std::set<PdfObjectId> ancestors;
        std::size_t steps = 0;
        while (!stack.empty()) {
            Node node = stack.back();
            stack.pop_back();
            if (node.leaving) {
                ancestors.erase(*node.leaving);
                continue;
            }
            if (node.depth > limits_.max_reference_depth)
                return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
            if (++steps > limits_.max_object_count)
                return std::unexpected(PdfError(PdfError::TooManyObjects{steps, limits_.max_object_count}));
            const std::optional<PdfObjectId> id = reference_id(node.value);
            if (id && ancestors.contains(*id)) continue;
            auto dictionary = dictionary_of(document_, node.value, limits_);
            if (!dictionary) return std::unexpected(dictionary.error());
            if (!*dictionary) continue;
            auto names = present_entry(document_, **dictionary, "Names", limits_.max_reference_depth);
            if (!names) return std::unexpected(names.error());
            if (*names && (*names)->as_array()) {
                const pdf::Array& pairs = *(*names)->as_array();
                // /Names holds key and value pairs. With 5 elements, the pairs are (0,1) and
                // (2,3), and element 4 is ignored.
                for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
                    auto key = resolve_optional(document_, pairs[i], limits_.max_reference_depth);
                    if (!key) return std::unexpected(key.error());
                    const std::string name =
                        *key && (*key)->as_string() ? decode_text_string((*key)->as_string()->bytes) : std::string();
                    if (auto r = embedded_file(pairs[i + 1], name); !r) return r;
                }
            }
            auto kids = present_entry(document_, **dictionary, "Kids", limits_.max_reference_depth);
            if (!kids) return std::unexpected(kids.error());
            if (*kids && (*kids)->as_array()) {
                if (id) {
                    ancestors.insert(*id);
                    // The marker goes in before the kids so that it comes off after all of them.
                    stack.push_back({nullptr, 0, id});
                }
                const pdf::Array& list = *(*kids)->as_array();
                for (auto it = list.rbegin(); it != list.rend(); ++it) stack.push_back({&*it, node.depth + 1, std::nullopt});
            }
        }
        return {};
    }

    // True only for a string value with at least one byte; missing, empty or non-string values
    // give false.
    PdfResult<bool> non_empty_string(const pdf::Dictionary& dictionary, std::string_view key) {
        auto value = present_entry(document_, dictionary, key, limits_.max_reference_depth);
        if (!value) return std::unexpected(value.error());
        return *value && (*value)->as_string() && !(*value)->as_string()->bytes.empty();
    }

    // `file_spec::inspect` always runs. The PDF/UA check needs nonempty string /F and /UF. The
    // remaining checks run only when embedded PDF/A or associated-file checks are demanded, and
    // test only for the presence of /F and /UF.
    PdfResult<void> embedded_file(const pdf::Object& value, const std::string& name) {
        if (auto r = file_spec::inspect(document_, value, limits_, "file specification in the EmbeddedFiles name tree",
                                        summary_.file_specs_with_embedded_files);
            !r)
            return r;
        auto specification = dictionary_of(document_, &value, limits_);
        if (!specification) return std::unexpected(specification.error());
        if (!*specification) return {};
        const pdf::Dictionary& spec = **specification;
        const std::optional<PdfObjectId> id = reference_id(&value);
        if (demand_.has(FeatureDemand::PdfUaStructure)) {
            auto f = non_empty_string(spec, "F");
            if (!f) return std::unexpected(f.error());
            auto uf = non_empty_string(spec, "UF");
            if (!uf) return std::unexpected(uf.error());
            if (!*f || !*uf)
                summary_.file_specs_missing_or_empty_f_or_uf.push_back(
                    {id, "embedded-file specification is missing or has an empty /F or /UF"});
        }
        if (!demand_.has(FeatureDemand::EmbeddedPdfa) && !demand_.has(FeatureDemand::AssociatedFiles)) return {};
        if (!contains_key(spec, "F") || !contains_key(spec, "UF"))
            summary_.file_specs_missing_f_or_uf.push_back({id, "embedded-file specification is missing /F or /UF"});

        // The embedded file stream: /EF /F.
        const pdf::Stream* stream = nullptr;
        // Stays empty when /EF /F is direct, so findings about such a stream carry no id.
        std::optional<PdfObjectId> stream_id;
        auto ef = dictionary_of(document_, spec.get("EF"), limits_);
        if (!ef) return std::unexpected(ef.error());
        if (*ef) {
            const pdf::Object* f = (*ef)->get("F");
            stream_id = reference_id(f);
            if (f) {
                auto resolved = resolve_optional(document_, *f, limits_.max_reference_depth);
                if (!resolved) return std::unexpected(resolved.error());
                if (*resolved) stream = (*resolved)->as_stream();
            }
        }
        const std::string stream_text = "embedded-file stream /" + name;
        if (demand_.has(FeatureDemand::AssociatedFiles)) {
            std::optional<std::string> subtype;
            if (stream) {
                // A /Subtype that is missing or not a name leaves `subtype` empty, and the stream
                // is then reported as having no valid MIME type.
                auto named = resolved_name(document_, stream->dict, "Subtype", limits_.max_reference_depth);
                if (!named) return std::unexpected(named.error());
                subtype = *named;
            }
            if (!subtype || !is_mime_type(*subtype))
                summary_.embedded_files_with_invalid_mime.push_back(
                    {stream_id, stream_text + " has no valid MIME /Subtype"});
            if (!contains_key(spec, "AFRelationship"))
                summary_.file_specs_missing_af_relationship.push_back(
                    {id, "associated-file specification is missing /AFRelationship"});
            // Relies on `associated_` having been filled in `embedded_files` before the walk. A
            // direct specification has no id, so it is always reported.
            if (!id || !associated_.contains(*id))
                summary_.file_specs_not_associated.push_back(
                    {id, "embedded-file specification is not referenced by an /AF association"});
        }
        if (demand_.has(FeatureDemand::EmbeddedPdfa)) {
            const EmbeddedPdfaVerdict verdict = embedded_is_pdfa(stream);
            if (!verdict.valid)
                summary_.embedded_files_not_pdfa.push_back(
                    {stream_id, stream_text + " is not a valid PDF/A-1 or PDF/A-2 document" + verdict.reason});
        }
        return {};
    }

    // Each embedded stream is judged once per run however often it is
    // named.
    EmbeddedPdfaVerdict embedded_is_pdfa(const pdf::Stream* stream) {
        if (!stream) return {};
        if (auto known = pdfa_streams_.find(stream); known != pdfa_streams_.end()) return known->second;
        EmbeddedPdfaVerdict verdict;
        auto content = document_.decode_stream(*stream, limits_.max_decoded_stream_size);
        if (content && std::string_view(*content).starts_with("%PDF-") && embedded_pdfa_)
            verdict = embedded_pdfa_(*content);
        pdfa_streams_.emplace(stream, verdict);
        return verdict;
    }

    const pdf::Document& document_;
    const pdf::Dictionary& catalog_;
    std::optional<PdfObjectId> catalog_id_;
    const SafetyLimits& limits_;
    FeatureDemand demand_;
    const EmbeddedPdfaCheck& embedded_pdfa_;
    DocumentFeatureSummary& summary_;
    std::set<PdfObjectId> associated_;
    std::map<const pdf::Stream*, EmbeddedPdfaVerdict> pdfa_streams_;
};

}  // namespace

// The first "/" splits the type from the subtype, and both must be nonempty. "application/pdf" is
// accepted; "text/", "/plain" and "a/b/c" are rejected, the last because its second "/" is not a
// MIME character.
bool is_mime_type(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != slash && !is_mime_character(text[i])) return false;
    return true;
}

namespace file_spec {

// Reports when the value resolves to a dictionary (or stream dictionary) that has /EF. `context`
// begins the message.
PdfResult<void> inspect(const pdf::Document& document, const pdf::Object& value, const SafetyLimits& limits,
                        std::string_view context, std::vector<RuleFailure>& file_specs_with_embedded_files) {
    auto dictionary = dictionary_of(document, &value, limits);
    if (!dictionary) return std::unexpected(dictionary.error());
    if (*dictionary && contains_key(**dictionary, "EF"))
        file_specs_with_embedded_files.push_back({reference_id(&value), std::string(context) + " contains an EF entry"});
    return {};
}

}  // namespace file_spec

// The passes run in this order, and the first error ends the call with earlier findings left in
// `summary`.
PdfResult<void> inspect_catalog_features(const pdf::Document& document, const pdf::Dictionary& catalog,
                                         std::optional<PdfObjectId> catalog_id, std::span<const PageEntry> pages,
                                         const SafetyLimits& limits, FeatureDemand demand,
                                         const EmbeddedPdfaCheck& embedded_pdfa, DocumentFeatureSummary& summary) {
    CatalogFeatures features(document, catalog, catalog_id, limits, demand, embedded_pdfa, summary);
    if (auto r = features.catalog_entries(); !r) return r;
    if (auto r = features.pages(pages); !r) return r;
    if (auto r = features.optional_content(); !r) return r;
    return features.embedded_files();
}

}  // namespace tarn
