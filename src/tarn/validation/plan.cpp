/*
 * Builds the inspection plan a profile starts from, then settles the needs it left open once
 * content execution reports what the document uses.
 */
#include "tarn/validation/plan.hpp"

#include "tarn/structure/summary.hpp"

namespace tarn {

InspectionPlan InspectionPlan::for_profile(ValidationProfile profile) {
    InspectionPlan plan;
    plan.document_features = FeatureDemand::for_profile(profile).bits;
    const auto part = pdfa_part(profile);
    // Only PDF/A parts 2 and 3 require it; other profiles leave it Unknown, which
    // after_content_discovery never changes and should_run still runs.
    plan.unicode_names = part && (*part == 2 || *part == 3) ? InspectionNeed::Required : InspectionNeed::Unknown;
    plan.pdfua_content = profile == ValidationProfile::PdfUa1;
    plan.actual_text_coverage = profile == ValidationProfile::PdfA2a || profile == ValidationProfile::PdfA3a;
    return plan;
}

InspectionPlan InspectionPlan::after_content_discovery(const ContentDiscoveryFacts& facts) const {
    InspectionPlan plan = *this;
    // Each fact decides only an Unknown need: a false fonts_used makes font_details NotApplicable,
    // while an absent fact keeps Unknown, so the inspector still runs.
    plan.font_details = after_fact(font_details, facts.fonts_used);
    plan.xobjects = after_fact(xobjects, facts.xobjects_used);
    plan.annotations = after_fact(annotations, facts.has_annotations);
    plan.forms = after_fact(forms, facts.has_forms);
    plan.actions = after_fact(actions, facts.has_actions);
    return plan;
}

}  // namespace tarn
