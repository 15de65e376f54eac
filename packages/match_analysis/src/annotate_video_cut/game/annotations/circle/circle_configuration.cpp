#include "annotate_video_cut/game/annotations/circle/circle.h"
#include "annotate_video_cut/game/annotations/quadrilateral/shape_style_configuration.h"

namespace veltra::match_analysis::game {

ConfigurationGroups Circle::kindConfigurations() { return shapeStyleConfigurations(*this, 0xEF4A); }

}  // namespace veltra::match_analysis::game
