/*
 * Compiles the predefined CMap resources into the program and looks them up by name. An inline
 * assembler block copies each vendored file byte for byte into read-only data between a begin and
 * an end label. Matching C declarations make those labels visible to C++. A constant-initialised
 * table then pairs each name with its byte range, and the two Identity CMaps written out in this
 * file are added at its end. `get` scans that table for an exact name, and `names` returns every
 * name sorted. All of this is fixed when the program is built, so callers need no set-up and no
 * particular order of calls.
 */
#include "tarn/fonts/predefined_cmaps.hpp"

#include <algorithm>
#include <cstddef>

// The resource files are assembled into read-only data as they are, with
// `.incbin`: 4 MB of text compile in an instant this way, where a generated
// C++ array of the same bytes would take the compiler minutes.
#ifndef TARN_CMAP_DIR
#error "TARN_CMAP_DIR must name the data/cmaps folder (set by CMakeLists.txt)"
#endif

// Every vendored file in data/cmaps, by index (the index only makes the
// assembler symbols unique).
#define TARN_CMAP_FILES(X) \
    X(0, "83pv-RKSJ-H") \
    X(1, "90ms-RKSJ-H") \
    X(2, "90ms-RKSJ-V") \
    X(3, "90msp-RKSJ-H") \
    X(4, "90msp-RKSJ-V") \
    X(5, "90pv-RKSJ-H") \
    X(6, "90pv-RKSJ-V") \
    X(7, "Add-RKSJ-H") \
    X(8, "Add-RKSJ-V") \
    X(9, "Adobe-CNS1-UCS2") \
    X(10, "Adobe-GB1-UCS2") \
    X(11, "Adobe-Japan1-UCS2") \
    X(12, "Adobe-Japan2-0") \
    X(13, "Adobe-KR-UCS2") \
    X(14, "Adobe-Korea1-UCS2") \
    X(15, "B5pc-H") \
    X(16, "B5pc-V") \
    X(17, "CNS-EUC-H") \
    X(18, "CNS-EUC-V") \
    X(19, "ETen-B5-H") \
    X(20, "ETen-B5-V") \
    X(21, "ETenms-B5-H") \
    X(22, "ETenms-B5-V") \
    X(23, "EUC-H") \
    X(24, "EUC-V") \
    X(25, "Ext-RKSJ-H") \
    X(26, "Ext-RKSJ-V") \
    X(27, "GB-EUC-H") \
    X(28, "GB-EUC-V") \
    X(29, "GB-H") \
    X(30, "GB-V") \
    X(31, "GBK-EUC-H") \
    X(32, "GBK-EUC-V") \
    X(33, "GBK2K-H") \
    X(34, "GBK2K-V") \
    X(35, "GBKp-EUC-H") \
    X(36, "GBKp-EUC-V") \
    X(37, "GBT-EUC-H") \
    X(38, "GBT-EUC-V") \
    X(39, "GBT-H") \
    X(40, "GBT-V") \
    X(41, "GBTpc-EUC-H") \
    X(42, "GBTpc-EUC-V") \
    X(43, "GBpc-EUC-H") \
    X(44, "GBpc-EUC-V") \
    X(45, "H") \
    X(46, "HKscs-B5-H") \
    X(47, "HKscs-B5-V") \
    X(48, "KSC-EUC-H") \
    X(49, "KSC-EUC-V") \
    X(50, "KSCms-UHC-H") \
    X(51, "KSCms-UHC-HW-H") \
    X(52, "KSCms-UHC-HW-V") \
    X(53, "KSCms-UHC-V") \
    X(54, "KSCpc-EUC-H") \
    X(55, "KSCpc-EUC-V") \
    X(56, "UniAKR-UTF16-H") \
    X(57, "UniCNS-UCS2-H") \
    X(58, "UniCNS-UCS2-V") \
    X(59, "UniCNS-UTF16-H") \
    X(60, "UniCNS-UTF16-V") \
    X(61, "UniGB-UCS2-H") \
    X(62, "UniGB-UCS2-V") \
    X(63, "UniGB-UTF16-H") \
    X(64, "UniGB-UTF16-V") \
    X(65, "UniGB-UTF32-H") \
    X(66, "UniGB-UTF32-V") \
    X(67, "UniGB-UTF8-H") \
    X(68, "UniGB-UTF8-V") \
    X(69, "UniJIS-UCS2-H") \
    X(70, "UniJIS-UCS2-HW-H") \
    X(71, "UniJIS-UCS2-HW-V") \
    X(72, "UniJIS-UCS2-V") \
    X(73, "UniJIS-UTF16-H") \
    X(74, "UniJIS-UTF16-V") \
    X(75, "UniKS-UCS2-H") \
    X(76, "UniKS-UCS2-V") \
    X(77, "UniKS-UTF16-H") \
    X(78, "UniKS-UTF16-V") \
    X(79, "V")

// Hidden global symbols: position-independent code reaches them with
// PC-relative addressing (the extension links this library into a shared
// object), and they stay out of the shared object's symbol table.
#define TARN_CMAP_ASM(index, name)                                  \
    ".globl tarn_cmap_" #index "_begin\n"                           \
    ".hidden tarn_cmap_" #index "_begin\n"                          \
    ".globl tarn_cmap_" #index "_end\n"                             \
    ".hidden tarn_cmap_" #index "_end\n"                            \
    "tarn_cmap_" #index "_begin:\n"                                 \
    ".incbin \"" TARN_CMAP_DIR "/" name "\"\n"                      \
    "tarn_cmap_" #index "_end:\n"

// One section switch holds every file. The 16-byte alignment is emitted only once, so only the
// first resource is sure to start aligned; each later one follows right after the previous end
// label. The files get no terminator added: a resource's size is always its end label minus its
// begin label.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    TARN_CMAP_FILES(TARN_CMAP_ASM)
    ".popsection\n");

// C linkage keeps these names unmangled so they match the labels the assembler block defines. The
// arrays have no bound because only their addresses are ever used.
#define TARN_CMAP_DECLARE(index, name)                                                \
    extern "C" __attribute__((visibility("hidden"))) const char tarn_cmap_##index##_begin[]; \
    extern "C" __attribute__((visibility("hidden"))) const char tarn_cmap_##index##_end[];
// Expands to one begin and one end declaration for each of the 80 vendored indices, 0 to 79.
TARN_CMAP_FILES(TARN_CMAP_DECLARE)

namespace tarn::predefined_cmaps {

namespace {

// The two Identity CMaps are written out here rather than vendored: one
// code space and one range over every two-byte code.
constexpr std::string_view kIdentityH =
    "%!PS-Adobe-3.0 Resource-CMap\n"
    "%%DocumentNeededResources: ProcSet (CIDInit)\n"
    "%%IncludeResource: ProcSet (CIDInit)\n"
    "%%BeginResource: CMap (Identity-H)\n"
    "%%Title: (Identity-H Adobe Identity 0)\n"
    "%%EndComments\n"
    "\n"
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Adobe) def\n"
    "  /Ordering (Identity) def\n"
    "  /Supplement 0 def\n"
    "end def\n"
    "/CMapName /Identity-H def\n"
    "/CMapType 1 def\n"
    "/WMode 0 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n"
    "1 begincidrange\n"
    "<0000> <FFFF> 0\n"
    "endcidrange\n"
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n"
    "%%EndResource\n"
    "%%EOF\n";

// Identical to Identity-H except for its name, its title and /WMode 1, which marks it as the
// vertical CMap.
constexpr std::string_view kIdentityV =
    "%!PS-Adobe-3.0 Resource-CMap\n"
    "%%DocumentNeededResources: ProcSet (CIDInit)\n"
    "%%IncludeResource: ProcSet (CIDInit)\n"
    "%%BeginResource: CMap (Identity-V)\n"
    "%%Title: (Identity-V Adobe Identity 0)\n"
    "%%EndComments\n"
    "\n"
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Adobe) def\n"
    "  /Ordering (Identity) def\n"
    "  /Supplement 0 def\n"
    "end def\n"
    "/CMapName /Identity-V def\n"
    "/CMapType 1 def\n"
    "/WMode 1 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n"
    "1 begincidrange\n"
    "<0000> <FFFF> 0\n"
    "endcidrange\n"
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n"
    "%%EndResource\n"
    "%%EOF\n";

// One named resource, as the half-open byte range [begin, end) of its PostScript text.
struct Resource {
    std::string_view name;
    const char* begin;
    const char* end;
};

// The trailing comma lets the expansion over every file form a run of initialisers directly, ahead
// of the two Identity entries.
#define TARN_CMAP_ENTRY(index, name) Resource{name, tarn_cmap_##index##_begin, tarn_cmap_##index##_end},

// Addresses only: constant-initialised, no start-up code.
constinit const Resource kResources[] = {
    TARN_CMAP_FILES(TARN_CMAP_ENTRY)
    Resource{"Identity-H", kIdentityH.data(), kIdentityH.data() + kIdentityH.size()},
    Resource{"Identity-V", kIdentityV.data(), kIdentityV.data() + kIdentityV.size()},
};

}  // namespace

// A linear scan over 82 entries; the first exact byte match wins. The comparison is
// case-sensitive, so "identity-h" finds nothing and yields nullopt.
std::optional<std::string_view> get(std::string_view name) {
    for (const Resource& resource : kResources)
        if (resource.name == name)
            return std::string_view(resource.begin, static_cast<std::size_t>(resource.end - resource.begin));
    return std::nullopt;
}

std::vector<std::string_view> names() {
    std::vector<std::string_view> out;
    out.reserve(std::size(kResources));
    for (const Resource& resource : kResources) out.push_back(resource.name);
    // The table is not in byte order, because the Identity entries come after "V". Sorting moves
    // "Identity-H" between "HKscs-B5-V" and "KSC-EUC-H", since 'H' < 'I' < 'K'.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tarn::predefined_cmaps
