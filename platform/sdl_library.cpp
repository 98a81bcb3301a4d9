#include "platform/sdl_library.h"

#include <dlfcn.h>

#include <string>

#include "common/front_end.h"

namespace tram {

namespace {

std::string last_dl_error() {
  const char* error = dlerror();
  return error ? error : "no reason given";
}

}  // namespace

SdlLibrary load_sdl_library(const char* file) {
  // RTLD_LOCAL: SDL's names stay out of the program's own look-ups.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw PlatformError(std::string("SDL2 cannot be loaded: ") + last_dl_error() +
                        "; install it (Debian: libsdl2-2.0-0) or use --display headless");
  }
  SdlLibrary sdl;
  // The names are ours and the types SDL's headers: the pointer converts to
  // the function's type as the header declares it.
#define TRAM_SDL_LOOK_UP(name)                                                            \
  if (void* found = dlsym(handle, "SDL_" #name)) {                                        \
    sdl.name = reinterpret_cast<decltype(sdl.name)>(found);                               \
  } else {                                                                                \
    dlclose(handle);                                                                      \
    throw PlatformError(std::string(file) +                                               \
                        " is no SDL2 of 2.0.18 or later: it has no "                      \
                        "function SDL_" #name "; install one or use --display headless"); \
  }
  TRAM_SDL_FUNCTIONS(TRAM_SDL_LOOK_UP)
#undef TRAM_SDL_LOOK_UP
  return sdl;
}

const SdlLibrary& sdl_library() {
  // Not a function-local static of the table itself: a failed load must be
  // tried again (and fail with its line again) on the next call.
  static SdlLibrary loaded;
  static bool ready = false;
  if (!ready) {
    loaded = load_sdl_library(kSdlLibrary);
    ready = true;
  }
  return loaded;
}

}  // namespace tram
