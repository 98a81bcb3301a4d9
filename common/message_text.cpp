/*
 * Replaces bytes in place, so the text keeps its length.
 */
#include "common/message_text.h"

namespace tram {

std::string one_line(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

}  // namespace tram
