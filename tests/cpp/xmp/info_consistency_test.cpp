/*
 * Tests for validate_info_consistency, which compares Info dictionary entries such as Title,
 * Author and the two dates with their XMP values and appends Metadata failures to a
 * ValidationFailures. Each test builds a PdfDocument through document_with, runs the check through
 * run, and inspects the resulting rule ids, messages, object ids and categories. Text entries must
 * match exactly one XMP value byte for byte. Author must equal the sole dc:creator item held in a
 * single container. Dates are compared as instants rather than as text. Failures come out in a
 * fixed entry order and carry whatever info_object the document holds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarn/core/report.hpp"
#include "tarn/validation/collection.hpp"
#include "tarn/xmp/info_consistency.hpp"

namespace tarn {
namespace {

// Object id that document_with puts on every document, so failures are expected to carry it as
// their object_id unless a test overrides info_object afterwards.
const PdfObjectId kInfoObject{12, 0};

// Builds a minimal document whose Info dictionary holds exactly the given entries; passing
// std::nullopt leaves the document without parsed XMP.
PdfDocument document_with(std::map<std::string, std::string> info, std::optional<XmpMetadata> xmp) {
    PdfDocument document;
    document.info.values = std::move(info);
    document.info_object = kInfoObject;
    document.xmp = std::move(xmp);
    return document;
}

// Runs the check on a fresh failure list, so each call sees only the failures that this one
// document produces.
ValidationFailures run(const PdfDocument& document) {
    ValidationFailures failures;
    validate_info_consistency(document, failures);
    return failures;
}

// Flattens the failures to their rule ids in report order, so ordering can be compared as a single
// vector.
std::vector<std::string> rules_of(const ValidationFailures& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures.entries) out.push_back(f.rule_id);
    return out;
}

using List = std::vector<std::string> XmpMetadata::*;

// Each case sets one Info text entry and fills only that entry's own XMP list; an agreeing case
// has an empty rule. Every case is then rerun against a packet where the same text sits in all the
// other lists but not the entry's own, and that run must always fail.
TEST(InfoConsistency, TextEntriesNeedOneEqualXmpValue) {
    struct Case {
        std::string key;
        List list;
        std::string info;
        std::vector<std::string> values;
        // Empty when the pair agrees.
        std::string rule;
        std::string message;
    };
    // A list holding the matching value twice still fails, so the rule is exactly one equal value,
    // not any equal value. The composed and decomposed e-acute pair shows that the comparison
    // works on bytes.
    const std::vector<Case> cases = {
        {"Title", &XmpMetadata::title_x_default, "Report", {"Report"}, "", ""},
        {"Title", &XmpMetadata::title_x_default, "Report", {"Report "}, "PDFA1B-INFO-TITLE-001",
         R"(Info Title "Report" is not equivalent to dc:title['x-default'] ["Report "])"},
        {"Title", &XmpMetadata::title_x_default, "Report", {}, "PDFA1B-INFO-TITLE-001",
         R"(Info Title "Report" is not equivalent to dc:title['x-default'] [])"},
        {"Title", &XmpMetadata::title_x_default, "Report", {"Report", "Report"}, "PDFA1B-INFO-TITLE-001",
         R"(Info Title "Report" is not equivalent to dc:title['x-default'] ["Report", "Report"])"},
        // Byte equality: no case folding, no Unicode normalisation.
        {"Title", &XmpMetadata::title_x_default, "report", {"Report"}, "PDFA1B-INFO-TITLE-001",
         R"(Info Title "report" is not equivalent to dc:title['x-default'] ["Report"])"},
        {"Title", &XmpMetadata::title_x_default, "Caf\u00e9", {"Cafe\u0301"}, "PDFA1B-INFO-TITLE-001",
         "Info Title \"Caf\u00e9\" is not equivalent to dc:title['x-default'] [\"Cafe\u0301\"]"},
        {"Title", &XmpMetadata::title_x_default, "", {""}, "", ""},
        // Quotation marks and line breaks are escaped in the message.
        {"Title", &XmpMetadata::title_x_default, "say \"hi\"\n", {"say hi"}, "PDFA1B-INFO-TITLE-001",
         R"(Info Title "say \"hi\"\n" is not equivalent to dc:title['x-default'] ["say hi"])"},
        {"Subject", &XmpMetadata::description_x_default, "About", {"About"}, "", ""},
        {"Subject", &XmpMetadata::description_x_default, "About", {"Other"}, "PDFA1B-INFO-SUBJECT-001",
         R"(Info Subject "About" is not equivalent to dc:description['x-default'] ["Other"])"},
        {"Keywords", &XmpMetadata::keywords, "a, b", {"a, b"}, "", ""},
        {"Keywords", &XmpMetadata::keywords, "a, b", {"a,b"}, "PDFA1B-INFO-KEYWORDS-001",
         R"(Info Keywords "a, b" is not equivalent to pdf:Keywords ["a,b"])"},
        {"Creator", &XmpMetadata::creator_tools, "Writer", {"Writer"}, "", ""},
        {"Creator", &XmpMetadata::creator_tools, "Writer", {}, "PDFA1B-INFO-CREATOR-001",
         R"(Info Creator "Writer" is not equivalent to xmp:CreatorTool [])"},
        {"Producer", &XmpMetadata::producers, "tarn 1.0", {"tarn 1.0"}, "", ""},
        {"Producer", &XmpMetadata::producers, "tarn 1.0", {"tarn 1.1"}, "PDFA1B-INFO-PRODUCER-001",
         R"(Info Producer "tarn 1.0" is not equivalent to pdf:Producer ["tarn 1.1"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + c.info);
        XmpMetadata xmp;
        // Pointer-to-member assignment puts the case's values into the one list the case names,
        // leaving the other four empty.
        xmp.*c.list = c.values;
        // The same value under another entry's property must not count.
        XmpMetadata elsewhere;
        for (List other : {&XmpMetadata::title_x_default, &XmpMetadata::description_x_default,
                           &XmpMetadata::keywords, &XmpMetadata::creator_tools, &XmpMetadata::producers}) {
            // Every other list gets the Info text, so a lookup under the wrong property would find
            // a match and hide the failure.
            if (other != c.list) elsewhere.*other = {c.info};
        }
        for (const bool own : {true, false}) {
            const XmpMetadata& packet = own ? xmp : elsewhere;
            const auto failures = run(document_with({{c.key, c.info}}, packet));
            // Only the own-packet run of an agreeing case expects silence. The elsewhere run
            // always fails, even for agreeing cases, because the entry's own list is empty there.
            if (own && c.rule.empty()) {
                EXPECT_TRUE(failures.entries.empty());
                continue;
            }
            ASSERT_EQ(failures.entries.size(), 1u);
            const auto& f = failures.entries.front();
            EXPECT_EQ(f.category, FailureCategory::Metadata);
            EXPECT_EQ(f.object_id, std::optional<PdfObjectId>(kInfoObject));
            if (own) {
                EXPECT_EQ(f.rule_id, c.rule);
                EXPECT_EQ(f.message, c.message);
            } else {
                // The case's expected message lists c.values, but in the elsewhere run the own
                // list is empty, so only the fixed phrase is checked.
                EXPECT_NE(f.message.find("is not equivalent to"), std::string::npos) << f.message;
            }
        }
    }
}

// With no XMP at all, every present text entry is reported against an empty list. There is one
// failure per entry, in Title, Subject, Keywords, Creator, Producer order.
TEST(InfoConsistency, TextEntriesWithoutXmpListNoValues) {
    const auto failures = run(document_with(
        {{"Title", "T"}, {"Subject", "S"}, {"Keywords", "K"}, {"Creator", "C"}, {"Producer", "P"}}, std::nullopt));
    std::vector<std::string> messages;
    for (const auto& f : failures.entries) messages.push_back(f.message);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            R"(Info Title "T" is not equivalent to dc:title['x-default'] [])",
                            R"(Info Subject "S" is not equivalent to dc:description['x-default'] [])",
                            R"(Info Keywords "K" is not equivalent to pdf:Keywords [])",
                            R"(Info Creator "C" is not equivalent to xmp:CreatorTool [])",
                            R"(Info Producer "P" is not equivalent to pdf:Producer [])",
                        }));
}

// Author agrees only when the XMP has dc:creator in exactly one container holding one item equal
// to the Author text. The message prints the creator list as Some([...]), or None when there is no
// XMP. For example, "A; B" against the items A and B fails because the Author text is not split at
// the semicolon.
TEST(InfoConsistency, AuthorMustBeTheSoleCreator) {
    struct Case {
        std::string author;
        bool xmp_present;
        std::vector<std::string> creators;
        std::size_t containers;
        // Empty when the pair agrees.
        std::string message;
    };
    const std::vector<Case> cases = {
        {"A; B", true, {"A; B"}, 1, ""},
        {"A; B", true, {"A", "B"}, 1,
         R"(Info Author "A; B" does not equal the sole dc:creator entry Some(["A", "B"]))"},
        // One value, but spread over two dc:creator properties.
        {"A; B", true, {"A; B"}, 2,
         R"(Info Author "A; B" does not equal the sole dc:creator entry Some(["A; B"]))"},
        {"A", true, {"B"}, 1, R"(Info Author "A" does not equal the sole dc:creator entry Some(["B"]))"},
        {"A", true, {}, 0, R"(Info Author "A" does not equal the sole dc:creator entry Some([]))"},
        {"A", true, {}, 1, R"(Info Author "A" does not equal the sole dc:creator entry Some([]))"},
        {"A", false, {}, 0, R"(Info Author "A" does not equal the sole dc:creator entry None)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::optional<XmpMetadata> xmp;
        if (c.xmp_present) {
            xmp.emplace();
            xmp->creators = c.creators;
            // creator_container_count is set apart from the items, so a case can claim two
            // containers while listing a single value.
            xmp->creator_container_count = c.containers;
        }
        const auto failures = run(document_with({{"Author", c.author}}, xmp));
        if (c.message.empty()) {
            EXPECT_TRUE(failures.entries.empty());
            continue;
        }
        ASSERT_EQ(failures.entries.size(), 1u);
        // failure builds the expected entry from rule id, message, the info object and category,
        // and the whole entry is compared against it.
        EXPECT_EQ(failures.entries.front(),
                  failure("PDFA1B-INFO-AUTHOR-001", c.message, kInfoObject, FailureCategory::Metadata));
    }
}

// Every case runs for both CreationDate and ModDate. Both sides are read as instants: noon at
// +01'00' equals 11:00Z, so the first case agrees while 12:00Z does not. A missing Info entry or
// an empty XMP list is not reported; two values or an unparsable side are. When the date's own
// property is flagged as having an invalid type, the pair is skipped, but the other date's flag
// does not suppress it.
TEST(InfoConsistency, DatesCompareAsInstants) {
    // Keys in the form the tests place in invalid_predefined_xmp_value_types: the namespace in
    // braces, then the property name, then the expected value type.
    const std::string create_shape = "{http://ns.adobe.com/xap/1.0/}CreateDate (date)";
    const std::string modify_shape = "{http://ns.adobe.com/xap/1.0/}ModifyDate (date)";
    struct Case {
        std::string name;
        std::optional<std::string> info;
        std::vector<std::string> values;
        std::vector<std::string> bad_shapes;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"same instant", "D:20240101120000+01'00'", {"2024-01-01T11:00:00Z"}, {}, false},
        {"other instant", "D:20240101120000+01'00'", {"2024-01-01T12:00:00Z"}, {}, true},
        {"two values", "D:20240101120000Z", {"2024-01-01T12:00:00Z", "2024-01-01T12:00:00Z"}, {}, true},
        {"info not a date", "yesterday", {"2024-01-01T12:00:00Z"}, {}, true},
        {"xmp not a date", "D:20240101120000Z", {"yesterday"}, {}, true},
        {"no xmp value", "D:20240101120000Z", {}, {}, false},
        {"no info entry", std::nullopt, {"2024-01-01T12:00:00Z"}, {}, false},
        {"own shape flagged", "D:20240101120000Z", {"yesterday"}, {"own"}, false},
        {"other shape flagged", "D:20240101120000Z", {"yesterday"}, {"other"}, true},
    };
    // Binds each Info key to its XMP list, its own and the other date's type key, the label used
    // in messages and its rule id. The references point at the two strings above, which outlive
    // the loop.
    struct Pair {
        std::string key;
        List list;
        const std::string& own_shape;
        const std::string& other_shape;
        std::string label;
        std::string rule;
    };
    const std::vector<Pair> pairs = {
        {"CreationDate", &XmpMetadata::create_dates, create_shape, modify_shape, "xmp:CreateDate",
         "PDFA1B-INFO-CREATIONDATE-001"},
        {"ModDate", &XmpMetadata::modify_dates, modify_shape, create_shape, "xmp:ModifyDate",
         "PDFA1B-INFO-MODDATE-001"},
    };
    for (const auto& pair : pairs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(pair.key + ": " + c.name);
            XmpMetadata xmp;
            xmp.*pair.list = c.values;
            for (const auto& shape : c.bad_shapes) {
                // A case names its flag as own or other, so the same table serves both pairs, with
                // each word mapping to the opposite property in the second pair.
                xmp.invalid_predefined_xmp_value_types.insert(shape == "own" ? pair.own_shape : pair.other_shape);
            }
            std::map<std::string, std::string> info;
            // For the no-info-entry case the key is left out entirely, rather than set to an empty
            // string.
            if (c.info) info[pair.key] = *c.info;
            const auto failures = run(document_with(info, xmp));
            if (!c.reported) {
                EXPECT_TRUE(failures.entries.empty());
                continue;
            }
            ASSERT_EQ(failures.entries.size(), 1u);
            // Rebuilds the expected list text by quoting each value and joining with comma and
            // space inside brackets, so {"a","b"} becomes ["a", "b"]. *c.info is dereferenced only
            // for reported cases, and all of them have an Info value.
            std::vector<std::string> quoted_values;
            for (const auto& v : c.values) quoted_values.push_back("\"" + v + "\"");
            std::string list = "[";
            for (std::size_t i = 0; i < quoted_values.size(); ++i) list += (i ? ", " : "") + quoted_values[i];
            list += "]";
            EXPECT_EQ(failures.entries.front(),
                      failure(pair.rule,
                              "Info " + pair.key + " \"" + *c.info + "\" is not equivalent to " + pair.label + " " +
                                  list,
                              kInfoObject, FailureCategory::Metadata));
        }
    }
}

// Unlike text entries, dates are not reported when the XMP is absent, even though both Info dates
// are present.
TEST(InfoConsistency, DatesNeedTheXmp) {
    const auto failures =
        run(document_with({{"CreationDate", "D:20240101120000Z"}, {"ModDate", "D:20240101120000Z"}}, std::nullopt));
    EXPECT_TRUE(failures.entries.empty());
}

TEST(InfoConsistency, LocalDatesFollowTheEnvironmentZone) {
    // Both sides without a zone agree whatever the machine's zone is, which
    // is the point of comparing instants rather than texts.
    XmpMetadata xmp;
    xmp.create_dates = {"2024-06-01T08:00:00"};
    const auto failures = run(document_with({{"CreationDate", "D:20240601080000"}}, xmp));
    EXPECT_TRUE(failures.entries.empty());
}

// Every XMP list is filled, including a two-container creator layout that would fail for any
// Author. Even so, an Info dictionary without the compared keys yields nothing, with or without
// XMP.
TEST(InfoConsistency, AbsentInfoEntriesAreNeverReported) {
    XmpMetadata xmp;
    xmp.title_x_default = {"T"};
    xmp.creators = {"A", "B"};
    xmp.creator_container_count = 2;
    xmp.description_x_default = {"S"};
    xmp.keywords = {"K"};
    xmp.creator_tools = {"C"};
    xmp.producers = {"P"};
    xmp.create_dates = {"2024-01-01T00:00Z"};
    xmp.modify_dates = {"2024-01-01T00:00Z"};
    EXPECT_TRUE(run(document_with({}, xmp)).entries.empty());
    EXPECT_TRUE(run(document_with({}, std::nullopt)).entries.empty());
    // Entries outside the compared set do not count either.
    EXPECT_TRUE(run(document_with({{"Trapped", "True"}, {"Custom", "x"}}, std::nullopt)).entries.empty());
}

// All eight entries disagree: the text entries face empty XMP lists, and the year-only Info dates
// do not match the XMP dates. Failures must follow the fixed entry order, not the map's
// alphabetical key order. failed_checks must count each failure, and each failure copies
// info_object as it stands.
TEST(InfoConsistency, ReportsInEntryOrderAgainstTheInfoObject) {
    XmpMetadata xmp;
    xmp.create_dates = {"2000-01-01T00:00Z"};
    xmp.modify_dates = {"2000-01-01T00:00Z"};
    std::map<std::string, std::string> info = {
        {"Title", "T"},          {"Author", "A"},   {"Subject", "S"},
        {"Keywords", "K"},       {"Creator", "C"},  {"Producer", "P"},
        {"CreationDate", "D:2024"}, {"ModDate", "D:2024"},
    };
    const std::vector<std::string> order = {
        "PDFA1B-INFO-TITLE-001",    "PDFA1B-INFO-AUTHOR-001",  "PDFA1B-INFO-SUBJECT-001",
        "PDFA1B-INFO-KEYWORDS-001", "PDFA1B-INFO-CREATOR-001", "PDFA1B-INFO-PRODUCER-001",
        "PDFA1B-INFO-CREATIONDATE-001", "PDFA1B-INFO-MODDATE-001",
    };
    struct Case {
        std::optional<PdfObjectId> info_object;
    };
    // Each case overwrites info_object after document_with, so the same entries are checked
    // against another id and against none.
    for (const Case c : {Case{kInfoObject}, Case{PdfObjectId{3, 2}}, Case{std::nullopt}}) {
        PdfDocument document = document_with(info, xmp);
        document.info_object = c.info_object;
        const auto failures = run(document);
        EXPECT_EQ(rules_of(failures), order);
        EXPECT_EQ(failures.failed_checks, order.size());
        for (const auto& f : failures.entries) {
            EXPECT_EQ(f.object_id, c.info_object) << f.rule_id;
            EXPECT_EQ(f.category, FailureCategory::Metadata) << f.rule_id;
        }
    }
}

}  // namespace
}  // namespace tarn
