#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "annotate_video_cut/game/annotations/quadrilateral/shape_style_configuration.h"

namespace veltra::match_analysis::game {

ConfigurationGroups Polygon::kindConfigurations() { return shapeStyleConfigurations(*this, 0xEBBB); }

}  // namespace veltra::match_analysis::game
