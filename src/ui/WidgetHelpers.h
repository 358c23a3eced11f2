#pragma once
#include <QString>

class QMenu;
class QWidget;

// True for no control, or one that is visible and enabled with every parent up to its window.
bool ControleVisivelHabilitado(const QWidget *controle);
// Focuses the control only when it can take the focus (visible and enabled).
void FocarControle(QWidget *controle);
// IndexOfCodigo (core/StringUtils.h) over the texts of the menu's actions; no menu, or one without
// items, gives the default.
int IndexOfCodigoMenu(const QMenu *menu, const QString &codigo, int padrao, bool codigoNoFim);
