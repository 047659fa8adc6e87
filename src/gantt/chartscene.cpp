/*
 * Builds the scene's layout report by handing the whole scene to ChartLayoutJson.
 */
#include "gantt/chartscene.h"

#include "gantt/chartjson.h"

namespace merota {

QJsonObject TChartScene::LayoutJson() const { return ChartLayoutJson(*this); }

}  // namespace merota
