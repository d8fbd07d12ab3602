// Reads the input as JPEG 2000 data both ways, as JP2 boxes and as a raw
// codestream, then the choice the image checks make and their findings,
// and checks what any reading must give: depths of 1 to 128, no more
// approximate colour boxes than colour boxes in all, and one depth per
// codestream component.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; linked with
// fuzz/replay_main.cpp it replays the files and folders given on the
// command line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarn/color/jpeg2000.hpp"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void check_common(const tarn::jpeg2000::Jpeg2000Facts& facts) {
    check(facts.approx_one_count <= facts.colour_methods.size());
    for (std::uint8_t depth : facts.depths) check(depth >= 1 && depth <= 128);
    (void)tarn::jpeg2000::findings(facts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto boxes = tarn::jpeg2000::read_boxes(bytes);
    check_common(boxes);
    // Every depth of a box walk comes with a header box, which sets the channels.
    check(boxes.depths.empty() || boxes.channels.has_value());

    const auto codestream = tarn::jpeg2000::read_codestream(bytes);
    check_common(codestream);
    check(codestream.colour_methods.empty() && !codestream.enumerated_colour_space);
    check(codestream.depths.size() == (codestream.channels ? *codestream.channels : 0u));

    check_common(tarn::jpeg2000::read_facts(bytes));
    return 0;
}
