/*
 * Builds tagged documents with TaggedPdf, runs the document-feature inspection under a profile,
 * and compares the summary's flags and finding lists. Role-map resolution is tested directly
 * through inspect_role_map and resolved_standard_type. Parent, kid, heading, figure, note and form
 * rules are table cases; each names one summary list through a member pointer and checks only that
 * list. Further tests cover walk bounds and errors, catalog facts feeding the validate_* rules,
 * language inheritance, enclosing elements of object references, and which profile gathers what.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "structure/structure_support.hpp"
#include "tarn/structure/rules.hpp"
#include "tarn/structure/structure_types.hpp"

namespace tarn {
namespace {

using testing::inspect_features;
using testing::ref;
using testing::TaggedPdf;
using P = ValidationProfile;
using List = std::vector<RuleFailure> StructureTreeSummary::*;

// Builds an expected finding at generation 0, the generation TaggedPdf writes for every object.
RuleFailure at(std::uint32_t number, std::string text) { return {PdfObjectId{number, 0}, std::move(text)}; }

// Defaults to PDF/UA-1; on an inspection error it fails the test with the error text and returns
// an empty summary, so later expectations compare against defaults.
DocumentFeatureSummary features(const TaggedPdf& pdf, ValidationProfile profile = P::PdfUa1,
                                const SafetyLimits& limits = {}) {
    auto summary = inspect_features(pdf, profile, limits);
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? std::move(*summary) : DocumentFeatureSummary{};
}

// Each role map is written as object 5 and inspected by reference, then names are resolved with a
// bound of 1000 steps. In the first case /MyPara and /P map to each other: that is both a cycle
// and a remap of a standard type, yet both names still resolve to P. A loop among custom names
// leaves A unresolved, and string or number values count as no mapping.
TEST(RoleMap, CyclesRemapsAndResolution) {
    struct Case {
        const char* name;
        std::string role_map;
        bool cycle, remap;
        std::vector<std::pair<std::string, std::optional<StructureType>>> resolved;
    };
    const Case cases[] = {
        {"a standard type mapped back and forth", "<< /MyPara /P /P /MyPara >>", true, true,
         {{"MyPara", StructureType::P}, {"P", StructureType::P}}},
        {"a chain to a standard type", "<< /A /B /B /Span /Artifact /Span >>", false, false,
         {{"A", StructureType::Span}, {"Artifact", StructureType::Span}, {"Foo", std::nullopt}}},
        {"a loop among custom names", "<< /A /B /B /C /C /A >>", true, false, {{"A", std::nullopt}}},
        {"non-name values are ignored", "<< /A (P) /B 5 /C /Figure >>", false, false,
         {{"A", std::nullopt}, {"C", StructureType::Figure}}},
    };
    for (const Case& c : cases) {
        const std::string bytes =
            testing::RawPdf().object(1, "<< /Type /Catalog >>").object(5, c.role_map).xref("/Root 1 0 R").startxref().str();
        auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{});
        ASSERT_TRUE(document);
        auto map = inspect_role_map(*document, pdf::Reference{5, 0}, SafetyLimits{});
        ASSERT_TRUE(map) << c.name;
        EXPECT_EQ(map->has_cycle, c.cycle) << c.name;
        EXPECT_EQ(map->has_standard_remap, c.remap) << c.name;
        for (const auto& [name, type] : c.resolved)
            EXPECT_EQ(resolved_standard_type(name, map->mappings, 1000), type) << c.name << " " << name;
    }
    // The step bound applies to chains without a loop too.
    const std::map<std::string, std::string> chain{{"A", "B"}, {"B", "C"}, {"C", "P"}};
    // A→B is step 1, B→C step 2, C→P step 3; a bound of 3 reaches P, while a bound of 2 stops at C
    // and gives nullopt.
    EXPECT_EQ(resolved_standard_type("A", chain, 3), StructureType::P);
    EXPECT_EQ(resolved_standard_type("A", chain, 2), std::nullopt);
}

TEST(StructureTree, UnmappedTypesAndRoleMapFlags) {
    TaggedPdf pdf;
    // Read before add, next() is the number the first add will use, 10.
    const auto root = pdf.next();
    pdf.add("<< /S /Artifact /P 4 0 R >>");
    pdf.add("<< /S /Foo /P 4 0 R >>");
    // Artifact resolves through the map to Span, Foo has no mapping, and /P and /MyPara form the
    // cycle and the standard remap.
    pdf.root_entries = "/RoleMap << /Artifact /Span /P /MyPara /MyPara /P >> /K [" + ref(root) + " " + ref(root + 1) + "]";
    const auto summary = features(pdf);
    EXPECT_TRUE(summary.struct_tree_has_unmapped_type);
    EXPECT_TRUE(summary.struct_tree_role_map_has_cycle);
    EXPECT_TRUE(summary.struct_tree_role_map_has_standard_remap);
    // The recorded types are the raw /S names, Artifact rather than its mapped Span.
    EXPECT_EQ(summary.structure_types, (std::set<std::string>{"Artifact", "Foo"}));

    TaggedPdf mapped;
    mapped.add("<< /S /Artifact /P 4 0 R >>");
    mapped.root_entries = "/RoleMap << /Artifact /Span >> /K 10 0 R";
    // With Artifact mapped and no other entries, neither the unmapped flag nor the cycle flag is
    // set.
    const auto clean = features(mapped);
    EXPECT_FALSE(clean.struct_tree_has_unmapped_type);
    EXPECT_FALSE(clean.struct_tree_role_map_has_cycle);
}

// One case: the elements written as objects 10, 11, ... (the root's /K is
// object 10), and the findings expected in one list.
struct ElementCase {
    // Label streamed with a failing expectation.
    const char* name;
    // Bodies added in order, so the first becomes object 10, the root's only kid.
    std::vector<std::string> objects;
    // Selects the one summary list this case compares.
    List list;
    std::vector<RuleFailure> expected;
};

// Each case gets a fresh document, so findings of one case never reach another; lists other than
// c.list are not checked.
void run_element_cases(const std::vector<ElementCase>& cases) {
    for (const ElementCase& c : cases) {
        TaggedPdf pdf;
        for (const std::string& body : c.objects) pdf.add(body);
        pdf.root_entries = "/K 10 0 R";
        const auto summary = features(pdf);
        EXPECT_EQ(summary.*c.list, c.expected) << c.name;
    }
}

// LI, TR and TD rules look at the parent element reached in the walk: an LI under a P fails, a TR
// under a TBody passes. One LI listed twice yields one finding. Marked-content integers, MCR and
// OBJR dictionaries are not element kids, so an L holding only those has no invalid child.
// Kid-type findings point at the parent element, not at the offending kid.
TEST(StructureTree, ParentAndKidRules) {
    using S = StructureTreeSummary;
    // Shared by the three LI placement cases.
    const std::string kLi = "an LI structure element is not contained in an L structure element";
    run_element_cases({
        {"LI under a P", {"<< /S /P /P 4 0 R /K 11 0 R >>", "<< /S /LI /P 10 0 R >>"}, &S::li_elements_without_l,
         {at(11, kLi)}},
        {"one LI reached twice under a P is reported once",
         {"<< /S /P /P 4 0 R /K [11 0 R 11 0 R] >>", "<< /S /LI /P 10 0 R >>"}, &S::li_elements_without_l,
         {at(11, kLi)}},
        {"LI under an L passes",
         {"<< /S /L /P 4 0 R /K [11 0 R] >>", "<< /S /LI /P 10 0 R >>"}, &S::li_elements_without_l, {}},
        {"LI directly under the root", {"<< /S /LI /P 4 0 R >>"}, &S::li_elements_without_l, {at(10, kLi)}},
        {"TR under a TBody passes",
         {"<< /S /TBody /P 4 0 R /K 11 0 R >>", "<< /S /TR /P 10 0 R >>"}, &S::tr_elements_without_table, {}},
        {"TR under a Div",
         {"<< /S /Div /P 4 0 R /K 11 0 R >>", "<< /S /TR /P 10 0 R >>"}, &S::tr_elements_without_table,
         {at(11, "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure element")}},
        {"TD under a Table",
         {"<< /S /Table /P 4 0 R /K 11 0 R >>", "<< /S /TD /P 10 0 R >>"}, &S::td_elements_without_tr,
         {at(11, "a TD structure element is not contained in a TR structure element")}},
        {"L with Caption then LI passes",
         {"<< /S /L /P 4 0 R /K [11 0 R 12 0 R] >>", "<< /S /Caption /P 10 0 R >>", "<< /S /LI /P 10 0 R >>"},
         &S::l_elements_with_caption_not_first, {}},
        {"L with LI then Caption",
         {"<< /S /L /P 4 0 R /K [11 0 R 12 0 R] >>", "<< /S /LI /P 10 0 R >>", "<< /S /Caption /P 10 0 R >>"},
         &S::l_elements_with_caption_not_first,
         {at(10, "an L structure element contains a Caption child after its first child")}},
        {"L with an unresolved kid type",
         {"<< /S /L /P 4 0 R /K [11 0 R] >>", "<< /S /Foo /P 10 0 R >>"}, &S::l_elements_with_invalid_children,
         {at(10, "an L structure element contains a child other than L, LI, or Caption")}},
        {"L with marked content and an object reference only passes",
         {"<< /S /L /P 4 0 R /Pg 3 0 R /K [0 << /Type /MCR /MCID 1 >> << /Type /OBJR /Obj 3 0 R >>] >>"},
         &S::l_elements_with_invalid_children, {}},
        {"TR with a P kid",
         {"<< /S /Table /P 4 0 R /K 11 0 R >>", "<< /S /TR /P 10 0 R /K [12 0 R 13 0 R] >>",
          "<< /S /TD /P 11 0 R >>", "<< /S /P /P 11 0 R >>"},
         &S::tr_elements_with_invalid_children, {at(11, "a TR structure element contains a child other than TH or TD")}},
        {"TOC with a P kid",
         {"<< /S /TOC /P 4 0 R /K [11 0 R] >>", "<< /S /P /P 10 0 R >>"}, &S::toc_elements_with_invalid_children,
         {at(10, "a TOC structure element contains a child other than TOC, TOCI, or Caption")}},
        {"LI with a P kid",
         {"<< /S /L /P 4 0 R /K [11 0 R] >>", "<< /S /LI /P 10 0 R /K 12 0 R >>", "<< /S /P /P 11 0 R >>"},
         &S::li_elements_with_invalid_children,
         {at(11, "an LI structure element contains a child other than Lbl or LBody")}},
        {"TBody with a TD kid",
         {"<< /S /Table /P 4 0 R /K 11 0 R >>", "<< /S /TBody /P 10 0 R /K 12 0 R >>", "<< /S /TD /P 11 0 R >>"},
         &S::tbody_elements_with_invalid_children,
         {at(11, "a TBody structure element contains a child other than TR")}},
        {"two H kids",
         {"<< /S /Sect /P 4 0 R /K [11 0 R 12 0 R] >>", "<< /S /H /P 10 0 R >>", "<< /S /H /P 10 0 R >>"},
         &S::elements_with_multiple_h_children, {at(10, "a structure element contains more than one H child")}},
        {"a missing /P", {"<< /S /P >>"}, &S::elements_without_parent,
         {at(10, "a structure element dictionary does not contain the /P parent entry")}},
    });
}

// Heading findings follow walk order, depth first through /K in order, with the last numbered
// level carried across subtrees. A first heading of H2 fails, as does H1 then H3; going back down
// (H1 H2 H1 H2) passes. In the cross-subtree case the Div's H1 is visited before the Sect's own
// H4, so H4 skips from 1 and object 12 is reported.
TEST(StructureTree, HeadingsFiguresNotesAndForms) {
    using S = StructureTreeSummary;
    // Wraps kid references in a Sect under the root; it is always object 10.
    const auto sect = [](const std::string& kids) { return "<< /S /Sect /P 4 0 R /K [" + kids + "] >>"; };
    const std::string kFigure = "a Figure structure element has neither a non-empty /Alt nor an /ActualText string";
    const std::string kForm =
        "a Form structure element without a /Role attribute does not have exactly one OBJR child identifying a "
        "Widget annotation";
    // A Figure fails with an empty or non-string /Alt but passes with an empty /ActualText, so
    // /ActualText only needs to be a string. Only the later of two Notes sharing an ID is
    // reported, empty IDs count as missing, and IDs shared with non-Note elements are ignored. A
    // Form needs exactly one OBJR kid to a Widget, unless some /A entry has a /Role under /O
    // /PrintField; here it is the second entry.
    run_element_cases({
        {"H1 then H3", {sect("11 0 R 12 0 R"), "<< /S /H1 /P 10 0 R >>", "<< /S /H3 /P 10 0 R >>"},
         &S::heading_nesting_failures, {at(12, "heading level H3 skips an intervening heading level")}},
        {"a first heading H2", {sect("11 0 R"), "<< /S /H2 /P 10 0 R >>"}, &S::heading_nesting_failures,
         {at(11, "heading level H2 skips an intervening heading level")}},
        {"H1 H2 H1 H2 pass",
         {sect("11 0 R 12 0 R 13 0 R 14 0 R"), "<< /S /H1 /P 10 0 R >>", "<< /S /H2 /P 10 0 R >>",
          "<< /S /H1 /P 10 0 R >>", "<< /S /H2 /P 10 0 R >>"},
         &S::heading_nesting_failures, {}},
        {"the last level runs across subtrees",
         {sect("11 0 R 12 0 R"), "<< /S /Div /P 10 0 R /K 13 0 R >>", "<< /S /H4 /P 10 0 R >>",
          "<< /S /H1 /P 11 0 R >>"},
         &S::heading_nesting_failures, {at(12, "heading level H4 skips an intervening heading level")}},
        {"an H before a later H1", {sect("11 0 R 12 0 R"), "<< /S /H /P 10 0 R >>", "<< /S /H1 /P 10 0 R >>"},
         &S::h_with_numbered_headings,
         {at(11, "an H structure element is present together with H1-H6 structure elements")}},
        {"H alone passes", {sect("11 0 R"), "<< /S /H /P 10 0 R >>"}, &S::h_with_numbered_headings, {}},
        {"Figure with an empty /Alt", {"<< /S /Figure /P 4 0 R /Alt () >>"}, &S::figures_without_alternative_text,
         {at(10, kFigure)}},
        {"Figure with a name /Alt", {"<< /S /Figure /P 4 0 R /Alt /Photo >>"}, &S::figures_without_alternative_text,
         {at(10, kFigure)}},
        {"Figure with an empty /ActualText passes", {"<< /S /Figure /P 4 0 R /ActualText () >>"},
         &S::figures_without_alternative_text, {}},
        {"Figure with /Alt passes", {"<< /S /Figure /P 4 0 R /Alt (A cat) >>"}, &S::figures_without_alternative_text,
         {}},
        {"Formula without text", {"<< /S /Formula /P 4 0 R >>"}, &S::formulas_without_alternative_text,
         {at(10, "a Formula structure element has neither a non-empty /Alt nor an /ActualText string")}},
        {"two Notes with one ID",
         {sect("11 0 R 12 0 R 13 0 R"), "<< /S /Note /P 10 0 R /ID (n1) >>", "<< /S /Note /P 10 0 R /ID (n1) >>",
          "<< /S /P /P 10 0 R /ID (n2) >>"},
         &S::notes_with_duplicate_id, {at(12, "a Note structure element has an ID shared with another Note")}},
        {"an empty Note ID is missing, not shared",
         {sect("11 0 R 12 0 R"), "<< /S /Note /P 10 0 R /ID () >>", "<< /S /Note /P 10 0 R /ID () >>"},
         &S::notes_without_id,
         {at(11, "a Note structure element does not contain a non-empty /ID string"),
          at(12, "a Note structure element does not contain a non-empty /ID string")}},
        {"one Note reached twice is not a duplicate", {sect("11 0 R 11 0 R"), "<< /S /Note /P 10 0 R /ID (n1) >>"},
         &S::notes_with_duplicate_id, {}},
        {"a Note ID shared with a P only", {sect("11 0 R 12 0 R"), "<< /S /P /P 10 0 R /ID (n1) >>",
                                              "<< /S /Note /P 10 0 R /ID (n1) >>"},
         &S::notes_with_duplicate_id, {}},
        {"Form with a widget reference passes",
         {"<< /S /Form /P 4 0 R /K << /Type /OBJR /Obj 11 0 R >> >>", "<< /Type /Annot /Subtype /Widget >>"},
         &S::invalid_form_elements, {}},
        {"Form with a link reference",
         {"<< /S /Form /P 4 0 R /K [<< /Type /OBJR /Obj 11 0 R >>] >>", "<< /Type /Annot /Subtype /Link >>"},
         &S::invalid_form_elements, {at(10, kForm)}},
        {"Form with two kids",
         {"<< /S /Form /P 4 0 R /K [<< /Type /OBJR /Obj 11 0 R >> 0] /Pg 3 0 R >>",
          "<< /Type /Annot /Subtype /Widget >>"},
         &S::invalid_form_elements, {at(10, kForm)}},
        {"Form with a PrintField role passes",
         {"<< /S /Form /P 4 0 R /A [<< /O /Layout >> << /O /PrintField /Role /tv >>] /K 0 /Pg 3 0 R >>"},
         &S::invalid_form_elements, {}},
    });
}

TEST(StructureTree, WalkBounds) {
    // A kid listed 40 times counts 40 visits.
    TaggedPdf shared;
    // Object 10 is a single P that the root will list forty times.
    shared.add("<< /S /P /P 4 0 R >>");
    std::string kids;
    for (int i = 0; i < 40; ++i) kids += "10 0 R ";
    shared.root_entries = "/K [" + kids + "]";
    SafetyLimits limits;
    // Expected to pass: the visit count reaches exactly the limit.
    limits.max_object_count = 41;  // the array and the 40 visits
    EXPECT_TRUE(inspect_features(shared, P::PdfUa1, limits));
    // At 40 the same walk reaches 41 and stops, and the error names the count reached.
    limits.max_object_count = 40;
    auto over = inspect_features(shared, P::PdfUa1, limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().display(), "PDF contains 41 objects, exceeding the 40-object limit");

    // A cycle through an ancestor is skipped; the walk ends.
    TaggedPdf cycle;
    // Object 10, Sect, whose only kid is the Div.
    cycle.add("<< /S /Sect /P 4 0 R /K 11 0 R >>");
    // The Div lists its own ancestor 10 before the P.
    cycle.add("<< /S /Div /P 10 0 R /K [10 0 R 12 0 R] >>");
    // The P points back at the Div above it.
    cycle.add("<< /S /P /P 11 0 R /K 11 0 R >>");
    cycle.root_entries = "/K 10 0 R";
    auto walked = inspect_features(cycle, P::PdfUa1);
    ASSERT_TRUE(walked);
    // Each element appears once and inspection returns, so both back-references to ancestors were
    // skipped.
    EXPECT_EQ(walked->structure_types, (std::set<std::string>{"Div", "P", "Sect"}));

    // Nesting: each element one level below its parent (an array of kids
    // would add a level of its own).
    const auto nested = [](int elements) {
        // Element i is object 10+i, its /K naming the next object; the last has no /K. Every /P
        // names the root, which these depth checks do not depend on.
        TaggedPdf pdf;
        for (int i = 0; i < elements; ++i) {
            const std::string kid = i + 1 < elements ? " /K " + ref(11 + i) : "";
            pdf.add("<< /S /Div /P 4 0 R" + kid + " >>");
        }
        pdf.root_entries = "/K 10 0 R";
        return pdf;
    };
    limits = SafetyLimits{};
    limits.max_reference_depth = 20;
    // Twenty-one nested elements stay within a depth of 20, while twenty-two exceed it.
    EXPECT_TRUE(inspect_features(nested(21), P::PdfUa1, limits));
    auto deep = inspect_features(nested(22), P::PdfUa1, limits);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().display(), "reference chain exceeds the configured depth of 20");
    // Without a configured depth the limit is 256, which 300 nested elements exceed.
    auto default_deep = inspect_features(nested(300), P::PdfUa1);
    ASSERT_FALSE(default_deep);
    EXPECT_EQ(default_deep.error().display(), "reference chain exceeds the configured depth of 256");
    // PDF/A-1b reads nothing of the tree and does not walk it.
    EXPECT_TRUE(inspect_features(nested(300), P::PdfA1b));

    // A kid that refers to no object is skipped.
    TaggedPdf missing;
    // Object 99 is never written, yet the walk still reaches object 11 after it.
    missing.add("<< /S /Sect /P 4 0 R /K [99 0 R 11 0 R] >>");
    missing.add("<< /S /P /P 10 0 R >>");
    missing.root_entries = "/K 10 0 R";
    auto skipped = inspect_features(missing, P::PdfUa1);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->structure_types, (std::set<std::string>{"P", "Sect"}));
}

TEST(StructureTree, RootThatIsNotADictionary) {
    // The root value is an array, a string, or a reference to an object that does not exist.
    for (std::string value : {"[4 0 R]", "(root)", "99 0 R"}) {
        TaggedPdf pdf;
        pdf.root_value = value;
        // These entries keep other catalog rules quiet, so each profile expects exactly one entry.
        pdf.catalog_entries = "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >>";
        const auto summary = features(pdf);
        EXPECT_FALSE(summary.struct_tree_root_valid) << value;
        ValidationFailures ua;
        validate_pdfua_catalog_structure(summary, ua);
        ASSERT_EQ(ua.entries.size(), 1u) << value;
        EXPECT_EQ(ua.entries[0].rule_id, "PDFUA1-STRUCT-TREE-ROOT-001");
        ValidationFailures a;
        validate_tagged_structure(summary, a);
        ASSERT_EQ(a.entries.size(), 1u) << value;
        EXPECT_EQ(a.entries[0].rule_id, "PDFA1A-STRUCT-TREE-ROOT-001");
    }
}

TEST(StructureTree, CatalogFactsAndTheirRules) {
    TaggedPdf pdf;
    pdf.catalog_entries = "/MarkInfo 6 0 R /ViewerPreferences << /DisplayDocTitle false >> /Lang /en";
    // Object 6 is written directly, since add numbers objects from 10 up.
    pdf.set(6, "<< /Marked true /Suspects true >>");
    const auto summary = features(pdf);
    // The /Lang here is a name, not a string, so the catalog counts as having no language.
    EXPECT_FALSE(summary.catalog_contains_lang);  // a name is no language
    EXPECT_EQ(summary.mark_info_object_id, (PdfObjectId{6, 0}));
    EXPECT_EQ(summary.suspects, true);
    ValidationFailures failures;
    validate_pdfua_catalog_structure(summary, failures);
    std::vector<std::pair<std::string, std::optional<PdfObjectId>>> got;
    for (const auto& f : failures.entries) got.push_back({f.rule_id, f.object_id});
    // The DisplayDocTitle finding points at the catalog, while the Suspects finding points at
    // MarkInfo object 6, the id recorded while resolving the reference.
    const std::vector<std::pair<std::string, std::optional<PdfObjectId>>> expected = {
        {"PDFUA1-VIEWER-PREFERENCES-001", PdfObjectId{1, 0}},
        {"PDFUA1-SUSPECTS-001", PdfObjectId{6, 0}},
    };
    EXPECT_EQ(got, expected);
}

TEST(StructureTree, LanguageOfTaggedContentAndTextAlternatives) {
    // Root > Sect (Lang, Pg 3) > Div > [P (MCIDs 0 1), MCR 2 without /Pg,
    // Span with /ActualText]; a second Sect without Lang has a Span with /Alt.
    TaggedPdf pdf;
    // Its /Lang and /Pg pass down to the Div, the P and the bare MCR below.
    pdf.add("<< /S /Sect /P 4 0 R /Lang (en) /Pg 3 0 R /K 12 0 R >>");  // 10
    pdf.add("<< /S /Sect /P 4 0 R /K 15 0 R >>");                        // 11
    pdf.add("<< /S /Div /P 10 0 R /K [13 0 R << /Type /MCR /MCID 2 >> 14 0 R] >>");  // 12
    pdf.add("<< /S /P /P 12 0 R /K [0 1] >>");                           // 13
    pdf.add("<< /S /Span /P 12 0 R /ActualText (x) /E (y) >>");          // 14
    // MCID 5 has a page but no language anywhere up its chain, so it is not among the pairs.
    pdf.add("<< /S /Span /P 11 0 R /Pg 3 0 R /Alt (z) /K 5 >>");          // 15
    pdf.root_entries = "/K [10 0 R 11 0 R]";
    const auto summary = features(pdf);
    const PdfObjectId page{3, 0};
    // MCIDs 0 and 1 of the P and MCR 2 each inherit page 3 and a language from Sect 10.
    EXPECT_EQ(summary.tagged_text_language, (TaggedTextLanguage{{page, 0}, {page, 1}, {page, 2}}));
    // The Span's /ActualText and /E inherit (en) from Sect 10, so they give no findings.
    EXPECT_TRUE(summary.actual_text_language_failures.empty());
    EXPECT_TRUE(summary.expansion_text_language_failures.empty());
    EXPECT_EQ(summary.alt_text_language_failures,
              (std::vector<RuleFailure>{at(15, "a structure element /Alt string has no local, inherited, or catalog /Lang")}));

    // A catalog language covers every alternative; the pairs stay for
    // elements' own languages, the executor knows the catalog's.
    pdf.catalog_entries = "/Lang (de)";
    const auto covered = features(pdf);
    EXPECT_TRUE(covered.alt_text_language_failures.empty());
    // Still three: the pairs list only languages found on elements, so MCID 5 stays out.
    EXPECT_EQ(covered.tagged_text_language.size(), 3u);

    // Invalid /Lang values of elements go to the profile's list.
    TaggedPdf bad;
    bad.add("<< /S /P /P 4 0 R /Lang (en_US) >>");
    bad.root_entries = "/K 10 0 R";
    EXPECT_EQ(features(bad).language_failures_pdfua1,
              (std::vector<RuleFailure>{at(10, "structure element /Lang is not an RFC 1766 language identifier")}));
    // Under PDF/A-2a the same bad tag goes to the PDF/A-2/3 list and the PDF/UA-1 list stays
    // empty.
    EXPECT_EQ(features(bad, P::PdfA2a).language_failures_pdfa23.size(), 1u);
    EXPECT_TRUE(features(bad, P::PdfA2a).language_failures_pdfua1.empty());
}

TEST(StructureTree, ElementsEnclosingObjectReferences) {
    TaggedPdf pdf;
    pdf.add("<< /S /Sect /P 4 0 R /Lang (en) /K 11 0 R >>");                                   // 10
    // /Lnk is role-mapped to Link; its kids are an OBJR to annotation 20 and the Annot element 12.
    pdf.add("<< /S /Lnk /P 10 0 R /Alt (Home) /K [<< /Type /OBJR /Obj 20 0 R >> 12 0 R] >>");  // 11
    pdf.add("<< /S /Annot /P 11 0 R /K << /Type /OBJR /Obj 21 0 R >> >>");                      // 12
    pdf.set(20, "<< /Type /Annot /Subtype /Link >>");
    pdf.set(21, "<< /Type /Annot /Subtype /Text >>");
    pdf.root_entries = "/RoleMap << /Lnk /Link >> /K 10 0 R";
    const auto summary = features(pdf);
    // The key is the referenced annotation; the value is the element whose /K holds the OBJR.
    ASSERT_EQ(summary.object_reference_parents.size(), 2u);
    const EnclosingElement& link = summary.object_reference_parents.at(PdfObjectId{20, 0});
    EXPECT_EQ(link.element_id, (PdfObjectId{11, 0}));
    // Resolved through the role map, so the custom /Lnk reads as Link.
    EXPECT_EQ(link.standard_type, StructureType::Link);
    EXPECT_TRUE(link.has_alt);
    // The language is inherited from Sect 10.
    EXPECT_TRUE(link.has_lang);
    const EnclosingElement& text = summary.object_reference_parents.at(PdfObjectId{21, 0});
    EXPECT_EQ(text.standard_type, StructureType::Annot);
    // Element 12 has no /Alt of its own, and the parent's /Alt is not carried down to it.
    EXPECT_FALSE(text.has_alt);
    EXPECT_TRUE(text.has_lang);
    // Only PDF/UA-1 reads them.
    EXPECT_TRUE(features(pdf, P::PdfA2a).object_reference_parents.empty());
}

TEST(StructureTree, WhatEachProfileGathers) {
    TaggedPdf pdf;
    // The #C3 escape makes the /S bytes invalid UTF-8; neither element has a /P entry.
    pdf.add("<< /S /Caf#C3 /K 11 0 R >>");
    pdf.add("<< /S /LI >>");
    pdf.root_entries = "/K 10 0 R";
    const std::string kName = "a structure element /S name is not valid UTF-8";
    const auto pdfa2b = features(pdf, P::PdfA2b);
    // PDF/A-2b checks name encoding and flags the unmapped type, but skips parent checks.
    EXPECT_EQ(pdfa2b.invalid_unicode_structure_types, (std::vector<RuleFailure>{at(10, kName)}));
    EXPECT_TRUE(pdfa2b.elements_without_parent.empty());
    EXPECT_TRUE(pdfa2b.struct_tree_has_unmapped_type);
    const auto pdfa1b = features(pdf, P::PdfA1b);
    EXPECT_TRUE(pdfa1b.invalid_unicode_structure_types.empty());
    // PDF/A-1b gathers nothing from the tree.
    EXPECT_TRUE(pdfa1b.structure_types.empty());
    const auto ua = features(pdf, P::PdfUa1);
    EXPECT_TRUE(ua.invalid_unicode_structure_types.empty());
    // PDF/UA-1 skips the encoding check but reports both missing /P entries and the LI outside an
    // L.
    EXPECT_EQ(ua.elements_without_parent.size(), 2u);
    EXPECT_EQ(ua.li_elements_without_l.size(), 1u);
}

}  // namespace
}  // namespace tarn
