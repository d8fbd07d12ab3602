/*
 * Checks one Table structure element. inspect_table counts its Caption, THead, TBody and TFoot
 * kids and collects TR rows, either directly or from inside sections, in /K order. For each TH or
 * TD cell it reads RowSpan, ColSpan, Headers and Scope from the Table-owned /A dictionaries, and
 * /ID from the cell itself. lay_out_table places the cells on a grid. The span, intersection and
 * header checks then read that grid. Failures are appended to the summary, while reference-depth,
 * span-limit and grid-limit errors abort the whole inspection through PdfResult.
 */
#include "tarn/structure/tables.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

#include "tarn/core/pdf_text.hpp"
#include "tarn/document/resolution.hpp"

namespace tarn {

namespace {

// Clamps to the maximum instead of wrapping, so that a huge row index plus a span still compares
// as too large against the grid limits rather than wrapping to a small number that would pass.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// The cell's attribute dictionaries owned by Table: /A is one dictionary or
// an array of them (revision numbers and other members are skipped).
PdfResult<std::vector<const pdf::Dictionary*>> table_attribute_dictionaries(const pdf::Document& document,
                                                                             const pdf::Dictionary& cell,
                                                                             const SafetyLimits& limits) {
    std::vector<const pdf::Dictionary*> found;
    const std::size_t depth = limits.max_reference_depth;
    auto attributes = present_entry(document, cell, "A", depth);
    if (!attributes) return std::unexpected(attributes.error());
    // No /A entry is not an error; the cell then has no attributes, and every span defaults to 1.
    if (!*attributes) return found;
    auto consider = [&](const pdf::Object& member) -> PdfResult<void> {
        auto resolved = resolve_optional(document, member, depth);
        if (!resolved) return std::unexpected(resolved.error());
        // Members that resolve to nothing or to a non-dictionary are dropped silently.
        if (!*resolved || !(*resolved)->as_dictionary()) return {};
        const pdf::Dictionary& dictionary = *(*resolved)->as_dictionary();
        auto owner = resolved_name(document, dictionary, "O", depth);
        if (!owner) return std::unexpected(owner.error());
        // Only dictionaries whose /O is the name Table are kept, in /A order; table_attribute
        // relies on that order.
        if (*owner && **owner == "Table") found.push_back(&dictionary);
        return {};
    };
    // /A may be a single dictionary or an array; both paths go through the same lambda.
    if (const pdf::Array* list = (*attributes)->as_array()) {
        for (const pdf::Object& member : *list)
            if (auto r = consider(member); !r) return std::unexpected(r.error());
    } else if (auto r = consider(**attributes); !r) {
        return std::unexpected(r.error());
    }
    return found;
}

// The first Table attribute dictionary's value for `key`, resolved.
PdfResult<const pdf::Object*> table_attribute(const pdf::Document& document,
                                             const std::vector<const pdf::Dictionary*>& dictionaries,
                                             std::string_view key, const SafetyLimits& limits) {
    // The first dictionary that has the key wins, and later dictionaries never override it.
    for (const pdf::Dictionary* dictionary : dictionaries) {
        auto value = present_entry(document, *dictionary, key, limits.max_reference_depth);
        if (!value) return std::unexpected(value.error());
        if (*value) return *value;
    }
    return nullptr;
}

PdfResult<std::size_t> span_value(const pdf::Document& document,
                                  const std::vector<const pdf::Dictionary*>& dictionaries, std::string_view key,
                                  const SafetyLimits& limits) {
    auto value = table_attribute(document, dictionaries, key, limits);
    if (!value) return std::unexpected(value.error());
    // A missing, non-integer, zero or negative value counts as a span of 1; this happens before
    // the cast to unsigned, so the cast never sees a negative value.
    if (!*value || !(*value)->as_integer() || *(*value)->as_integer() <= 0) return 1;
    const auto span = static_cast<std::uint64_t>(*(*value)->as_integer());
    // An oversized span is an error, not clamped: with max_table_span 1000, a RowSpan of 5000
    // returns TableSpanLimit and stops inspecting the table.
    if (span > limits.max_table_span)
        return std::unexpected(PdfError(PdfError::TableSpanLimit{static_cast<std::size_t>(span), limits.max_table_span}));
    return static_cast<std::size_t>(span);
}

// Everything the grid and the header rules read of one cell.
PdfResult<TableCellInput> table_cell_metadata(const pdf::Document& document, const StructureKid& kid,
                                              const SafetyLimits& limits) {
    TableCellInput cell;
    cell.object_id = kid.object_id;
    // Dereferences the kid's type and dictionary unchecked; append_row only passes kids already
    // filtered to TH or TD.
    cell.standard_type = *kid.standard_type;
    auto dictionaries = table_attribute_dictionaries(document, *kid.dictionary, limits);
    if (!dictionaries) return std::unexpected(dictionaries.error());
    auto rows = span_value(document, *dictionaries, "RowSpan", limits);
    if (!rows) return std::unexpected(rows.error());
    auto columns = span_value(document, *dictionaries, "ColSpan", limits);
    if (!columns) return std::unexpected(columns.error());
    cell.row_span = *rows;
    cell.column_span = *columns;
    auto headers = table_attribute(document, *dictionaries, "Headers", limits);
    if (!headers) return std::unexpected(headers.error());
    // A /Headers that is not an array is ignored, and members that do not resolve to strings are
    // skipped, so a cell can end up with an empty list.
    if (*headers && (*headers)->as_array()) {
        for (const pdf::Object& member : *(*headers)->as_array()) {
            auto entry = resolve_optional(document, member, limits.max_reference_depth);
            if (!entry) return std::unexpected(entry.error());
            if (*entry && (*entry)->as_string()) cell.headers.push_back((*entry)->as_string()->bytes);
        }
    }
    auto scope = table_attribute(document, *dictionaries, "Scope", limits);
    if (!scope) return std::unexpected(scope.error());
    // Scope is kept only when it is a name; any other value leaves the cell without a scope, and
    // such a TH never starts a header run.
    if (*scope && (*scope)->as_name()) cell.scope = (*scope)->as_name()->bytes;
    // /ID comes from the cell element itself, not from an attribute dictionary;
    // table_header_failures matches Headers entries against it.
    auto id = present_entry(document, *kid.dictionary, "ID", limits.max_reference_depth);
    if (!id) return std::unexpected(id.error());
    if (*id && (*id)->as_string()) cell.id = (*id)->as_string()->bytes;
    return cell;
}

// An unresolved type (empty optional) is never accepted, so inspect_table counts such kids as
// invalid children.
bool is_type(const std::optional<StructureType>& type, std::initializer_list<StructureType> accepted) {
    return type && std::find(accepted.begin(), accepted.end(), *type) != accepted.end();
}

// The TH and TD kids of one TR, read as cells.
PdfResult<void> append_row(const pdf::Document& document, const StructureKid& row, StructureTypeResolver& resolver,
                           const SafetyLimits& limits, std::vector<std::vector<TableCellInput>>& rows) {
    // Kids of the TR other than TH and TD are dropped. A row with no cells is still pushed, so it
    // takes a row index and adds a width of 0 to row_widths.
    auto kids = direct_structure_kids(document, *row.dictionary, resolver, limits);
    if (!kids) return std::unexpected(kids.error());
    std::vector<TableCellInput> cells;
    for (const StructureKid& kid : *kids) {
        if (!is_type(kid.standard_type, {StructureType::TH, StructureType::TD})) continue;
        auto cell = table_cell_metadata(document, kid, limits);
        if (!cell) return std::unexpected(cell.error());
        cells.push_back(std::move(*cell));
    }
    rows.push_back(std::move(cells));
    return {};
}

// True for zero or one value, so a table with one row or one column never counts as unequal.
bool all_equal(const std::vector<std::size_t>& values) {
    return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

}  // namespace

// Reads spans the same way table_cell_metadata does, for callers that need only the two spans of a
// cell.
PdfResult<std::pair<std::size_t, std::size_t>> table_cell_spans(const pdf::Document& document,
                                                                const pdf::Dictionary& cell,
                                                                const SafetyLimits& limits) {
    auto dictionaries = table_attribute_dictionaries(document, cell, limits);
    if (!dictionaries) return std::unexpected(dictionaries.error());
    auto rows = span_value(document, *dictionaries, "RowSpan", limits);
    if (!rows) return std::unexpected(rows.error());
    auto columns = span_value(document, *dictionaries, "ColSpan", limits);
    if (!columns) return std::unexpected(columns.error());
    return std::pair{*rows, *columns};
}

// column_end_rows[c] holds the row just past the last cell placed in column c, with 0 meaning the
// column is free. Example: row 0 holds A (RowSpan 2) and B, so the ends are [2, 1]. In row 1 the
// first cell finds column 0 blocked (2 > 1) and lands in column 1.
PdfResult<TableLayout> lay_out_table(std::vector<std::vector<TableCellInput>> rows, const SafetyLimits& limits) {
    TableLayout layout;
    std::vector<std::size_t>& end_rows = layout.column_end_rows;
    layout.row_widths.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::size_t position = 0;
        std::size_t width = 0;
        for (TableCellInput& cell : rows[i]) {
            const std::size_t r = std::max<std::size_t>(cell.row_span, 1);
            const std::size_t c = std::max<std::size_t>(cell.column_span, 1);
            // The first run of c columns free at row i from the scan
            // position; a blocked column restarts the run just after it, so
            // each column is looked at once per cell.
            std::size_t p = position;
            // Columns at or past end_rows.size() have never been used, so the scan stops there and
            // treats the rest of the run as free.
            for (std::size_t k = 0; k < c && p + k < end_rows.size();) {
                if (end_rows[p + k] > i) {
                    p = p + k + 1;
                    k = 0;
                } else {
                    ++k;
                }
            }
            // Zero spans were raised to 1 above, so needed_columns is at least 1 and the division
            // in the cell-count check cannot divide by zero; dividing also keeps the
            // rows-times-columns product from overflowing.
            const std::size_t needed_rows = std::max(layout.rows, saturating_add(i, r));
            const std::size_t needed_columns = std::max(layout.columns, saturating_add(p, c));
            if (needed_rows > limits.max_table_grid_rows || needed_columns > limits.max_table_grid_columns ||
                needed_rows > limits.max_table_grid_cells / needed_columns)
                return std::unexpected(PdfError(PdfError::TableGridLimit{
                    needed_rows, needed_columns, limits.max_table_grid_rows, limits.max_table_grid_columns,
                    limits.max_table_grid_cells}));
            layout.rows = needed_rows;
            layout.columns = needed_columns;
            // Newly reached columns start free (end 0) before the placed cell marks them.
            if (end_rows.size() < needed_columns) end_rows.resize(needed_columns, 0);
            for (std::size_t k = 0; k < c; ++k) end_rows[p + k] = i + r;
            cell.row = i;
            cell.column = p;
            cell.row_span = r;
            cell.column_span = c;
            layout.cells.push_back(std::move(cell));
            // The next cell of the same row scans from just past this one, keeping cells in /K
            // order from left to right.
            position = p + c;
            // A row's width is the right edge of its own furthest cell; columns held by cells from
            // earlier rows do not count.
            width = std::max(width, p + c);
        }
        layout.row_widths.push_back(width);
    }
    return layout;
}

bool table_has_unequal_row_column_spans(const TableLayout& layout) {
    // A table with no cells never fails, even when it has empty rows.
    return !layout.cells.empty() && !all_equal(layout.row_widths);
}

bool table_has_unequal_column_row_spans(const TableLayout& layout) {
    // Fails when columns end at different rows: for example, ends [2, 1] mean column 1 stops a row
    // before column 0.
    return !layout.cells.empty() && !all_equal(layout.column_end_rows);
}

namespace {

// One cell as met along a column (or a row): its position along that line
// and how far it reaches. The lines are built from the cells alone, so the
// work follows the cells and their spans, never the grid's area, which
// spans can make large for a handful of cells.
struct LineEntry {
    // The index of the column (or row) this entry lies on.
    std::size_t line = 0;
    // The row (or column) where the cell begins along that line.
    std::size_t start = 0;
    // The cell's index into layout.cells.
    std::size_t cell = 0;
};

// Every cell once per column it covers, each column's cells from top to
// bottom; `by_rows` gives every cell once per row it covers, left to right.
std::vector<LineEntry> cell_lines(const TableLayout& layout, bool by_rows) {
    std::vector<LineEntry> entries;
    for (std::size_t index = 0; index < layout.cells.size(); ++index) {
        const TableGridCell& cell = layout.cells[index];
        const std::size_t first = by_rows ? cell.row : cell.column;
        const std::size_t count = by_rows ? cell.row_span : cell.column_span;
        for (std::size_t line = first; line < first + count; ++line)
            entries.push_back({line, by_rows ? cell.column : cell.row, index});
    }
    // The sort is stable, so entries with the same line and start keep cell order.
    std::stable_sort(entries.begin(), entries.end(), [](const LineEntry& a, const LineEntry& b) {
        return a.line != b.line ? a.line < b.line : a.start < b.start;
    });
    return entries;
}

// The cell's length along the line it is met on: its row span down a column, or its column span
// across a row.
std::size_t extent(const TableGridCell& cell, bool by_rows) { return by_rows ? cell.column_span : cell.row_span; }

// For each data cell: a scan from just before it along its lines (up its
// columns, or left along its rows) skips data cells and empty slots to the
// first run of header cells and looks only inside that run for a header of
// an accepted scope. One pass per direction settles every cell.
std::vector<bool> connected_cells(const TableLayout& layout, bool by_rows) {
    std::vector<bool> connected(layout.cells.size(), false);
    const std::vector<LineEntry> entries = cell_lines(layout, by_rows);
    // found: a scan starting at this entry finds a header; run: the header
    // run starting at this entry holds one.
    std::vector<std::uint8_t> found(entries.size(), 0);
    std::vector<std::uint8_t> run(entries.size(), 0);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const TableGridCell& cell = layout.cells[entries[k].cell];
        // An entry that opens a new line has no predecessor, so nothing carries into it from the
        // line before.
        const bool same_line = k > 0 && entries[k - 1].line == entries[k].line;
        // A TD becomes connected if the scan from the entry just before it finds a header. The OR
        // keeps a success from any other line the cell covers.
        if (same_line && cell.standard_type == StructureType::TD) connected[entries[k].cell] =
            connected[entries[k].cell] || found[k - 1];
        if (cell.standard_type != StructureType::TH) {
            // A TD, or a cell of any other non-TH type, passes the previous result through, so
            // data cells between a header run and the TD are skipped.
            found[k] = same_line && found[k - 1];
            continue;
        }
        // A TH counts as a header here when its scope is Both, or Column when scanning columns, or
        // Row when scanning rows.
        const bool scope = cell.scope == "Both" || cell.scope == (by_rows ? "Row" : "Column");
        bool continues = false;
        if (same_line) {
            const TableGridCell& before = layout.cells[entries[k - 1].cell];
            const std::size_t before_end = entries[k - 1].start + extent(before, by_rows);
            // A TH continues a run only when the entry before it is a TH ending exactly where this
            // one starts (no gap) and that run already holds an accepted header.
            continues = before.standard_type == StructureType::TH && before_end == entries[k].start && run[k - 1];
        }
        // A TH without an accepted scope that starts a new run resets found to false. Example,
        // down a column: TH(Column) at row 0, TD at row 1, TH without scope at row 2, TD at row 3.
        // The TD at row 1 connects; the TD at row 3 does not connect through this column.
        run[k] = scope || continues;
        found[k] = run[k];
    }
    return connected;
}

}  // namespace

std::vector<RuleFailure> table_cell_intersection_failures(const TableLayout& layout) {
    // The layout places every cell on slots free at its row, so cells can
    // only meet through a layout fault; the check keeps the rule honest all
    // the same. Along each column a cell that starts above the furthest end
    // of the cells before it overlaps one of them.
    std::vector<bool> overlapping(layout.cells.size(), false);
    const std::vector<LineEntry> entries = cell_lines(layout, false);
    std::size_t reach = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // Reach restarts at every new column, because cells in different columns never meet.
        if (k == 0 || entries[k - 1].line != entries[k].line) reach = 0;
        else if (entries[k].start < reach) overlapping[entries[k].cell] = true;
        // Reach is the furthest end so far. Example: a cell at start 0 with row span 2 gives reach
        // 2, so a cell starting at row 1 is marked as overlapping.
        reach = std::max(reach, entries[k].start + layout.cells[entries[k].cell].row_span);
    }
    std::vector<RuleFailure> failures;
    for (std::size_t index = 0; index < layout.cells.size(); ++index)
        if (overlapping[index])
            failures.push_back({layout.cells[index].object_id, "a table cell has an intersection with another table cell"});
    return failures;
}

void table_header_failures(const TableLayout& layout, std::vector<RuleFailure>& undetermined,
                           std::vector<RuleFailure>& undefined) {
    // Only TH cells with an /ID become valid targets for Headers; a TD's /ID is never matched.
    std::set<std::string> header_ids;
    bool needs_scan = false;
    for (const TableGridCell& cell : layout.cells) {
        if (cell.standard_type == StructureType::TH && cell.id) header_ids.insert(*cell.id);
        if (cell.standard_type == StructureType::TD && cell.headers.empty()) needs_scan = true;
    }
    std::vector<bool> above, left;
    // The two passes run only when some TD lacks Headers. A TD with an empty Headers list implies
    // needs_scan, so above and left are filled whenever they are read below.
    if (needs_scan) {
        above = connected_cells(layout, false);
        left = connected_cells(layout, true);
    }
    for (std::size_t index = 0; index < layout.cells.size(); ++index) {
        const TableGridCell& cell = layout.cells[index];
        if (cell.standard_type != StructureType::TD) continue;
        if (!cell.headers.empty()) {
            std::string missing;
            for (const std::string& header : cell.headers) {
                if (header_ids.contains(header)) continue;
                if (!missing.empty()) missing += ", ";
                // Each unmatched entry is listed, decoded for the message, and repeated entries
                // are listed again.
                missing += decode_text_string(header);
            }
            if (!missing.empty())
                undefined.push_back({cell.object_id, "a TD references undefined header(s) " + missing +
                                                         " and its headers cannot be determined algorithmically"});
            continue;
        }
        // A TD without Headers fails only when neither the column scan nor the row scan finds a
        // header.
        if (!above[index] && !left[index])
            undetermined.push_back(
                {cell.object_id, "a TD has no /Headers attribute and its headers cannot be determined algorithmically"});
    }
}

PdfResult<void> inspect_table(const pdf::Document& document, std::optional<PdfObjectId> table_id,
                              const std::vector<StructureKid>& kids, StructureTypeResolver& resolver,
                              const SafetyLimits& limits, StructureTreeSummary& summary) {
    using T = StructureType;
    std::size_t captions = 0, theads = 0, tbodies = 0, tfoots = 0;
    bool invalid = false, caption_misplaced = false;
    std::vector<std::vector<TableCellInput>> rows;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const StructureKid& kid = kids[i];
        // Kids of any other type, or with no resolved type, mark the table invalid and add no
        // rows.
        if (!is_type(kid.standard_type, {T::TR, T::THead, T::TBody, T::TFoot, T::Caption})) {
            invalid = true;
            continue;
        }
        switch (*kid.standard_type) {
            case T::Caption:
                ++captions;
                // The position is counted among all direct kids, invalid ones included; a Caption
                // that is the only kid is both first and last.
                if (i != 0 && i + 1 != kids.size()) caption_misplaced = true;
                break;
            case T::TR:
                if (auto r = append_row(document, kid, resolver, limits, rows); !r) return r;
                break;
            default: {
                if (*kid.standard_type == T::THead) ++theads;
                if (*kid.standard_type == T::TBody) ++tbodies;
                if (*kid.standard_type == T::TFoot) ++tfoots;
                // A section's rows stand where the section stands.
                auto section = direct_structure_kids(document, *kid.dictionary, resolver, limits);
                if (!section) return std::unexpected(section.error());
                // Section kids other than TR add no rows and are not flagged here.
                for (const StructureKid& row : *section)
                    if (row.standard_type == T::TR)
                        if (auto r = append_row(document, row, resolver, limits, rows); !r) return r;
            }
        }
    }
    // Every failure records the table's id, not the id of the offending kid.
    auto record = [&](bool failed, std::vector<RuleFailure>& list, const char* text) {
        if (failed) list.push_back({table_id, text});
    };
    record(invalid, summary.table_elements_with_invalid_children,
           "a Table structure element contains a child other than TR, THead, TBody, TFoot, or Caption");
    record(captions > 1, summary.table_elements_with_multiple_captions,
           "a Table structure element contains more than one Caption child");
    record(caption_misplaced, summary.table_elements_with_caption_not_first_or_last,
           "a Table structure element contains a Caption child that is neither first nor last");
    record(theads > 1, summary.table_elements_with_multiple_theads,
           "a Table structure element contains more than one THead child");
    record(tfoots > 1, summary.table_elements_with_multiple_tfoots,
           "a Table structure element contains more than one TFoot child");
    // TFoot and THead are each checked against the TBody count on its own, so a table with both
    // and no TBody records two failures.
    record(tfoots > 0 && tbodies == 0, summary.table_elements_with_tfoot_without_tbody,
           "a Table structure element contains a TFoot child but no TBody child");
    record(theads > 0 && tbodies == 0, summary.table_elements_with_thead_without_tbody,
           "a Table structure element contains a THead child but no TBody child");

    // If layout fails, the structural failures above are already recorded, and only the grid-based
    // checks are skipped.
    auto layout = lay_out_table(std::move(rows), limits);
    if (!layout) return std::unexpected(layout.error());
    record(table_has_unequal_column_row_spans(*layout), summary.table_elements_with_unequal_column_row_spans,
           "a Table structure element has columns spanning different numbers of rows");
    record(table_has_unequal_row_column_spans(*layout), summary.table_elements_with_unequal_row_column_spans,
           "a Table structure element has rows spanning different numbers of columns");
    for (RuleFailure& failure : table_cell_intersection_failures(*layout))
        summary.table_cells_with_intersections.push_back(std::move(failure));
    table_header_failures(*layout, summary.table_cells_with_undetermined_headers,
                          summary.table_cells_with_undefined_headers);
    return {};
}

}  // namespace tarn
