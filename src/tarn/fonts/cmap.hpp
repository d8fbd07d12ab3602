#pragma once
/// CMaps of composite fonts: the reader of CMap program text, the decoders
/// that turn shown bytes into codes and CIDs, the facts the CMap rules read
/// from a CMap text, and the checks of embedded CMap streams.
///
/// Everything here reads untrusted text and never fails on it: an entry
/// that does not parse is skipped, a CMap without code spaces and mappings
/// is unavailable. Work is linear in the text: entry counts written in the
/// text are bounded by the tokens that follow, and nothing keeps a token
/// list while parsing. The only errors are those of the document (reference
/// depth) and the decoded-size bound of a CMap stream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "tarn/core/error.hpp"
#include "tarn/core/limits.hpp"
#include "tarn/core/report.hpp"

namespace tarn {

/// The character collection a CIDFont or a CMap declares.
struct CidSystemInfo {
    std::string registry;
    std::string ordering;
    std::optional<std::int64_t> supplement;

    friend bool operator==(const CidSystemInfo&, const CidSystemInfo&) = default;
};

/// Codes of `bytes` length (1 to 4) from `start` to `end`, both inclusive.
struct CmapCodeSpace {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    friend auto operator<=>(const CmapCodeSpace&, const CmapCodeSpace&) = default;
};

/// Code `c` in [start, end] maps to `first_cid + (c - start)`; the parser
/// only accepts ranges whose last CID fits in 16 bits.
struct CmapCidRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t first_cid = 0;

    friend bool operator==(const CmapCidRange&, const CmapCidRange&) = default;
};

/// Every code in [start, end] maps to `cid`.
struct CmapNotDefRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t cid = 0;

    friend bool operator==(const CmapNotDefRange&, const CmapNotDefRange&) = default;
};

/// One single-code mapping (`cidchar` or `notdefchar`).
struct CmapChar {
    std::uint8_t bytes = 0;
    std::uint32_t code = 0;
    std::uint16_t cid = 0;

    friend bool operator==(const CmapChar&, const CmapChar&) = default;
};

/// Single-code mappings ordered by (code length, code), one per code.
/// A sorted vector rather than a node map: a hostile CMap may hold millions
/// of entries, and this keeps them at 8 bytes each.
class CmapCharTable {
public:
    CmapCharTable() = default;
    /// Entries in order of definition; a later entry for a code replaces an
    /// earlier one.
    static CmapCharTable from_definitions(std::vector<CmapChar> entries);

    std::optional<std::uint16_t> find(std::uint8_t bytes, std::uint32_t code) const;
    /// Adds `base`'s entries for the codes not defined here.
    void inherit(const CmapCharTable& base);

    const std::vector<CmapChar>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    friend bool operator==(const CmapCharTable&, const CmapCharTable&) = default;

private:
    std::vector<CmapChar> entries_;
};

/// What a CMap text defines.
struct ParsedCmap {
    /// Ordered by code length, shortest first.
    std::vector<CmapCodeSpace> code_spaces;
    /// In order of definition; the first range containing a code wins.
    std::vector<CmapCidRange> ranges;
    std::vector<CmapNotDefRange> notdef_ranges;
    CmapCharTable chars;
    CmapCharTable notdef_chars;

    /// Takes `base` (a `usecmap` base) underneath this CMap: its code spaces
    /// join (all sorted by length, start, end; exact duplicates dropped), its
    /// single-code mappings fill only codes this CMap leaves undefined, and
    /// its ranges follow this CMap's own.
    void inherit(const ParsedCmap& base);

    /// Neither a code space nor a `cidchar` entry: such a CMap does not
    /// parse.
    bool empty() const { return code_spaces.empty() && chars.empty(); }

    friend bool operator==(const ParsedCmap&, const ParsedCmap&) = default;
};

/// One code space <0000> <FFFF> and one range <0000> <FFFF> from CID 0.
ParsedCmap identity_parsed_cmap();

/// Splits shown bytes into codes and maps codes to CIDs. A small value to
/// copy and share: a parsed CMap and its lookup tables are held through a
/// shared pointer to immutable data, so copies on other threads are safe.
class CmapDecoder {
public:
    enum class Kind : std::uint8_t {
        /// Two-byte big-endian codes are the CIDs.
        IdentityBytes,
        /// A parsed CMap.
        Parsed,
        /// No usable CMap: nothing decodes.
        Unavailable,
    };

    /// Unavailable.
    CmapDecoder() = default;
    static CmapDecoder identity_bytes();
    static CmapDecoder unavailable() { return CmapDecoder(); }
    /// Builds the lookup tables once (linear-logarithmic in the entries).
    static CmapDecoder parsed(ParsedCmap cmap);

    Kind kind() const { return kind_; }
    /// The CMap of a `Parsed` decoder; nullptr for the other kinds.
    const ParsedCmap* parsed_cmap() const;

    /// The codes of `bytes`, each its bytes. Identity: consecutive two-byte
    /// codes, an odd last byte dropped. Parsed: at each position the first
    /// code space (shortest first) whose length fits and whose range holds
    /// the big-endian value; nothing when some position matches none.
    /// Unavailable: nothing.
    std::optional<std::vector<std::string>> codes(std::string_view bytes) const;
    /// The CIDs of `bytes`. Identity: two bytes big-endian per CID, an odd
    /// last byte becomes the CID of its value. Parsed: each code (as
    /// `codes`) looked up in `chars`, then the ranges, then `notdef_chars`,
    /// then the notdef ranges; nothing when a code matches no code space or
    /// has no mapping. Unavailable: nothing.
    std::optional<std::vector<std::uint16_t>> decode(std::string_view bytes) const;

private:
    struct Tables;
    Kind kind_ = Kind::Unavailable;
    std::shared_ptr<const Tables> tables_;
};

// --- Reading CMap text ---------------------------------------------------

/// The tokens of a CMap text, as views into `bytes`. Tokens are split at
/// white space and at the PostScript delimiters, so `<00><FF>` is two
/// tokens; `[`, `]`, `{`, `}`, `<<` and `>>` are tokens of their own; a name
/// runs from its `/` to the next white space or delimiter; a `(` string runs
/// to its balancing `)` (escapes honoured) or, unbalanced, to the end; a
/// `<` hex string ends at its `>` (included) or before white space or a
/// delimiter. `%` starts a comment running to the end of the line.
std::vector<std::string_view> cmap_tokens(std::string_view bytes);

/// The tokens of `cmap_tokens`, handed out one at a time so that a reader
/// keeps no token list (a text of one-byte tokens would cost sixteen bytes
/// of views per input byte). Views into the text, which must outlive them.
class CmapTokenizer {
public:
    explicit CmapTokenizer(std::string_view text) : text_(text) {}
    /// The next token, or nothing at the end of the text.
    std::optional<std::string_view> next();

private:
    void skip_literal_string();

    std::string_view text_;
    std::size_t pos_ = 0;
};

/// A code operand: `<` 2, 4, 6 or 8 hexadecimal digits (either case) `>`.
struct CmapCode {
    std::uint8_t bytes = 0;
    std::uint32_t value = 0;

    friend bool operator==(const CmapCode&, const CmapCode&) = default;
};
std::optional<CmapCode> parse_cmap_code(std::string_view token);
/// Decimal digits with an optional leading `+`, as an unsigned 32-bit
/// value; overflow, a lone sign or any other byte gives nothing.
std::optional<std::uint32_t> parse_cmap_integer(std::string_view token);
/// The bytes of a hexadecimal string operand `<...>`: an even number of
/// hexadecimal digits (either case, none allowed), two per byte. Nothing
/// for any other token.
std::optional<std::string> parse_cmap_bytes(std::string_view token);

/// The deepest `usecmap` chain followed below a top-level parse.
inline constexpr std::size_t kMaxCmapBaseDepth = 16;

/// Parses a CMap text and the base it names with `/Name usecmap` (the first
/// such pair): `Identity-H` and `Identity-V` give the identity CMap, other
/// names are looked up in the predefined store and parsed at `depth + 1`.
/// An unknown base or one that does not parse leaves what the text itself
/// gives. Nothing when `depth` exceeds `kMaxCmapBaseDepth`, when the base
/// name is already in `active_names` (a `usecmap` cycle), or when the result
/// has neither a code space nor a `cidchar`. `active_names` is the chain of
/// base names being parsed; it is as given again on return.
std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view bytes, std::set<std::string>& active_names,
                                                std::size_t depth);
/// A top-level parse: no active names, depth 0.
std::optional<ParsedCmap> parse_cmap(std::string_view bytes);

/// The name before the first `usecmap` that follows a name, without its
/// `/`; the same pair the parser takes its base from.
std::optional<std::string> cmap_usecmap_name(std::string_view bytes);
/// The integer after the first `/WMode` token (an optional sign, decimal
/// digits); nothing when there is none or it is no such integer.
std::optional<std::int64_t> cmap_content_wmode(std::string_view bytes);
/// The largest CID named by a `cidchar`, `cidrange` (its last CID),
/// `notdefchar` or `notdefrange` entry, walked as the parser walks them.
/// Unlike the parser it keeps CIDs above 65 535: integers read saturating at
/// 2^32 - 1, so any written CID too large for 16 bits, however large, shows
/// here as above 65 535. A range whose codes are not two valid codes with
/// high >= low names its first CID. Nothing when no entry names a CID.
std::optional<std::uint32_t> cmap_maximal_cid(std::string_view bytes);
/// `/Registry (..)`, `/Ordering (..)` and `/Supplement n` as written in the
/// text (the first of each; strings literal or hexadecimal). Nothing unless
/// both Registry and Ordering are strings; a Supplement that is not an
/// integer is absent.
std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view bytes);

/// Whether `name` is one of the predefined CMap names of ISO 32000-1:2008
/// Table 118 (Identity-H and Identity-V included). Independent of the
/// predefined store, which holds more.
bool is_pdfa_2_3_predefined_cmap(std::string_view name);

// --- CMaps in a document --------------------------------------------------

/// The data of a CMap stream: decoded with `limits.max_decoded_stream_size`
/// as the bound. A decoded size over the bound is `FontDecodeLimit`; when
/// decoding fails otherwise the stored bytes stand in, provided they are
/// within the bound (else `FontDecodeLimit` too).
PdfResult<std::string> decode_cmap_stream(const pdf::Document& document, const pdf::Stream& stream,
                                          const SafetyLimits& limits);

/// The decoder for a Type0 font's `/Encoding` value (resolved here):
/// `Identity-H`/`Identity-V` give `IdentityBytes`; another name its
/// predefined CMap (`Unavailable` when the store lacks it or it does not
/// parse); a stream its decoded text, which gives `IdentityBytes` when it
/// only takes an Identity CMap as its base and adds nothing to it; any other
/// value `Unavailable`. Errors: `ReferenceDepth`, and `FontDecodeLimit` from
/// `decode_cmap_stream`.
PdfResult<CmapDecoder> resolve_cmap_decoder(const pdf::Document& document, const pdf::Object& encoding,
                                            const SafetyLimits& limits);

/// The name a CMap stream dictionary's `/UseCMap` refers to: a name as it
/// is, a stream by its `/CMapName` name; nothing otherwise.
PdfResult<std::optional<std::string>> resolved_cmap_reference_name(const pdf::Document& document,
                                                                   const pdf::Dictionary& stream_dictionary,
                                                                   const SafetyLimits& limits);

/// The fixed texts of the CMap checks, appended to a font's description.
inline constexpr std::string_view kUnembeddedCmapText = "uses a non-Identity CMap that is not embedded";
inline constexpr std::string_view kCmapReferenceText =
    "references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set";
inline constexpr std::string_view kCmapCidRangeText = "uses an embedded CMap with a CID greater than 65,535";
/// "has embedded CMap WMode {text} but dictionary /WMode {dictionary}".
std::string cmap_wmode_mismatch_text(std::int64_t text_wmode, std::int64_t dictionary_wmode);
/// "embedded CMap stream {number} {generation} contains a CID greater than 65,535".
std::string oversized_cmap_cid_description(std::uint32_t object_number, std::uint16_t generation);

/// What the checks of an embedded CMap stream found on one Type0 font.
struct EmbeddedCmapFindings {
    /// `/UseCMap` of the dictionary or `usecmap` of the text names a CMap
    /// outside the predefined names: `kCmapReferenceText`.
    bool invalid_reference = false;
    /// The text names a CID above 65 535: `kCmapCidRangeText`.
    bool cid_over_limit = false;
    /// The text's `/WMode` differs from the dictionary's (absent counts as
    /// 0 on both sides): the complete text to append.
    std::optional<std::string> wmode_mismatch_text;

    friend bool operator==(const EmbeddedCmapFindings&, const EmbeddedCmapFindings&) = default;
};

/// The checks of a Type0 font's embedded CMap stream, on its data as
/// `decode_cmap_stream` gives it. Errors: `ReferenceDepth`, `FontDecodeLimit`.
PdfResult<EmbeddedCmapFindings> inspect_embedded_cmap(const pdf::Document& document, const pdf::Stream& stream,
                                                      const SafetyLimits& limits);
/// The same on data the caller has already decoded.
PdfResult<EmbeddedCmapFindings> inspect_embedded_cmap(const pdf::Document& document,
                                                      const pdf::Dictionary& stream_dictionary,
                                                      std::string_view data, const SafetyLimits& limits);

/// Every stream object whose dictionary has a `CMapName` key, in object
/// order, decoded as `decode_cmap_stream` does: one failure (the object's
/// identifier, `oversized_cmap_cid_description`) for each whose text names a
/// CID above 65 535. Error: `FontDecodeLimit`.
PdfResult<std::vector<RuleFailure>> inspect_all_embedded_cmap_cids(const pdf::Document& document,
                                                                   const SafetyLimits& limits);

}  // namespace tarn
