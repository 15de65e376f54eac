#include "annotate_video_cut/game/annotations/triangle/triangle.h"
#include "annotate_video_cut/game/annotations/quadrilateral/shape_style_configuration.h"

namespace veltra::match_analysis::game {

ConfigurationGroups Triangle::kindConfigurations() { return shapeStyleConfigurations(*this, 0xE86B); }

}  // namespace veltra::match_analysis::game
