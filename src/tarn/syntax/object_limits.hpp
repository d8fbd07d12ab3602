#pragma once
/// Caps on the size of basic values (integers, reals, strings, names, arrays,
/// dictionaries, the number of indirect objects), checked wherever a value is
/// written: indirect objects read by the raw scan, objects only the loaded
/// model sees (those inside object streams), and trailer dictionaries.
/// Content-stream operands are checked by the content tokenizer; the rules
/// here fold its findings in.
///
/// The walks are iterative: a value nested as deep as the parsers allow costs
/// heap, not stack, and every value is visited once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/declared_rules.hpp"
#include "tarn/core/profile.hpp"
#include "tarn/core/report.hpp"
#include "tarn/core/model.hpp"
#include "tarn/scan/raw_parser.hpp"
#include "tarn/scan/raw_scanner.hpp"

namespace tarn::pdf {
class Document;
class Object;
}  // namespace tarn::pdf

namespace tarn {

struct ValidationFailures;

/// The values that break a cap, each list holding the identifier of the
/// object the value was found in, in the order found, once per offending
/// value (an object can appear several times). Trailer values are listed
/// under 0 0.
struct ObjectLimitsSummary {
    /// Integers outside the signed 32-bit range.
    std::vector<PdfObjectId> out_of_range_integers;
    /// Reals whose magnitude exceeds 32,767, and reals that are not finite.
    std::vector<PdfObjectId> out_of_range_reals;
    /// Reals whose magnitude exceeds 3.403e38, and reals that are not finite.
    std::vector<PdfObjectId> out_of_range_reals_pdfa_2;
    /// Nonzero reals whose magnitude is below 1.175e-38.
    std::vector<PdfObjectId> underflow_reals_pdfa_2;
    /// Strings of more than 65,535 decoded bytes.
    std::vector<PdfObjectId> overlong_strings;
    /// Strings of more than 32,767 decoded bytes.
    std::vector<PdfObjectId> overlong_strings_pdfa_2;
    /// Names of 128 decoded bytes or more.
    std::vector<PdfObjectId> overlong_names;
    /// Arrays of more than 8,191 elements.
    std::vector<PdfObjectId> oversized_arrays;
    /// Dictionaries of more than 4,095 distinct keys (raw values) or non-null
    /// entries (loaded objects).
    std::vector<PdfObjectId> oversized_dictionaries;
    /// The loaded cross-reference table has more than 8,388,607 entries in
    /// use.
    bool too_many_indirect_objects = false;

    friend bool operator==(const ObjectLimitsSummary&, const ObjectLimitsSummary&) = default;
};

/// The hex-string facts found by the raw walk (copied into `SyntaxSummary`).
struct HexStringFlags {
    /// Some hex string was written with an odd number of digits.
    bool has_odd_hex_string = false;
    /// Some hex string held a byte that is neither a hex digit nor
    /// white-space.
    bool has_non_hex_character = false;
};

/// Walks a raw value and everything nested in it, appending every value that
/// breaks a cap under `object_number` `generation` and setting the hex flags.
/// A dictionary is first reduced to its distinct keys (a later repeated key
/// replaces the earlier value); only the remaining values are walked.
void collect_value_findings(const RawValue& value, std::uint32_t object_number, std::uint16_t generation,
                            ObjectLimitsSummary& findings, HexStringFlags& hex);

/// The same walk over a loaded object: 64-bit integers, single-precision
/// reals, no hex information (the flags are not touched); a dictionary's size
/// is its number of non-null entries; a stream's dictionary is walked like a
/// dictionary (its data is not).
void collect_model_value_findings(const pdf::Object& object, std::uint32_t object_number,
                                  std::uint16_t generation, ObjectLimitsSummary& findings);

/// In-use entries of the loaded cross-reference table (compressed entries
/// count, free ones do not). A table rebuilt by a lenient scan holds no
/// entries; there every loaded object counts.
std::size_t in_use_xref_entry_count(const pdf::Document& document);

/// More in-use entries than the 8,388,607 an archival file may have.
bool too_many_indirect_objects(std::size_t in_use_entries);

/// Runs the value walks of one document: every object the raw scan recorded
/// (its raw value), then every loaded object whose identifier the raw scan did
/// not record (typically objects inside object streams), then the trailer of
/// every cross-reference section (under 0 0); and the object-count cap.
ObjectLimitsSummary collect_object_limits(const pdf::Document& document, const RawScanIndex& index,
                                          HexStringFlags& hex);

/// The raw objects' part of those walks, gathered while the raw scan reads
/// each value (pass `sink()` to the scan), so that no value is built or
/// kept. A value's findings are counted as it is read and appended under its
/// object once it has been read whole.
class RawValueFindings final : public RawValueSink {
public:
    ObjectLimitsSummary findings;
    HexStringFlags hex;

    /// What to pass to the scan.
    RawValueSink* sink() { return this; }

    void integer(__int128 value) override;
    void real(double value) override;
    void name(std::size_t decoded_length) override;
    void string(const RawValue::String& facts) override;
    void other() override {}
    void begin_array() override {}
    void end_array(std::size_t items) override;
    void begin_dictionary() override;
    void key(std::string_view key) override;
    void end_dictionary() override;
    void end_value(const RawObjectLocation& location, bool read) override;

    /// How many findings of each cap, in the order of `kCapLists` in the
    /// implementation, and the hex facts: a dictionary entry's are kept apart
    /// until the dictionary ends and shows whether a repeated key drops them.
    struct Counts {
        std::array<std::size_t, 9> caps{};
        bool odd_hex = false;
        bool non_hex = false;
        void add(const Counts& other);
        bool empty() const;
    };

private:
    // An open dictionary: its keys in written order, and counts only for
    // the entries whose values had a finding (nearly none do).
    struct Level {
        std::string keys;
        /// Where each key ends in `keys`.
        std::vector<std::size_t> key_ends;
        /// (entry, counts), by entry.
        std::vector<std::pair<std::size_t, Counts>> counted;
        bool long_key = false;
        void clear();
    };

    // The counts a finding in the value being read goes to.
    Counts& current();
    auto counter_of_current();

    // The dictionaries open at this point of the value, outermost first;
    // the first `open_` are in use, the rest keep their storage for reuse.
    std::vector<Level> levels_;
    std::size_t open_ = 0;
    // The value's own counts, outside every dictionary.
    Counts value_;
    // A dictionary's (key, entry) pairs while its repeats are worked out.
    std::vector<std::pair<std::string_view, std::size_t>> entries_;
    std::vector<bool> overridden_;
};

/// `collect_object_limits` for an index scanned with `RawValueFindings`'
/// sink: the same findings in the same order.
ObjectLimitsSummary collect_object_limits(const pdf::Document& document, const RawScanIndex& index,
                                          const RawValueFindings& raw_values, HexStringFlags& hex);

/// The findings of the same limits on content-stream operands, as the
/// content tokenizer records them (each a located finding).
struct OperandLimitFindings {
    std::span<const RuleFailure> out_of_range_integers;
    std::span<const RuleFailure> out_of_range_reals;
    std::span<const RuleFailure> underflow_reals_pdfa_2;
    std::span<const RuleFailure> overlong_names;
    std::span<const RuleFailure> overlong_strings;
    std::span<const RuleFailure> overlong_strings_pdfa_2;
};

/// The object-limit rules of the PDF/A profiles (nothing under PDF/UA-1):
/// one failure per rule whose object list is not empty (naming the object
/// when the list holds exactly one entry), then the content-stream findings
/// of the same kinds aggregated into the same rules, then the underflow rule
/// (PDF/A-2 and 3) and the indirect-object count. Every finding counts one
/// failed check.
void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& objects,
                            const OperandLimitFindings& content, ValidationFailures& failures);
inline constexpr DeclaredRule kObjectLimitRules[] = {
    {"PDFA1B-INTEGER-RANGE-001", kPdfAProfiles},
    {"PDFA1B-REAL-RANGE-001", kPdfAProfiles},
    {"PDFA1B-STRING-LENGTH-001", kPdfAProfiles},
    {"PDFA1B-NAME-LENGTH-001", kPdfAProfiles},
    {"PDFA1B-ARRAY-LENGTH-001", kPdfA1Profiles},
    {"PDFA1B-DICTIONARY-LENGTH-001", kPdfA1Profiles},
    {"PDFA1B-REAL-MINIMUM-001", kPdfA23Profiles},
    {"PDFA1B-INDIRECT-OBJECT-COUNT-001", kPdfAProfiles},
};

}  // namespace tarn
