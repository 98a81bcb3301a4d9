#pragma once
// Screen pictures as PNG files.

#include <filesystem>

#include "common/file_io.h"
#include "common/screen.h"

namespace tram {

// A PNG of the screen as seen, each pixel `scale` x `scale`.
void write_png(const Screen& screen, const std::filesystem::path& file, int scale = 1,
               Durability durability = Durability::kSynced);

}  // namespace tram
