// Builds a tagged document whose structure tree the input describes: element
// types (standard, role-mapped, mapped in loops), kids that point anywhere
// (ancestors and the element itself included, missing objects, marked-content
// and object references, nested arrays), and table attributes with odd
// spans, scopes, headers and IDs. Whatever input is left over becomes the
// body of one element, or the tail of its dictionary, so bytes that do not
// parse reach the walk as well. The document-feature inspection runs under a
// chosen profile, then a full PDF/UA-1 validation; some inputs run with grid,
// span, depth and object limits small enough to be reached.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/document/resolution.hpp"
#include "tarn/structure/document_features.hpp"
#include "tarn/validation/driver.hpp"

#include "generated_pdf.hpp"

namespace {

using namespace tarn::fuzzing;

// Fixed objects; elements take the numbers from kFirstElement on, their
// indirect attribute dictionaries and /K arrays the two ranges after.
constexpr int kWidget = 5;
constexpr int kContent = 6;
constexpr int kIndirectInteger = 7;
constexpr int kIndirectString = 8;
constexpr int kRoleMapObject = 9;
constexpr int kIndirectName = 10;
constexpr int kLink = 11;
constexpr int kFreeGap = 12;  // inside the cross-reference table, but free
constexpr int kFirstElement = 20;
constexpr int kMaxElements = 24;
constexpr int kFirstAttribute = 50;
constexpr int kFirstKidArray = 80;
constexpr int kMissing = 150;  // beyond the table

constexpr std::string_view kTypes[] = {
    "Document", "Part", "Art", "Sect", "Div", "Caption", "TOC", "TOCI", "P", "H", "H1", "H2", "H3", "H4",
    "H5", "H6", "L", "LI", "Lbl", "LBody", "Table", "TR", "TH", "TD", "THead", "TBody", "TFoot", "Span",
    "Note", "Figure", "Formula", "Form", "Link", "NonStruct", "Quote",
    // Mapped through the role map when it has them.
    "MyTable", "MyRow", "MyCell", "MyHead", "MyList", "Loop1", "Loop2", "Self", "Chain1", "Unmapped",
    // Not valid UTF-8.
    "#FF#FE",
};
constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

constexpr const char* kSpans[] = {
    "",  "0", "-1", "1", "2", "3", "1.5", "/Two", "(2)", "1099511627776", "200", "9223372036854775807",
    "-9223372036854775808", "64", "7 0 R", "4096",
};
constexpr const char* kScopes[] = {"", "/Row", "/Column", "/Both", "/None", "(Row)", "8 0 R", "/Row"};
constexpr const char* kHeaders[] = {"", "[(h0)]", "[(h1) (h2)]", "[]", "(h0)", "[8 0 R]", "[(nothing)]", "[/h0 1]"};
constexpr const char* kIds[] = {"", "(h0)", "(h1)", "(h2)", "()", "/h0", "8 0 R", "(h3)"};
constexpr const char* kLangs[] = {"", "(en-US)", "()", "(x-!!)", "/en", "(de)", "150 0 R", "(en-US-x-private)"};
constexpr const char* kTexts[] = {"", "(text)", "()", "/text", "8 0 R", "150 0 R", "<FEFF0041>", "(text)"};
constexpr const char* kOwners[] = {"/O /Table", "/O /Layout", "", "/O /PrintField /Role /pb"};

constexpr const char* kRoleMaps[] = {
    "",
    "/RoleMap << /MyTable /Table /MyRow /TR /MyCell /TD /MyHead /TH /MyList /L >>",
    "/RoleMap << /MyTable /Table /MyRow /TR /MyCell /TD /Loop1 /Loop2 /Loop2 /Loop1 /Self /Self >>",
    "/RoleMap << /MyCell /TD /MyHead /TH /P /Span /Chain1 /Chain2 /Chain2 /Chain3 /Chain3 /TH >>",
    "/RoleMap 9 0 R",
    "/RoleMap 150 0 R",
    "/RoleMap [/MyTable /Table]",
    "/RoleMap << /MyTable /Loop1 /Loop1 /Loop2 /Loop2 /Loop1 /TD /TH /TH /TD /MyRow 10 0 R /MyList /L >>",
};

// `value` picks one of the elements, the StructTreeRoot or a missing object.
std::string element_ref(std::uint8_t value, int elements) {
    const int pick = value % (elements + 2);
    if (pick == elements) return ref(4);
    if (pick == elements + 1) return ref(value & 0x80 ? kMissing : kFreeGap);
    return ref(kFirstElement + pick);
}

std::string entry(const char* key, const char* value) {
    return *value ? std::string(" /") + key + " " + value : std::string();
}

std::string kid(Bytes& in, int elements) {
    const std::uint8_t kind = in.next();
    const std::uint8_t value = in.next();
    switch (kind % 9) {
        case 0:
        case 1:
            return element_ref(value, elements);
        case 2:
            return std::to_string(value % 8);
        case 3:
            return "<< /Type /MCR" + std::string(value & 1 ? " /Pg 3 0 R" : "") + " /MCID " +
                   std::to_string(value >> 1) + " >>";
        case 4:
            return "<< /Type /OBJR /Obj " + ref(value & 1 ? kWidget : kLink) + (value & 2 ? " /Pg 3 0 R" : "") + " >>";
        case 5:
            return "[" + element_ref(value, elements) + " " + std::to_string(value % 3) + "]";
        case 6:
            return ref(value & 1 ? kMissing : kFreeGap);
        case 7:
            // An element written inline, so it has no object number.
            return "<< /S /" + std::string(kTypes[value % kTypeCount]) + " /P 4 0 R /A << /O /Table /ColSpan " +
                   std::string(kSpans[value % 16][0] ? kSpans[value % 16] : "1") + " >> /K " +
                   element_ref(value >> 3, elements) + " >>";
        default:
            return "<< /Type " + ref(kIndirectName) + " >>";
    }
}

std::string attribute_dictionary(std::uint8_t owner, std::uint8_t spans, std::uint8_t cell) {
    return std::string("<< ") + kOwners[owner % 4] + entry("RowSpan", kSpans[spans & 15]) +
           entry("ColSpan", kSpans[spans >> 4]) + entry("Scope", kScopes[cell & 7]) +
           entry("Headers", kHeaders[(cell >> 3) & 7]) + " >>";
}

struct Settings {
    tarn::ValidationProfile profile = tarn::ValidationProfile::PdfUa1;
    tarn::SafetyLimits limits;
    tarn::pdf::ParseMode mode = tarn::pdf::ParseMode::Strict;
    bool lazy = false;
};

std::string document_from(Bytes& in, Settings& settings) {
    const std::uint8_t flags = in.next();
    constexpr tarn::ValidationProfile kProfiles[] = {tarn::ValidationProfile::PdfUa1, tarn::ValidationProfile::PdfA1a,
                                                     tarn::ValidationProfile::PdfA2a, tarn::ValidationProfile::PdfA2b};
    settings.profile = kProfiles[flags & 3];
    settings.limits.max_decoded_stream_size = 1 << 20;
    settings.limits.max_total_decoded_content_size = 4 << 20;
    // Shared kids let a few elements spend the whole visit budget; this one
    // is spent within the timeout under the sanitizers, so only work beyond
    // the budget shows up as a hang.
    settings.limits.max_object_count = 100000;
    switch ((flags >> 2) & 3) {
        case 2:
            settings.limits.max_table_grid_rows = 64;
            settings.limits.max_table_grid_columns = 64;
            settings.limits.max_table_grid_cells = 1024;
            settings.limits.max_table_span = 128;
            break;
        case 3:
            settings.limits.max_table_grid_rows = 4;
            settings.limits.max_table_grid_columns = 3;
            settings.limits.max_table_grid_cells = 8;
            settings.limits.max_table_span = 2;
            settings.limits.max_reference_depth = 6;
            settings.limits.max_object_count = 120;
            break;
        default:
            break;
    }
    settings.mode = flags & 0x10 ? tarn::pdf::ParseMode::Lenient : tarn::pdf::ParseMode::Strict;
    const bool raw_replaces_body = flags & 0x20;
    settings.lazy = flags & 0x40;
    const bool catalog_lang = flags & 0x80;

    const int elements = 1 + in.next() % kMaxElements;
    const std::uint8_t role_map = in.next();
    const std::uint8_t root_kids = in.next();
    const int raw_element = in.next() % elements;

    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked true >> "
                 "/ViewerPreferences << /DisplayDocTitle true >>" +
                 std::string(catalog_lang ? " /Lang (en-US)" : "") + " >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R /Annots [5 0 R 11 0 R] "
                 "/StructParents 0 /Tabs /S >>";
    std::string root_k;
    const int top = 1 + root_kids % 4;
    if (root_kids & 0x10) {
        root_k = ref(kFirstElement);
    } else {
        root_k = "[";
        for (int i = 0; i < top && i < elements; ++i) root_k += ref(kFirstElement + i) + " ";
        if (root_kids & 0x20) root_k += "0 ";
        root_k += "]";
    }
    objects[4] = "<< /Type /StructTreeRoot /K " + root_k + " " + kRoleMaps[role_map % 8] + " >>";
    objects[kWidget] = "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /P 3 0 R /StructParent 1 >>";
    const std::string content = "/P <</MCID 0>> BDC EMC /Span <</MCID 1 /Lang (en)>> BDC EMC "
                                "/TD <</MCID 2>> BDC EMC /Artifact BMC EMC";
    objects[kContent] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    objects[kIndirectInteger] = "2";
    objects[kIndirectString] = "(h0)";
    objects[kRoleMapObject] = "<< /MyTable /Table /MyRow /TR /MyCell /TD /Loop1 /Loop2 /Loop2 /Loop1 >>";
    objects[kIndirectName] = "/TD";
    objects[kLink] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /StructParent 2 >>";

    for (int i = 0; i < elements; ++i) {
        const int number = kFirstElement + i;
        std::uint8_t e[8];
        for (std::uint8_t& b : e) b = in.next();
        std::string body = "<<";
        const std::uint8_t type = e[0] % (kTypeCount + 3);
        if (type < kTypeCount)
            body += " /S /" + std::string(kTypes[type]);
        else if (type == kTypeCount)
            body += " /S " + ref(kIndirectName);
        else if (type == kTypeCount + 1)
            body += " /S (TD)";

        // Kids: a count, given as one kid or an array, direct or indirect.
        const int count = e[1] & 7;
        if (!(e[1] & 0x10)) {
            std::string k;
            if (count == 1 && (e[1] & 0x08)) {
                k = kid(in, elements);
            } else {
                k = "[";
                for (int c = 0; c < count; ++c) k += kid(in, elements) + " ";
                k += "]";
            }
            if (e[1] & 0x80) {
                objects[kFirstKidArray + i] = k;
                k = ref(kFirstKidArray + i);
            }
            body += " /K " + k;
        }
        if (e[1] & 0x20) body += e[7] & 1 ? " /Pg 3 0 R" : " /Pg " + ref(kMissing);
        if (e[1] & 0x40) body += " /P " + (e[7] & 2 ? element_ref(e[7] >> 2, elements) : ref(4));

        // Attributes: one dictionary, arrays of them (with revision
        // numbers), indirect, or something else entirely.
        const std::string attributes = attribute_dictionary(e[2] >> 3, e[3], e[4]);
        switch (e[2] & 7) {
            case 1: body += " /A " + attributes; break;
            case 2: body += " /A [" + attributes + "]"; break;
            case 3: body += " /A [" + attributes + " 0]"; break;
            case 4:
                objects[kFirstAttribute + i] = attributes;
                body += " /A " + ref(kFirstAttribute + i);
                break;
            case 5:
                objects[kFirstAttribute + i] = attributes;
                body += " /A [<< /O /Layout /Placement /Block >> " + ref(kFirstAttribute + i) + "]";
                break;
            case 6: body += " /A 5"; break;
            case 7: body += " /A " + ref(kMissing); break;
            default: break;
        }
        body += entry("ID", kIds[e[5] & 7]);
        body += entry("Lang", kLangs[(e[5] >> 3) & 7]);
        body += entry("Alt", kTexts[e[6] & 7]);
        body += entry("ActualText", kTexts[(e[6] >> 3) & 7]);
        if (e[6] & 0x40) body += " /E (expansion)";
        if (e[6] & 0x80) body += " /Type /StructElem";
        objects[number] = body + " >>";
    }

    const std::string_view rest = in.rest();
    if (!rest.empty()) {
        std::string& body = objects[kFirstElement + raw_element];
        if (raw_replaces_body) {
            body.assign(rest);
        } else {
            body.resize(body.size() - 2);
            body.append(rest).append(" >>");
        }
    }
    return serialize(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Bytes in(data, size);
    Settings settings;
    const std::string pdf = document_from(in, settings);

    auto document = tarn::pdf::Document::load_borrowed(
        pdf, tarn::pdf::LoadOptions{settings.mode, settings.limits.max_decoded_stream_size});
    if (document) {
        auto catalog = tarn::resolve_catalog(*document, settings.limits.max_reference_depth);
        std::vector<tarn::PageEntry> pages;
        if (catalog && *catalog)
            if (auto collected = tarn::collect_pages(*document, *(*catalog)->dictionary, settings.limits))
                pages = std::move(*collected);
        tarn::DocumentFeatureSummary features;
        (void)tarn::document_features::inspect(*document, pages, settings.limits,
                                               tarn::FeatureDemand::for_profile(settings.profile), features);
    }

    auto report = tarn::validate_bytes_with_mode(pdf, tarn::ValidationProfile::PdfUa1, settings.limits,
                                                 tarn::ValidationMode::Exhaustive);
    if (report) (void)report->to_json();
    if (settings.lazy) (void)tarn::validate_bytes_lazy(pdf, tarn::ValidationProfile::PdfUa1, settings.limits);
    return 0;
}
