/*
 * Turns colour summaries into conformance failures for the selected PDF/A part.
 * validate_output_intents reads the document's output intent entries directly.
 * pdfa_output_color_space picks the output colour space that validate_device_color_spaces compares
 * with the device spaces recorded in an IccBasedSummary. validate_icc_based chooses by part which
 * of that summary's lists feed each rule. validate_output_intents and validate_icc_based add
 * nothing when the profile has no PDF/A part.
 */
#include "tarn/color/rules.hpp"

#include <string_view>

namespace tarn {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string id_text(const PdfObjectId& id) {
    return std::to_string(id.object_number) + " " + std::to_string(id.generation);
}

// Every colour failure here is filed as conformance; object_id is the location given with the
// message, or none.
void fail(ValidationFailures& failures, std::string_view rule_id, std::string message,
          std::optional<PdfObjectId> object_id) {
    failures.push(failure(rule_id, std::move(message), object_id, FailureCategory::Conformance));
}

// Each family's rule identifiers, taken from its declared table.
consteval std::string_view intent_rule(std::string_view id) { return declared_rule(kOutputIntentRules, id); }
consteval std::string_view icc_rule(std::string_view id) { return declared_rule(kIccBasedRules, id); }
consteval std::string_view device_rule(std::string_view id) { return declared_rule(kDeviceColorSpaceRules, id); }

// The output colour space as the device rules write it.
std::string output_text(const std::optional<std::string>& space) {
    // Renders "CMYK" as Some("CMYK") and no space as None.
    return space ? "Some(" + quoted(*space) + ")" : "None";
}

}  // namespace

void validate_output_intents(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures) {
    const auto part = pdfa_part(profile);
    if (!part) return;
    const auto& entries = document.output_intents_summary.entries;
    // The header major version must stay below this bound: part 1 accepts up to 2.x and later
    // parts up to 4.x, so a 4.2 profile fails only under part 1.
    const std::uint8_t max_major = *part == 1 ? 3 : 5;

    std::string problems;
    std::size_t failed = 0;
    std::optional<PdfObjectId> failed_profile;
    for (const OutputIntentSummary& entry : entries) {
        // Only dictionary entries whose destination profile is a stream are judged; the rest are
        // skipped, not failed.
        if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream) continue;
        std::optional<std::string> problem;
        if (const auto& header = entry.dest_output_profile_header) {
            // Class and colour space are compared as exact four-character fields, so "RGB " keeps
            // its trailing space.
            const bool device = header->device_class == "prtr" || header->device_class == "mntr";
            const bool space = header->color_space == "RGB " || header->color_space == "CMYK" ||
                               header->color_space == "GRAY";
            if (!device || !space || header->version_major >= max_major)
                problem = "ICC output profile has class " + quoted(header->device_class) + ", colour space " +
                          quoted(header->color_space) + ", and version " + std::to_string(header->version_major) +
                          "." + std::to_string(header->version_minor);
        } else {
            // Without a parsed header, the recorded decode error explains the failure when there
            // is one; otherwise the short-prefix text does.
            problem = entry.dest_output_profile_decode_error.value_or(
                "ICC output profile is shorter than the 20-byte header prefix required by this check");
        }
        if (!problem) continue;
        // All problems in the document go into a single failure, joined with "; ".
        if (!problems.empty()) problems += "; ";
        const auto& id = entry.dest_output_profile_id;
        problems += (id ? id_text(*id) : std::string("direct profile")) + ": " + *problem;
        ++failed;
        failed_profile = id;
    }
    // The profile id is attached only when exactly one profile failed; with several failures, or a
    // direct profile, no location is given.
    if (failed > 0)
        fail(failures, intent_rule("PDFA1B-OUTPUTINTENT-001"), problems, failed == 1 ? failed_profile : std::nullopt);

    std::optional<PdfObjectId> first;
    // Only entries with an indirect destination profile take part, and the first differing id is
    // reported once against the catalog, e.g. 5 0 and 9 0.
    for (const OutputIntentSummary& entry : entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_id) continue;
        if (!first) {
            first = entry.dest_output_profile_id;
        } else if (*entry.dest_output_profile_id != *first) {
            fail(failures, intent_rule("PDFA1B-OUTPUTINTENT-IDENTITY-001"),
                 "output intents reference different indirect destination profiles: " + id_text(*first) + " and " +
                     id_text(*entry.dest_output_profile_id),
                 document.catalog_reference);
            break;
        }
    }

    // The /DestOutputProfileRef rule applies only from part 2 on, and a single GTS_PDFX entry
    // carrying it is enough to fail.
    if (*part == 1) return;
    for (const OutputIntentSummary& entry : entries) {
        if (entry.subtype == "GTS_PDFX" && entry.dest_output_profile_ref_present) {
            fail(failures, intent_rule("PDFA1B-OUTPUTINTENT-PROFILE-REF-001"),
                 "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry", document.catalog_reference);
            break;
        }
    }
}

std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries) {
    // Later qualifying entries replace earlier ones; if the last has no header the result is
    // empty, even when an earlier one had a header.
    const OutputIntentSummary* last = nullptr;
    for (const OutputIntentSummary& entry : entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream || !entry.subtype) continue;
        if (*entry.subtype == "GTS_PDFA1" || *entry.subtype == "GTS_PDFA2" || *entry.subtype == "GTS_PDFA3")
            last = &entry;
    }
    if (!last || !last->dest_output_profile_header) return std::nullopt;
    return last->dest_output_profile_header->color_space;
}

void validate_icc_based(const IccBasedSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    const auto part = pdfa_part(profile);
    if (!part) return;
    const bool pdfa1 = *part == 1;
    // Part 1 reads one list and parts 2 and 3 another for profile conformance and DeviceN
    // component counts, while the /N list is shared by all parts.
    aggregate_failures_with_location(pdfa1 ? summary.failures : summary.failures_pdfa2,
                                     icc_rule("PDFA1B-ICCBASED-001"), "direct profile", failures);
    aggregate_failures_with_location(summary.component_failures, icc_rule("PDFA1B-ICCBASED-COMPONENTS-001"),
                                     "direct profile", failures);
    aggregate_failures_with_location(
        pdfa1 ? summary.invalid_devicen_components : summary.invalid_devicen_components_pdfa2,
        icc_rule("PDFA1B-DEVICEN-COMPONENTS-001"), "direct DeviceN space", failures);
    // DeviceN colorants and Separation consistency are judged only under parts 2 and 3.
    if (pdfa1) return;
    aggregate_failures_with_location(summary.invalid_devicen_colorants, icc_rule("PDFA1B-DEVICEN-COLORANTS-001"),
                                     "direct DeviceN space", failures);
    aggregate_failures_with_location(summary.inconsistent_separations,
                                     icc_rule("PDFA1B-SEPARATION-CONSISTENCY-001"), std::nullopt, failures);
}

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationFailures& failures) {
    // An absent output space compares unequal to "RGB ", so DeviceRGB fails both without an output
    // space and with a CMYK one; the message then ends with None or Some("CMYK").
    if (summary.device_rgb_context && output_color_space != "RGB ")
        fail(failures, device_rule("PDFA1B-DEVICE-RGB-001"),
             "DeviceRGB is selected in " + *summary.device_rgb_context + ", but the PDF/A-1 output colour space is " +
                 output_text(output_color_space),
             std::nullopt);
    if (summary.device_cmyk_context && output_color_space != "CMYK")
        fail(failures, device_rule("PDFA1B-DEVICE-CMYK-001"),
             "DeviceCMYK is selected in " + *summary.device_cmyk_context +
                 ", but the PDF/A-1 output colour space is " + output_text(output_color_space),
             std::nullopt);
    // DeviceGray is accepted with any output colour space and fails only when there is none.
    if (summary.device_gray_context && !output_color_space)
        fail(failures, device_rule("PDFA1B-DEVICE-GRAY-001"),
             "DeviceGray is selected in " + *summary.device_gray_context +
                 ", but no PDF/A-1 output colour space is defined",
             std::nullopt);
}

}  // namespace tarn
