/*
 * Maps each ErrorKind to the fixed lower-case label the tools print. A value outside the listed
 * enumerators falls out of the switch and gets "unknown".
 */
#include "pdf/error.hpp"

namespace tarn::pdf {

const char* error_kind_name(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::IndirectObject: return "indirect-object";
    case ErrorKind::Structure: return "structure";
    case ErrorKind::DecodeLimit: return "decode-limit";
    case ErrorKind::Decode: return "decode";
    case ErrorKind::UnsupportedFilter: return "unsupported-filter";
    case ErrorKind::Limit: return "limit";
    case ErrorKind::Encryption: return "encryption";
    }
    return "unknown";
}

}  // namespace tarn::pdf
