/*
 * Small checks on widgets and menus that accept a null pointer.
 */
#include "ui/WidgetHelpers.h"
#include "core/StringUtils.h"

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QWidget>

bool ControleVisivelHabilitado(const QWidget *controle)
{
    if (!controle) return true;
    // isVisible/isEnabled already look at every parent up to the window.
    return controle->isVisible() && controle->isEnabled();
}

void FocarControle(QWidget *controle)
{
    // Null is tested here too, because ControleVisivelHabilitado answers true for it.
    if (controle && ControleVisivelHabilitado(controle)) controle->setFocus(Qt::OtherFocusReason);
}

int IndexOfCodigoMenu(const QMenu *menu, const QString &codigo, int padrao, bool codigoNoFim)
{
    if (!menu) return padrao;
    QStringList textos;
    // Positions follow the menu's actions, so separators and hidden actions count as well.
    for (const QAction *a : menu->actions()) textos << a->text();
    return textos.isEmpty() ? padrao : IndexOfCodigo(textos, codigo, padrao, codigoNoFim);
}
