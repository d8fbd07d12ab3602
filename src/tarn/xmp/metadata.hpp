#pragma once
/// The property model of a document's XMP metadata packet.

namespace tarn {

/// The parsed metadata packet of a document.
///
/// Filled by the XMP packet parser, which is not written yet: until then the
/// record carries nothing and loading leaves `PdfDocument::xmp` empty. The
/// parser will add the properties, the identification schemas and the byte
/// ranges that the metadata rules read.
struct XmpMetadata {};

}  // namespace tarn
