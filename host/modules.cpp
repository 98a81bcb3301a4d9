#include "host/modules.h"

#include "host/menu.h"
#ifdef TRAM_HAVE_REGRESS
#include "regress/tramregr.h"
#endif
#ifdef TRAM_HAVE_FORECAST
#include "forecast/tramfore.h"
#endif
#ifdef TRAM_HAVE_ATLAS
#include "atlas/tramatls.h"
#endif
#ifdef TRAM_HAVE_VIEW
#include "view/tramview.h"
#endif

namespace tram {

void register_modules([[maybe_unused]] ModuleRegistry& registry) {
#ifdef TRAM_HAVE_REGRESS
  registry.add(kRegressProgram, run_tramregr);
#endif
#ifdef TRAM_HAVE_FORECAST
  registry.add(kForecastProgram, run_tramfore);
#endif
#ifdef TRAM_HAVE_ATLAS
  registry.add(kAtlasProgram, run_tramatls);
#endif
#ifdef TRAM_HAVE_VIEW
  registry.add(kViewProgram, run_tramview);
#endif
}

}  // namespace tram
