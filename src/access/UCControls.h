#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

class TControleAcesso;

// The per-window rights component: the window's components under rights that the logged
// operator lacks are disabled (never hidden).
class TUCControls {
public:
    TUCControls(QWidget *window, const QString &grupo, const QString &nomeForm);
    // Applies the logged operator's rights; without an access module every listed component is disabled.
    void Aplicar(const TControleAcesso *acesso);
    QString Grupo() const { return m_grupo; }
    QString NomeForm() const { return m_nomeForm; }

private:
    QPointer<QWidget> m_window;
    QString m_grupo;
    QString m_nomeForm;
};
