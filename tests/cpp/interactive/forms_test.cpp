/*
 * Runs form inspection, the AcroForm field walk and the form rule functions against PDFs built in
 * memory by FormPdf. load parses those bytes and collects their pages into one heap-held Loaded.
 * inspect_forms returns the raw PdfResult so the limit tests can check errors, while inspected
 * expects success. Expected findings are strings in the shape testing::texts produces, "number
 * generation: text" or "-: text" for a failure with no object. The tests cover /NeedAppearances,
 * widget tagging, naming and appearances, positions and sharing, /TU language, walk order and
 * limits, dynamic XFA detection, the XFA decode limit, and how each validation profile maps
 * summaries to rules.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/finding_texts.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/interactive/annotations.hpp"
#include "tarn/interactive/forms.hpp"

namespace tarn {
namespace {

using testing::at;
using testing::texts;

using testing::RawPdf;
using List = std::vector<RuleFailure> FormSummary::*;
using F = FormSummary;

// A catalog with extra entries and pages 3 and 4; other objects as given.
struct FormPdf {
    // Entries spliced into the catalog dictionary, such as "/AcroForm 5 0 R".
    std::string catalog;
    std::string first_page = "/Annots [10 0 R]";
    std::string second_page;
    std::map<std::uint32_t, std::string> objects;
    // Object number to a pair of extra stream dictionary entries and stream data, each written by
    // RawPdf::stream.
    std::map<std::uint32_t, std::pair<std::string, std::string>> streams;

    std::string bytes() const {
        RawPdf pdf;
        // Unlike the annotation fixture, there is no /CropBox here.
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + first_page + " >>")
            .object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + second_page + " >>");
        for (const auto& [number, body] : objects) pdf.object(number, body);
        for (const auto& [number, stream] : streams) pdf.stream(number, stream.first, stream.second);
        pdf.xref("/Root 1 0 R").startxref();
        return pdf.str();
    }
};

struct Loaded {
    std::string bytes;
    pdf::Document document;
    std::vector<PageEntry> pages;
};

// A parse failure is recorded with its message and returns nullptr; a page-collection failure only
// fails the expectation and leaves the page list empty.
std::unique_ptr<Loaded> load(const FormPdf& input) {
    std::string bytes = input.bytes();
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{});
    if (!document) {
        ADD_FAILURE() << document.error().message;
        return nullptr;
    }
    auto pages = collect_pages(*document, *resolve_catalog(*document, 32).value()->dictionary, SafetyLimits{});
    EXPECT_TRUE(pages);
    return std::make_unique<Loaded>(Loaded{std::move(bytes), std::move(*document), pages ? *pages : std::vector<PageEntry>{}});
}

// A load failure returns an empty, successful summary, because the failure has already been
// recorded by load.
PdfResult<FormSummary> inspect_forms(const FormPdf& input, bool catalog_lang = false,
                                     const std::map<PdfObjectId, EnclosingElement>& enclosing = {},
                                     const SafetyLimits& limits = {}) {
    auto loaded = load(input);
    if (!loaded) return FormSummary{};
    return forms::inspect(loaded->document, loaded->pages, catalog_lang, enclosing, limits);
}

FormSummary inspected(const FormPdf& input, bool catalog_lang = false,
                      const std::map<PdfObjectId, EnclosingElement>& enclosing = {}) {
    auto summary = inspect_forms(input, catalog_lang, enclosing);
    // display() is called only when there is an error, so the message shows which error made the
    // inspection fail.
    EXPECT_TRUE(summary) << (summary ? "" : summary.error().display());
    return summary ? std::move(*summary) : FormSummary{};
}

const std::string kNotInForm = "is not nested within a Form structure element";
const std::string kNoTuOrAlt =
    "has neither a non-empty inherited /TU entry nor a non-empty /Alt entry in its enclosing structure element";
const std::string kNoAppearance = "has no appearance dictionary";

TEST(Forms, NeedAppearances) {
    struct Case {
        const char* name;
        std::string catalog;
        std::vector<std::string> expected;
    };
    // Objects 5 to 9 hold the AcroForm variants, and each case picks one by reference. The finding
    // sits on the referenced AcroForm object. A direct AcroForm has no id, so it is reported as
    // "-:". The integer 1 fails as a non-boolean, null passes, and an array is not judged at all.
    const std::string finding = "the catalog AcroForm has /NeedAppearances true or a non-boolean value";
    const Case cases[] = {
        {"absent", "/AcroForm 5 0 R", {}},
        {"false", "/AcroForm 6 0 R", {}},
        {"true", "/AcroForm 7 0 R", {at(7, finding)}},
        {"the integer 1", "/AcroForm 8 0 R", {at(8, finding)}},
        {"null", "/AcroForm 9 0 R", {}},
        {"a direct AcroForm", "/AcroForm << /NeedAppearances true >>", {"-: " + finding}},
        {"an AcroForm that is no dictionary", "/AcroForm [/NeedAppearances true]", {}},
    };
    for (const Case& c : cases) {
        FormPdf pdf;
        pdf.catalog = c.catalog;
        pdf.first_page = "";
        pdf.objects = {{5, "<< /Fields [] >>"},
                       {6, "<< /NeedAppearances false >>"},
                       {7, "<< /NeedAppearances true >>"},
                       {8, "<< /NeedAppearances 1 >>"},
                       {9, "<< /NeedAppearances null >>"}};
        // Page 1 has no /Annots, so only the catalog is judged.
        EXPECT_EQ(texts(inspected(pdf).invalid_need_appearances), c.expected) << c.name;
    }
}

TEST(Forms, Widgets) {
    const EnclosingElement form{PdfObjectId{30, 0}, StructureType::Form, false, false};
    const EnclosingElement form_with_alt{PdfObjectId{30, 0}, StructureType::Form, true, false};
    const EnclosingElement paragraph{PdfObjectId{31, 0}, StructureType::P, false, false};
    struct Case {
        const char* name;
        std::string widget;
        std::optional<EnclosingElement> element;
        std::vector<std::pair<List, std::string>> expected;
    };
    // Printable and 10x10 in size, but without /AP or /TU; drawn adds an appearance pointing at
    // stream 11.
    const std::string base = "/Type /Annot /Subtype /Widget /Rect [10 10 20 20] /F 4";
    const std::string drawn = base + " /AP << /N 11 0 R >>";
    // Field 12 carries /TU, 13 inherits it from 12, and 14 and 15 name each other as /Parent. A
    // cycle ends the search without /TU and without an error. /AP given as a stream counts as no
    // appearance dictionary. The width 0.0000001 is below single-precision epsilon but not zero at
    // double precision, so the widget is flagged, and a three-number /Rect is not treated as zero.
    const Case cases[] = {
        {"tagged, named and drawn", drawn + " /TU (Name)", form, {}},
        {"untagged, unnamed, undrawn", base, std::nullopt,
         {{&F::widgets_not_nested_in_form, kNotInForm},
          {&F::widgets_missing_tu_or_alt, kNoTuOrAlt},
          {&F::widgets_without_appearances, kNoAppearance}}},
        {"inside a P element", drawn + " /TU (Name)", paragraph, {{&F::widgets_not_nested_in_form, kNotInForm}}},
        {"the element's /Alt stands in for /TU", drawn, form_with_alt, {}},
        {"/TU inherited from the field", drawn + " /Parent 12 0 R", form, {}},
        {"/TU inherited two levels up", drawn + " /Parent 13 0 R", form, {}},
        {"an empty /TU", drawn + " /TU ()", form, {{&F::widgets_missing_tu_or_alt, kNoTuOrAlt}}},
        {"a /Parent cycle without /TU", drawn + " /Parent 14 0 R", form, {{&F::widgets_missing_tu_or_alt, kNoTuOrAlt}}},
        {"/AP that is a stream", base + " /TU (Name) /AP 11 0 R", form,
         {{&F::widgets_without_appearances, kNoAppearance}}},
        {"no /AP on a zero rectangle", "/Subtype /Widget /Rect [10 10 10 10] /TU (Name)", form, {}},
        {"no /AP on a rectangle zero only in single precision", "/Subtype /Widget /Rect [0 0 0.0000001 0] /TU (Name)",
         form, {{&F::widgets_without_appearances, kNoAppearance}}},
        {"no /AP on a malformed rectangle", "/Subtype /Widget /Rect [0 0 0] /TU (Name)", form,
         {{&F::widgets_without_appearances, kNoAppearance}}},
        {"not a widget", "/Subtype /Square /Rect [10 10 20 20]", std::nullopt, {}},
    };
    const List lists[] = {&F::widgets_not_nested_in_form, &F::widgets_missing_tu_or_alt,
                          &F::widgets_without_appearances};
    for (const Case& c : cases) {
        FormPdf pdf;
        // The widget is always object 10; the fields and the stream exist in every case even where
        // unused.
        pdf.objects = {{10, "<< " + c.widget + " >>"},
                       {12, "<< /T (field) /TU (Field name) >>"},
                       {13, "<< /T (inner) /Parent 12 0 R >>"},
                       {14, "<< /T (loop) /Parent 15 0 R >>"},
                       {15, "<< /T (back) /Parent 14 0 R >>"}};
        pdf.streams[11] = {"/Subtype /Form /BBox [0 0 1 1]", ""};
        std::map<PdfObjectId, EnclosingElement> enclosing;
        if (c.element) enclosing[PdfObjectId{10, 0}] = *c.element;
        const FormSummary summary = inspected(pdf, false, enclosing);
        for (List list : lists) {
            std::vector<std::string> expected;
            for (const auto& [l, text] : c.expected)
                if (l == list) expected.push_back(at(10, "Widget annotation 0 on page 1 " + text));
            EXPECT_EQ(texts(summary.*list), expected) << c.name;
        }
    }
}

TEST(Forms, WidgetToleranceIsDoublePrecision) {
    // The same widget is of zero size for the annotation rule and not for
    // the widget rule.
    FormPdf pdf;
    // Its width of 1e-7 is below float epsilon (about 1.19e-7) and above double epsilon (about
    // 2.2e-16).
    pdf.objects[10] = "<< /Subtype /Widget /F 4 /Rect [0 0 0.0000001 0] >>";
    auto loaded = load(pdf);
    ASSERT_TRUE(loaded);
    const pdf::Dictionary& widget = *loaded->document.find(pdf::ObjectId{10, 0})->as_dictionary();
    // With the single-precision tolerance the rectangle counts as zero; with the double-precision
    // one it does not.
    EXPECT_EQ(annotations::zero_annotation_rect(loaded->document, widget, 1.1920929e-7, SafetyLimits{}), true);
    EXPECT_EQ(annotations::zero_annotation_rect(loaded->document, widget, 2.220446049250313e-16, SafetyLimits{}),
              false);
    auto annotation_summary = annotations::inspect(loaded->document, loaded->pages, false, {}, SafetyLimits{});
    ASSERT_TRUE(annotation_summary);
    // So the annotation inspector asks for no /AP, while the form inspector below still reports
    // the widget.
    EXPECT_TRUE(annotation_summary->missing_appearances_pdfa2.empty());
    EXPECT_EQ(texts(inspected(pdf).widgets_without_appearances),
              std::vector<std::string>{at(10, "Widget annotation 0 on page 1 " + kNoAppearance)});
}

TEST(Forms, WidgetPositionsAndSharing) {
    // Page 1: the null is position 0, Link 12 (no widget) is 1 and 10 is 2. Page 2: 10 at 0 is
    // skipped as already judged, the direct widget at 1 is reported without an id, and 11 is at 2.
    FormPdf pdf;
    // Positions count skipped elements; 10 is listed on both pages and
    // judged once, under page 1; 11 is direct and carries no object.
    pdf.first_page = "/Annots [null 12 0 R 10 0 R]";
    pdf.second_page = "/Annots [10 0 R << /Subtype /Widget /Rect [0 0 5 5] /TU (x) >> 11 0 R]";
    pdf.objects = {{10, "<< /Subtype /Widget /Rect [0 0 5 5] /TU (x) >>"},
                   {11, "<< /Subtype /Widget /Rect [0 0 5 5] /TU (x) >>"},
                   {12, "<< /Subtype /Link /Rect [0 0 5 5] >>"}};
    EXPECT_EQ(texts(inspected(pdf).widgets_without_appearances),
              (std::vector<std::string>{at(10, "Widget annotation 2 on page 1 " + kNoAppearance),
                                        "-: Widget annotation 1 on page 2 " + kNoAppearance,
                                        at(11, "Widget annotation 2 on page 2 " + kNoAppearance)}));
}

TEST(Forms, FieldTuLanguage) {
    const EnclosingElement with_lang{PdfObjectId{30, 0}, StructureType::Form, false, true};
    const EnclosingElement without_lang{PdfObjectId{30, 0}, StructureType::Form, false, false};
    struct Case {
        const char* name;
        std::string top_field;
        bool catalog_lang;
        std::optional<EnclosingElement> element;
        std::vector<std::string> expected;
    };
    // The finding is on the field that carries /TU, named by its position among /Fields and its
    // children.
    const std::string finding = " has /TU without an associated structure or catalog /Lang";
    // The structure element is attached to the field object 20, not to a widget. In the kid cases
    // the top field has no /TU, so only a kid can be reported. Kid 22 has no /T, so it is a widget
    // rather than a field and its /TU is not judged.
    const Case cases[] = {
        {"no language anywhere", "<< /T (a) /TU (Name) >>", false, std::nullopt, {at(20, "AcroForm field 0" + finding)}},
        {"a catalog /Lang", "<< /T (a) /TU (Name) >>", true, std::nullopt, {}},
        {"an element with a language", "<< /T (a) /TU (Name) >>", false, with_lang, {}},
        {"an element without one", "<< /T (a) /TU (Name) >>", false, without_lang, {at(20, "AcroForm field 0" + finding)}},
        {"a null /TU", "<< /T (a) /TU null >>", false, std::nullopt, {}},
        {"a named kid", "<< /T (a) /Kids [21 0 R] >>", false, std::nullopt,
         {at(21, "AcroForm field 0 child 0" + finding)}},
        {"a widget kid is no field", "<< /T (a) /Kids [22 0 R] >>", false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        FormPdf pdf;
        pdf.catalog = "/AcroForm << /Fields [20 0 R] >>";
        pdf.first_page = "";
        pdf.objects = {{20, c.top_field},
                       {21, "<< /T (b) /TU (Inner) /Parent 20 0 R >>"},
                       {22, "<< /Subtype /Widget /TU (Widget) /Parent 20 0 R >>"}};
        std::map<PdfObjectId, EnclosingElement> enclosing;
        // With no element, only catalog_lang can supply a language.
        if (c.element) enclosing[PdfObjectId{20, 0}] = *c.element;
        EXPECT_EQ(texts(inspected(pdf, c.catalog_lang, enclosing).tu_language_failures), c.expected) << c.name;
    }
}

// The field walk as both inspectors see it.
std::vector<std::string> walked(const FormPdf& input, const SafetyLimits& limits, std::optional<PdfError>& error) {
    std::vector<std::string> visits;
    auto loaded = load(input);
    if (!loaded) return visits;
    auto catalog = resolve_catalog(loaded->document, 32);
    // The fixtures given to this helper always have a catalog /AcroForm; resolve accepts a direct
    // or referenced dictionary.
    const pdf::Object* form = (*catalog)->dictionary->get("AcroForm");
    const pdf::Dictionary* acro_form = loaded->document.resolve(*form)->as_dictionary();
    auto r = forms::walk_fields(loaded->document, *acro_form, limits,
                                [&](const pdf::Dictionary&, std::optional<PdfObjectId> id,
                                    const std::string& context) -> PdfResult<void> {
                                    // Each visit is turned into its display text so the walk order
                                    // can be compared with plain strings.
                                    visits.push_back(texts(std::vector<RuleFailure>{RuleFailure{id, context}}).front());
                                    return {};
                                });
    // The visits made before an error are still returned.
    if (!r) error = r.error();
    return visits;
}

TEST(Forms, FieldWalk) {
    FormPdf pdf;
    pdf.first_page = "";
    // /Fields holds 20, 21, a direct dictionary, 20 again and the integer 5. The expected walk
    // lists 20 once and never visits the integer.
    pdf.catalog = "/AcroForm << /Fields [20 0 R 21 0 R << /FT /Tx >> 20 0 R 5] >>";
    pdf.objects = {
        {20, "<< /T (a) /Kids [22 0 R 23 0 R 24 0 R] >>"},
        {22, "<< /T (b) >>"},
        // Without /T (or with a null one) a kid is a widget: what hangs
        // below it is not walked.
        {23, "<< /Kids [25 0 R] >>"},
        {24, "<< /T null /Kids [26 0 R] >>"},
        {25, "<< /T (under a widget) >>"},
        {26, "<< /T (under a null name) >>"},
        // 27 lists its own parent as a kid.
        {21, "<< /T (c) /Kids [27 0 R] >>"},
        {27, "<< /T (d) /Kids [21 0 R] >>"},
    };
    std::optional<PdfError> error;
    // Only kids with a /T are walked as fields, and 27's kid 21 is not visited again, so the cycle
    // ends. The direct field has no id and gets "-:".
    EXPECT_EQ(walked(pdf, SafetyLimits{}, error),
              (std::vector<std::string>{"20 0: AcroForm field 0", "22 0: AcroForm field 0 child 0",
                                        "21 0: AcroForm field 1", "27 0: AcroForm field 1 child 0",
                                        "-: AcroForm field 2"}));
    // Cycles, repeats and non-dictionary entries end the walk quietly, without an error.
    EXPECT_FALSE(error);
}

TEST(Forms, FieldWalkLimits) {
    // Fields 20 > 21 > 22 > 23: the deepest at depth 3; 8 elements walked.
    FormPdf pdf;
    pdf.first_page = "";
    // The four fields after 20 are flat, so the walk visits 4 chain fields plus 4 others, 8 in
    // all.
    pdf.catalog = "/AcroForm << /Fields [20 0 R 30 0 R 31 0 R 32 0 R 33 0 R] >>";
    pdf.objects = {{20, "<< /T (a) /Kids [21 0 R] >>"}, {21, "<< /T (b) /Kids [22 0 R] >>"},
                   {22, "<< /T (c) /Kids [23 0 R] >>"}, {23, "<< /T (d) >>"},
                   {30, "<< /T (e) >>"}, {31, "<< /T (f) >>"}, {32, "<< /T (g) >>"}, {33, "<< /T (h) >>"}};
    struct Case {
        const char* name;
        std::size_t depth;
        std::size_t objects;
        std::optional<std::string> error;
    };
    // A depth limit of 3 allows field 23 at depth 3, and 2 rejects it. An object budget of 8
    // covers the 8 visits, and 7 is one short.
    const Case cases[] = {
        {"at the depth limit", 3, 100, std::nullopt},
        {"one level too deep", 2, 100, "reference chain exceeds the configured depth of 2"},
        {"at the step budget", 3, 8, std::nullopt},
        {"one step over", 3, 7, "PDF contains 8 objects, exceeding the 7-object limit"},
    };
    for (const Case& c : cases) {
        SafetyLimits limits;
        limits.max_reference_depth = c.depth;
        limits.max_object_count = c.objects;
        std::optional<PdfError> error;
        walked(pdf, limits, error);
        // Errors are compared by their displayed text.
        EXPECT_EQ(error ? std::optional<std::string>(error->display()) : std::nullopt, c.error) << c.name;
        // The form inspection ends with the same error.
        auto summary = inspect_forms(pdf, false, {}, limits);
        EXPECT_EQ(summary ? std::nullopt : std::optional<std::string>(summary.error().display()), c.error) << c.name;
    }
}

const std::string kXfaNamespace = R"(xmlns:xdp="http://ns.adobe.com/xdp/")";
// An XDP document whose config packet sets dynamicRender to required, the positive case the other
// rows vary.
const std::string kDynamic =
    R"(<?xml version="1.0" encoding="UTF-8"?><xdp:xdp )" + kXfaNamespace +
    R"(><config xmlns="http://www.xfa.org/schema/xci/3.0/"><acrobat><acrobat7><dynamicRender>required</dynamicRender></acrobat7></acrobat></config></xdp:xdp>)";

// Each byte becomes two uppercase hex digits, high nibble first, so '<' (0x3C) gives "3C". The
// trailing '>' is the ASCIIHexDecode end-of-data marker.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

TEST(Forms, DynamicXfa) {
    struct Case {
        const char* name;
        std::string xfa;
        std::string packet;
        std::string filter;
        bool dynamic;
    };
    // Nine levels of entities that expand tenfold each. The literal "required" in the second
    // element does not help, because a document with a DTD is rejected as a whole, as the DTD case
    // shows.
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
        R"(<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">)"
        R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">)"
        R"(<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">)"
        R"(<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">)"
        R"(<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">)"
        R"(<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">)"
        R"(<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">)"
        R"(<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">]>)"
        R"(<config><dynamicRender>&lol9;</dynamicRender><dynamicRender>required</dynamicRender></config>)";
    std::string deep;
    // 129 wrapping elements put dynamicRender deeper than the parser accepts, so the case is
    // expected not to be dynamic.
    for (int i = 0; i < 129; ++i) deep += "<a>";
    deep += "<dynamicRender>required</dynamicRender>";
    for (int i = 0; i < 129; ++i) deep += "</a>";
    const std::string preamble = "<xdp:xdp " + kXfaNamespace + ">";
    // The text must be exactly "required", whatever the namespace prefix. In an /XFA array names
    // and streams alternate, so a stream counts only after a name. An undecodable filter, invalid
    // UTF-8, malformed XML, any DTD or entity, deep nesting and a string /XFA all make the form
    // not dynamic, and none of them is an error.
    const Case cases[] = {
        {"a dynamic stream", "30 0 R", kDynamic, "", true},
        {"text with a blank", "30 0 R", "<config><dynamicRender> required</dynamicRender></config>", "", false},
        {"static rendering", "30 0 R", "<config><dynamicRender>forbidden</dynamicRender></config>", "", false},
        {"any namespace prefix", "30 0 R", R"(<c:config xmlns:c="urn:c"><c:dynamicRender>required</c:dynamicRender></c:config>)",
         "", true},
        {"the second packet of an array", "[(preamble) 31 0 R (config) 30 0 R (postamble) 32 0 R]", kDynamic, "", true},
        {"a packet at a name position", "[30 0 R (config)]", kDynamic, "", false},
        {"a hex-encoded packet", "30 0 R", hex(kDynamic), "/Filter /ASCIIHexDecode", true},
        {"a filter that cannot be undone", "30 0 R", kDynamic, "/Filter /DCTDecode", false},
        {"not UTF-8", "30 0 R", "<config><dynamicRender>required</dynamicRender>\xFF</config>", "", false},
        {"not well-formed", "30 0 R", "<config><dynamicRender>required</dynamicRender>", "", false},
        {"a DTD", "30 0 R",
         "<!DOCTYPE config [<!ELEMENT config ANY>]><config><dynamicRender>required</dynamicRender></config>", "",
         false},
        {"an entity spelling required", "30 0 R",
         R"(<!DOCTYPE config [<!ENTITY r "required">]><config><dynamicRender>&r;</dynamicRender></config>)", "",
         false},
        {"a billion laughs", "30 0 R", laughs, "", false},
        {"nested too deep", "30 0 R", deep, "", false},
        {"a string", "(<dynamicRender>required</dynamicRender>)", kDynamic, "", false},
    };
    for (const Case& c : cases) {
        FormPdf pdf;
        pdf.first_page = "";
        pdf.catalog = "/AcroForm 5 0 R";
        // The finding lands on AcroForm object 5.
        pdf.objects[5] = "<< /Fields [] /XFA " + c.xfa + " >>";
        pdf.streams[30] = {c.filter, c.packet};
        // Streams 31 and 32 wrap the config packet only in the array case.
        pdf.streams[31] = {"", preamble};
        pdf.streams[32] = {"", "</xdp:xdp>"};
        const std::vector<std::string> expected =
            c.dynamic ? std::vector<std::string>{at(5, "the catalog AcroForm contains dynamic XFA")}
                      : std::vector<std::string>{};
        EXPECT_EQ(texts(inspected(pdf).dynamic_xfa_forms), expected) << c.name;
    }
}

TEST(Forms, XfaDecodeLimit) {
    // The decoded size of the dynamic document, used as the limit.
    const std::size_t size = kDynamic.size();
    struct Case {
        const char* name;
        std::string xfa;
        std::string filter;
        std::string packet;
        std::size_t limit;
        bool error;
    };
    // Limits of size and size-1 sit exactly at and one byte under the decoded size. If kDynamic
    // were 300 bytes, the stored hex would be 601 bytes, but a limit of 300 still passes.
    const Case cases[] = {
        {"a stream at the limit", "30 0 R", "", kDynamic, size, false},
        {"one byte over", "30 0 R", "", kDynamic, size - 1, true},
        {"a packet one byte over", "[(config) 30 0 R]", "", kDynamic, size - 1, true},
        // The limit is on decoded bytes: the stored hex is twice as long.
        {"a hex packet at the limit", "30 0 R", "/Filter /ASCIIHexDecode", hex(kDynamic), size, false},
        {"a hex packet one byte over", "30 0 R", "/Filter /ASCIIHexDecode", hex(kDynamic), size - 1, true},
    };
    for (const Case& c : cases) {
        FormPdf pdf;
        pdf.first_page = "";
        pdf.catalog = "/AcroForm << /XFA " + c.xfa + " >>";
        pdf.streams[30] = {c.filter, c.packet};
        SafetyLimits limits;
        // Only the decoded-stream limit is changed; the other limits keep their defaults.
        limits.max_decoded_stream_size = c.limit;
        auto summary = inspect_forms(pdf, false, {}, limits);
        if (!c.error) {
            ASSERT_TRUE(summary) << c.name << ": " << summary.error().display();
            EXPECT_EQ(summary->dynamic_xfa_forms.size(), 1u) << c.name;
            // Cases within the limit must still detect the dynamic form.
            continue;
        }
        ASSERT_FALSE(summary) << c.name;
        // The error is of the XfaDecodeLimit kind and carries the configured limit, not the size
        // of the stream.
        ASSERT_TRUE(summary.error().is<PdfError::XfaDecodeLimit>()) << c.name;
        EXPECT_EQ(summary.error().get_if<PdfError::XfaDecodeLimit>()->limit, size - 1) << c.name;
        EXPECT_EQ(summary.error().display(),
                  "an XFA stream exceeds the decoded-size limit of " + std::to_string(size - 1) + " bytes")
            << c.name;
    }
}

TEST(Forms, Rules) {
    FormSummary summary;
    summary.invalid_need_appearances = {{PdfObjectId{5, 0}, "need"}};
    // Two widget failures, so the tests can see how failures in one list become rule entries.
    summary.widgets_without_appearances = {{PdfObjectId{10, 0}, "w0"}, {PdfObjectId{11, 0}, "w1"}};
    summary.widgets_missing_tu_or_alt = {{std::nullopt, "tu"}};
    summary.widgets_not_nested_in_form = {{PdfObjectId{10, 0}, "tag"}};
    summary.dynamic_xfa_forms = {{PdfObjectId{5, 0}, "xfa"}};
    summary.tu_language_failures = {{PdfObjectId{20, 0}, "lang"}};
    using Reported = std::vector<std::tuple<std::string, std::string, std::optional<PdfObjectId>>>;
    auto reported = [](const ValidationFailures& failures) {
        Reported out;
        for (const ValidationFailure& f : failures.entries) out.emplace_back(f.rule_id, f.message, f.object_id);
        return out;
    };
    // For the PDF/A profiles the widget rule reports its first message, w0, with no object id, and
    // only these two rules produce entries.
    const Reported pdfa = {{"PDFA1B-ACROFORM-NEED-APPEARANCES-001", "need", PdfObjectId{5, 0}},
                           {"PDFA1B-WIDGET-APPEARANCE-001", "w0", std::nullopt}};
    for (ValidationProfile profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2u, ValidationProfile::PdfA3a}) {
        ValidationFailures failures;
        validate_forms(summary, profile, failures);
        EXPECT_EQ(reported(failures), pdfa);
        // failed_checks counts the NeedAppearances failure and both widget failures: 1 + 2 = 3.
        EXPECT_EQ(failures.failed_checks, 3u);
    }
    ValidationFailures none;
    // validate_forms reports nothing for PDF/UA-1; the PDF/UA form rules live in the two functions
    // below.
    validate_forms(summary, ValidationProfile::PdfUa1, none);
    EXPECT_TRUE(none.entries.empty());

    ValidationFailures ua;
    validate_pdfua_dynamic_xfa(summary, ua);
    validate_pdfua_forms(summary, ua);
    // The order of the entries follows the call order: XFA first, then /TU or /Alt, then form
    // tagging. Neither widgets_without_appearances nor tu_language_failures appears.
    EXPECT_EQ(reported(ua), (Reported{{"PDFUA1-DYNAMIC-XFA-001", "xfa", PdfObjectId{5, 0}},
                                      {"PDFUA1-FORM-FIELD-TU-ALT-001", "tu", std::nullopt},
                                      {"PDFUA1-WIDGET-FORM-TAG-001", "tag", PdfObjectId{10, 0}}}));
}

}  // namespace
}  // namespace tarn
