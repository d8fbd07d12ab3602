/*
 * Finds values that break the PDF/A object limits and records, for each limit, the objects that
 * hold them. Three sources feed one ObjectLimitsSummary. collect_value_findings walks a raw parsed
 * value. RawValueFindings counts findings through parser callbacks while a value is read and lists
 * them by object at end_value. collect_model_value_findings walks loaded objects that the raw scan
 * did not record, and trailers and the in-use object count come last. validate_object_limits then
 * picks the lists for the profile's part and emits one failure per non-empty list, with the list
 * length as its check count.
 */
#include "tarn/syntax/object_limits.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf/document.hpp"
#include "tarn/core/validation_failures.hpp"

namespace tarn {

namespace {

// The PDF/A-1 integer range is the signed 32-bit range; values arrive as __int128, so larger
// literals still compare correctly.
constexpr std::int64_t kMinInteger = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxInteger = std::numeric_limits<std::int32_t>::max();
constexpr double kMaxRealMagnitude = 32767.0;
constexpr double kMaxRealMagnitudePdfa2 = 3.403e38;
constexpr double kMinRealMagnitudePdfa2 = 1.175e-38;
constexpr std::size_t kMaxStringLength = 65535;
constexpr std::size_t kMaxStringLengthPdfa2 = 32767;
constexpr std::size_t kMaxNameLength = 127;
constexpr std::size_t kMaxArrayLength = 8191;
constexpr std::size_t kMaxDictionaryEntries = 4095;
constexpr std::size_t kMaxIndirectObjects = 8388607;

// Below this many entries a repeated key is found by a pairwise scan; a map
// would cost more than it saves on the small dictionaries most files hold.
constexpr std::size_t kSmallDictionary = 16;

// A cap's list of offending objects. The checks name the list a finding
// goes to; the walks append the object, the raw scan's sink counts first.
using CapList = std::vector<PdfObjectId> ObjectLimitsSummary::*;

template <typename Add>
void check_integer(__int128 value, Add&& add) {
    if (value < kMinInteger || value > kMaxInteger) add(&ObjectLimitsSummary::out_of_range_integers);
}

// One real can land in several lists: 40000.0 exceeds only the PDF/A-1 bound, infinity or NaN goes
// to both range lists, and 1e-40 goes only to the underflow list. Zero is never an underflow.
template <typename Add>
void check_real(double value, Add&& add) {
    const bool finite = std::isfinite(value);
    const double magnitude = std::fabs(value);
    if (!finite || magnitude > kMaxRealMagnitude) add(&ObjectLimitsSummary::out_of_range_reals);
    if (!finite || magnitude > kMaxRealMagnitudePdfa2) add(&ObjectLimitsSummary::out_of_range_reals_pdfa_2);
    if (finite && value != 0 && magnitude < kMinRealMagnitudePdfa2) add(&ObjectLimitsSummary::underflow_reals_pdfa_2);
}

// A length of 40000 is counted only in the PDF/A-2 list, while 70000 is counted in both.
template <typename Add>
void check_string_length(std::size_t length, Add&& add) {
    if (length > kMaxStringLength) add(&ObjectLimitsSummary::overlong_strings);
    if (length > kMaxStringLengthPdfa2) add(&ObjectLimitsSummary::overlong_strings_pdfa_2);
}

template <typename Add>
void check_name_length(std::size_t length, Add&& add) {
    if (length > kMaxNameLength) add(&ObjectLimitsSummary::overlong_names);
}

// Appends `id` to the list it is given.
auto appender(PdfObjectId id, ObjectLimitsSummary& findings) {
    // The lambda holds the summary by reference, so it must not outlive the findings it writes to.
    return [id, &findings](CapList list) { (findings.*list).push_back(id); };
}

// Marks the entries a repeated key overrides, leaving the last value of each
// key; returns the number of distinct keys.
template <typename Entry>
std::size_t mark_overridden(const std::vector<Entry>& entries, std::vector<bool>& overridden) {
    // Resizes and clears the caller's buffer, so one vector serves every dictionary of a walk.
    overridden.assign(entries.size(), false);
    std::size_t distinct = 0;
    // For small dictionaries an entry is overridden when its key appears again later; e.g. keys A,
    // B, A mark index 0 and give two distinct keys.
    if (entries.size() <= kSmallDictionary) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            for (std::size_t j = i + 1; j < entries.size(); ++j) {
                if (entries[i].first == entries[j].first) {
                    overridden[i] = true;
                    break;
                }
            }
            if (!overridden[i]) ++distinct;
        }
        return distinct;
    }
    // For larger ones the map keeps each key's last index; an entry with any other index is
    // overridden, and the map size is the distinct-key count.
    std::unordered_map<std::string_view, std::size_t> last;
    last.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) last[entries[i].first] = i;
    for (std::size_t i = 0; i < entries.size(); ++i) overridden[i] = last[entries[i].first] != i;
    return last.size();
}

}  // namespace

// An explicit stack keeps deep nesting from exhausting the call stack. The hex flags are shared
// across calls and are only ever set.
void collect_value_findings(const RawValue& value, std::uint32_t object_number, std::uint16_t generation,
                            ObjectLimitsSummary& findings, HexStringFlags& hex) {
    const PdfObjectId id{object_number, generation};
    const auto add = appender(id, findings);
    // Children go on the stack last-first so that findings come out in the
    // order the values are written.
    std::vector<const RawValue*> pending{&value};
    // Reused for each dictionary in the walk; it is read only right after mark_overridden fills it
    // for that dictionary.
    std::vector<bool> overridden;
    while (!pending.empty()) {
        const RawValue* current = pending.back();
        pending.pop_back();
        if (const auto* integer = current->get_if<RawValue::Integer>()) {
            check_integer(integer->value, add);
        } else if (const auto* real = current->get_if<RawValue::Real>()) {
            check_real(real->value, add);
        } else if (const auto* name = current->get_if<RawValue::Name>()) {
            check_name_length(name->bytes.size(), add);
        } else if (const auto* string = current->get_if<RawValue::String>()) {
            check_string_length(string->decoded_length, add);
            // Malformed hex strings set document-wide flags instead of listing the object.
            if (string->is_hex && string->hex_count % 2 != 0) hex.has_odd_hex_string = true;
            if (string->is_hex && !string->contains_only_hex) hex.has_non_hex_character = true;
        } else if (const auto* array = current->get_if<RawValue::Array>()) {
            // The array limit counts every item, repeats included; the dictionary limit below
            // counts distinct keys only.
            if (array->items.size() > kMaxArrayLength) findings.oversized_arrays.push_back(id);
            for (auto it = array->items.rbegin(); it != array->items.rend(); ++it) pending.push_back(&*it);
        } else if (const auto* dictionary = current->get_if<RawValue::Dictionary>()) {
            // An overridden entry is neither length-checked nor walked, so only the last value of
            // a repeated key is judged.
            if (mark_overridden(dictionary->entries, overridden) > kMaxDictionaryEntries)
                findings.oversized_dictionaries.push_back(id);
            // Keys are names too, under the same length limit.
            for (std::size_t i = 0; i < dictionary->entries.size(); ++i)
                if (!overridden[i]) check_name_length(dictionary->entries[i].first.size(), add);
            // Pushed in reverse so the first live entry is popped first.
            for (std::size_t i = dictionary->entries.size(); i-- > 0;)
                if (!overridden[i]) pending.push_back(&dictionary->entries[i].second);
        }
    }
}

namespace {

// The order fixes each list's index in Counts::caps; count_into and end_value both map lists by
// this position, and the static_assert keeps the two the same length.
constexpr CapList kCapLists[] = {
    &ObjectLimitsSummary::out_of_range_integers,  &ObjectLimitsSummary::out_of_range_reals,
    &ObjectLimitsSummary::out_of_range_reals_pdfa_2, &ObjectLimitsSummary::underflow_reals_pdfa_2,
    &ObjectLimitsSummary::overlong_strings,       &ObjectLimitsSummary::overlong_strings_pdfa_2,
    &ObjectLimitsSummary::overlong_names,         &ObjectLimitsSummary::oversized_arrays,
    &ObjectLimitsSummary::oversized_dictionaries,
};
static_assert(std::size(kCapLists) == std::tuple_size_v<decltype(RawValueFindings::Counts::caps)>);

// Counts a finding into `counts` (findings are rare, so finding the list's
// place by a scan costs nothing that matters).
void count_into(RawValueFindings::Counts& counts, CapList list) {
    for (std::size_t i = 0; i < std::size(kCapLists); ++i)
        if (kCapLists[i] == list) ++counts.caps[i];
}
auto counter(RawValueFindings::Counts& counts) {
    return [&counts](CapList list) { count_into(counts, list); };
}

}  // namespace

bool RawValueFindings::Counts::empty() const {
    return !odd_hex && !non_hex && std::all_of(caps.begin(), caps.end(), [](std::size_t n) { return n == 0; });
}

// Counts add up, and the hex flags combine with OR, so a merge never lowers anything.
void RawValueFindings::Counts::add(const Counts& other) {
    for (std::size_t i = 0; i < caps.size(); ++i) caps[i] += other.caps[i];
    odd_hex = odd_hex || other.odd_hex;
    non_hex = non_hex || other.non_hex;
}

void RawValueFindings::Level::clear() {
    keys.clear();
    key_ends.clear();
    counted.clear();
    long_key = false;
}

// Findings outside any open dictionary, or before its first key, go to the top-level tally value_.
// Inside a dictionary they go to a slot for the current entry, so end_dictionary can later drop
// entries that a repeated key overrides.
RawValueFindings::Counts& RawValueFindings::current() {
    // Inside a dictionary, values belong to the entry of the last key (the
    // parser reads no value before a dictionary's first key).
    if (open_ == 0 || levels_[open_ - 1].key_ends.empty()) return value_;
    auto& level = levels_[open_ - 1];
    const std::size_t entry = level.key_ends.size() - 1;
    // A slot opens only when the last one belongs to an earlier entry; e.g. three findings inside
    // entry 2 all share one slot for entry 2.
    if (level.counted.empty() || level.counted.back().first != entry) level.counted.emplace_back(entry, Counts{});
    return level.counted.back().second;
}

// current() runs per finding, so a slot is created only when a finding exists.
auto RawValueFindings::counter_of_current() {
    return [this](CapList list) { count_into(current(), list); };
}

// Each parser callback applies the same limits as the walks but counts into the current slot
// instead of appending an id.
void RawValueFindings::integer(__int128 value) { check_integer(value, counter_of_current()); }
void RawValueFindings::real(double value) { check_real(value, counter_of_current()); }
void RawValueFindings::name(std::size_t decoded_length) { check_name_length(decoded_length, counter_of_current()); }

void RawValueFindings::string(const RawValue::String& facts) {
    check_string_length(facts.decoded_length, counter_of_current());
    if (facts.is_hex && facts.hex_count % 2 != 0) current().odd_hex = true;
    if (facts.is_hex && !facts.contains_only_hex) current().non_hex = true;
}

void RawValueFindings::end_array(std::size_t items) {
    if (items > kMaxArrayLength) count_into(current(), &ObjectLimitsSummary::oversized_arrays);
}

// Levels survive closing and are reused at the same depth, so their buffers are kept; open_ is the
// number of dictionaries now open.
void RawValueFindings::begin_dictionary() {
    if (levels_.size() <= open_) levels_.emplace_back();
    levels_[open_].clear();
    ++open_;
}

// Keys are joined in one string with their end offsets; e.g. keys Type and N give 'TypeN' with
// ends 4 and 5.
void RawValueFindings::key(std::string_view key) {
    auto& level = levels_[open_ - 1];
    level.keys += key;
    level.key_ends.push_back(level.keys.size());
    level.long_key = level.long_key || key.size() > kMaxNameLength;
}

void RawValueFindings::end_dictionary() {
    // As the walk of a built value does: the distinct keys count, and only
    // the entries no later repeat of their key overrides are looked at.
    const auto& level = levels_[open_ - 1];
    // Nearly every dictionary has a few short keys and no finding in its
    // values; then whichever entries are overridden, it adds nothing.
    if (level.key_ends.size() <= kMaxDictionaryEntries && !level.long_key && level.counted.empty()) {
        // With at most 4095 keys, no long key and no findings in any value, the dictionary adds
        // nothing whichever entries are overridden.
        --open_;
        return;
    }
    entries_.clear();
    // Rebuilds each key as a view into the level's string, paired with its entry index; the level
    // does not change before these views are last used.
    for (std::size_t i = 0, start = 0; i < level.key_ends.size(); start = level.key_ends[i++])
        entries_.emplace_back(std::string_view(level.keys).substr(start, level.key_ends[i] - start), i);
    Counts sum;
    const auto count = counter(sum);
    // mark_overridden compares only the keys; the second field just carries the entry index.
    if (mark_overridden(entries_, overridden_) > kMaxDictionaryEntries)
        count(&ObjectLimitsSummary::oversized_dictionaries);
    // A value's findings count only if its entry is the last of its key; e.g. in << /A 1e40 /A 1
    // >> the first entry's finding is dropped.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!overridden_[i]) check_name_length(entries_[i].first.size(), count);
    // Only the entries whose values had a finding have counts.
    for (const auto& [entry, counts] : level.counted)
        if (!overridden_[entry]) sum.add(counts);
    // The level closes before the sum is added, so the sum goes to the enclosing dictionary's
    // current entry or to the top-level tally.
    --open_;
    if (!sum.empty()) current().add(sum);
}

// Runs once per top-level value. When read is true, each list gets the object id repeated once per
// counted finding; in either case the tallies and the open depth reset for the next value.
void RawValueFindings::end_value(const RawObjectLocation& location, bool read) {
    if (read) {
        const PdfObjectId id{location.object_number, location.generation};
        for (std::size_t i = 0; i < std::size(kCapLists); ++i)
            (findings.*kCapLists[i]).insert((findings.*kCapLists[i]).end(), value_.caps[i], id);
        hex.has_odd_hex_string = hex.has_odd_hex_string || value_.odd_hex;
        hex.has_non_hex_character = hex.has_non_hex_character || value_.non_hex;
    }
    value_ = Counts{};
    open_ = 0;
}

// No entries are marked as overridden here: every key is length-checked and every value walked,
// and only non-null values count toward the dictionary limit. A stream is checked through its
// dictionary alone.
void collect_model_value_findings(const pdf::Object& object, std::uint32_t object_number,
                                  std::uint16_t generation, ObjectLimitsSummary& findings) {
    const PdfObjectId id{object_number, generation};
    const auto add = appender(id, findings);
    std::vector<const pdf::Object*> pending{&object};
    auto walk_dictionary = [&](const pdf::Dictionary& dictionary) {
        std::size_t entries = 0;
        for (const auto& entry : dictionary.entries())
            if (!entry.value.is_null()) ++entries;
        if (entries > kMaxDictionaryEntries) findings.oversized_dictionaries.push_back(id);
        const auto& all = dictionary.entries();
        // Keys are names too, under the same length limit.
        for (const auto& entry : all) check_name_length(entry.key.size(), add);
        for (auto it = all.rbegin(); it != all.rend(); ++it) pending.push_back(&it->value);
    };
    while (!pending.empty()) {
        const pdf::Object* current = pending.back();
        pending.pop_back();
        if (const auto* integer = current->as_integer()) {
            check_integer(*integer, add);
        } else if (const auto* real = current->as_real()) {
            check_real(*real, add);
        } else if (const auto* name = current->as_name()) {
            check_name_length(name->bytes.size(), add);
        } else if (const auto* string = current->as_string()) {
            check_string_length(string->bytes.size(), add);
        } else if (const auto* array = current->as_array()) {
            if (array->size() > kMaxArrayLength) findings.oversized_arrays.push_back(id);
            for (auto it = array->rbegin(); it != array->rend(); ++it) pending.push_back(&*it);
        } else if (const auto* dictionary = current->as_dictionary()) {
            walk_dictionary(*dictionary);
        } else if (const auto* stream = current->as_stream()) {
            walk_dictionary(stream->dict);
        }
    }
}

// A reconstructed document without cross-reference entries uses its loaded object count; otherwise
// every entry that is not free counts.
std::size_t in_use_xref_entry_count(const pdf::Document& document) {
    if (document.xref_entries().empty() && document.reconstructed()) return document.object_count();
    std::size_t count = 0;
    for (const auto& entry : document.xref_entries())
        if (entry.type != pdf::XrefEntryType::Free) ++count;
    return count;
}

bool too_many_indirect_objects(std::size_t in_use_entries) { return in_use_entries > kMaxIndirectObjects; }

namespace {

// The walks after the raw objects': loaded objects the scan did not record,
// then every section's trailer, then the object count.
void collect_remaining_limits(const pdf::Document& document, const RawScanIndex& index,
                              ObjectLimitsSummary& findings, HexStringFlags& hex) {
    // Sorting once lets each loaded object be found by binary search instead of a scan per object.
    std::vector<PdfObjectId> recorded;
    recorded.reserve(index.objects.size());
    for (const auto& [offset, location] : index.objects)
        recorded.push_back(PdfObjectId{location.object_number, location.generation});
    std::sort(recorded.begin(), recorded.end());
    for (const auto& [id, object] : document.objects()) {
        if (!std::binary_search(recorded.begin(), recorded.end(), PdfObjectId::from(id)))
            collect_model_value_findings(object, id.number, id.generation, findings);
    }
    // Trailers are not indirect objects, so they are recorded under number 0, generation 0.
    for (const auto& revision : index.revisions)
        if (revision.trailer) collect_value_findings(*revision.trailer, 0, 0, findings, hex);
    findings.too_many_indirect_objects = too_many_indirect_objects(in_use_xref_entry_count(document));
}

}  // namespace

ObjectLimitsSummary collect_object_limits(const pdf::Document& document, const RawScanIndex& index,
                                          HexStringFlags& hex) {
    ObjectLimitsSummary findings;
    for (const auto& [offset, location] : index.objects) {
        if (location.value)
            collect_value_findings(*location.value, location.object_number, location.generation, findings, hex);
    }
    collect_remaining_limits(document, index, findings, hex);
    return findings;
}

// Takes the findings a RawValueFindings sink already gathered and merges its hex flags before the
// remaining walks add to them.
ObjectLimitsSummary collect_object_limits(const pdf::Document& document, const RawScanIndex& index,
                                          const RawValueFindings& raw_values, HexStringFlags& hex) {
    ObjectLimitsSummary findings = raw_values.findings;
    hex.has_odd_hex_string = hex.has_odd_hex_string || raw_values.hex.has_odd_hex_string;
    hex.has_non_hex_character = hex.has_non_hex_character || raw_values.hex.has_non_hex_character;
    collect_remaining_limits(document, index, findings, hex);
    return findings;
}

namespace {

// Caps at the largest size_t instead of wrapping, so a huge combined count stays huge.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// One object-limit failure for a non-empty list: the object is named only
// when the list holds exactly one entry.
void push_object_failure(const std::vector<PdfObjectId>& objects, std::string_view rule_id,
                         std::string_view message, ValidationFailures& failures) {
    if (objects.empty()) return;
    const std::optional<PdfObjectId> object =
        objects.size() == 1 ? std::optional<PdfObjectId>(objects.front()) : std::nullopt;
    failures.push_with_check_count(
        failure(rule_id, std::string(message), object, FailureCategory::Conformance), objects.size());
}

constexpr std::string_view kIntegerRule = declared_rule(kObjectLimitRules, "PDFA1B-INTEGER-RANGE-001");
constexpr std::string_view kRealRule = declared_rule(kObjectLimitRules, "PDFA1B-REAL-RANGE-001");
constexpr std::string_view kStringRule = declared_rule(kObjectLimitRules, "PDFA1B-STRING-LENGTH-001");
constexpr std::string_view kNameRule = declared_rule(kObjectLimitRules, "PDFA1B-NAME-LENGTH-001");
constexpr std::string_view kArrayRule = declared_rule(kObjectLimitRules, "PDFA1B-ARRAY-LENGTH-001");
constexpr std::string_view kDictionaryRule = declared_rule(kObjectLimitRules, "PDFA1B-DICTIONARY-LENGTH-001");
constexpr std::string_view kRealMinimumRule = declared_rule(kObjectLimitRules, "PDFA1B-REAL-MINIMUM-001");
constexpr std::string_view kObjectCountRule = declared_rule(kObjectLimitRules, "PDFA1B-INDIRECT-OBJECT-COUNT-001");

}  // namespace

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& objects,
                            const OperandLimitFindings& content, ValidationFailures& failures) {
    // These rules apply only under PDF/A. Part 1 uses the tighter real and string lists and also
    // checks array and dictionary sizes.
    const auto part = pdfa_part(profile);
    if (!part) return;
    const bool pdfa1 = *part == 1;

    push_object_failure(objects.out_of_range_integers, kIntegerRule,
                        "an integer is outside the inclusive PDF/A-1 range", failures);
    push_object_failure(pdfa1 ? objects.out_of_range_reals : objects.out_of_range_reals_pdfa_2, kRealRule,
                        "a real number is outside the inclusive PDF/A range", failures);
    push_object_failure(pdfa1 ? objects.overlong_strings : objects.overlong_strings_pdfa_2, kStringRule,
                        "a string exceeds the PDF/A string-length limit", failures);
    push_object_failure(objects.overlong_names, kNameRule, "a name exceeds the 127-byte PDF/A-1 limit", failures);
    if (pdfa1) {
        push_object_failure(objects.oversized_arrays, kArrayRule, "an array exceeds the 8,191-entry PDF/A-1 limit",
                            failures);
        push_object_failure(objects.oversized_dictionaries, kDictionaryRule,
                            "a dictionary exceeds the 4,095-entry PDF/A-1 limit", failures);
    }

    // Content-stream operands carry their own findings and are reported with their locations; the
    // integer and name checks apply under every part.
    aggregate_failures_with_location(content.out_of_range_integers, kIntegerRule, std::nullopt, failures);
    if (pdfa1) {
        aggregate_failures_with_location(content.out_of_range_reals, kRealRule, std::nullopt, failures);
        aggregate_failures_with_location(content.overlong_strings, kStringRule, std::nullopt, failures);
    } else {
        aggregate_failures_with_location(content.overlong_strings_pdfa_2, kStringRule, std::nullopt, failures);
    }
    aggregate_failures_with_location(content.overlong_names, kNameRule, std::nullopt, failures);

    // Underflow is checked only from part 2 on, and object and content findings share one failure
    // whose check count is their sum. The object is named when exactly one object underflows, is
    // taken from the first content finding when no object does, and is left empty when several
    // objects do.
    if (!pdfa1) {
        const auto& underflows = objects.underflow_reals_pdfa_2;
        if (!underflows.empty() || !content.underflow_reals_pdfa_2.empty()) {
            std::optional<PdfObjectId> object;
            if (!underflows.empty())
                object = underflows.size() == 1 ? std::optional<PdfObjectId>(underflows.front()) : std::nullopt;
            else
                object = content.underflow_reals_pdfa_2.front().object_id;
            failures.push_with_check_count(
                failure(kRealMinimumRule,
                        "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum", object,
                        FailureCategory::Conformance),
                saturating_add(underflows.size(), content.underflow_reals_pdfa_2.size()));
        }
    }

    // Reported without an object because it concerns the whole document, and under every PDF/A
    // part.
    if (objects.too_many_indirect_objects)
        failures.push(failure(kObjectCountRule,
                              "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit", std::nullopt,
                              FailureCategory::Conformance));
}

}  // namespace tarn
