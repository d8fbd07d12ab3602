#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content.hpp"
#include "pdf/document.hpp"

namespace tarn::pdf {
namespace {

std::filesystem::path corpus_dir() {
    if (const char* env = std::getenv("TARN_CORPUS_DIR")) return env;
    return TARN_CORPUS_DIR;
}

// Every damaged or hostile file either loads or fails with an error value,
// in both modes; every stream of a loaded file decodes or fails cleanly. A
// crash or hang fails the test run itself.
TEST(Corpus, EveryFileLoadsOrFailsCleanly) {
    const auto dir = corpus_dir();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) GTEST_SKIP() << "no corpus at " << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path());
    ASSERT_FALSE(files.empty());
    std::size_t lenient_ok = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        auto data = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
        for (auto mode : {ParseMode::Strict, ParseMode::Lenient}) {
            auto doc = Document::load(data, LoadOptions{mode, 4u << 20});
            if (!doc) {
                EXPECT_FALSE(doc.error().message.empty()) << path;
                continue;
            }
            if (mode == ParseMode::Lenient) ++lenient_ok;
            for (const auto& [id, object] : doc->objects()) {
                if (const Stream* s = object.as_stream()) {
                    auto decoded = doc->decode_stream(*s);
                    if (decoded) {
                        EXPECT_LE(decoded->size(), 4u << 20) << path;
                        (void)decode_operations(*decoded);
                    }
                }
            }
        }
    }
    // Lenient loading is the fallback for damaged files: it must recover the
    // great majority of them.
    EXPECT_GT(lenient_ok, files.size() * 9 / 10);
}

}  // namespace
}  // namespace tarn::pdf
