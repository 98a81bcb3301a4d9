#pragma once
// The desktop window: shows the console's screen scaled by a whole factor
// and hands over the keys typed into it. SDL2 underneath.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "common/front_end.h"

struct SDL_Window;
union SDL_Event;

namespace tram {

// The largest whole factor the window accepts (a picture of 10240 x 6400).
constexpr int kMaxWindowScale = 32;

class WindowFrontEnd : public FrontEnd {
 public:
  // `scale` 0 picks the largest whole factor that fits comfortably on the
  // display. Throws PlatformError when there is no display to open a window
  // on or the scale is out of 0..kMaxWindowScale.
  explicit WindowFrontEnd(int scale = 0, std::string title = "TRAMBLEX");
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // Whether a window can be opened here (the default of --display).
  static bool display_available();

  std::optional<Key> poll() override;
  Key wait() override;
  void changed(const Screen& screen) override;
  void present(const Screen& screen) override;
  void notice(const std::string& text) override;

  int scale() const { return scale_; }
  // The whole factor the picture is shown at: the scale, or what fits the
  // window since it was resized.
  int picture_scale() const;
  // SDL's number for the window, for tools that look at it through SDL.
  std::uint32_t window_id() const;

 private:
  void pump();
  void handle(const SDL_Event& event);
  void draw();
  void draw_if_due();
  void refresh_title();
  int wait_timeout() const;

  SDL_Window* window_ = nullptr;
  int scale_ = 1;
  std::string title_;
  Screen shown_;       // the last screen handed in, drawn or still to draw
  bool dirty_ = true;  // shown_ differs from what the window shows
  std::uint64_t last_draw_ = 0;
  std::uint64_t notice_until_ = 0;  // 0: the plain title is up
  std::deque<Key> keys_;
  bool closed_ = false;
};

}  // namespace tram
