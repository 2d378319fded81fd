/*
 * Provides two layered test fixtures: the lower one builds a two-output amplifier preset and fills
 * EQ rows into its first output, the upper one shows those rows in a graph and plays pointer input
 * on it. Rows go into the tree first, then the table model is pointed at them, and the graph
 * receives the model last. showGraph must run before the marker, canvas and mouse helpers, because
 * it creates the graph they dereference. Values can be read back through the model with cell.
 */
#pragma once

// A preset whose first output has EQ rows, shown in an EQ graph on the offscreen platform; pointer events go to the
// canvas at positions computed through the plot's scale maps.

#include "editorwidgets/eqgui.h"
#include "editorwidgets/eqmarker.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <memory>

struct EqRow
{
    int type;
    double frequency;
    double gain;
    double quality;
    bool active = true;
};

class EqPresetFixture : public testing::Test
{
protected:
    EqPresetFixture()
        : preset(&EmbeddedPresetDescriptions::amplifier())
    {
        Palette::initQelPalette();
        preset.setNOutputs(2);
    }

    static TreeItemAddress channel() { return outputAddress(0); }
    static TreeItemAddress eq(int row, const char *tag) { return TreeItemAddress {channel(), "eq", row, tag}; }

    // Rows beyond the description's maximum are appended directly to the tree, as a stored preset may hold them.
    void setRows(const std::vector<EqRow> &rows)
    {
        TreeItem *output = preset.itemForAddress(channel());
        // Emptying the array first keeps rows of an earlier call from surviving. With 22 rows,
        // indices 0 to 19 grow the array one by one, while 20 and 21 are clones of row 0 whose
        // five values writeRow then replaces.
        output->resizeChildArray(QStringLiteral("eq"), 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i < 20)
                output->resizeChildArray(QStringLiteral("eq"), int(i) + 1);
            else
                output->addChild(output->child(QStringLiteral("eq"), 0)->clone());
            writeRow(int(i), rows[i]);
        }
    }

    void writeRow(int row, const EqRow &values)
    {
        TreeItem *item = preset.itemForAddress(channel())->child(QStringLiteral("eq"), row);
        // The type is passed as a raw number through the binary import setter, whereas the other
        // four values go in as variants.
        item->setChildDataFromBinaryImported(QStringLiteral("eqtype"), values.type);
        item->setChildDataFromVariant(QStringLiteral("frequency"), values.frequency);
        item->setChildDataFromVariant(QStringLiteral("gain"), values.gain);
        item->setChildDataFromVariant(QStringLiteral("quality"), values.quality);
        item->setChildDataFromVariant(QStringLiteral("active"), values.active);
    }

    DevicePreset preset;
};

class EqGuiFixture : public EqPresetFixture
{
protected:
    void showGraph(const std::vector<EqRow> &rows)
    {
        setRows(rows);
        model.setAddress(&preset, channel());
        gui = std::make_unique<EqGui>();
        gui->resize(800, 500);
        gui->setGainScale(-20.0, 20.0);
        gui->show();
        // Handles the events queued by show before the graph gets its data.
        QApplication::processEvents();
        gui->init(&model, preset.itemDescriptionByTag(QStringLiteral("eqtype"))->valueList());
    }

    EqMarker *marker(int id) const { return gui->markers().at(std::size_t(id)); }
    QPoint canvasPoint(double hz, double db) const
    {
        // The casts drop the fraction, so a point can lie up to a pixel off the exact position.
        return QPoint(int(gui->transform(QwtPlot::xBottom, hz)), int(gui->transform(QwtPlot::yLeft, db)));
    }
    double cell(int row, int column) const
    {
        return model.data(model.index(row, column), AbstractTreeTableModel::PlainValueRole).toDouble();
    }

    static void hover(EqMarker *marker)
    {
        QEnterEvent enter(marker->relativeCentre(), marker->relativeCentre(), marker->mapToGlobal(QPoint()));
        QApplication::sendEvent(marker, &enter);
    }
    static void leave(EqMarker *marker)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(marker, &event);
    }
    void mouse(QEvent::Type type, const QPoint &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Follows Qt's convention: buttons is the state after the event, so a release reports none
        // held, while a move names no causing button but still has the left one down.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, gui->canvas()->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(gui->canvas(), &event);
    }

    // Control-drag from the marker's centre to the given height above its top edge.
    void qualityDrag(EqMarker *marker, int pixelsUp)
    {
        // Events sent straight to the canvas produce no enter event for the marker, so it is sent
        // by hand.
        hover(marker);
        // Widget y grows downwards: with the top edge at 200 and pixelsUp 30 the target is y 170.
        // Keeping x makes the drag purely vertical.
        const QPoint target(marker->centre().x(), marker->pos().y() - pixelsUp);
        mouse(QEvent::MouseButtonPress, marker->centre(), Qt::ControlModifier);
        mouse(QEvent::MouseMove, target, Qt::ControlModifier);
        mouse(QEvent::MouseButtonRelease, target, Qt::ControlModifier);
    }

    // Declared before gui, with preset in the base class, so destruction runs graph, model,
    // preset.
    DynamicEqTableModel model;
    std::unique_ptr<EqGui> gui;
};
