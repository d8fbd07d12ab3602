#include "tarn/content/operators.hpp"

namespace tarn {

namespace {

// Operators are at most three bytes: the length and the bytes packed into
// one integer make a key a switch can dispatch on without comparing strings.
constexpr std::uint32_t operator_key(std::string_view name) {
    std::uint32_t key = static_cast<std::uint32_t>(name.size()) << 24;
    for (std::size_t i = 0; i < name.size() && i < 3; ++i)
        key |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])) << (16 - 8 * i);
    return key;
}

}  // namespace

ContentOperator content_operator(std::string_view name) {
    if (name.empty() || name.size() > 3) return ContentOperator::Unknown;
    switch (operator_key(name)) {
    case operator_key("\""): return ContentOperator::DoubleQuote;
    case operator_key("'"): return ContentOperator::Quote;
    case operator_key("B"): return ContentOperator::B;
    case operator_key("B*"): return ContentOperator::BStar;
    case operator_key("BDC"): return ContentOperator::BDC;
    case operator_key("BI"): return ContentOperator::BI;
    case operator_key("BMC"): return ContentOperator::BMC;
    case operator_key("BT"): return ContentOperator::BT;
    case operator_key("BX"): return ContentOperator::BX;
    case operator_key("CS"): return ContentOperator::CS;
    case operator_key("DP"): return ContentOperator::DP;
    case operator_key("Do"): return ContentOperator::Do;
    case operator_key("EI"): return ContentOperator::EI;
    case operator_key("EMC"): return ContentOperator::EMC;
    case operator_key("ET"): return ContentOperator::ET;
    case operator_key("EX"): return ContentOperator::EX;
    case operator_key("F"): return ContentOperator::F;
    case operator_key("G"): return ContentOperator::G;
    case operator_key("ID"): return ContentOperator::ID;
    case operator_key("J"): return ContentOperator::J;
    case operator_key("K"): return ContentOperator::K;
    case operator_key("M"): return ContentOperator::M;
    case operator_key("MP"): return ContentOperator::MP;
    case operator_key("Q"): return ContentOperator::Q;
    case operator_key("RG"): return ContentOperator::RG;
    case operator_key("S"): return ContentOperator::S;
    case operator_key("SC"): return ContentOperator::SC;
    case operator_key("SCN"): return ContentOperator::SCN;
    case operator_key("T*"): return ContentOperator::TStar;
    case operator_key("TD"): return ContentOperator::TD;
    case operator_key("TJ"): return ContentOperator::TJ;
    case operator_key("TL"): return ContentOperator::TL;
    case operator_key("Tc"): return ContentOperator::Tc;
    case operator_key("Td"): return ContentOperator::Td;
    case operator_key("Tf"): return ContentOperator::Tf;
    case operator_key("Tj"): return ContentOperator::Tj;
    case operator_key("Tm"): return ContentOperator::Tm;
    case operator_key("Tr"): return ContentOperator::Tr;
    case operator_key("Ts"): return ContentOperator::Ts;
    case operator_key("Tw"): return ContentOperator::Tw;
    case operator_key("Tz"): return ContentOperator::Tz;
    case operator_key("W"): return ContentOperator::W;
    case operator_key("W*"): return ContentOperator::WStar;
    case operator_key("b"): return ContentOperator::b;
    case operator_key("b*"): return ContentOperator::bStar;
    case operator_key("c"): return ContentOperator::c;
    case operator_key("cm"): return ContentOperator::cm;
    case operator_key("cs"): return ContentOperator::cs;
    case operator_key("d"): return ContentOperator::d;
    case operator_key("d0"): return ContentOperator::d0;
    case operator_key("d1"): return ContentOperator::d1;
    case operator_key("f"): return ContentOperator::f;
    case operator_key("f*"): return ContentOperator::fStar;
    case operator_key("g"): return ContentOperator::g;
    case operator_key("gs"): return ContentOperator::gs;
    case operator_key("h"): return ContentOperator::h;
    case operator_key("i"): return ContentOperator::i;
    case operator_key("j"): return ContentOperator::j;
    case operator_key("k"): return ContentOperator::k;
    case operator_key("l"): return ContentOperator::l;
    case operator_key("m"): return ContentOperator::m;
    case operator_key("n"): return ContentOperator::n;
    case operator_key("q"): return ContentOperator::q;
    case operator_key("re"): return ContentOperator::re;
    case operator_key("rg"): return ContentOperator::rg;
    case operator_key("ri"): return ContentOperator::ri;
    case operator_key("s"): return ContentOperator::s;
    case operator_key("sc"): return ContentOperator::sc;
    case operator_key("scn"): return ContentOperator::scn;
    case operator_key("sh"): return ContentOperator::sh;
    case operator_key("v"): return ContentOperator::v;
    case operator_key("w"): return ContentOperator::w;
    case operator_key("y"): return ContentOperator::y;
    default: return ContentOperator::Unknown;
    }
}

}  // namespace tarn
