/*
 * Decodes a stream's stored bytes by running its /Filter chain in order, each stage reading the
 * previous stage's output, with the byte cap passed to every filter. Filter names and their
 * parameter dictionaries are paired by position. References in /Filter, /DecodeParms (or /DP) and
 * in parameter values are resolved one level through the caller's ObjectResolver. Crypt stages
 * pass the bytes through unchanged, and UnsupportedFilter failures are reported with the filter's
 * name.
 */
#include "pdf/stream_decoder.hpp"

#include <string_view>
#include <vector>

namespace tarn::pdf {

namespace {

// Real files chain at most three or four filters; a longer chain only
// multiplies the work of a bomb (each stage may expand up to the cap).
constexpr std::size_t kMaxFilters = 8;

// Only one level is resolved; without a resolver, or for a non-reference, the object comes back as
// is, so an unresolved reference then fails the callers' type checks.
const Object* follow(const Object* o, const ObjectResolver& resolve) {
    if (o && o->is_reference() && resolve) return resolve(*o);
    return o;
}

// Parameters may hold references (e.g. /Columns 12 0 R): resolve one level so
// the filters see plain integers.
FilterParams params_from(const Object* o, const ObjectResolver& resolve) {
    o = follow(o, resolve);
    // A missing, unresolvable or non-dictionary parameter object gives default FilterParams.
    if (!o || !o->is_dictionary()) return FilterParams{};
    const Dictionary& d = *o->as_dictionary();
    bool has_ref = false;
    for (const auto& e : d.entries()) has_ref |= e.value.is_reference();
    // Without references the dictionary is used directly; otherwise a copy keeps only entries that
    // are or resolve to integers, e.g. << /Columns 12 0 R /Predictor 12 >>, with 12 0 R resolving
    // to 5, becomes << /Columns 5 /Predictor 12 >>.
    if (!has_ref) return FilterParams::from_dictionary(&d);
    Dictionary copy;
    for (const auto& e : d.entries()) {
        const Object* v = follow(&e.value, resolve);
        if (v && v->is_integer()) copy.set(e.key, *v);
    }
    return FilterParams::from_dictionary(&copy);
}

}  // namespace

Result<std::string> decode_stream(const Stream& stream, std::size_t cap,
                                  const ObjectResolver& resolve) {
    std::vector<std::string_view> names;
    std::vector<const Object*> parms;
    const Object* filter = follow(stream.dict.get("Filter"), resolve);
    const Object* decode_parms = follow(stream.dict.get("DecodeParms"), resolve);
    // /DP is consulted only when /DecodeParms is absent or does not resolve.
    if (!decode_parms) decode_parms = follow(stream.dict.get("DP"), resolve);
    if (filter && filter->is_name()) {
        names.push_back(filter->as_name()->bytes);
        // A single filter with a parameter array uses the array's first element, or no parameters
        // when the array is empty.
        parms.push_back(decode_parms && decode_parms->is_array()
                            ? (decode_parms->as_array()->empty() ? nullptr
                                                                  : &decode_parms->as_array()->front())
                            : decode_parms);
    } else if (filter && filter->is_array()) {
        const Array& fa = *filter->as_array();
        // Longer chains are refused before any decoding starts.
        if (fa.size() > kMaxFilters)
            return fail(ErrorKind::Decode, "filter chain of " + std::to_string(fa.size()) +
                                               " filters is too long");
        const Array* pa = decode_parms && decode_parms->is_array() ? decode_parms->as_array() : nullptr;
        for (std::size_t i = 0; i < fa.size(); ++i) {
            const Object* f = follow(&fa[i], resolve);
            if (!f || !f->is_name()) return fail(ErrorKind::Decode, "filter array holds a non-name");
            names.push_back(f->as_name()->bytes);
            // Parameters pair with filters by index; a short /DecodeParms array, or one that is
            // not an array, leaves the later filters without parameters.
            parms.push_back(pa && i < pa->size() ? &(*pa)[i] : nullptr);
        }
    } else if (filter && !filter->is_null()) {
        return fail(ErrorKind::Decode, "/Filter is neither a name nor an array");
    }

    // With no filters the stored bytes are returned as a copy, provided they fit the cap.
    if (names.empty()) {
        if (stream.data.size() > cap)
            return fail(ErrorKind::DecodeLimit, "decoded stream exceeds the " + std::to_string(cap) +
                                                    "-byte cap");
        return std::string(stream.data);
    }

    std::string current;
    std::string_view input = stream.data;
    for (std::size_t i = 0; i < names.size(); ++i) {
        FilterKind kind = filter_kind(names[i]);
        if (kind == FilterKind::Crypt) continue;
        auto out = apply_filter(kind, params_from(parms[i], resolve), input, cap);
        if (!out) {
            if (out.error().kind == ErrorKind::UnsupportedFilter)
                return fail(ErrorKind::UnsupportedFilter,
                            "filter /" + std::string(names[i]) + " is not decoded");
            return std::unexpected(std::move(out).error());
        }
        // current is replaced only after apply_filter has read input, which may view the old
        // current; input then moves to the new output.
        current = std::move(*out);
        input = current;
    }
    // Only when every stage was Crypt, e.g. /Filter [/Crypt], does input still point at
    // stream.data; the bytes are then copied after the same cap check as the no-filter case.
    if (current.data() != input.data()) {
        // Only identity (Crypt) filters: the stored bytes, still under the cap.
        if (input.size() > cap)
            return fail(ErrorKind::DecodeLimit, "decoded stream exceeds the " + std::to_string(cap) +
                                                    "-byte cap");
        current.assign(input);
    }
    return current;
}

}  // namespace tarn::pdf
