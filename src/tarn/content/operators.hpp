#pragma once
/// Content-stream operators as a small enumeration: an operator's name is
/// mapped once, and everything after it dispatches on the value instead of
/// comparing names.

#include <cstdint>
#include <string_view>

namespace tarn {

/// The operators of PDF 1.4 (the set the undefined-operator rule accepts),
/// named as written ("B*" is `BStar`, the quote operators are `Quote` and
/// `DoubleQuote`); `Unknown` is every other name.
enum class ContentOperator : std::uint8_t {
    Unknown = 0,
    DoubleQuote,
    Quote,
    B,
    BStar,
    BDC,
    BI,
    BMC,
    BT,
    BX,
    CS,
    DP,
    Do,
    EI,
    EMC,
    ET,
    EX,
    F,
    G,
    ID,
    J,
    K,
    M,
    MP,
    Q,
    RG,
    S,
    SC,
    SCN,
    TStar,
    TD,
    TJ,
    TL,
    Tc,
    Td,
    Tf,
    Tj,
    Tm,
    Tr,
    Ts,
    Tw,
    Tz,
    W,
    WStar,
    b,
    bStar,
    c,
    cm,
    cs,
    d,
    d0,
    d1,
    f,
    fStar,
    g,
    gs,
    h,
    i,
    j,
    k,
    l,
    m,
    n,
    q,
    re,
    rg,
    ri,
    s,
    sc,
    scn,
    sh,
    v,
    w,
    y,
};

/// The operator a name denotes; `Unknown` for a name outside the PDF 1.4 set.
ContentOperator content_operator(std::string_view name);

/// The name is an operator of PDF 1.4.
inline bool is_pdf14_operator(std::string_view name) { return content_operator(name) != ContentOperator::Unknown; }

}  // namespace tarn
