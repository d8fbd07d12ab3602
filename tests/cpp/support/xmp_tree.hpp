#pragma once
// A parsed XMP packet for unit tests of the property model and the schema
// checks: the text stays at one address while the tree indexes it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "tarn/syntax/xml_safety.hpp"
#include "tarn/xmp/parser.hpp"
#include "tarn/xmp/property.hpp"
#include "tarn/xmp/xml_tree.hpp"

namespace tarn::testing {

class Packet {
public:
    /// `descriptions` is the content of rdf:RDF.
    explicit Packet(std::string_view descriptions)
        : text_(std::string(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">)"
                            R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)") +
                std::string(descriptions) + "</rdf:RDF></x:xmpmeta>") {
        auto parsed = xml::parse(text_, bounded_parsing_options());
        if (!parsed) {
            ADD_FAILURE() << parsed.error() << "\n" << text_;
            return;
        }
        document_ = std::move(*parsed);
        rdf_ = select_xmp_root(*document_).rdf;
        if (!rdf_) ADD_FAILURE() << "no rdf:RDF in\n" << text_;
    }
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    bool ok() const { return rdf_ != nullptr; }
    const xml::Node& rdf() const { return *rdf_; }
    std::string_view xml() const { return text_; }
    /// The first top-level property.
    XmpProperty first_property() const { return top_level_properties(*rdf_).at(0); }

private:
    std::string text_;
    std::unique_ptr<xml::Document> document_;
    const xml::Node* rdf_ = nullptr;
};

}  // namespace tarn::testing
