#pragma once
/// Decoding a stream's /Filter chain with its /DecodeParms.

#include <cstddef>
#include <functional>
#include <string>

#include "pdf/error.hpp"
#include "pdf/filters/filters.hpp"
#include "pdf/object.hpp"

namespace tarn::pdf {

/// Follows one value through references; nullptr when it does not resolve.
using ObjectResolver = std::function<const Object*(const Object&)>;

/// Decodes `stream` through every filter of its /Filter entry (a name or an
/// array). Each stage's output is capped at `cap` bytes (`DecodeLimit` when
/// exceeded). Image filters give `UnsupportedFilter`; a /Crypt filter is an
/// identity (data are decrypted at load). Without filters the stored bytes
/// are returned, still under the cap.
Result<std::string> decode_stream(const Stream& stream, std::size_t cap,
                                  const ObjectResolver& resolve);

}  // namespace tarn::pdf
