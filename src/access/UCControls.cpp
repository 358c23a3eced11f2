/*
 * Enables or disables a window's widgets and actions, found by object name, according to the extra
 * rights listed for its form.
 */
#include "access/UCControls.h"

#include "access/ControleAcesso.h"
#include "access/ExtraRights.h"

#include <QAction>

TUCControls::TUCControls(QWidget *window, const QString &grupo, const QString &nomeForm)
    : m_window(window), m_grupo(grupo), m_nomeForm(nomeForm)
{
}

void TUCControls::Aplicar(const TControleAcesso *acesso)
{
    // The QPointer becomes null once the window is destroyed, so a late call does nothing.
    if (!m_window) return;
    for (const TDireitoExtra &d : ExtraRights::ofForm(m_nomeForm)) {
        if (d.grupo != m_grupo) continue;
        const bool allowed = acesso && acesso->TemDireito(m_nomeForm, d.componente);
        if (auto *w = m_window->findChild<QWidget *>(d.componente)) w->setEnabled(allowed);
        if (auto *a = m_window->findChild<QAction *>(d.componente)) a->setEnabled(allowed);
    }
}
