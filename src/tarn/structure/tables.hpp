#pragma once
/// Tables of the logical structure: composition, the grid laid out from row
/// and column spans, and the headers of data cells.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/structure/structure_types.hpp"
#include "tarn/structure/summary.hpp"

namespace tarn {

/// One TH or TD cell placed on the grid.
struct TableGridCell {
    std::optional<PdfObjectId> object_id;
    /// TH or TD.
    StructureType standard_type = StructureType::TD;
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t row_span = 1;
    std::size_t column_span = 1;
    std::optional<std::string> id;
    std::vector<std::string> headers;
    std::optional<std::string> scope;
};

/// A cell as read, before it has a place: the grid position is set by
/// `lay_out_table`.
using TableCellInput = TableGridCell;

/// The table's cells placed row by row, the width of every row and the end
/// row of every column.
struct TableLayout {
    std::vector<TableGridCell> cells;
    std::vector<std::size_t> row_widths;
    std::vector<std::size_t> column_end_rows;
    std::size_t rows = 0;
    std::size_t columns = 0;
};

/// (row span, column span): positive integers of the cell's Table
/// attributes, 1 otherwise. A span above `max_table_span` is
/// `TableSpanLimit`.
PdfResult<std::pair<std::size_t, std::size_t>> table_cell_spans(const pdf::Document& document,
                                                                const pdf::Dictionary& cell,
                                                                const SafetyLimits& limits);

/// Places each row's cells at the first columns free at that row, from left
/// to right. Every growth of the grid is checked against the three grid
/// limits first (`TableGridLimit`).
PdfResult<TableLayout> lay_out_table(std::vector<std::vector<TableCellInput>> rows, const SafetyLimits& limits);

/// The rows' widths differ.
bool table_has_unequal_row_column_spans(const TableLayout& layout);
/// The columns end at different rows.
bool table_has_unequal_column_row_spans(const TableLayout& layout);

/// The cells whose rectangle covers a slot another cell holds, each once.
std::vector<RuleFailure> table_cell_intersection_failures(const TableLayout& layout);
/// The data cells whose headers cannot be determined: undefined /Headers
/// entries, or no /Headers and no connected header cell.
void table_header_failures(const TableLayout& layout, std::vector<RuleFailure>& undetermined,
                           std::vector<RuleFailure>& undefined);

/// Checks one Table element whose direct structure kids are `kids`: its
/// composition, its grid and its cells' headers, into the table lists.
PdfResult<void> inspect_table(const pdf::Document& document, std::optional<PdfObjectId> table_id,
                              const std::vector<StructureKid>& kids, StructureTypeResolver& resolver,
                              const SafetyLimits& limits, StructureTreeSummary& summary);

}  // namespace tarn
