// The three heading lines that stand above the caption row of a statistics
// report with a comparison period: the top border, the period titles
// ("本" and "上" with the unit, each content caption with "变化") over the
// columns they name, and the separator, all in the box characters of the
// table reports.
#pragma once
#include <cstddef>
#include <cstdint>

#include "controls/FieldCaptionList.h"
#include "reports/TableReport.h"
#include "statistics/StatisticsComputation.h"

namespace qh {

// groupWidth: the width of the result table's grouping column (at least 8).
void BuildHeadingLines(const StatisticsRequest& request, const FieldCaptionList& fields,
                       uint16_t groupWidth, char (*lines)[kHeadingTextSize]);

}  // namespace qh
