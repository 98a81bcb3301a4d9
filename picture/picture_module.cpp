#include "picture/picture_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/front_end.h"

namespace tram::picture {

namespace fs = std::filesystem;

namespace {

// The folders the module may be in, in the order they are tried.
std::vector<fs::path> module_folders() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path folder = program.parent_path();
  return {folder, folder / ".." / TRAM_PICTURE_LIBDIR / "tram"};
}

RenderFunction load_module() {
  std::string why = "it is not beside the program nor in its library folder";
  for (const fs::path& folder : module_folders()) {
    const fs::path file = folder / kModuleName;
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;
    // RTLD_LOCAL: cairo's names stay out of the program's own look-ups.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      why = error ? error : "no reason given";
      break;
    }
    if (void* found = dlsym(handle, kRenderSymbol)) return reinterpret_cast<RenderFunction>(found);
    dlclose(handle);
    why = file.string() + " has no function " + kRenderSymbol;
    break;
  }
  throw PlatformError(std::string("the picture module ") + kModuleName + " cannot be loaded: " +
                      why + "; the pictures need cairo (Debian: libcairo2) and fonts-dejavu-core");
}

}  // namespace

std::optional<Format> format_of(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".svg") return Format::kSvg;
  if (ext == ".pdf") return Format::kPdf;
  if (ext == ".png") return Format::kPng;
  return std::nullopt;
}

std::string render_figure(const Figure& figure, Format format) {
  // Loaded once and kept to the end of the process; a failed load is
  // tried again (and says why again) on the next picture.
  static RenderFunction render = nullptr;
  if (render == nullptr) render = load_module();
  std::string bytes;
  std::string error;
  if (!render(TRAM_FIGURE_STAMP, &figure, format, &bytes, &error)) throw PlatformError(error);
  return bytes;
}

}  // namespace tram::picture
