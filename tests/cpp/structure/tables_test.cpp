/*
 * Tests the table checks of the PDF/UA-1 structure inspection. The checks cover how cells land on
 * a grid from their row and column spans, how span and grid size limits stop inspection with an
 * error, how TH /Scope and TD /Headers decide whether a data cell has headers, and which kids a
 * Table may hold. Most cases build a tagged document with table_of, run inspect_features through
 * inspect_table_document, and compare one summary list against findings made with at, either at
 * the Table (object 10) or at a cell's object number. Two tests call lay_out_table and
 * table_cell_intersection_failures directly, one with a hand-made TableLayout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/structure_support.hpp"
#include "tarn/structure/tables.hpp"

namespace tarn {
namespace {

using testing::inspect_features;
using testing::ref;
using testing::TaggedPdf;
using List = std::vector<RuleFailure> StructureTreeSummary::*;
using S = StructureTreeSummary;

// A cell as written: its type and the entries it carries besides /S and /P.
struct Cell {
    // Structure type written after /S, so the same struct builds both TD and TH cells.
    std::string type = "TD";
    // Raw dictionary text spliced in after /P, usually an /A attribute from table_attributes or an
    // /ID; empty leaves the cell with only /S and /P.
    std::string entries;
};
using Row = std::vector<Cell>;

Cell td(std::string entries = "") { return {"TD", std::move(entries)}; }
Cell th(std::string entries = "") { return {"TH", std::move(entries)}; }
// Wraps entries in an attribute dictionary owned by Table; only spans and scope under this owner
// are read, as the Layout case in SpansShapeTheRows shows.
std::string table_attributes(const std::string& entries) { return "/A << /O /Table " + entries + " >>"; }

// A Table (object 10) whose TR kids hold the cells; returns the document
// and the object numbers of the cells, row by row.
struct BuiltTable {
    // Document under construction; root_entries is set so that the Table is the root's only kid.
    TaggedPdf pdf;
    // cells[r][i] is the object number of the i-th cell written in row r, which lets expectations
    // name a cell by position rather than by number.
    std::vector<std::vector<std::uint32_t>> cells;
};

BuiltTable table_of(const std::vector<Row>& rows, const std::string& table_entries = "") {
    BuiltTable built;
    TaggedPdf& pdf = built.pdf;
    // Reserves the Table's number before its content is known, because every TR must name it in /P
    // before the row list exists; pdf.set fills it at the end.
    const auto table = pdf.add("");
    std::string row_refs;
    for (const Row& row : rows) {
        // Reserved the same way: its cells need the TR's number for /P, and the TR needs theirs
        // for /K.
        const auto tr = pdf.add("");
        row_refs += ref(tr) + " ";
        std::string cell_refs;
        built.cells.emplace_back();
        for (const Cell& cell : row) {
            // Cells are added in row order right after their TR, so numbering runs table, first
            // TR, its cells, next TR and so on; for two 2-cell rows that is 10, 11, 12, 13, 14,
            // 15, 16.
            const auto number = pdf.add("<< /S /" + cell.type + " /P " + ref(tr) + " " + cell.entries + " >>");
            cell_refs += ref(number) + " ";
            built.cells.back().push_back(number);
        }
        // An empty row still gets an empty /K array, which the "no cells at all" case relies on.
        pdf.set(tr, "<< /S /TR /P " + ref(table) + " /K [" + cell_refs + "] >>");
    }
    // table_entries lands after /K, so a caller can add entries to the Table dictionary itself.
    pdf.set(table, "<< /S /Table /P 4 0 R /K [" + row_refs + "] " + table_entries + " >>");
    pdf.root_entries = "/K " + ref(table);
    return built;
}

// Profile is fixed to PdfUa1 because the table rules are read under it; limits default to a
// value-initialised SafetyLimits.
StructureTreeSummary inspect_table_document(const TaggedPdf& pdf, const SafetyLimits& limits = {}) {
    auto summary = inspect_features(pdf, ValidationProfile::PdfUa1, limits);
    // On failure the error text is printed and an empty summary is returned, so the test keeps
    // running and its list comparisons fail instead of dereferencing an error.
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? std::move(*summary) : DocumentFeatureSummary{};
}

constexpr const char* kColumns = "a Table structure element has columns spanning different numbers of rows";
constexpr const char* kRows = "a Table structure element has rows spanning different numbers of columns";
constexpr const char* kNoHeaders =
    "a TD has no /Headers attribute and its headers cannot be determined algorithmically";

// Findings in these tests always carry generation 0, matching the objects TaggedPdf writes.
RuleFailure at(std::uint32_t number, std::string text) { return {PdfObjectId{number, 0}, std::move(text)}; }

// Each case names which of the two span findings the Table must get; both lists are compared
// whole, so a missing or an extra finding fails.
TEST(TableGrid, SpansShapeTheRows) {
    const std::string col2 = table_attributes("/ColSpan 2");
    const std::string row2 = table_attributes("/RowSpan 2");
    struct Case {
        const char* name;
        std::vector<Row> rows;
        // unequal_columns means the columns end at different rows; unequal_rows means the rows
        // cover different numbers of columns.
        bool unequal_columns, unequal_rows;
    };
    const Case cases[] = {
        {"2x2", {{td(), td()}, {td(), td()}}, false, false},
        {"a first-row ColSpan 2 over two cells", {{td(col2)}, {td(), td()}}, false, false},
        {"a first-row RowSpan 2 pushes the next row right", {{td(row2), td()}, {td()}}, false, false},
        {"a short row", {{td(), td()}, {td()}}, true, true},
        {"a short middle row", {{td(), td()}, {td()}, {td(), td()}}, false, true},
        {"a last-row RowSpan 2", {{td(), td()}, {td(row2), td()}}, true, false},
        {"RowSpan 0, -3, 2.5, a string and a name count as 1",
         {{td(table_attributes("/RowSpan 0")), td(table_attributes("/RowSpan -3"))},
          {td(table_attributes("/RowSpan 2.5")), td(table_attributes("/RowSpan (2)"))},
          {td(table_attributes("/ColSpan /Two")), td()}},
         false, false},
        {"spans outside a Table attribute do not count",
         {{td("/A << /O /Layout /ColSpan 2 >>")}, {td(), td()}}, false, true},
        {"a Table attribute in an array counts",
         {{td("/A [<< /O /Layout >> 0 << /O /Table /ColSpan 2 >>]")}, {td(), td()}}, false, false},
        {"no cells at all", {{}, {}}, false, false},
    };
    // Worked case "a short row": row 0 fills columns 0 and 1 and row 1 only column 0, so the row
    // widths are 2 and 1 and the columns end after rows 2 and 1, and both findings appear.
    for (const Case& c : cases) {
        // In "a last-row RowSpan 2" both rows are two wide, but column 0 runs one row past the
        // table (ends at 3) while column 1 ends at 2, so only the column finding appears.
        BuiltTable built = table_of(c.rows);
        const auto summary = inspect_table_document(built.pdf);
        EXPECT_EQ(summary.table_elements_with_unequal_column_row_spans,
                  c.unequal_columns ? std::vector<RuleFailure>{at(10, kColumns)} : std::vector<RuleFailure>{})
            << c.name;
        EXPECT_EQ(summary.table_elements_with_unequal_row_column_spans,
                  c.unequal_rows ? std::vector<RuleFailure>{at(10, kRows)} : std::vector<RuleFailure>{})
            << c.name;
        // Cells placed by the layout never overlap, so every case here must leave the intersection
        // list empty.
        EXPECT_TRUE(summary.table_cells_with_intersections.empty()) << c.name;
    }
}

// Calls the layout directly so that the placed row and column of each cell can be compared, which
// the summary lists do not show.
TEST(TableGrid, LayoutPlacesCellsAroundRowSpans) {
    // Row 0: A (RowSpan 2), B; row 1: C goes to column 1; row 2: D, E.
    auto cell = [](std::size_t rows, std::size_t columns) {
        TableCellInput input;
        input.row_span = rows;
        input.column_span = columns;
        return input;
    };
    // lay_out_table takes rows of TableCellInput and returns a layout or an error; the default
    // SafetyLimits are large enough here.
    auto layout = lay_out_table({{cell(2, 1), cell(1, 1)}, {cell(1, 1)}, {cell(1, 1), cell(1, 1)}}, SafetyLimits{});
    ASSERT_TRUE(layout);
    std::vector<std::pair<std::size_t, std::size_t>> places;
    // Cells come back in input order, row by row, so places lines up with the order A, B, C, D, E.
    for (const auto& c : layout->cells) places.push_back({c.row, c.column});
    // C lands at (1, 1) because column 0 of row 1 is still held by A's RowSpan 2.
    EXPECT_EQ(places, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}}));
    // Each row counts the columns it covers, spanned cells from earlier rows included, so row 1 is
    // 2 wide though it holds one cell.
    EXPECT_EQ(layout->row_widths, (std::vector<std::size_t>{2, 2, 2}));
    // Column end rows are one past the last row a column covers; both columns reach row 2, giving
    // 3 and 3.
    EXPECT_EQ(layout->column_end_rows, (std::vector<std::size_t>{3, 3}));
    EXPECT_TRUE(table_cell_intersection_failures(*layout).empty());
}

TEST(TableGrid, SpanAndGridLimits) {
    SafetyLimits limits;
    limits.max_table_span = 8;
    auto spanned = [](const std::string& value) { return table_of({{td(table_attributes("/RowSpan " + value))}}); };
    // A span equal to max_table_span passes, so the limit is inclusive.
    EXPECT_TRUE(inspect_features(spanned("8").pdf, ValidationProfile::PdfUa1, limits));
    auto over = inspect_features(spanned("9").pdf, ValidationProfile::PdfUa1, limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().display(), "table cell span 9 exceeds the configured 8 span limit");
    // Without limits the default applies; the message shows it as 1024, and a value far past 32
    // bits is still read and reported in full.
    auto huge = inspect_features(spanned("1099511627776").pdf, ValidationProfile::PdfUa1);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().display(), "table cell span 1099511627776 exceeds the configured 1024 span limit");

    struct Case {
        const char* name;
        // The largest tables that still pass under grid; over_limit adds the one step that breaks
        // a bound.
        std::vector<Row> at_limit;
        std::vector<Row> over_limit;
        // The message reads the grid as rows x columns and always repeats all three configured
        // bounds.
        std::string message;
    };
    SafetyLimits grid;
    grid.max_table_grid_rows = 2;
    grid.max_table_grid_columns = 3;
    grid.max_table_grid_cells = 4;
    // In "cells", 2x2 = 4 cells is at the bound, while rows of 3 and 1 give a 2x3 grid of 6 cells,
    // past 4 though each dimension is within its own bound.
    const Case cases[] = {
        {"rows", {{td()}, {td()}}, {{td()}, {td()}, {td()}},
         "table grid dimensions 3x1 violate configured limits: at most 2 rows, 3 columns, and 4 cells"},
        {"columns", {{td(), td(), td()}}, {{td(), td(), td(), td()}},
         "table grid dimensions 1x4 violate configured limits: at most 2 rows, 3 columns, and 4 cells"},
        {"cells", {{td(), td()}, {td(), td()}}, {{td(), td(), td()}, {td()}},
         "table grid dimensions 2x3 violate configured limits: at most 2 rows, 3 columns, and 4 cells"},
        {"a row span past the last row", {{td(table_attributes("/RowSpan 2"))}},
         {{td()}, {td(table_attributes("/RowSpan 2"))}},
         "table grid dimensions 3x1 violate configured limits: at most 2 rows, 3 columns, and 4 cells"},
    };
    for (const Case& c : cases) {
        // In the last case one row with RowSpan 2 makes a 2x1 grid; a second row whose cell spans
        // two rows pushes the grid to 3 rows, so spans past the last row count toward the grid.
        EXPECT_TRUE(inspect_features(table_of(c.at_limit).pdf, ValidationProfile::PdfUa1, grid)) << c.name;
        auto failed = inspect_features(table_of(c.over_limit).pdf, ValidationProfile::PdfUa1, grid);
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error().display(), c.message) << c.name;
    }
    // Tables are not laid out where no rule reads them.
    auto pdfa = inspect_features(spanned("9").pdf, ValidationProfile::PdfA2a, limits);
    // Span 9 is over the limit of 8 here, yet PdfA2a inspection succeeds.
    EXPECT_TRUE(pdfa);
}

TEST(TableHeaders, ScopeAndHeadersDecideDataCells) {
    const std::string column = table_attributes("/Scope /Column");
    const std::string row = table_attributes("/Scope /Row");
    const std::string both = table_attributes("/Scope /Both");
    struct Case {
        const char* name;
        std::vector<Row> rows;
        // (row, index in row) of the data cells expected without headers.
        std::vector<std::pair<std::size_t, std::size_t>> undetermined;
    };
    // The cases show a Column scope reaching cells below its header and a Row scope reaching cells
    // to its right, with Both reaching both ways. A TH without /Scope connects nothing.
    const Case cases[] = {
        {"a TD below a Column header", {{th(column)}, {td()}}, {}},
        {"a TD below a Row header", {{th(row)}, {td()}}, {{1, 0}}},
        {"a Row header to the left", {{th(row), td()}}, {}},
        {"a Column header to the left does not count", {{th(column), td()}}, {{0, 1}}},
        {"Both counts both ways", {{th(both), td()}, {td(), td()}}, {{1, 1}}},
        {"a header without scope connects nothing", {{th()}, {td()}}, {{1, 0}}},
        {"data cells between are skipped", {{th(column)}, {td()}, {td()}}, {}},
        {"the first header run ends the scan",
         {{th(column)}, {td()}, {th()}, {td()}}, {{3, 0}}},
        {"a run of headers is looked through", {{th(column)}, {th()}, {td()}}, {}},
        {"a TH with ColSpan covers both columns",
         {{th(table_attributes("/Scope /Column /ColSpan 2"))}, {td(), td()}}, {}},
        {"a TD in the first row has nothing above", {{td()}}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        BuiltTable built = table_of(c.rows);
        const auto summary = inspect_table_document(built.pdf);
        std::vector<RuleFailure> expected;
        // Expected findings follow the order of undetermined, which is row order, matching the
        // order the summary reports cells in.
        for (auto [r, i] : c.undetermined) expected.push_back(at(built.cells[r][i], kNoHeaders));
        EXPECT_EQ(summary.table_cells_with_undetermined_headers, expected) << c.name;
        EXPECT_TRUE(summary.table_cells_with_undefined_headers.empty()) << c.name;
    }

    // The first TD names one defined and two undefined IDs; the second names the second header's
    // ID written as the same hex string.
    BuiltTable headers = table_of({{th("/ID (h1)"), th("/ID <FEFF00E9>")},
                                   {td(table_attributes("/Headers [(h1) (zz) (yy)]")),
                                    td(table_attributes("/Headers [<FEFF00E9>]"))}});
    const auto summary = inspect_table_document(headers.pdf);
    // Only the undefined IDs are listed, in the order written, and only the first TD is reported,
    // so the hex-string ID resolves.
    EXPECT_EQ(summary.table_cells_with_undefined_headers,
              (std::vector<RuleFailure>{at(headers.cells[1][0],
                                           "a TD references undefined header(s) zz, yy and its headers cannot be "
                                           "determined algorithmically")}));
    // The cell with undefined IDs is not reported again as undetermined; its one finding already
    // carries that wording.
    EXPECT_TRUE(summary.table_cells_with_undetermined_headers.empty());
}

TEST(TableComposition, KidsOfATable) {
    struct Case {
        const char* name;
        std::vector<std::string> kids;
        // Member pointers into the summary, naming each list that must hold exactly one finding at
        // the Table.
        std::vector<List> failing;
    };
    const Case cases[] = {
        {"TR rows only", {"TR", "TR"}, {}},
        {"Caption first", {"Caption", "TR"}, {}},
        {"Caption last", {"TR", "Caption"}, {}},
        {"Caption in the middle", {"TR", "Caption", "TR"}, {&S::table_elements_with_caption_not_first_or_last}},
        {"two Captions", {"Caption", "TR", "Caption"}, {&S::table_elements_with_multiple_captions}},
        {"THead and TFoot without TBody", {"THead", "TFoot"},
         {&S::table_elements_with_tfoot_without_tbody, &S::table_elements_with_thead_without_tbody}},
        {"two THeads", {"THead", "THead", "TBody"}, {&S::table_elements_with_multiple_theads}},
        {"two TFoots", {"TBody", "TFoot", "TFoot"}, {&S::table_elements_with_multiple_tfoots}},
        {"a P kid", {"TR", "P"}, {&S::table_elements_with_invalid_children}},
        {"an unmapped kid", {"Foo"}, {&S::table_elements_with_invalid_children}},
    };
    // All seven composition lists with their texts; every list is checked in every case, so a rule
    // firing where it should not also fails.
    const std::vector<std::pair<List, std::string>> lists = {
        {&S::table_elements_with_invalid_children,
         "a Table structure element contains a child other than TR, THead, TBody, TFoot, or Caption"},
        {&S::table_elements_with_multiple_captions, "a Table structure element contains more than one Caption child"},
        {&S::table_elements_with_caption_not_first_or_last,
         "a Table structure element contains a Caption child that is neither first nor last"},
        {&S::table_elements_with_multiple_theads, "a Table structure element contains more than one THead child"},
        {&S::table_elements_with_multiple_tfoots, "a Table structure element contains more than one TFoot child"},
        {&S::table_elements_with_tfoot_without_tbody,
         "a Table structure element contains a TFoot child but no TBody child"},
        {&S::table_elements_with_thead_without_tbody,
         "a Table structure element contains a THead child but no TBody child"},
    };
    for (const Case& c : cases) {
        TaggedPdf pdf;
        // Reserved first so the Table is object 10, which the kids' hard-coded /P 10 0 R and the
        // root's /K rely on.
        const auto table = pdf.add("");
        std::string kids;
        for (const std::string& type : c.kids) kids += ref(pdf.add("<< /S /" + type + " /P 10 0 R >>")) + " ";
        pdf.set(table, "<< /S /Table /P 4 0 R /K [" + kids + "] >>");
        pdf.root_entries = "/K 10 0 R";
        const auto summary = inspect_table_document(pdf);
        for (const auto& [list, text] : lists) {
            // A list is expected to be empty unless the case names it in failing.
            const bool expected = std::find(c.failing.begin(), c.failing.end(), list) != c.failing.end();
            EXPECT_EQ(summary.*list,
                      expected ? std::vector<RuleFailure>{at(table, text)} : std::vector<RuleFailure>{})
                << c.name << ": " << text;
        }
    }
}

// Builds a TableLayout by hand, since lay_out_table cannot produce overlaps.
TEST(TableGrid, IntersectionsOfCellsPlacedByHand) {
    // The layout never overlaps cells; cells placed by hand show that the
    // check finds every overlapping cell once, however far back the cell it
    // meets began.
    auto placed = [](std::size_t row, std::size_t column, std::size_t rows, std::size_t columns) {
        TableGridCell cell;
        // Object numbers encode the position as 10 + 10 × row + column, so (3, 0) becomes 40 and
        // (4, 1) becomes 51.
        cell.object_id = PdfObjectId{static_cast<std::uint32_t>(10 + row * 10 + column), 0};
        cell.row = row;
        cell.column = column;
        cell.row_span = rows;
        cell.column_span = columns;
        return cell;
    };
    TableLayout layout;
    // Cell 10 covers column 0 for rows 0 to 4. Cell 40 spans columns 0 and 1 in row 3 and so meets
    // cell 10 three rows after it began. Cells 21 and 51 touch neither.
    layout.cells = {placed(0, 0, 5, 1), placed(1, 1, 1, 1), placed(3, 0, 1, 2), placed(4, 1, 1, 1)};
    layout.rows = 5;
    layout.columns = 2;
    const std::string text = "a table cell has an intersection with another table cell";
    // Only the later cell of an overlapping pair is reported: 40 appears, and cell 10, which it
    // overlaps, does not.
    EXPECT_EQ(table_cell_intersection_failures(layout), (std::vector<RuleFailure>{at(40, text)}));
}

TEST(TableGrid, SharedTablesAndWideSpansCostTheirCells) {
    // Four levels of Divs each listing the next seven times above one Table
    // whose five rows are one row with a 200 x 200 cell: the table is judged
    // once, and its findings are not repeated.
    TaggedPdf pdf;
    // Every list repeats one reference seven times, so 7 × 7 × 7 = 343 paths lead from the root to
    // the Table.
    pdf.add("<< /S /Div /P 4 0 R /K [11 0 R 11 0 R 11 0 R 11 0 R 11 0 R 11 0 R 11 0 R] >>");  // 10
    pdf.add("<< /S /Div /P 10 0 R /K [12 0 R 12 0 R 12 0 R 12 0 R 12 0 R 12 0 R 12 0 R] >>");  // 11
    pdf.add("<< /S /Div /P 11 0 R /K [13 0 R 13 0 R 13 0 R 13 0 R 13 0 R 13 0 R 13 0 R] >>");  // 12
    pdf.add("<< /S /Table /P 12 0 R /K [14 0 R 14 0 R 14 0 R 14 0 R 14 0 R] >>");              // 13
    pdf.add("<< /S /TR /P 13 0 R /K 15 0 R >>");                                                // 14
    // With the span limit at 1024, a span of 200 each way is accepted, so the test reaches the
    // checks rather than a limit error.
    pdf.add("<< /S /TD /P 14 0 R /A << /O /Table /RowSpan 200 /ColSpan 200 >> >>");             // 15
    pdf.root_entries = "/K 10 0 R";
    SafetyLimits limits;
    limits.max_table_span = 1024;
    const auto summary = inspect_table_document(pdf, limits);
    EXPECT_EQ(summary.table_cells_with_undetermined_headers.size(), 5u);  // five placements of one cell
    // Although 343 paths reach the Table, it gets one span finding and its cell findings stay at
    // the five rows' count.
    EXPECT_EQ(summary.table_elements_with_unequal_column_row_spans.size(), 1u);
}

// Rows of THead and TBody are laid out in one grid in section order, as if they were the Table's
// own rows.
TEST(TableGrid, SectionRowsStandWhereTheSectionStands) {
    // THead with one two-cell row, TBody with a one-cell row: a short row.
    TaggedPdf pdf;
    pdf.add("<< /S /Table /P 4 0 R /K [11 0 R 12 0 R] >>");            // 10
    pdf.add("<< /S /THead /P 10 0 R /K 13 0 R >>");                     // 11
    pdf.add("<< /S /TBody /P 10 0 R /K [14 0 R] >>");                   // 12
    pdf.add("<< /S /TR /P 11 0 R /K [15 0 R 16 0 R] >>");               // 13
    pdf.add("<< /S /TR /P 12 0 R /K 17 0 R >>");                        // 14
    pdf.add("<< /S /TH /P 13 0 R /A << /O /Table /Scope /Column >> >>");  // 15
    pdf.add("<< /S /TH /P 13 0 R >>");                                  // 16
    pdf.add("<< /S /TD /P 14 0 R >>");                                  // 17
    pdf.root_entries = "/K 10 0 R";
    const auto summary = inspect_table_document(pdf);
    // The THead row covers two columns and the TBody row one, so the Table gets the row-width
    // finding.
    EXPECT_EQ(summary.table_elements_with_unequal_row_column_spans, (std::vector<RuleFailure>{at(10, kRows)}));
    // TD 17 lies below TH 15, whose Column scope reaches across the section boundary, so the TD
    // has a header.
    EXPECT_TRUE(summary.table_cells_with_undetermined_headers.empty());
}

}  // namespace
}  // namespace tarn
