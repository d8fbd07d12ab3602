#pragma once
/// Reading the object model safely: reference resolution with a bounded
/// depth and cycle detection, typed entry readers, resource keys, the catalog
/// and the page tree.
///
/// No reference chain, however long or cyclic, can make these loop or
/// recurse without bound: a chain that is too deep or cyclic ends the run
/// with `ReferenceDepth`, while a reference to a missing object reads as
/// absent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// The identifiers followed during one resolution. Short chains stay free of
/// heap allocation: up to 8 identifiers live inline.
class Visited {
public:
    /// True when the identifier was new.
    bool insert(std::uint32_t number, std::uint16_t generation);

private:
    std::array<std::pair<std::uint32_t, std::uint16_t>, 8> inline_{};
    std::size_t count_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> spilled_;
    bool use_list_ = false;
};

/// A resource's identity, for deduplication across pages and forms.
/// Every `Indirect` key sorts before every `Direct` key.
struct ResourceKey {
    struct Indirect {
        std::uint32_t object_number = 0;
        std::uint16_t generation = 0;
        friend auto operator<=>(const Indirect&, const Indirect&) = default;
    };
    struct Direct {
        std::string text;
        friend auto operator<=>(const Direct&, const Direct&) = default;
    };
    std::variant<Indirect, Direct> value;

    std::optional<PdfObjectId> object_id() const;
    friend auto operator<=>(const ResourceKey&, const ResourceKey&) = default;
};

/// Follows references from `object`; at most `max_depth` of them.
std::expected<const pdf::Object*, PdfError> resolve(const pdf::Document& model, const pdf::Object& object,
                                                    std::size_t max_depth);
/// As `resolve`, but a missing object gives nothing; `ReferenceDepth` is
/// passed on.
std::expected<const pdf::Object*, PdfError> resolve_optional(const pdf::Document& model,
                                                             const pdf::Object& object,
                                                             std::size_t max_depth);

/// Present and not null. The value is not resolved.
bool contains_key(const pdf::Dictionary& dictionary, std::string_view key);
/// The entry's value as PDF reads it: nullptr when the key is absent, its
/// reference names no object, or the value is null (directly or through
/// references) - all of which mean "no entry". `ReferenceDepth` is passed on.
std::expected<const pdf::Object*, PdfError> present_entry(const pdf::Document& model,
                                                          const pdf::Dictionary& dictionary, std::string_view key,
                                                          std::size_t max_depth);
/// The dictionary of a dictionary or of a stream.
const pdf::Dictionary* dictionary_based(const pdf::Object& object);
/// Integers converted, reals widened.
std::optional<double> object_number(const pdf::Object& object);

std::expected<std::optional<bool>, PdfError> resolved_bool(const pdf::Document& model,
                                                           const pdf::Dictionary& dictionary,
                                                           std::string_view key, std::size_t max_depth);
std::expected<std::optional<std::string>, PdfError> resolved_name(const pdf::Document& model,
                                                                  const pdf::Dictionary& dictionary,
                                                                  std::string_view key, std::size_t max_depth);
std::expected<std::optional<std::int64_t>, PdfError> resolved_integer(const pdf::Document& model,
                                                                      const pdf::Dictionary& dictionary,
                                                                      std::string_view key,
                                                                      std::size_t max_depth);
/// True when the entry resolves to a string with at least one byte; false in
/// every other case, errors included.
bool has_non_empty_string_entry(const pdf::Document& model, const pdf::Dictionary& dictionary,
                                std::string_view key, std::size_t max_depth);

struct Catalog {
    /// Borrowed from the object model.
    const pdf::Dictionary* dictionary = nullptr;
    PdfObjectId object_id;
};

/// The trailer's /Root when it is a reference.
std::optional<PdfObjectId> root_reference_id(const pdf::Dictionary& trailer);
/// The catalog: /Root must be a reference resolving to a dictionary whose
/// /Type is exactly /Catalog.
std::expected<std::optional<Catalog>, PdfError> resolve_catalog(const pdf::Document& model,
                                                                std::size_t max_depth);

/// One leaf of the page tree, in document order.
struct PageEntry {
    struct Indirect {
        std::uint32_t object_number = 0;
        std::uint16_t generation = 0;
    };
    /// A page written inline in a /Kids array; the entry owns a copy.
    struct Direct {
        pdf::Dictionary dictionary;
    };
    std::variant<Indirect, Direct> value;

    std::optional<PdfObjectId> object_id() const;
    /// The page dictionary: a direct entry's own, or the indirect object
    /// (looked up exactly, no reference following) when it is a dictionary.
    const pdf::Dictionary* resolve(const pdf::Document& model) const;
};

/// Every page of the tree under the catalog's /Pages, in document order.
std::expected<std::vector<PageEntry>, PdfError> collect_pages(const pdf::Document& model,
                                                              const pdf::Dictionary& catalog,
                                                              const SafetyLimits& limits);

}  // namespace tarn
