/*
 * Encodes a screen as an RGB PNG in memory and then writes the file in one atomic step. libpng is
 * reached through a table of function pointers that is filled on first use. write_png loads the
 * library before encoding, so a missing library is reported with the picture's name.
 */
#include "platform/png_writer.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include <png.h>

#include "common/front_end.h"
#include "common/shared_block.h"

namespace tram {

namespace fs = std::filesystem;

namespace {

// libpng is loaded with the first picture, not with the program: most runs
// write none. The header's types and constants are those of this library.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "the library's name below is libpng16's");
constexpr const char* kPngLibrary = "libpng16.so.16";

// The one list of functions used: it makes both the members of PngLibrary and their look-ups, so a
// new libpng call needs only its name added here.
#define TRAM_PNG_FUNCTIONS(X) \
  X(create_info_struct)       \
  X(create_write_struct)      \
  X(destroy_write_struct)     \
  X(get_io_ptr)               \
  X(set_IHDR)                 \
  X(set_longjmp_fn)           \
  X(set_write_fn)             \
  X(write_end)                \
  X(write_info)               \
  X(write_row)

// The functions, by their names without "png_".
struct PngLibrary {
// decltype takes the pointer's type from png.h without using the function, so calls are
// type-checked and the program needs no link to libpng.
#define TRAM_PNG_MEMBER(name) decltype(&png_##name) name = nullptr;
  TRAM_PNG_FUNCTIONS(TRAM_PNG_MEMBER)
#undef TRAM_PNG_MEMBER
};

// Loaded on the first call and kept to the end of the process; throws
// PlatformError with the reason on every call while it cannot be loaded.
const PngLibrary& png_library() {
  static PngLibrary loaded;
  static bool ready = false;
  if (ready) return loaded;
  // RTLD_NOW resolves the library's symbols at once, so one that is missing fails here and not in
  // the middle of a picture.
  void* handle = dlopen(kPngLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    throw PlatformError(std::string("libpng cannot be loaded: ") +
                        (error ? error : "no reason given"));
  }
  // Filled apart from `loaded`, which is thus set only once all the functions are found; after a
  // throw the next call starts afresh.
  PngLibrary png;
// A missing function gives the handle back before the throw, so repeated attempts do not pile up
// references to the library.
#define TRAM_PNG_LOOK_UP(name)                                                     \
  if (void* found = dlsym(handle, "png_" #name)) {                                 \
    png.name = reinterpret_cast<decltype(png.name)>(found);                        \
  } else {                                                                         \
    dlclose(handle);                                                               \
    throw PlatformError(std::string(kPngLibrary) + " has no function png_" #name); \
  }
  TRAM_PNG_FUNCTIONS(TRAM_PNG_LOOK_UP)
#undef TRAM_PNG_LOOK_UP
  loaded = png;
  ready = true;
  return loaded;
}

const PngLibrary& png() {
  return png_library();
}

// The string behind the io pointer belongs to the caller of encode_png and grows with each call.
void append_png_bytes(png_structp png_ptr, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png().get_io_ptr(png_ptr));
  out->append(reinterpret_cast<const char*>(data), length);
}

void write_png_rows(png_structp png_ptr, png_infop info, const Screen& screen, int scale) {
  const auto picture = screen.render();
  const auto width = static_cast<png_uint_32>(kWidth * scale);
  const auto height = static_cast<png_uint_32>(kHeight * scale);
  png().set_IHDR(png_ptr, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png().write_info(png_ptr, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = picture[static_cast<std::size_t>(y * kWidth + x)];
      for (int s = 0; s < scale; ++s) {
        // Index of the pixel's red byte: at scale 3, x = 2 and s = 1 give (2 * 3 + 1) * 3 = 21.
        const auto at = static_cast<std::size_t>((x * scale + s) * 3);
        row[at] = c.r;
        row[at + 1] = c.g;
        row[at + 2] = c.b;
      }
    }
    // One buffer serves all copies of a row; it is filled anew for the next y.
    for (int s = 0; s < scale; ++s)
      png().write_row(png_ptr, row.data());
  }
  png().write_end(png_ptr, nullptr);
}

// The PNG file of a screen, in memory; false when libpng fails.
bool encode_png(const Screen& screen, int scale, std::string& out) {
  png_structp png_ptr = png().create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png_ptr) return false;
  png_infop info = png().create_info_struct(png_ptr);
  if (!info) {
    png().destroy_write_struct(&png_ptr, nullptr);
    return false;
  }
  // What png_jmpbuf() does, through the loaded library.
  if (setjmp(*png().set_longjmp_fn(png_ptr, longjmp, sizeof(jmp_buf)))) {
    // Reached by a jump out of a failed libpng call; `out` may then hold part of a picture, which
    // write_png does not use.
    png().destroy_write_struct(&png_ptr, &info);
    return false;
  }
  png().set_write_fn(png_ptr, &out, append_png_bytes, nullptr);
  write_png_rows(png_ptr, info, screen, scale);
  png().destroy_write_struct(&png_ptr, &info);
  return true;
}

}  // namespace

void write_png(const Screen& screen, const fs::path& file, int scale, Durability durability) {
  try {
    png_library();
  } catch (const PlatformError& e) {
    throw PlatformError("cannot write the picture " + file.string() + ": " + e.what());
  }
  std::string bytes;
  if (!encode_png(screen, std::max(1, scale), bytes)) {
    throw PlatformError("cannot encode the picture " + file.string());
  }
  try {
    // Comes last, so the earlier failures leave an existing file untouched.
    write_file_atomically(file, bytes, durability);
  } catch (const std::exception& e) {
    throw PlatformError(e.what());
  }
}

}  // namespace tram
