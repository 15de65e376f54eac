#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "annotate_video_cut/game/annotations/quadrilateral/shape_style_configuration.h"

namespace veltra::match_analysis::game {

ConfigurationGroups Quadrilateral::kindConfigurations() { return shapeStyleConfigurations(*this, 0xEB36); }

}  // namespace veltra::match_analysis::game
