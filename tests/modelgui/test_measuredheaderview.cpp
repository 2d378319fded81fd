// The header that measures its texts once: whatever changes, it must need exactly what a plain header needs.

#include "modelgui/measuredheaderview.h"

#include <gtest/gtest.h>

#include <QCommonStyle>
#include <QFont>
#include <QStandardItemModel>

#include <functional>
#include <memory>

namespace test_measuredheaderview {

namespace {

// A model whose first header text can change without a signal, as a translated text does.
class QuietHeaderModel : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;

    // The orientation is not checked, so a set quietText replaces the label of section 0 for
    // display only. Other roles and sections, and an empty quietText, go to the base class.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (section == 0 && role == Qt::DisplayRole && !quietText.isEmpty())
            return quietText;
        return QStandardItemModel::headerData(section, orientation, role);
    }

    // Assigned directly, so no headerDataChanged is emitted and a header gets no notice that its
    // text is different.
    QString quietText;
};

// Both headers look at one model, so a change to the model reaches them together. The models and
// the style are declared before the headers and thus destroyed after them; setModel and setStyle
// take no ownership.
struct Headers
{
    QuietHeaderModel model {0, 4};
    QStandardItemModel other {0, 4};
    QCommonStyle style;
    QHeaderView plain {Qt::Horizontal};
    MeasuredHeaderView measured {Qt::Horizontal};

    Headers()
    {
        model.setHorizontalHeaderLabels(
            {QStringLiteral(""), QStringLiteral("EQ-Type"), QStringLiteral("Frequency"), QStringLiteral("Gain")});
        // The cast gives both list elements one type, without which the braced list has no
        // deducible element type.
        for (QHeaderView *header : {&plain, static_cast<QHeaderView *>(&measured)}) {
            header->setModel(&model);
            header->resize(400, 30);
        }
    }

    // Both headers take the same step.
    void onBoth(const std::function<void(QHeaderView &)> &step)
    {
        step(plain);
        step(measured);
    }
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct ChangeCase
{
    const char *name;
    std::function<void(Headers &)> change;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChangeCase.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class MeasuredHeaderTest : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(MeasuredHeaderTest, NeedsWhatAPlainHeaderNeedsAfterTheChange)
{
    Headers headers;
    // Measured once before the change: a kept measurement that the change made wrong shows below.
    for (int section = 0; section < headers.model.columnCount(); ++section)
        ASSERT_EQ(headers.measured.sectionSizeHint(section), headers.plain.sectionSizeHint(section));
    ASSERT_EQ(headers.measured.sizeHint(), headers.plain.sizeHint());

    GetParam().change(headers);

    // The count comes first because the loop asks both headers for the same sections. It follows
    // model even after OtherModel, which works because other has four columns too.
    ASSERT_EQ(headers.measured.count(), headers.plain.count());
    for (int section = 0; section < headers.model.columnCount(); ++section)
        EXPECT_EQ(headers.measured.sectionSizeHint(section), headers.plain.sectionSizeHint(section))
            << "section " << section;
    EXPECT_EQ(headers.measured.sizeHint().height(), headers.plain.sizeHint().height());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MeasuredHeaderTest,
    ::testing::ValuesIn(std::vector<ChangeCase> {
        {"SectionResized", [](Headers &h) { h.onBoth([](QHeaderView &header) { header.resizeSection(2, 180); }); }},
        {"LongerText",
         [](Headers &h) { h.model.setHeaderData(2, Qt::Horizontal, QStringLiteral("Centre frequency of the band")); }},
        {"TextChangedWithoutSignal", [](Headers &h) { h.model.quietText = QStringLiteral("Switched on or off"); }},
        {"LargerFont",
         [](Headers &h) {
             h.onBoth([](QHeaderView &header) {
                 QFont font = header.font();
                 // Scales the current size, so 10 points become 25, and texts measured with the
                 // old font no longer fit.
                 font.setPointSizeF(font.pointSizeF() * 2.5);
                 header.setFont(font);
             });
         }},
        {"OtherStyle", [](Headers &h) { h.onBoth([&h](QHeaderView &header) { header.setStyle(&h.style); }); }},
        {"SortIndicator",
         [](Headers &h) {
             h.onBoth([](QHeaderView &header) {
                 header.setSortIndicatorShown(true);
                 header.setSortIndicator(1, Qt::DescendingOrder);
             });
         }},
        {"ColumnInsertedBefore",
         [](Headers &h) {
             // Moves "Frequency" from section 2 to 3 and "Gain" from 3 to 4, so sizes kept by
             // section number would belong to the wrong texts.
             h.model.insertColumn(1);
             h.model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Quality of the band"));
         }},
        {"ColumnRemovedBefore", [](Headers &h) { h.model.removeColumn(1); }},
        {"OtherModel",
         [](Headers &h) {
             // Again four sections, so the count alone doesn't reveal the switch; the empty label
             // is now at section 3 instead of 0.
             h.other.setHorizontalHeaderLabels({QStringLiteral("Type of the filter"), QStringLiteral("Order"),
                                                QStringLiteral("Maximum order"), QStringLiteral("")});
             h.onBoth([&h](QHeaderView &header) { header.setModel(&h.other); });
         }},
    }),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace test_measuredheaderview
