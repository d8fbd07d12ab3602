/*
 * Builds one digest per indirect object, in the order of the document's object list, by walking
 * each object's nested dictionaries, streams and arrays with an explicit stack rather than
 * recursion. Each dictionary ORs its key bits into the digest and records its /Type value: a name
 * sets a bit, a reference sets a flag. Each array records its first element the same way. The
 * digest also keeps the deepest container level it reaches.
 */
#include "tarn/document/object_digest.hpp"

#include <algorithm>
#include <utility>

namespace tarn {

// Uses the same hash as `Dictionary::key_bits`, so that query masks built from names line up with
// the bits stored in digests.
std::uint64_t DigestQuery::bit(std::string_view name) { return pdf::Dictionary::key_bit(name); }

DocumentDigest::DocumentDigest(const pdf::Document& document) {
    const auto& objects = document.objects();
    digests_.resize(objects.size());
    const std::uint64_t type_bit = pdf::Dictionary::key_bit("Type");
    std::vector<std::pair<const pdf::Object*, std::size_t>> stack;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ObjectDigest& digest = digests_[i];
        // Resets the reused stack to hold only this object, at level 0.
        stack.assign(1, {&objects[i].second, 0});
        while (!stack.empty()) {
            const auto [current, level] = stack.back();
            stack.pop_back();
            // Only containers are pushed, so depth counts container levels alone. For example, a
            // dictionary holding an array that holds a dictionary gives depth 2.
            auto push = [&](const pdf::Object& child) {
                if (child.is_dictionary() || child.is_stream() || child.is_array()) {
                    stack.emplace_back(&child, level + 1);
                    digest.depth = std::max(digest.depth, level + 1);
                }
            };
            if (const pdf::Dictionary* dictionary = current->dictionary_based()) {
                const std::uint64_t bits = dictionary->key_bits();
                digest.keys |= bits;
                // Keys are unique within a dictionary, so the entry named
                // Type is the value a lookup returns.
                const bool may_have_type = (bits & type_bit) != 0;
                for (const pdf::DictEntry& entry : dictionary->entries()) {
                    if (may_have_type && entry.key == "Type") {
                        if (const pdf::Name* name = entry.value.as_name())
                            digest.type_names |= DigestQuery::bit(name->bytes);
                        else if (entry.value.is_reference())
                            digest.indirect_type = true;
                    }
                    // Every value is pushed, the /Type value included, so containers nested under
                    // /Type are digested too.
                    push(entry.value);
                }
            } else if (const pdf::Array* array = current->as_array()) {
                // An empty array adds nothing to `array_heads` and sets no flag.
                if (!array->empty()) {
                    const pdf::Object& head = array->front();
                    if (const pdf::Name* name = head.as_name())
                        digest.array_heads |= DigestQuery::bit(name->bytes);
                    else if (head.is_reference())
                        digest.indirect_head = true;
                }
                for (const pdf::Object& element : *array) push(element);
            }
        }
    }
}

}  // namespace tarn
