/*
 * Ties a record list to a Qt view: the view's current row moves the model's cursor, and the
 * model's columns decide which view columns show and how wide.
 */
#include "ui/ObjLstView.h"
#include "core/ObjLstModel.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace ObjLstView {

void followView(TObjLstModel &model, QAbstractItemView *view)
{
    // A view has a selection model only after setModel, which also replaces it, so connect after
    // that.
    if (!view || !view->selectionModel()) return;
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, &model,
                     [&model](const QModelIndex &current) { model.setCurrentRow(current.row()); });
}

void applyLayout(const TObjLstModel &model, QTableView *view)
{
    if (!view) return;
    const int charWidth = view->fontMetrics().averageCharWidth();
    const QList<TMirrorColumn> &columns = model.columns();
    for (int i = 0; i < columns.size(); ++i) {
        const TMirrorColumn &c = columns.at(i);
        view->setColumnHidden(i, !c.visible);
        // Width is counted in characters: displayWidth 10 at 7 pixels gives 10 * 7 + 12 = 82.
        if (c.visible) view->setColumnWidth(i, std::max(c.displayWidth, 1) * charWidth + 12);
    }
}

}
