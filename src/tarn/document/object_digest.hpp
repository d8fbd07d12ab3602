#pragma once
/// A digest of what every indirect object holds, made in one pass over the
/// document, so that the whole-document walks of a run, each looking for a
/// few keys, /Type names or colour-space families, pass over the objects
/// that hold none of them instead of each reading every object again.
///
/// A digest can only say "maybe": names are kept as bits of a hash, so an
/// object whose digest matches a query may still hold nothing the walk
/// wants; one that does not match holds nothing it could act on, including
/// the references whose resolution could fail and the nesting a walk bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"

namespace tarn {

/// What a walk acts on. An object matches when its digest shares a bit with
/// any mask, holds a reference the query asks about, or nests deeper than
/// `deeper_than`.
struct DigestQuery {
    /// Keys of any dictionary (a stream's included).
    std::uint64_t keys = 0;
    /// Values of /Type that are names.
    std::uint64_t type_names = 0;
    /// Names that are the first element of an array.
    std::uint64_t array_heads = 0;
    /// Match objects with a /Type value that is a reference.
    bool indirect_type = false;
    /// Match objects with an array whose first element is a reference.
    bool indirect_head = false;
    /// Match objects with a dictionary, stream or array nested more levels
    /// below the object itself than this (the object is level 0).
    std::size_t deeper_than = SIZE_MAX;

    /// The bit of `name` in the masks above.
    static std::uint64_t bit(std::string_view name);
};

struct ObjectDigest {
    std::uint64_t keys = 0;
    std::uint64_t type_names = 0;
    std::uint64_t array_heads = 0;
    bool indirect_type = false;
    bool indirect_head = false;
    /// The deepest level of a dictionary, stream or array in the object.
    std::size_t depth = 0;

    bool matches(const DigestQuery& query) const {
        return (keys & query.keys) != 0 || (type_names & query.type_names) != 0 ||
               (array_heads & query.array_heads) != 0 || (indirect_type && query.indirect_type) ||
               (indirect_head && query.indirect_head) || depth > query.deeper_than;
    }
};

/// One digest per entry of `document.objects()`, in the same order.
class DocumentDigest {
public:
    /// Reads every object once, with a stack of its own (no recursion).
    explicit DocumentDigest(const pdf::Document& document);

    /// Whether the walk of `query` must read the object at `index` of
    /// `document.objects()`.
    bool may_match(std::size_t index, const DigestQuery& query) const {
        return index >= digests_.size() || digests_[index].matches(query);
    }
    const ObjectDigest& operator[](std::size_t index) const { return digests_[index]; }
    std::size_t size() const { return digests_.size(); }

private:
    std::vector<ObjectDigest> digests_;
};

}  // namespace tarn
