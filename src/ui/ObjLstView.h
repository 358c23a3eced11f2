#pragma once
class QAbstractItemView;
class QTableView;
class TObjLstModel;

// A record list's mirror (core/ObjLstModel.h) shown in a view.
namespace ObjLstView {
// Keeps the mirror's cursor on the view's current row.
void followView(TObjLstModel &model, QAbstractItemView *view);
// Hides the mirror's hidden columns and sets the display widths.
void applyLayout(const TObjLstModel &model, QTableView *view);
}
