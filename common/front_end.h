#pragma once
// What stands between the console model and the person (or the script):
// it shows the screen and hands over keys. It holds no rules of its own.

#include <optional>
#include <stdexcept>

#include "common/key.h"
#include "common/screen.h"

namespace tram {

// The key script ended while the program waited for a key; or there was
// none, and the message says how to give keys.
class KeysExhausted : public std::runtime_error {
 public:
  KeysExhausted() : std::runtime_error("the key script ended while the program waited for a key") {}
  explicit KeysExhausted(const std::string& why) : std::runtime_error(why) {}
};

// The person closed the window: the session ends without another hand-over.
class SessionClosed : public std::runtime_error {
 public:
  SessionClosed() : std::runtime_error("the window was closed") {}
};

// A signal asked the session to end (Ctrl-C, SIGTERM, a hang-up of the
// terminal): it ends without another hand-over, so that the block and the
// state file stay as the last hand-over left them, and the program then
// ends by that signal.
class SessionInterrupted : public std::runtime_error {
 public:
  explicit SessionInterrupted(int signal_number)
      : std::runtime_error("the session was interrupted"), signal_number_(signal_number) {}
  int signal_number() const { return signal_number_; }

 private:
  int signal_number_;
};

// A fault of the emulated machine itself (a file that cannot be read, a
// folder that cannot be written): ends the program with one clear line.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // A key if one is there now; never blocks.
  virtual std::optional<Key> poll() = 0;
  // The next key, blocking until there is one. Throws KeysExhausted or
  // SessionClosed when there will be none.
  virtual Key wait() = 0;
  // The screen changed; a front-end may show it now or later.
  virtual void changed(const Screen& screen) = 0;
  // The program is about to wait for the person: show the screen now.
  virtual void present(const Screen& screen) { changed(screen); }
  // A short note for the person (a saved picture's name); the window shows it.
  virtual void notice(const std::string&) {}
};

}  // namespace tram
