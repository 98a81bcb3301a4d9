#pragma once
// The libraries of the terminal front-end, loaded when it opens rather than
// when a program starts, as SDL is for the window: a headless run maps
// none of them. chafa turns the graphics screen into sixels, kitty images
// or Unicode blocks and knows the colour sequences of the terminal;
// libtermkey decodes the keys; terminfo (ncurses) gives the sequences that
// take the terminal into and out of its full-screen state. Only the
// functions the front-end calls are looked up.

#include <chafa.h>
#include <termkey.h>

namespace tram {

// The shared libraries' names as Debian installs them (libchafa0,
// libtermkey1, libtinfo6).
constexpr const char* kChafaLibrary = "libchafa.so.0";
constexpr const char* kTermKeyLibrary = "libtermkey.so.1";
constexpr const char* kTerminfoLibrary = "libtinfo.so.6";

// Every chafa function the front-end calls, and glib's that frees what
// chafa prints (glib comes with chafa).
#define TRAM_CHAFA_FUNCTIONS(X)                    \
  X(chafa_canvas_config_new)                       \
  X(chafa_canvas_config_set_canvas_mode)           \
  X(chafa_canvas_config_set_cell_geometry)         \
  X(chafa_canvas_config_set_geometry)              \
  X(chafa_canvas_config_set_pixel_mode)            \
  X(chafa_canvas_config_set_preprocessing_enabled) \
  X(chafa_canvas_config_set_symbol_map)            \
  X(chafa_canvas_config_set_work_factor)           \
  X(chafa_canvas_config_unref)                     \
  X(chafa_canvas_draw_all_pixels)                  \
  X(chafa_canvas_get_char_at)                      \
  X(chafa_canvas_get_colors_at)                    \
  X(chafa_canvas_new)                              \
  X(chafa_canvas_print)                            \
  X(chafa_canvas_unref)                            \
  X(chafa_set_n_threads)                           \
  X(chafa_symbol_map_add_by_tags)                  \
  X(chafa_symbol_map_new)                          \
  X(chafa_symbol_map_unref)                        \
  X(chafa_term_db_detect)                          \
  X(chafa_term_db_get_default)                     \
  X(chafa_term_db_get_fallback_info)               \
  X(chafa_term_info_emit_clear)                    \
  X(chafa_term_info_emit_cursor_to_pos)            \
  X(chafa_term_info_emit_disable_cursor)           \
  X(chafa_term_info_emit_disable_wrap)             \
  X(chafa_term_info_emit_enable_cursor)            \
  X(chafa_term_info_emit_enable_wrap)              \
  X(chafa_term_info_emit_reset_attributes)         \
  X(chafa_term_info_emit_set_color_fgbg_16)        \
  X(chafa_term_info_emit_set_color_fgbg_256)       \
  X(chafa_term_info_emit_set_color_fgbg_direct)    \
  X(chafa_term_info_have_seq)                      \
  X(chafa_term_info_supplement)                    \
  X(chafa_term_info_unref)                         \
  X(g_string_free)

#define TRAM_TERMKEY_FUNCTIONS(X) \
  X(termkey_advisereadable)       \
  X(termkey_destroy)              \
  X(termkey_get_canonflags)       \
  X(termkey_get_waittime)         \
  X(termkey_getkey)               \
  X(termkey_getkey_force)         \
  X(termkey_new)                  \
  X(termkey_push_bytes)           \
  X(termkey_set_canonflags)

#define TRAM_TABLE_MEMBER(name) decltype(&::name) name = nullptr;

struct ChafaLibrary {
  TRAM_CHAFA_FUNCTIONS(TRAM_TABLE_MEMBER)
};

struct TermKeyLibrary {
  TRAM_TERMKEY_FUNCTIONS(TRAM_TABLE_MEMBER)
};

#undef TRAM_TABLE_MEMBER

// terminfo's reading functions, typed here so that <term.h> and its
// macros stay in the one file that checks these types against it.
struct TerminfoLibrary {
  int (*setupterm)(const char* term, int fd, int* error) = nullptr;
  char* (*tigetstr)(const char* name) = nullptr;
  int (*tigetnum)(const char* name) = nullptr;
};

// Each library loaded on the first call, the same table on every call after
// it. Throws PlatformError with one line naming the library or the missing
// function, on every call while it cannot be loaded. The libraries stay
// loaded to the end of the process (glib keeps state of its own).
const ChafaLibrary& chafa_library();
const TermKeyLibrary& termkey_library();
const TerminfoLibrary& terminfo_library();

}  // namespace tram
