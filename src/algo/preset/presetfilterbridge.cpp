#include "presetfilterbridge.h"

#include "algo/samplingmetadata.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

namespace QelAlgo {

std::unique_ptr<IirFilter> buildFilterFromFilterItem(const TreeItem *filter)
{
    using namespace TuvTags;
    // The enumerations travel as their device integers, which are the filter's own enum values; a value outside
    // them is handed on for the design to refuse.
    const auto type = IirFilter::FilterType(filter->child(Filtertype, 0)->binaryExportValue());
    const double frequency = filter->getChildData(Frequency).toDouble();
    const auto characteristic = IirFilter::FilterChar(filter->child(Characteristic, 0)->binaryExportValue());
    const int order = filter->getChildData(Order).toInt();
    return std::make_unique<IirFilter>(frequency, type, characteristic, order, SamplingMetaData());
}

} // namespace QelAlgo
