#pragma once
// The demo project built into tramblex: host/demo/growth.json with its
// growth.csv, compiled in so that `tramblex` alone needs no files.

#include "host/project.h"

namespace tram {

// The texts of host/demo/growth.json and host/demo/growth.csv.
extern const char* const kDemoProjectJson;
extern const char* const kDemoDataCsv;

// The demo project, parsed as if read from host/demo/.
Project demo_project();

// Where `tramblex` alone keeps the demo's block and state file.
inline constexpr const char* kDemoWorkFolder = "tramblex-demo";

}  // namespace tram
