// Hands the input to the XFA inspection as form data: as one stream, and as
// an /XFA array of (name, stream) packets cut at points the input picks, each
// packet stored plain, deflated or hex-encoded. The packets run under the
// default limits and under a decoded-size cap of a few hundred bytes and up.
// Encoding must not change the answer: a packet that decodes within the
// limit is dynamic exactly when its plain bytes are.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "tarn/interactive/forms.hpp"

#include "generated_pdf.hpp"

namespace {

using namespace tarn::fuzzing;

constexpr int kMaxPackets = 6;
constexpr int kArray = 2;
constexpr int kSingle = 3;
constexpr int kFirstPacket = 10;

// 0 plain, 1 deflated, 2 hex.
std::string encoded(int how, std::string_view data) {
    switch (how) {
        case 1: return stream("/Filter /FlateDecode", deflated(data));
        case 2: return stream("/Filter /ASCIIHexDecode", hex(data));
        default: return stream("", data);
    }
}

const tarn::pdf::Stream* stream_object(const tarn::pdf::Document& document, int number) {
    const tarn::pdf::Object* object = document.find(tarn::pdf::ObjectId{static_cast<std::uint32_t>(number), 0});
    return object ? object->as_stream() : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t cap = data[1];
    const std::uint8_t cuts = data[2];
    const std::uint8_t encodings = data[3];
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

    // Packets: the text cut at up to kMaxPackets - 1 points the input picks.
    std::vector<std::string_view> packets;
    const int count = 1 + cuts % kMaxPackets;
    std::size_t start = 0;
    for (int i = 1; i < count; ++i) {
        const std::size_t percent = ((cuts >> 3) + 37 * static_cast<std::size_t>(i)) % 101;
        const std::size_t end = start + (text.size() - start) * percent / 100;
        packets.push_back(text.substr(start, end - start));
        start = end;
    }
    packets.push_back(text.substr(start));

    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /AcroForm << /Fields [] /XFA " +
                 std::string(flags & 1 ? "2 0 R" : "3 0 R") + " >> >>";
    std::string array = "[";
    static constexpr const char* kNames[] = {"(preamble)", "(config)", "(template)", "(datasets)", "(postamble)", "/x"};
    std::vector<int> how(packets.size());
    for (std::size_t i = 0; i < packets.size(); ++i) {
        how[i] = ((encodings >> (2 * (i % 4))) & 3) % 3;
        objects[kFirstPacket + static_cast<int>(i)] = encoded(how[i], packets[i]);
        array += std::string(kNames[i % 6]) + " " + std::to_string(kFirstPacket + i) + " 0 R ";
    }
    if (flags & 2) array += "(extra) 99 0 R (tail)";  // a missing packet and an odd length
    objects[kArray] = array + "]";
    const int single_how = (flags >> 2) % 3;
    objects[kSingle] = encoded(single_how, text);
    // The plain copies the encoded packets are compared against.
    for (std::size_t i = 0; i < packets.size(); ++i)
        objects[kFirstPacket + kMaxPackets + static_cast<int>(i)] = encoded(0, packets[i]);
    objects[kFirstPacket + 2 * kMaxPackets] = encoded(0, text);
    const std::string pdf = serialize(objects, "%PDF-1.7\n", "");

    auto document = tarn::pdf::Document::load_borrowed(pdf, tarn::pdf::LoadOptions{});
    if (!document) return 0;

    tarn::SafetyLimits defaults;
    tarn::SafetyLimits small;
    small.max_decoded_stream_size = 200 + 16 * static_cast<std::size_t>(cap);
    small.max_reference_depth = 1 + (flags >> 5);

    const tarn::pdf::Dictionary* catalog = nullptr;
    if (const tarn::pdf::Object* root = document->find(tarn::pdf::ObjectId{1, 0})) catalog = root->as_dictionary();
    const tarn::pdf::Object* form = catalog ? catalog->get("AcroForm") : nullptr;
    const tarn::pdf::Dictionary* acro_form = form ? form->as_dictionary() : nullptr;
    const tarn::pdf::Object* xfa = acro_form ? acro_form->get("XFA") : nullptr;
    if (!xfa) std::abort();  // the document is ours; it always has one

    for (const tarn::SafetyLimits* limits : {&defaults, &small}) {
        auto whole = tarn::forms::xfa_is_dynamic(*document, *xfa, *limits);
        (void)whole;
    }

    // Encoding does not change the answer under the default limits.
    const tarn::pdf::Stream* plain_text = stream_object(*document, kFirstPacket + 2 * kMaxPackets);
    const tarn::pdf::Stream* single = stream_object(*document, kSingle);
    if (!plain_text || !single) std::abort();
    auto expected = tarn::forms::xfa_stream_is_dynamic(*document, *plain_text, defaults);
    auto actual = tarn::forms::xfa_stream_is_dynamic(*document, *single, defaults);
    if (!expected || !actual || *expected != *actual) std::abort();
    bool any_dynamic = false;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const tarn::pdf::Stream* plain = stream_object(*document, kFirstPacket + kMaxPackets + static_cast<int>(i));
        const tarn::pdf::Stream* packet = stream_object(*document, kFirstPacket + static_cast<int>(i));
        if (!plain || !packet) std::abort();
        auto want = tarn::forms::xfa_stream_is_dynamic(*document, *plain, defaults);
        auto got = tarn::forms::xfa_stream_is_dynamic(*document, *packet, defaults);
        if (!want || !got || *want != *got) std::abort();
        any_dynamic = any_dynamic || *got;
        // Under the small cap: a limit error, or the same answer.
        auto capped = tarn::forms::xfa_stream_is_dynamic(*document, *packet, small);
        if (capped && *capped != *got) std::abort();
        if (!capped && packets[i].size() <= small.max_decoded_stream_size) std::abort();
    }
    // The array is dynamic when some packet is.
    if (flags & 1) {
        auto whole = tarn::forms::xfa_is_dynamic(*document, *xfa, defaults);
        if (!whole || *whole != any_dynamic) std::abort();
    }
    return 0;
}
