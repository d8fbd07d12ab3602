#pragma once
/// FreeType faces over borrowed bytes, for the font-program readers.
///
/// Lifetime: a `FreeTypeFace` reads the bytes it was opened on until it is
/// destroyed; keep them alive (and unchanged) that long.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <cstddef>
#include <limits>
#include <string_view>

namespace tarn {

/// One FreeType library per thread: creating it costs more than opening a
/// face, and a library must not be shared between threads. Null when
/// FreeType could not start.
inline FT_Library freetype_library() {
    struct Library {
        FT_Library handle = nullptr;
        Library() {
            if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
        }
        ~Library() {
            if (handle) FT_Done_FreeType(handle);
        }
        Library(const Library&) = delete;
        Library& operator=(const Library&) = delete;
    };
    thread_local Library library;
    return library.handle;
}

/// A face over borrowed bytes, closed on every path. A refusal or an error
/// of the reader leaves no face (`get()` is null): the program is simply not
/// accepted. `driver_name` restricts the open to one FreeType driver
/// ("cff", "truetype", ...); null lets every driver try.
class FreeTypeFace {
public:
    FreeTypeFace(std::string_view data, const char* driver_name) {
        FT_Library library = freetype_library();
        if (!library || data.empty() || data.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
            return;
        FT_Open_Args args{};
        args.flags = FT_OPEN_MEMORY;
        args.memory_base = reinterpret_cast<const FT_Byte*>(data.data());
        args.memory_size = static_cast<FT_Long>(data.size());
        if (driver_name) {
            FT_Module driver = FT_Get_Module(library, driver_name);
            if (!driver) return;
            args.flags |= FT_OPEN_DRIVER;
            args.driver = driver;
        }
        if (FT_Open_Face(library, &args, 0, &face_) != 0) face_ = nullptr;
    }
    ~FreeTypeFace() {
        if (face_) FT_Done_Face(face_);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    FT_Face get() const { return face_; }

private:
    FT_Face face_ = nullptr;
};

}  // namespace tarn
