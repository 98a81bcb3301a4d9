# The terminal front-end; included from platform/CMakeLists.txt. The
# headers of chafa, libtermkey and ncurses give the types and constants;
# the libraries themselves are loaded when the front-end opens
# (terminal_libraries), so no program is linked against them.
option(TRAM_TERMINAL "Build the terminal front-end (chafa, libtermkey, terminfo)" ON)
if(TRAM_TERMINAL)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CHAFA REQUIRED chafa)
  pkg_check_modules(TERMKEY REQUIRED termkey)
  find_path(TRAM_TERM_H term.h REQUIRED)
  add_library(tram_terminal terminal_front_end.cpp terminal_layout.cpp terminal_libraries.cpp)
  target_include_directories(tram_terminal SYSTEM PUBLIC ${TERMKEY_INCLUDE_DIRS}
    PRIVATE ${CHAFA_INCLUDE_DIRS} ${TRAM_TERM_H})
  target_link_libraries(tram_terminal PUBLIC tram_common PRIVATE ${CMAKE_DL_LIBS})
endif()
