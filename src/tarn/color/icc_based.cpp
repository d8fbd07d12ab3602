/*
 * Checks the colour spaces content selected, and every DeviceN array in the document, against the
 * ICC-profile, device-space, Separation and DeviceN rules. Each selected space is walked
 * recursively through Indexed bases, Separation and DeviceN alternates, Pattern underlying spaces
 * and ICC profile /Alternate entries. Each ICC profile is decoded once and its header and /N are
 * checked. Per-profile findings wait in ordered maps until finish moves them into the summary, so
 * inspect runs the content pass, then the DeviceN search, then finish. Equivalence compares two
 * objects by structure; it backs the Separation check and equivalent_pdf_objects.
 */
#include "tarn/color/icc_based.hpp"

#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "tarn/core/icc_header.hpp"
#include "tarn/core/pdf_text.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

namespace {

// With "None", these are the DeviceN names that need no /Colorants entry; any other name must be a
// key there.
constexpr std::string_view kProcessColorants[] = {"Cyan", "Magenta", "Yellow", "Black"};

// Keeps trailing spaces visible in messages: the ICC signature "RGB " prints as "RGB " in quotes.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A value of the document read through references, with the identifier of
// the last reference followed (the object that holds it).
struct Held {
    // Null when resolve_optional found nothing.
    const pdf::Object* value = nullptr;
    // A direct value keeps the holder it was given, so a space nested inside an indirect object is
    // reported on that object.
    std::optional<PdfObjectId> holder;
};

// Only `object` itself is tested for being a reference: if it is one, its identifier replaces the
// passed holder before resolving.
PdfResult<Held> hold(const pdf::Document& document, const pdf::Object& object, std::optional<PdfObjectId> holder,
                     const SafetyLimits& limits) {
    if (const pdf::Reference* r = object.as_reference()) holder = PdfObjectId::from(*r);
    auto resolved = resolve_optional(document, object, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    return Held{*resolved, holder};
}

// Yields null both for an absent value and for one that is not a name, so callers skip those
// silently; only resolution failures are errors.
PdfResult<const pdf::Name*> name_of(const pdf::Document& document, const pdf::Object& object,
                                    const SafetyLimits& limits) {
    auto resolved = resolve_optional(document, object, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    return *resolved ? (*resolved)->as_name() : nullptr;
}

// The spot colorants of a DeviceN array must be keys of the /Colorants
// dictionary of its attributes (the fifth element).
PdfResult<bool> devicen_colorants_present(const pdf::Document& document, const pdf::Array& space,
                                          const pdf::Array& names, const SafetyLimits& limits) {
    // Stays null when the array has four elements or fewer, or its attributes lack a /Colorants
    // dictionary; then any spot colorant fails.
    const pdf::Dictionary* colorants = nullptr;
    if (space.size() > 4) {
        auto attributes = resolve_optional(document, space[4], limits.max_reference_depth);
        if (!attributes) return std::unexpected(attributes.error());
        if (*attributes && (*attributes)->as_dictionary()) {
            auto entry = present_entry(document, *(*attributes)->as_dictionary(), "Colorants",
                                       limits.max_reference_depth);
            if (!entry) return std::unexpected(entry.error());
            if (*entry) colorants = (*entry)->as_dictionary();
        }
    }
    // Elements that are not names are skipped. Example: [/Cyan /Spot1 /None] passes only when
    // /Colorants has the key Spot1.
    for (const pdf::Object& element : names) {
        auto name = name_of(document, element, limits);
        if (!name) return std::unexpected(name.error());
        if (!*name) continue;
        const std::string& colorant = (*name)->bytes;
        bool process = false;
        for (std::string_view p : kProcessColorants) process = process || colorant == p;
        if (process || colorant == "None") continue;
        // Stops at the first missing colorant; the rest are not looked at.
        if (!colorants || !colorants->contains(colorant)) return false;
    }
    return true;
}

// The DeviceN checks shared by the content's spaces and the document-wide
// search: the component counts and the colorants.
struct DeviceNLists {
    // References into the summary's vectors, so findings are appended in the order spaces are
    // checked.
    std::vector<RuleFailure>& components;
    std::vector<RuleFailure>& components_pdfa2;
    std::vector<RuleFailure>& colorants;
};

PdfResult<void> check_devicen(const pdf::Document& document, const pdf::Array& space,
                              std::optional<PdfObjectId> holder, const std::string& component_text,
                              const std::string& colorant_text, const SafetyLimits& limits, DeviceNLists lists) {
    // Without a second element that resolves to an array there is nothing to count, and no finding
    // is made.
    if (space.size() < 2) return {};
    auto names = resolve_optional(document, space[1], limits.max_reference_depth);
    if (!names) return std::unexpected(names.error());
    const pdf::Array* list = *names ? (*names)->as_array() : nullptr;
    if (!list) return {};
    // Two thresholds: 10 names give a finding in the first list only, 40 names give one in both.
    if (list->size() > 8) lists.components.push_back({holder, component_text});
    if (list->size() > 32) lists.components_pdfa2.push_back({holder, component_text});
    auto present = devicen_colorants_present(document, space, *list, limits);
    if (!present) return std::unexpected(present.error());
    if (!*present) lists.colorants.push_back({holder, colorant_text});
    return {};
}

// Holds the state of one run: profiles already inspected, ICC findings keyed by resource, and the
// first Separation seen for each colorant name. One instance must see all content spaces and the
// DeviceN search before finish.
class Inspector {
public:
    Inspector(const pdf::Document& document, const SafetyLimits& limits, IccBasedSummary& summary)
        : document_(document), limits_(limits), summary_(summary) {}

    // `depth` counts colour-space nesting, one per base or alternate step, separately from
    // reference chains, which hold bounds; going past max_reference_depth is a ReferenceDepth
    // error, which ends a space that contains itself.
    PdfResult<void> inspect_space(const pdf::Object& space, const std::string& context, std::size_t depth,
                                  std::optional<PdfObjectId> holder) {
        if (depth > limits_.max_reference_depth)
            return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
        auto held = hold(document_, space, holder, limits_);
        if (!held) return std::unexpected(held.error());
        if (!held->value) return {};
        // A bare name is either a device space, recorded, or anything else, ignored.
        if (const pdf::Name* name = held->value->as_name()) {
            record_device(name->bytes, context);
            return {};
        }
        const pdf::Array* array = held->value->as_array();
        // Empty arrays and values of other types pass without findings.
        if (!array || array->empty()) return {};
        auto family_name = name_of(document_, (*array)[0], limits_);
        if (!family_name) return std::unexpected(family_name.error());
        if (!*family_name) return {};
        const std::string& family = (*family_name)->bytes;
        // An array headed by a device name, such as [/DeviceRGB], counts as that device space.
        if (record_device(family, context)) return {};
        // Gives null past the end, so a short array skips its recursion instead of reading out of
        // range.
        auto element = [&](std::size_t i) { return i < array->size() ? &(*array)[i] : nullptr; };
        const std::string nested = context + "/alternate or base";
        if (family == "ICCBased") {
            // The profile's own holder is found inside check_profile, which also follows its
            // /Alternate.
            if (const pdf::Object* profile = element(1)) return check_profile(*profile, context, depth);
        } else if (family == "Indexed" || family == "I") {
            if (const pdf::Object* base = element(1))
                return inspect_space(*base, context + "/Indexed base", depth + 1, held->holder);
        } else if (family == "Separation") {
            // The Separation comparison runs before its alternate is walked; an error there ends
            // the walk.
            if (auto r = check_separation(*array, held->holder); !r) return r;
            if (const pdf::Object* alternate = element(2))
                return inspect_space(*alternate, nested, depth + 1, held->holder);
        } else if (family == "DeviceN") {
            // The count in the message comes from devicen_count, which resolves the names again.
            auto checked = check_devicen(document_, *array, held->holder,
                                         context + " uses a DeviceN colour space with " +
                                             std::to_string(devicen_count(*array)) + " components",
                                         context + " uses a spot colour without a matching DeviceN /Colorants entry",
                                         limits_, lists());
            if (!checked) return checked;
            if (const pdf::Object* alternate = element(2))
                return inspect_space(*alternate, nested, depth + 1, held->holder);
        } else if (family == "Pattern") {
            if (const pdf::Object* underlying = element(1))
                return inspect_space(*underlying, nested, depth + 1, held->holder);
        }
        return {};
    }

    // Every indirect object, arrays and dictionaries inside it, for DeviceN
    // arrays; each is reported on the object that holds it.
    PdfResult<void> search_devicen(const DocumentDigest& digest) {
        // Objects the digest rules out for an array headed by /DeviceN are not walked at all.
        const DigestQuery query{.array_heads = DigestQuery::bit("DeviceN")};
        // An explicit stack, reused for every object, keeps deep nesting off the call stack.
        // References are not followed: push takes only dictionaries, streams and arrays, so each
        // indirect object is walked on its own.
        std::vector<const pdf::Object*> stack;
        const auto& objects = document_.objects();
        for (std::size_t index = 0; index < objects.size(); ++index) {
            if (!digest.may_match(index, query)) continue;
            const auto& [id, object] = objects[index];
            const PdfObjectId holder = PdfObjectId::from(id);
            stack.assign(1, &object);
            while (!stack.empty()) {
                const pdf::Object* current = stack.back();
                stack.pop_back();
                if (const pdf::Dictionary* dictionary = current->dictionary_based()) {
                    for (const pdf::DictEntry& entry : dictionary->entries()) push(stack, entry.value);
                } else if (const pdf::Array* array = current->as_array()) {
                    // Only a head that is a direct name matches here.
                    if (!array->empty() && (*array)[0].is_name("DeviceN")) {
                        auto checked = check_devicen(
                            document_, *array, holder,
                            "an object uses a DeviceN colour space with " + std::to_string(devicen_count(*array)) +
                                " components",
                            "a DeviceN colour space has a spot colour without a matching /Colorants entry", limits_,
                            lists());
                        if (!checked) return checked;
                    }
                    // The DeviceN array's own elements are walked too, so a DeviceN inside its
                    // alternate is found as well.
                    for (const pdf::Object& element : *array) push(stack, element);
                }
            }
        }
        return {};
    }

    /// Moves the findings gathered by key into the summary, in key order.
    void finish() {
        // Map order gives key order, and emplace kept only the first finding per key, so each
        // profile adds at most one entry to each list.
        for (auto& [key, failure] : failures_) summary_.failures.push_back(std::move(failure));
        for (auto& [key, failure] : failures_pdfa2_) summary_.failures_pdfa2.push_back(std::move(failure));
        for (auto& [key, failure] : component_failures_) summary_.component_failures.push_back(std::move(failure));
    }

private:
    // Scalars and references are never pushed.
    static void push(std::vector<const pdf::Object*>& stack, const pdf::Object& object) {
        if (object.is_dictionary() || object.is_stream() || object.is_array()) stack.push_back(&object);
    }

    DeviceNLists lists() {
        return {summary_.invalid_devicen_components, summary_.invalid_devicen_components_pdfa2,
                summary_.invalid_devicen_colorants};
    }

    // A resolution error counts as 0 components instead of failing, since the count only feeds
    // message text.
    std::size_t devicen_count(const pdf::Array& space) const {
        if (space.size() < 2) return 0;
        auto names = resolve_optional(document_, space[1], limits_.max_reference_depth);
        return names && *names && (*names)->as_array() ? (*names)->as_array()->size() : 0;
    }

    // Device spaces and the inline-image abbreviations; true when `name`
    // is one of them. The first context of each space is kept.
    bool record_device(const std::string& name, const std::string& context) {
        std::optional<std::string>* slot = nullptr;
        if (name == "DeviceGray" || name == "G") slot = &summary_.device_gray_context;
        if (name == "DeviceRGB" || name == "RGB") slot = &summary_.device_rgb_context;
        if (name == "DeviceCMYK" || name == "CMYK") slot = &summary_.device_cmyk_context;
        if (!slot) return false;
        if (!*slot) *slot = context;
        return true;
    }

    PdfResult<void> check_profile(const pdf::Object& profile, const std::string& context, std::size_t depth) {
        // No holder is passed in: a direct profile stream has none and is keyed by its context
        // text, an indirect one by object number and generation.
        auto held = hold(document_, profile, std::nullopt, limits_);
        if (!held) return std::unexpected(held.error());
        if (!held->value || !held->value->as_stream()) return {};
        const pdf::Stream& stream = *held->value->as_stream();
        const ResourceKey key = held->holder ? ResourceKey{ResourceKey::Indirect{held->holder->object_number,
                                                                                  held->holder->generation}}
                                             : ResourceKey{ResourceKey::Direct{context}};
        // A repeated profile returns before decoding and without following /Alternate again, which
        // also ends a cycle through an indirect profile.
        if (!inspected_profiles_.insert(key).second) return {};
        const std::optional<PdfObjectId> id = held->holder;

        auto decoded = document_.decode_stream(stream, limits_.max_decoded_stream_size);
        if (!decoded) {
            // Only the decode limit aborts the whole inspection; any other decode error becomes
            // two findings and the walk goes on to /Alternate.
            if (decoded.error().kind == pdf::ErrorKind::DecodeLimit)
                return std::unexpected(PdfError(PdfError::IccDecodeLimit{"ICCBased profile: " + context}));
            failures_.emplace(key, RuleFailure{id, "could not decode ICCBased profile stream: " + decoded.error().message});
            component_failures_.emplace(key, RuleFailure{id, "could not decode the ICCBased profile colour space"});
        } else if (auto header = IccHeader::parse(*decoded); !header) {
            failures_.emplace(
                key, RuleFailure{id, "ICCBased profile is shorter than the 20-byte header prefix required by this check"});
            component_failures_.emplace(
                key, RuleFailure{id, "ICCBased profile is too short to determine its data colour space"});
        } else {
            const std::string text = "ICCBased profile has class " + quoted(header->device_class) + ", colour space " +
                                     quoted(header->color_space) + ", and version " +
                                     std::to_string(header->version_major) + "." +
                                     std::to_string(header->version_minor);
            // The same text goes to the PDF/A-1 list, the PDF/A-2 list, or both, by the two header
            // tests.
            if (!header->conforms_to_pdfa_1_input_profile()) failures_.emplace(key, RuleFailure{id, text});
            if (!header->conforms_to_pdfa_2_input_profile()) failures_pdfa2_.emplace(key, RuleFailure{id, text});
            // An absent /N, or one that is not an integer, gives an empty optional and prints as
            // None.
            auto n = resolved_integer(document_, stream.dict, "N", limits_.max_reference_depth);
            if (!n) return std::unexpected(n.error());
            const std::string& space = header->color_space;
            // GRAY expects 1, "RGB " and "Lab " 3, CMYK 4; any other signature has no expectation
            // and always fails. Example: /N 3 with CMYK reports "/N Some(3) and data colour space
            // "CMYK"".
            const std::optional<std::int64_t> expected = space == "GRAY"                    ? std::optional<std::int64_t>(1)
                                                         : space == "RGB " || space == "Lab " ? std::optional<std::int64_t>(3)
                                                         : space == "CMYK"                  ? std::optional<std::int64_t>(4)
                                                                                            : std::nullopt;
            if (!*n || !expected || **n != *expected)
                component_failures_.emplace(
                    key, RuleFailure{id, "ICCBased profile has /N " +
                                             (*n ? "Some(" + std::to_string(**n) + ")" : std::string("None")) +
                                             " and data colour space " + quoted(space)});
        }
        // Read with get, not resolved here; inspect_space resolves it. The alternate is inspected
        // even after a decode or header failure.
        if (const pdf::Object* alternate = stream.dict.get("Alternate"))
            return inspect_space(*alternate, context + "/alternate", depth + 1, id);
        return {};
    }

    // The first Separation of each colorant name is the reference; later
    // ones must have an equivalent alternate space and tint transform.
    PdfResult<void> check_separation(const pdf::Array& space, std::optional<PdfObjectId> holder) {
        // A Separation needs a name, an alternate and a tint transform; shorter arrays are neither
        // recorded nor compared.
        if (space.size() < 4) return {};
        auto name = name_of(document_, space[1], limits_);
        if (!name) return std::unexpected(name.error());
        if (!*name) return {};
        // Identity is by pointer: the same array reached again, as when an indirect space is used
        // twice, is not compared with itself.
        auto [first, fresh] = separations_.try_emplace((*name)->bytes, &space);
        if (fresh || first->second == &space) return {};
        // Alternate space first, then tint transform; the first difference makes one finding and
        // ends the comparison.
        for (std::size_t i : {2u, 3u}) {
            auto same = equivalent_pdf_objects(document_, (*first->second)[i], space[i], limits_);
            if (!same) return std::unexpected(same.error());
            if (!*same) {
                summary_.inconsistent_separations.push_back(
                    {holder, "Separation /" + utf8_lossy((*name)->bytes) +
                                 " has inconsistent alternate space or tint transform"});
                return {};
            }
        }
        return {};
    }

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    IccBasedSummary& summary_;
    std::set<ResourceKey> inspected_profiles_;
    std::map<ResourceKey, RuleFailure> failures_;
    std::map<ResourceKey, RuleFailure> failures_pdfa2_;
    std::map<ResourceKey, RuleFailure> component_failures_;
    // Pointers into the document, valid while it lives.
    std::map<std::string, const pdf::Array*> separations_;
};

// Compares two values by structure, resolving references at every level. `pairs_` lasts as long as
// the instance, so a fresh one is needed per top-level comparison.
class Equivalence {
public:
    Equivalence(const pdf::Document& document, const SafetyLimits& limits) : document_(document), limits_(limits) {}

    PdfResult<bool> equal(const pdf::Object& a, const pdf::Object& b, std::size_t depth) {
        if (depth > limits_.max_reference_depth)
            return std::unexpected(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
        auto ra = resolve_optional(document_, a, limits_.max_reference_depth);
        if (!ra) return std::unexpected(ra.error());
        auto rb = resolve_optional(document_, b, limits_.max_reference_depth);
        if (!rb) return std::unexpected(rb.error());
        // Both absent counts as equal; one absent as different.
        if (!*ra || !*rb) return !*ra && !*rb;
        const pdf::Object& x = **ra;
        const pdf::Object& y = **rb;
        // Two references to one object land here.
        if (&x == &y) return true;
        // A pair already under comparison is taken as equal: a cycle adds
        // nothing, and shared parts are compared once.
        if (!pairs_.insert({&x, &y}).second) return true;
        // Matching types make the casts on `y` below non-null.
        if (x.type() != y.type()) return false;
        if (const pdf::Array* xa = x.as_array()) {
            const pdf::Array& ya = *y.as_array();
            if (xa->size() != ya.size()) return false;
            for (std::size_t i = 0; i < xa->size(); ++i) {
                auto same = equal((*xa)[i], ya[i], depth + 1);
                // Returns the error, or false, at the first element that differs.
                if (!same || !*same) return same;
            }
            return true;
        }
        if (const pdf::Stream* xs = x.as_stream()) {
            const pdf::Stream& ys = *y.as_stream();
            // The dictionaries are compared without the storage keys, then the decoded bytes, so
            // the same data under different filters is equal. Any failed decode, the limit
            // included, gives false rather than an error.
            auto same = equal_dictionaries(xs->dict, ys.dict, depth, true);
            if (!same || !*same) return same;
            auto xd = document_.decode_stream(*xs, limits_.max_decoded_stream_size);
            auto yd = document_.decode_stream(ys, limits_.max_decoded_stream_size);
            return xd && yd && *xd == *yd;
        }
        if (const pdf::Dictionary* xd = x.as_dictionary()) return equal_dictionaries(*xd, *y.as_dictionary(), depth, false);
        return x == y;
    }

private:
    PdfResult<bool> equal_dictionaries(const pdf::Dictionary& x, const pdf::Dictionary& y, std::size_t depth,
                                       bool stream) {
        // How a stream is stored says nothing about what it means.
        auto ignored = [&](std::string_view key) {
            return stream && (key == "Filter" || key == "DecodeParms" || key == "Length");
        };
        // Every counted key of x must be in y with an equal value; the second count catches keys
        // only y has. Example: {/A 1} against {/A 1 /B 2} passes the loop, but 1 differs from 2,
        // so false.
        std::size_t counted = 0;
        for (const pdf::DictEntry& entry : x.entries()) {
            if (ignored(entry.key)) continue;
            ++counted;
            const pdf::Object* other = y.get(entry.key);
            if (!other) return false;
            auto same = equal(entry.value, *other, depth + 1);
            if (!same || !*same) return same;
        }
        std::size_t other_count = 0;
        for (const pdf::DictEntry& entry : y.entries())
            if (!ignored(entry.key)) ++other_count;
        return counted == other_count;
    }

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    std::set<std::pair<const pdf::Object*, const pdf::Object*>> pairs_;
};

}  // namespace

namespace icc_based {

// Content spaces go first, so device contexts and the first Separation of each name come from
// content before the document-wide search.
PdfResult<void> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                        const SafetyLimits& limits, const DocumentDigest* digest, IccBasedSummary& summary) {
    Inspector inspector(document, limits, summary);
    for (const SelectedColorSpace& selected : content.selected_color_spaces)
        if (auto r = inspector.inspect_space(selected.value, selected.context, 0, std::nullopt); !r)
            return std::unexpected(r.error());
    // Content that paints through DefaultGray is device-independent: the
    // default itself was recorded above, and its profile checked.
    std::optional<DocumentDigest> own;
    // Built only when the caller gave no digest; it lives until the function returns.
    if (digest == nullptr) digest = &own.emplace(document);
    // On an error here finish is skipped, so the mapped ICC findings never reach the summary.
    if (auto r = inspector.search_devicen(*digest); !r) return r;
    inspector.finish();
    return {};
}

}  // namespace icc_based

// A fresh Equivalence each call, so pairs remembered by one comparison never make another pass.
PdfResult<bool> equivalent_pdf_objects(const pdf::Document& document, const pdf::Object& a, const pdf::Object& b,
                                       const SafetyLimits& limits) {
    Equivalence equivalence(document, limits);
    return equivalence.equal(a, b, 0);
}

}  // namespace tarn
