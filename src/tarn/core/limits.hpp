#pragma once
/// Bounds on every dimension of work a hostile input could inflate.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarn {

/// The twelve bounds of one run, copied in by the caller and never changed
/// while the run lasts. A run reads them by reference; exceeding one ends the
/// run with the matching `PdfError` (see core/error.hpp). Any value is
/// accepted, 0 included: a 0 simply refuses the first unit of that work.
///
/// Field order is part of the interface (the binding's keywords and text
/// form follow it). `max_input_size` is 64 bits wide so that inputs larger
/// than the address space can still be described; the rest are machine words.
struct SafetyLimits {
    // The defaults, named so that the binding can publish them unchanged.
    static constexpr std::uint64_t DEFAULT_MAX_INPUT_SIZE = 268435456;           // 256 MiB
    static constexpr std::size_t DEFAULT_MAX_DECODED_STREAM_SIZE = 33554432;      // 32 MiB
    static constexpr std::size_t DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE = 268435456;  // 256 MiB
    static constexpr std::size_t DEFAULT_MAX_FORM_INVOCATIONS = 10000;
    static constexpr std::size_t DEFAULT_MAX_OBJECT_COUNT = 1000000;
    static constexpr std::size_t DEFAULT_MAX_REFERENCE_DEPTH = 256;
    static constexpr std::size_t DEFAULT_MAX_XREF_REVISIONS = 1024;
    static constexpr std::size_t DEFAULT_MAX_TABLE_SPAN = 1024;
    static constexpr std::size_t DEFAULT_MAX_TABLE_GRID_ROWS = 1024;
    static constexpr std::size_t DEFAULT_MAX_TABLE_GRID_COLUMNS = 1024;
    static constexpr std::size_t DEFAULT_MAX_TABLE_GRID_CELLS = 1000000;
    static constexpr std::size_t DEFAULT_MAX_UNICODE_CMAP_MAPPINGS = 1000000;

    /// Bytes of the input file or buffer; stops reading a huge file at all.
    std::uint64_t max_input_size = DEFAULT_MAX_INPUT_SIZE;
    /// Decoded bytes of any one stream; stops decompression bombs.
    std::size_t max_decoded_stream_size = DEFAULT_MAX_DECODED_STREAM_SIZE;
    /// Decoded bytes of all content streams of a run plus retained font
    /// streams; stops many small bombs that add up.
    std::size_t max_total_decoded_content_size = DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE;
    /// Form XObject executions in one run; stops forms drawn from forms
    /// drawn from forms (exponential fan-out without a cycle).
    std::size_t max_form_invocations = DEFAULT_MAX_FORM_INVOCATIONS;
    /// Objects in the file, and the work budget of tree walks.
    std::size_t max_object_count = DEFAULT_MAX_OBJECT_COUNT;
    /// Length of reference chains and nesting depth of every recursive walk.
    std::size_t max_reference_depth = DEFAULT_MAX_REFERENCE_DEPTH;
    /// Cross-reference sections followed through /Prev.
    std::size_t max_xref_revisions = DEFAULT_MAX_XREF_REVISIONS;
    /// A table cell's row or column span.
    std::size_t max_table_span = DEFAULT_MAX_TABLE_SPAN;
    /// Rows, columns and cells of a table grid built from spans.
    std::size_t max_table_grid_rows = DEFAULT_MAX_TABLE_GRID_ROWS;
    std::size_t max_table_grid_columns = DEFAULT_MAX_TABLE_GRID_COLUMNS;
    std::size_t max_table_grid_cells = DEFAULT_MAX_TABLE_GRID_CELLS;
    /// Code-to-text mappings one ToUnicode CMap may expand to (ranges count
    /// every code they cover).
    std::size_t max_unicode_cmap_mappings = DEFAULT_MAX_UNICODE_CMAP_MAPPINGS;

    /// Every field at the largest value of its width. Only for trusted files.
    static constexpr SafetyLimits unlimited() {
        constexpr std::size_t word = std::numeric_limits<std::size_t>::max();
        return SafetyLimits{
            .max_input_size = std::numeric_limits<std::uint64_t>::max(),
            .max_decoded_stream_size = word,
            .max_total_decoded_content_size = word,
            .max_form_invocations = word,
            .max_object_count = word,
            .max_reference_depth = word,
            .max_xref_revisions = word,
            .max_table_span = word,
            .max_table_grid_rows = word,
            .max_table_grid_columns = word,
            .max_table_grid_cells = word,
            .max_unicode_cmap_mappings = word,
        };
    }

    friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

}  // namespace tarn
