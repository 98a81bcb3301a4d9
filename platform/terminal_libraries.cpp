#include "platform/terminal_libraries.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "common/front_end.h"

namespace tram {
namespace {

void* open_library(const char* file, const char* package) {
  // RTLD_LOCAL: the library's names stay out of the program's own look-ups.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    throw PlatformError(std::string("the terminal display cannot load ") + file + ": " +
                        (error ? error : "no reason given") + "; install it (Debian: " + package +
                        ") or use --display headless");
  }
  return handle;
}

// dlsym looks through the library and what it depends on: glib's functions
// are found through chafa's handle.
void* look_up(void* handle, const char* file, const char* name) {
  void* found = dlsym(handle, name);
  if (found == nullptr) {
    throw PlatformError(std::string(file) + " has no function " + name +
                        "; install a newer one or use --display headless");
  }
  return found;
}

template <typename Table, typename Fill>
const Table& loaded_once(Fill fill) {
  // Not a function-local static of the table itself: a failed load must be
  // tried again (and fail with its line again) on the next call.
  static Table table;
  static bool ready = false;
  if (!ready) {
    table = fill();
    ready = true;
  }
  return table;
}

#define TRAM_LOOK_UP(name) \
  table.name = reinterpret_cast<decltype(table.name)>(look_up(handle, file, #name));

}  // namespace

const ChafaLibrary& chafa_library() {
  return loaded_once<ChafaLibrary>([] {
    const char* file = kChafaLibrary;
    void* handle = open_library(file, "libchafa0");
    ChafaLibrary table;
    TRAM_CHAFA_FUNCTIONS(TRAM_LOOK_UP)
    return table;
  });
}

const TermKeyLibrary& termkey_library() {
  return loaded_once<TermKeyLibrary>([] {
    const char* file = kTermKeyLibrary;
    void* handle = open_library(file, "libtermkey1");
    TermKeyLibrary table;
    TRAM_TERMKEY_FUNCTIONS(TRAM_LOOK_UP)
    return table;
  });
}

const TerminfoLibrary& terminfo_library() {
  return loaded_once<TerminfoLibrary>([] {
    const char* file = kTerminfoLibrary;
    void* handle = open_library(file, "libtinfo6");
    TerminfoLibrary table;
    TRAM_LOOK_UP(setupterm)
    TRAM_LOOK_UP(tigetstr)
    TRAM_LOOK_UP(tigetnum)
    return table;
  });
}

#undef TRAM_LOOK_UP

}  // namespace tram

// Last in the file: <term.h> defines macros by the names of the terminal's
// capabilities (lines, columns, ...).
#include <term.h>

static_assert(std::is_same_v<decltype(&::setupterm), decltype(tram::TerminfoLibrary::setupterm)>);
static_assert(std::is_same_v<decltype(&::tigetstr), decltype(tram::TerminfoLibrary::tigetstr)>);
static_assert(std::is_same_v<decltype(&::tigetnum), decltype(tram::TerminfoLibrary::tigetnum)>);
