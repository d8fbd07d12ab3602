/*
 * Tests SafetyLimits through a table of member pointers. Each published default constant is
 * checked against a literal and against a default-constructed value, and unlimited is checked to
 * set every field to the largest value of its type. The table has one field of 64-bit width and
 * the rest of size_t, and read picks whichever pointer the entry sets.
 */
#include "tarn/core/limits.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tarn {
namespace {

// Exactly one of wide and word is set per entry, since the fields have different types and need
// different member pointer types.
struct LimitField {
    const char* name;
    std::uint64_t SafetyLimits::*wide;  // only for max_input_size
    std::size_t SafetyLimits::*word;
    std::uint64_t published_default;
    std::uint64_t expected_default;
};

// Several defaults match the limits in the error texts of error_test, for example 33554432 for a
// single decoded stream and 256 for reference depth.
const LimitField limit_fields[] = {
    {"max_input_size", &SafetyLimits::max_input_size, nullptr,
     SafetyLimits::DEFAULT_MAX_INPUT_SIZE, 268435456},
    {"max_decoded_stream_size", nullptr, &SafetyLimits::max_decoded_stream_size,
     SafetyLimits::DEFAULT_MAX_DECODED_STREAM_SIZE, 33554432},
    {"max_total_decoded_content_size", nullptr, &SafetyLimits::max_total_decoded_content_size,
     SafetyLimits::DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE, 268435456},
    {"max_form_invocations", nullptr, &SafetyLimits::max_form_invocations,
     SafetyLimits::DEFAULT_MAX_FORM_INVOCATIONS, 10000},
    {"max_object_count", nullptr, &SafetyLimits::max_object_count,
     SafetyLimits::DEFAULT_MAX_OBJECT_COUNT, 1000000},
    {"max_reference_depth", nullptr, &SafetyLimits::max_reference_depth,
     SafetyLimits::DEFAULT_MAX_REFERENCE_DEPTH, 256},
    {"max_xref_revisions", nullptr, &SafetyLimits::max_xref_revisions,
     SafetyLimits::DEFAULT_MAX_XREF_REVISIONS, 1024},
    {"max_table_span", nullptr, &SafetyLimits::max_table_span,
     SafetyLimits::DEFAULT_MAX_TABLE_SPAN, 1024},
    {"max_table_grid_rows", nullptr, &SafetyLimits::max_table_grid_rows,
     SafetyLimits::DEFAULT_MAX_TABLE_GRID_ROWS, 1024},
    {"max_table_grid_columns", nullptr, &SafetyLimits::max_table_grid_columns,
     SafetyLimits::DEFAULT_MAX_TABLE_GRID_COLUMNS, 1024},
    {"max_table_grid_cells", nullptr, &SafetyLimits::max_table_grid_cells,
     SafetyLimits::DEFAULT_MAX_TABLE_GRID_CELLS, 1000000},
    {"max_unicode_cmap_mappings", nullptr, &SafetyLimits::max_unicode_cmap_mappings,
     SafetyLimits::DEFAULT_MAX_UNICODE_CMAP_MAPPINGS, 1000000},
};

std::uint64_t read(const SafetyLimits& limits, const LimitField& field) {
    // A null wide pointer means the entry uses word; both values widen to 64 bits for comparison.
    return field.wide ? limits.*field.wide : limits.*field.word;
}

TEST(SafetyLimits, DefaultsArePublishedAndUsedByDefaultConstruction) {
    const SafetyLimits limits;
    for (const LimitField& field : limit_fields) {
        SCOPED_TRACE(field.name);
        // The published constant and the constructed default are both compared with the literal,
        // so changing either alone fails.
        EXPECT_EQ(field.published_default, field.expected_default);
        EXPECT_EQ(read(limits, field), field.expected_default);
    }
}

TEST(SafetyLimits, UnlimitedTakesTheLargestValueOfEachWidth) {
    const SafetyLimits limits = SafetyLimits::unlimited();
    // max_input_size is checked separately because its width differs from the size_t fields.
    EXPECT_EQ(limits.max_input_size, std::numeric_limits<std::uint64_t>::max());
    for (const LimitField& field : limit_fields) {
        if (field.wide) continue;
        SCOPED_TRACE(field.name);
        EXPECT_EQ(limits.*field.word, std::numeric_limits<std::size_t>::max());
    }
    // unlimited must compare unequal to the defaults, which also shows SafetyLimits has an
    // inequality operator.
    EXPECT_NE(limits, SafetyLimits{});
}

}  // namespace
}  // namespace tarn
