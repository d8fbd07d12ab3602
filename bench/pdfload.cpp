// Loads every PDF it is given (every object, every stream decoded) and
// prints one line per file: path, "ok" or the error kind, object count,
// milliseconds. Folders are walked recursively.
//
//   pdfload [--lenient | --fallback] [--cap BYTES] PATH...
//
// --fallback loads strictly and retries leniently when that fails, as the
// validator does.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.hpp"

namespace fs = std::filesystem;
using tarn::pdf::Document;

namespace {

void collect(const fs::path& path, std::vector<fs::path>& out) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<fs::path> found;
        for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext == ".pdf") found.push_back(it->path());
        }
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    } else {
        out.push_back(path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    tarn::pdf::LoadOptions options;
    bool fallback = false;
    // The validator's default per-stream cap.
    options.max_decoded_stream_size = std::size_t{32} << 20;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lenient") == 0) {
            options.mode = tarn::pdf::ParseMode::Lenient;
        } else if (std::strcmp(argv[i], "--fallback") == 0) {
            fallback = true;
        } else if (std::strcmp(argv[i], "--cap") == 0 && i + 1 < argc) {
            options.max_decoded_stream_size = std::stoull(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0 || argv[i][0] == '-') {
            std::fprintf(stderr, "usage: pdfload [--lenient | --fallback] [--cap BYTES] PATH...\n");
            return 2;
        } else {
            collect(argv[i], files);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: pdfload [--lenient | --fallback] [--cap BYTES] PATH...\n");
        return 2;
    }
    std::size_t ok = 0, failed = 0, bytes = 0;
    double total_ms = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::printf("%s\tunreadable\t0\t0.000\n", path.c_str());
            ++failed;
            continue;
        }
        auto data = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
        bytes += data->size();
        auto start = std::chrono::steady_clock::now();
        auto doc = Document::load(data, options);
        if (!doc && fallback) {
            auto lenient = options;
            lenient.mode = tarn::pdf::ParseMode::Lenient;
            doc = Document::load(data, lenient);
        }
        std::size_t objects = 0;
        std::size_t decoded = 0;
        if (doc) {
            objects = doc->object_count();
            for (const auto& [id, object] : doc->objects())
                if (auto s = object.as_stream())
                    if (auto d = doc->decode_stream(*s)) decoded += d->size();
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total_ms += ms;
        if (doc) {
            ++ok;
            std::printf("%s\tok\t%zu\t%.3f\n", path.c_str(), objects, ms);
        } else {
            ++failed;
            std::printf("%s\t%s\t0\t%.3f\n", path.c_str(), tarn::pdf::error_kind_name(doc.error().kind), ms);
        }
    }
    // Peak resident memory of this process, as the scaling benchmark
    // compares it with a validation's. VmHWM starts afresh at exec, unlike
    // the rusage figure, which keeps the forking parent's pages.
    long peak_kib = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak_kib = std::strtol(line.c_str() + 6, nullptr, 10);
    std::printf("# files\t%zu\tok\t%zu\tfailed\t%zu\tms\t%.1f\tMB/s\t%.1f\tpeak_rss_kib\t%ld\n", files.size(), ok,
                failed, total_ms, total_ms > 0 ? (static_cast<double>(bytes) / 1e6) / (total_ms / 1e3) : 0.0,
                peak_kib);
    return 0;
}
