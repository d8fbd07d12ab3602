#pragma once
/// Structure types: the standard types of tagged PDF, the document's role
/// map, and the resolution of a type name through it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/model.hpp"

namespace tarn {

/// The standard structure types, in the order the format lists them.
enum class StructureType : std::uint8_t {
    Document, Part, Art, Sect, Div, BlockQuote, Caption, TOC, TOCI, Index, NonStruct, Private,
    P, H, H1, H2, H3, H4, H5, H6, L, LI, Lbl, LBody, Table, TR, TH, TD, THead, TBody, TFoot,
    Span, Quote, Note, Reference, BibEntry, Code, Link, Annot, Ruby, RB, RT, RP, Warichu, WT, WP,
    Figure, Formula, Form,
};

/// The standard type named by exactly these bytes.
std::optional<StructureType> standard_structure_type(std::string_view name);
bool is_standard_structure_type(std::string_view name);
std::string_view structure_type_name(StructureType type);
/// 1 to 6 for H1 to H6; nothing for every other type.
std::optional<unsigned> heading_level(StructureType type);

/// The role map's mappings from name to name, and its two defects.
struct RoleMapSummary {
    std::map<std::string, std::string> mappings;
    /// Following the mappings from some key meets a name twice.
    bool has_cycle = false;
    /// A standard type is mapped to another name.
    bool has_standard_remap = false;
};

/// Reads a /RoleMap value: each entry whose value resolves to a name is a
/// mapping; anything else is ignored. Error: `ReferenceDepth` only.
PdfResult<RoleMapSummary> inspect_role_map(const pdf::Document& document, const pdf::Object& value,
                                           const SafetyLimits& limits);

/// Follows the mappings from `source` until a standard type; nothing when a
/// name has no mapping or more than `max_steps` mappings were followed.
std::optional<StructureType> resolved_standard_type(std::string_view source,
                                                    const std::map<std::string, std::string>& mappings,
                                                    std::size_t max_steps);

/// `resolved_standard_type` remembered per name, so that a tree of many
/// elements resolves each distinct type once.
class StructureTypeResolver {
public:
    StructureTypeResolver(const std::map<std::string, std::string>& mappings, std::size_t max_steps)
        : mappings_(mappings), max_steps_(max_steps) {}

    std::optional<StructureType> resolve(std::string_view name);

private:
    const std::map<std::string, std::string>& mappings_;
    std::size_t max_steps_;
    std::unordered_map<std::string, std::optional<StructureType>> cache_;
};

/// A kid of a structure element that is itself a structure element (not a
/// marked-content identifier, marked-content reference or object
/// reference), with its resolved type.
struct StructureKid {
    std::optional<PdfObjectId> object_id;
    const pdf::Dictionary* dictionary = nullptr;
    std::optional<StructureType> standard_type;
};

/// The element's direct structure kids in /K order, each resolved once; a
/// kid that refers to nothing is skipped. Error: `ReferenceDepth` only.
PdfResult<std::vector<StructureKid>> direct_structure_kids(const pdf::Document& document,
                                                           const pdf::Dictionary& element,
                                                           StructureTypeResolver& resolver,
                                                           const SafetyLimits& limits);

/// The /S name of an element, resolved; nothing when it is not a name.
PdfResult<const std::string*> structure_type_name_of(const pdf::Document& document, const pdf::Dictionary& element,
                                                     const SafetyLimits& limits);

/// /Type is the name `type` (read through references).
PdfResult<bool> has_type(const pdf::Document& document, const pdf::Dictionary& dictionary, std::string_view type,
                         const SafetyLimits& limits);

}  // namespace tarn
