/*
 * Parses the compiled-in project text, answering requests for growth.csv from memory and refusing
 * other names.
 */
#include "host/demo_project.h"

namespace tram {

Project demo_project() {
  return parse_project(kDemoProjectJson, "growth.json (built in)", [](const std::string& name) {
    if (name != "growth.csv") throw ProjectError("the built-in demo has no data file " + name);
    return std::string(kDemoDataCsv);
  });
}

}  // namespace tram
