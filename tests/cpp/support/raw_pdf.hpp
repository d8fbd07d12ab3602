#pragma once
// A tiny PDF writer for fixtures: exact bytes where a test wants them,
// offsets, /Length and the cross-reference table computed.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace tarn::testing {

class RawPdf {
public:
    explicit RawPdf(std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") : out_(std::move(header)) {}

    /// Appends bytes as they are.
    RawPdf& raw(const std::string& bytes) {
        out_ += bytes;
        return *this;
    }
    /// "N G obj\n" body "\nendobj\n", remembering the offset for the table.
    RawPdf& object(std::uint32_t number, const std::string& body, std::uint16_t generation = 0) {
        offsets_[number] = {out_.size(), generation};
        out_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
        return *this;
    }
    /// A stream object; `dict_entries` go inside "<< >>" after /Length.
    RawPdf& stream(std::uint32_t number, const std::string& dict_entries, const std::string& data) {
        return object(number, "<< /Length " + std::to_string(data.size()) + " " + dict_entries +
                                  " >>\nstream\n" + data + "\nendstream");
    }
    std::size_t offset_of(std::uint32_t number) const { return offsets_.at(number).first; }
    std::size_t size() const { return out_.size(); }

    /// A classic table over objects 0..max, then the trailer and startxref.
    /// `entry_eol` is the two bytes ending each entry (" \n" or "\r\n").
    RawPdf& xref(const std::string& trailer_entries, const std::string& entry_eol = " \n") {
        std::uint32_t max = offsets_.empty() ? 0 : offsets_.rbegin()->first;
        xref_offset_ = out_.size();
        out_ += "xref\n0 " + std::to_string(max + 1) + "\n";
        char buf[32];
        out_ += "0000000000 65535 f" + entry_eol;
        for (std::uint32_t n = 1; n <= max; ++n) {
            auto it = offsets_.find(n);
            if (it == offsets_.end()) {
                out_ += "0000000000 00000 f" + entry_eol;
            } else {
                std::snprintf(buf, sizeof buf, "%010zu %05u n", it->second.first,
                              static_cast<unsigned>(it->second.second));
                out_ += buf + entry_eol;
            }
        }
        out_ += "trailer\n<< /Size " + std::to_string(max + 1) + " " + trailer_entries + " >>\n";
        return *this;
    }
    /// "startxref", the offset (of the last table unless given) and "%%EOF".
    RawPdf& startxref(long long offset = -1) {
        out_ += "startxref\n" + std::to_string(offset < 0 ? static_cast<long long>(xref_offset_) : offset) +
                "\n%%EOF\n";
        return *this;
    }
    std::size_t xref_offset() const { return xref_offset_; }
    const std::string& str() const { return out_; }

private:
    std::string out_;
    std::map<std::uint32_t, std::pair<std::size_t, std::uint16_t>> offsets_;
    std::size_t xref_offset_ = 0;
};

/// A minimal one-page document with a content stream.
inline RawPdf minimal_pdf(const std::string& content = "0 0 m 10 10 l S") {
    RawPdf pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .stream(4, "", content)
        .xref("/Root 1 0 R")
        .startxref();
    return pdf;
}

}  // namespace tarn::testing
