# The SDL2 desktop window; included from platform/CMakeLists.txt. SDL's
# headers give the types and constants; the library itself is loaded when a
# window opens (sdl_library), so no program is linked against it.
if(TRAM_WINDOW)
  add_library(tram_window window.cpp sdl_library.cpp)
  target_include_directories(tram_window SYSTEM PUBLIC
    $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(tram_window PUBLIC tram_common PRIVATE ${CMAKE_DL_LIBS})
endif()
