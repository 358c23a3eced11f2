#pragma once
// The cashier at the card dialogs the closing dialog opens: each answered in turn by a script.
#include "counter/FrmPGPos.h"
#include "counter/FrmPGTef.h"
#include "core/UserInteraction.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace cartoes {
constexpr int Sim = IUserInteraction::IdYes, Nao = IUserInteraction::IdNo;

// Answers each card dialog the closing dialog opens modally, in turn, with the next handler.
class TRespondeCartoes {
public:
    explicit TRespondeCartoes(QList<std::function<void(QDialog &)>> passos) : m_passos(std::move(passos))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || d == m_ultimo || !(qobject_cast<TfrmPGTef *>(d) || qobject_cast<TfrmPGPos *>(d))) return;
            m_ultimo = d;
            ++vistos;
            if (m_passos.isEmpty()) {
                d->done(QDialog::Rejected);
                return;
            }
            m_passos.takeFirst()(*d);
        });
        m_timer.start();
    }
    int vistos = 0;

private:
    QList<std::function<void(QDialog &)>> m_passos;
    QPointer<QDialog> m_ultimo;
    QTimer m_timer;
};

// The TEF dialog as the cashier leaves it: the single item is taken by the dialog's own timer,
// otherwise the given row with OK.
inline std::function<void(QDialog &)> tefOk(int linha = 0)
{
    return [linha](QDialog &d) {
        auto &f = static_cast<TfrmPGTef &>(d);
        if (f.ListaOperacoes()->count() == 1) {
            f.Timer1Timer();
            return;
        }
        f.ListaOperacoes()->setCurrentRow(linha);
        f.BtnOkClick();
    };
}
} // namespace cartoes
