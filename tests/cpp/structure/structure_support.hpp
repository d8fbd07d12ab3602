#pragma once
// Tagged documents built in code: a catalog (1), a page tree (2) with one
// page (3), a StructTreeRoot (4) and the elements of a case from object 10
// on.

#include <cstdint>
#include <map>
#include <string>

#include "pdf/document.hpp"
#include "support/raw_pdf.hpp"
#include "tarn/structure/document_features.hpp"

namespace tarn::testing {

class TaggedPdf {
public:
    /// Adds an object and returns its number.
    std::uint32_t add(const std::string& body) {
        objects_[next_] = body;
        return next_++;
    }
    /// Sets the body of an object added earlier (for forward references).
    void set(std::uint32_t number, const std::string& body) { objects_[number] = body; }
    std::uint32_t next() const { return next_; }

    /// Entries of the StructTreeRoot besides /Type (for example "/K 10 0 R").
    std::string root_entries;
    /// Extra catalog entries; the default makes the catalog a tagged one.
    std::string catalog_entries;
    /// Replaces the whole /StructTreeRoot entry value when set.
    std::string root_value = "4 0 R";

    std::string bytes() const {
        RawPdf pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot " + root_value + " " + catalog_entries + " >>");
        pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        pdf.object(4, "<< /Type /StructTreeRoot " + root_entries + " >>");
        for (const auto& [number, body] : objects_) pdf.object(number, body);
        pdf.xref("/Root 1 0 R").startxref();
        return pdf.str();
    }

private:
    std::map<std::uint32_t, std::string> objects_;
    std::uint32_t next_ = 10;
};

inline std::string ref(std::uint32_t number) { return std::to_string(number) + " 0 R"; }

/// The document-feature inspection of the document under a profile.
inline PdfResult<DocumentFeatureSummary> inspect_features(const TaggedPdf& tagged, ValidationProfile profile,
                                                          const SafetyLimits& limits = {}) {
    const std::string bytes = tagged.bytes();
    auto document = pdf::Document::load(std::string_view(bytes), pdf::LoadOptions{});
    if (!document) return DocumentFeatureSummary{};
    DocumentFeatureSummary summary;
    if (auto r = document_features::inspect(*document, {}, limits, FeatureDemand::for_profile(profile), summary); !r)
        return std::unexpected(r.error());
    return summary;
}

}  // namespace tarn::testing
