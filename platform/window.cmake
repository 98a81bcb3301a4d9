# The SDL2 desktop window; included from platform/CMakeLists.txt.
if(TRAM_WINDOW)
  add_library(tram_window window.cpp)
  target_link_libraries(tram_window PUBLIC tram_common SDL2::SDL2)
endif()
