#pragma once
// SDL2, loaded when a window is opened rather than when a program starts:
// a headless run never maps SDL or the desktop libraries it pulls in. Only
// the functions the window calls are looked up.

#include <SDL.h>

namespace tram {

// The shared library's name as Debian's libsdl2-2.0-0 installs it.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// name(SDL_name): every SDL function the window calls.
#define TRAM_SDL_FUNCTIONS(X) \
  X(CreateWindow)             \
  X(DestroyWindow)            \
  X(FillRect)                 \
  X(GetCurrentVideoDriver)    \
  X(GetDisplayUsableBounds)   \
  X(GetError)                 \
  X(GetTicks64)               \
  X(GetWindowID)              \
  X(GetWindowSurface)         \
  X(HideWindow)               \
  X(InitSubSystem)            \
  X(LockSurface)              \
  X(MapRGB)                   \
  X(PollEvent)                \
  X(Quit)                     \
  X(QuitSubSystem)            \
  X(SetHint)                  \
  X(SetWindowMinimumSize)     \
  X(SetWindowTitle)           \
  X(StartTextInput)           \
  X(StopTextInput)            \
  X(UnlockSurface)            \
  X(UpdateWindowSurface)      \
  X(WaitEvent)                \
  X(WaitEventTimeout)         \
  X(WasInit)

// The functions, by their names without "SDL_": sdl.CreateWindow(...).
struct SdlLibrary {
#define TRAM_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
  TRAM_SDL_FUNCTIONS(TRAM_SDL_MEMBER)
#undef TRAM_SDL_MEMBER
};

// Opens the shared library `file` and looks up every function. Throws
// PlatformError with one line naming the library or the missing function.
// The library stays loaded to the end of the process (SDL keeps threads and
// handlers of its own that must not lose their code).
SdlLibrary load_sdl_library(const char* file);

// SDL itself, loaded on the first call; the same table on every call after
// it. Throws as load_sdl_library, on every call while it cannot be loaded.
const SdlLibrary& sdl_library();

}  // namespace tram
