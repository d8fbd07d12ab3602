#pragma once
// Running Debian's qpdf from tests to produce real-world fixtures (object
// streams, cross-reference streams, encryption).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace tarn::testing {

inline bool qpdf_available() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

/// A temporary directory removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarn-test-XXXXXX").string();
        if (char* p = ::mkdtemp(tmpl.data())) path_ = p;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Runs qpdf with `args` (already quoted); exit codes 0 and 3 (warnings)
/// count as success.
inline bool run_qpdf(const std::string& args) {
    int rc = std::system(("qpdf " + args + " >/dev/null 2>&1").c_str());
    if (rc == -1 || !WIFEXITED(rc)) return false;
    int code = WEXITSTATUS(rc);
    return code == 0 || code == 3;
}

/// Converts `input` bytes with the given qpdf options and returns the result.
inline std::optional<std::string> qpdf_convert(const std::string& input, const std::string& options) {
    TempDir dir;
    auto in = dir.file("in.pdf");
    auto out = dir.file("out.pdf");
    write_file(in, input);
    if (!run_qpdf(options + " " + in.string() + " " + out.string())) return std::nullopt;
    return read_file(out);
}

}  // namespace tarn::testing
