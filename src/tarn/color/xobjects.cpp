/*
 * Checks the XObjects the content used against the image, form and PostScript rules, then reports
 * the findings per PDF/A part. xobject::inspect passes each recorded use to one Inspector. The
 * Inspector sets the current object id and description, then runs its checks, which write into
 * lists of a shared XObjectSummary. An error from any check stops the whole inspection.
 * validate_xobjects and validate_pdfua_form_reference later read that summary, pick lists by part
 * and map each list to a rule identifier from the declared tables.
 */
#include "tarn/color/xobjects.hpp"

#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tarn/color/jpeg2000.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

namespace {

// Indirect XObjects are named by object number and generation, e.g. "XObject object 12 0"; other
// keys are read as the Direct alternative, and its text is used.
std::string description_of(const ResourceKey& key) {
    if (auto id = key.object_id())
        return "XObject object " + std::to_string(id->object_number) + " " + std::to_string(id->generation);
    // A direct XObject is known by where it was met.
    return "XObject at " + std::get<ResourceKey::Direct>(key.value).text;
}

class Inspector {
public:
    Inspector(const pdf::Document& document, const SafetyLimits& limits, XObjectSummary& summary)
        : document_(document), limits_(limits), summary_(summary) {}

    // Uses that yield no dictionary are skipped without a finding.
    PdfResult<void> inspect(const XObjectUse& use) {
        const pdf::Dictionary* dictionary = dictionary_based(use.object);
        if (dictionary == nullptr) return {};
        // add reads these two members, and they stay set until the next use, so they must be
        // assigned before any check runs.
        object_id_ = use.key.object_id();
        description_ = description_of(use.key);

        TARN_TRY(const auto subtype, name(*dictionary, "Subtype"));
        // Only images drawn in one of these roles have their JPEG 2000 data and depth judged; an
        // image used only as an explicit mask is checked with judge_depth false.
        const bool drawn_as_image = use.painted || use.alternate || use.soft_mask;
        if (subtype == "Image") {
            if (drawn_as_image) {
                if (const auto* stream = use.object.as_stream()) TARN_TRY_VOID(check_jpeg2000(*stream));
                TARN_TRY_VOID(check_image(*dictionary, use, true));
            } else if (use.explicit_mask) {
                // A stencil mask's own depth is judged by the mask rule alone.
                TARN_TRY_VOID(check_image(*dictionary, use, false));
            }
        }
        // An appearance use is checked as a form whatever its /Subtype.
        if (subtype == "Form" || use.appearance) TARN_TRY_VOID(check_form(*dictionary));
        // A PostScript XObject counts only when drawn or used as a mask.
        if (subtype == "PS" && (drawn_as_image || use.explicit_mask))
            add(summary_.postscript_xobject, "XObject has /Subtype /PS");
        return {};
    }

private:
    std::size_t depth() const { return limits_.max_reference_depth; }

    // Joins the current description, a space and the finding, e.g. "XObject object 12 0 image
    // dictionary contains /OPI".
    void add(std::vector<RuleFailure>& list, std::string_view text) {
        std::string description;
        description.reserve(description_.size() + 1 + text.size());
        description.append(description_).append(" ").append(text);
        list.push_back(RuleFailure{object_id_, std::move(description)});
    }

    // Both helpers look the entry up through references, no deeper than the configured reference
    // depth.
    PdfResult<std::optional<std::string>> name(const pdf::Dictionary& dictionary, std::string_view key) const {
        return resolved_name(document_, dictionary, key, depth());
    }

    PdfResult<bool> present(const pdf::Dictionary& dictionary, std::string_view key) const {
        TARN_TRY(const pdf::Object* value, present_entry(document_, dictionary, key, depth()));
        return value != nullptr;
    }

    PdfResult<void> check_image(const pdf::Dictionary& dictionary, const XObjectUse& use, bool judge_depth) {
        TARN_TRY(const bool opi, present(dictionary, "OPI"));
        if (opi) add(summary_.image_opi, "image dictionary contains /OPI");
        TARN_TRY(const bool alternates, present(dictionary, "Alternates"));
        if (alternates) add(summary_.image_alternates, "image dictionary contains /Alternates");
        TARN_TRY(const pdf::Object* interpolate, present_entry(document_, dictionary, "Interpolate", depth()));
        // Only a boolean false passes; true and any non-boolean value, such as the integer 0, are
        // findings, while a missing entry passes.
        if (interpolate != nullptr && !(interpolate->as_bool() && !*interpolate->as_bool()))
            add(summary_.image_interpolate, "image dictionary /Interpolate is not false");

        TARN_TRY(const auto bits, resolved_integer(document_, dictionary, "BitsPerComponent", depth()));
        TARN_TRY(const auto image_mask, resolved_bool(document_, dictionary, "ImageMask", depth()));
        // Without /BitsPerComponent the depth checks are skipped, but the OPI, Alternates and
        // Interpolate findings above still stand.
        if (!bits) return {};
        const std::string shown = "Some(" + std::to_string(*bits) + ")";
        // A mask's depth must be 1 whatever judge_depth says.
        if (use.explicit_mask && *bits != 1)
            add(summary_.mask_bits_per_component, "image mask dictionary has /BitsPerComponent " + shown);
        const bool allowed = *bits == 1 || *bits == 2 || *bits == 4 || *bits == 8;
        // /ImageMask true exempts the image; a missing or false /ImageMask does not. A depth of 16
        // goes only to the PDF/A-1 list, while 12, for instance, goes to both lists.
        if (judge_depth && image_mask != true && !allowed) {
            const std::string text = "image dictionary has /BitsPerComponent " + shown;
            add(summary_.image_bits_per_component, text);
            if (*bits != 16) add(summary_.image_bits_per_component_pdfa2, text);
        }
        return {};
    }

    PdfResult<void> check_form(const pdf::Dictionary& dictionary) {
        // /OPI and /PS are tested as keys written in the dictionary, while /Subtype2 and /Ref go
        // through the resolving helpers.
        if (dictionary.contains("OPI")) add(summary_.form_opi, "Form dictionary contains /OPI");
        TARN_TRY(const auto subtype2, name(dictionary, "Subtype2"));
        if (dictionary.contains("PS") || subtype2 == "PS")
            add(summary_.form_postscript, "Form dictionary contains /PS or /Subtype2 /PS");
        TARN_TRY(const bool reference, present(dictionary, "Ref"));
        if (reference) add(summary_.form_reference, "Form dictionary contains /Ref");
        return {};
    }

    // The position of JPXDecode in the stream's filters: 0 for the single
    // name, none when the image is not JPEG 2000.
    PdfResult<std::optional<std::size_t>> jpx_position(const pdf::Stream& stream) const {
        TARN_TRY(const pdf::Object* filter, present_entry(document_, stream.dict, "Filter", depth()));
        if (filter == nullptr) return std::nullopt;
        if (filter->is_name("JPXDecode")) return std::optional<std::size_t>(0);
        const pdf::Array* chain = filter->as_array();
        if (chain == nullptr) return std::nullopt;
        // Each filter element is resolved before the comparison, e.g. [/FlateDecode /JPXDecode]
        // gives 1; only the first JPXDecode counts.
        for (std::size_t i = 0; i < chain->size(); ++i) {
            TARN_TRY(const pdf::Object* element, resolve_optional(document_, (*chain)[i], depth()));
            if (element != nullptr && element->is_name("JPXDecode")) return std::optional<std::size_t>(i);
        }
        return std::nullopt;
    }

    PdfResult<void> check_jpeg2000(const pdf::Stream& stream) {
        TARN_TRY(const auto position, jpx_position(stream));
        if (!position) return {};
        // The cap bounds both the stored bytes of a lone JPXDecode and the output of the filters
        // before it.
        const std::size_t cap = limits_.max_decoded_stream_size;
        const auto too_large = [cap] { return std::unexpected(PdfError(PdfError::ContentDecodeLimit{cap})); };
        std::string decoded;
        std::string_view data = stream.data;
        if (*position == 0) {
            // With JPXDecode alone, the stored bytes are already the JPEG 2000 data, so only their
            // size is checked.
            if (data.size() > cap) return too_large();
        } else {
            // Decoded as far as JPXDecode: the parser applies the filters
            // before it under the cap, and reports the JPEG 2000 data of no
            // other stage.
            TARN_TRY(const pdf::Object* filter, present_entry(document_, stream.dict, "Filter", depth()));
            // A nonzero position comes only from the array case of jpx_position, which looked up
            // this same entry.
            const pdf::Array& chain = *filter->as_array();
            pdf::Stream before_jpx{stream.dict, stream.data, stream.data_offset};
            // Keeps the filters before JPXDecode, e.g. [/ASCIIHexDecode /JPXDecode] becomes
            // [/ASCIIHexDecode], whose output is the JPEG 2000 data.
            before_jpx.dict.set("Filter", pdf::Object(pdf::Array(chain.begin(), chain.begin() + *position)));
            auto result = document_.decode_stream(before_jpx, cap);
            // Going over the cap ends the whole inspection with an error, while any other decode
            // failure becomes a finding in the channels rule's list.
            if (!result) {
                if (result.error().kind == pdf::ErrorKind::DecodeLimit) return too_large();
                // A damaged image is a finding of its own; the other images
                // still deserve their checks.
                add(summary_.jpeg2000_failures[static_cast<std::size_t>(jpeg2000::Jpeg2000Rule::Channels)],
                    "has JPEG 2000 data that cannot be decoded: " + result.error().message);
                return {};
            }
            decoded = std::move(*result);
            // decoded owns the bytes that data now views, so both must live until the facts are
            // read.
            data = decoded;
        }
        const auto texts = jpeg2000::findings(jpeg2000::read_facts(data));
        // Slot i of the findings goes to list i, so Jpeg2000Rule, jpeg2000_failures and
        // kJpeg2000Rules share one order.
        for (std::size_t rule = 0; rule < texts.size(); ++rule)
            if (texts[rule]) add(summary_.jpeg2000_failures[rule], *texts[rule]);
        return {};
    }

    const pdf::Document& document_;
    const SafetyLimits& limits_;
    XObjectSummary& summary_;
    // Location and text prefix of the use being inspected, shared by every add call.
    std::optional<PdfObjectId> object_id_;
    std::string description_;
};

// An empty part compares unequal to 1, 2 and 3, so a non-PDF/A profile makes both functions false.
bool is_pdfa1(ValidationProfile profile) { return pdfa_part(profile) == 1; }
bool is_pdfa23(ValidationProfile profile) {
    const auto part = pdfa_part(profile);
    return part == 2 || part == 3;
}

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view xobject_rule(std::string_view id) { return declared_rule(kXObjectRules, id); }
consteval std::string_view ua_rule(std::string_view id) { return declared_rule(kPdfUaFormReferenceRules, id); }

using List = std::vector<RuleFailure> XObjectSummary::*;
using S = XObjectSummary;

// Rules every level reports with the first finding's location.
constexpr std::pair<std::string_view, List> kLocatedRules[] = {
    {xobject_rule("PDFA1B-XOBJECT-OPI-001"), &S::image_opi},
    {xobject_rule("PDFA1B-IMAGE-INTERPOLATE-001"), &S::image_interpolate},
    // The depth rule is reported here, from the level's own list.
    {xobject_rule("PDFA1B-IMAGE-BPC-001"), nullptr},
    {xobject_rule("PDFA1B-IMAGE-MASK-BPC-001"), &S::mask_bits_per_component},
    {xobject_rule("PDFA1B-FORM-REFERENCE-001"), &S::form_reference},
    {xobject_rule("PDFA1B-XOBJECT-POSTSCRIPT-001"), &S::postscript_xobject},
};

// Indexed by Jpeg2000Rule, so the entries must follow its order; the assertion below keeps the
// counts equal.
constexpr std::string_view kJpeg2000Rules[] = {
    xobject_rule("PDFA1B-JPEG2000-CHANNELS-001"),
    xobject_rule("PDFA1B-JPEG2000-COLOR-SPECS-001"),
    xobject_rule("PDFA1B-JPEG2000-COLOR-METHOD-001"),
    xobject_rule("PDFA1B-JPEG2000-COLOR-SPACE-001"),
    xobject_rule("PDFA1B-JPEG2000-BIT-DEPTH-001"),
};
static_assert(std::size(kJpeg2000Rules) == jpeg2000::kJpeg2000RuleCount);

// Shorthand for every located rule in this file, always passing std::nullopt as the third
// argument.
void aggregate_located(std::span<const RuleFailure> findings, std::string_view rule_id,
                       ValidationFailures& failures) {
    aggregate_failures_with_location(findings, rule_id, std::nullopt, failures);
}

}  // namespace

namespace xobject {

PdfResult<XObjectSummary> inspect(const pdf::Document& document, const ContentExecutionSummary& content,
                                  const SafetyLimits& limits) {
    // The Inspector fills this summary through its reference; the summary is returned only if
    // every use is inspected without error.
    XObjectSummary summary;
    Inspector inspector(document, limits, summary);
    // Uses are visited in the container's order, and the first error ends the loop.
    for (const auto& [key, use] : content.xobjects) TARN_TRY_VOID(inspector.inspect(use));
    return summary;
}

}  // namespace xobject

void validate_xobjects(const XObjectSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    const bool pdfa1 = is_pdfa1(profile);
    const bool pdfa23 = is_pdfa23(profile);
    // Under part 1, form /OPI shares XOBJECT-OPI-001 with the image /OPI list reported in the loop
    // below, and form /PS has its own rule.
    if (pdfa1) {
        aggregate_failures(summary.form_opi, xobject_rule("PDFA1B-XOBJECT-OPI-001"), failures);
        aggregate_failures(summary.form_postscript, xobject_rule("PDFA1B-FORM-POSTSCRIPT-001"), failures);
    } else if (pdfa23) {
        // Both kinds of PostScript in a form fall under one rule here.
        std::vector<RuleFailure> postscript = summary.form_opi;
        // The merged list holds the OPI findings first, then the PS ones.
        postscript.insert(postscript.end(), summary.form_postscript.begin(), summary.form_postscript.end());
        aggregate_failures(postscript, xobject_rule("PDFA1B-FORM-POSTSCRIPT-001"), failures);
    }
    // Alternates are reported under every PDF/A part.
    if (pdfa_part(profile))
        aggregate_located(summary.image_alternates, xobject_rule("PDFA1B-IMAGE-ALTERNATES-001"), failures);
    // This loop runs for every profile; for the nullptr entry it takes the PDF/A-1 depth list
    // under part 1 and the PDF/A-2 list otherwise.
    for (const auto& [rule_id, list] : kLocatedRules) {
        if (list) {
            aggregate_located(summary.*list, rule_id, failures);
            continue;
        }
        aggregate_located(pdfa1 ? summary.image_bits_per_component : summary.image_bits_per_component_pdfa2,
                          rule_id, failures);
    }
    // JPEG 2000 findings are reported only under parts 2 and 3, each list under the rule at the
    // same index.
    if (pdfa23) {
        for (std::size_t rule = 0; rule < jpeg2000::kJpeg2000RuleCount; ++rule)
            aggregate_failures(summary.jpeg2000_failures[rule], kJpeg2000Rules[rule], failures);
    }
}

// The form /Ref findings feed this PDF/UA rule as well as the located XObject rule above.
void validate_pdfua_form_reference(const XObjectSummary& summary, ValidationFailures& failures) {
    aggregate_located(summary.form_reference, ua_rule("PDFUA1-FORM-REFERENCE-001"), failures);
}

}  // namespace tarn
