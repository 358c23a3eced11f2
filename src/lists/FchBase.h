#pragma once
#include "core/EditQuery.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QPushButton;
class TDBEditEx;

class TQueryFieldLink;
class TUCControls;


// The base record window: the master query's current row, "Salvar" (Enter) and "Cancelar" (Esc),
// "Deseja inserir outro registro?" after saving a new row, under the logged operator's rights.
class TfchBase : public QWidget {
    Q_OBJECT
public:
    // chave: the record's key column, shown read only under "Registro Nº".
    TfchBase(QWidget *parent, TEditQuery *mestre, const QString &chave, const QString &nomeForm, const QString &grupo);
    ~TfchBase() override;

    TEditQuery *ZQMestre() const { return m_mestre; }
    TDataSetState State() const { return m_state; }
    bool ContinuarFicha() const { return m_continuar; }
    void SetContinuarFicha(bool v) { m_continuar = v; }
    bool AutoCommit() const { return m_autoCommit; }
    void SetAutoCommit(bool v) { m_autoCommit = v; }
    // A report for "Imprimir"; the button shows only when one is set.
    void SetRelatorio(std::function<void()> relatorio);

    TDBEditEx *DBENumReg() const { return m_numReg; }
    QPushButton *BtnPrint() const { return m_print; }
    QPushButton *BtnOk() const { return m_ok; }
    QPushButton *BtnCancel() const { return m_cancel; }

    // "Salvar": a concrete window validates first, then calls the base.
    virtual void BtnOkClick();
    void BtnCancelClick();
    void AplicarDireitos();

protected:
    // The area where a concrete window puts its controls.
    QGridLayout *Campos() const { return m_campos; }
    // A link to a field of the master, kept for the window's life and refreshed with the row.
    TQueryFieldLink *Link(const QString &campo);
    virtual void Recarregar();
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    bool teclar(int key, Qt::KeyboardModifiers mods);
    QWidget *primeiroControle() const;

    QPointer<TEditQuery> m_mestre;
    TDataSetState m_state;
    bool m_continuar = true;
    bool m_autoCommit = true;
    bool m_fechado = false;
    std::function<void()> m_relatorio;
    std::vector<std::unique_ptr<TQueryFieldLink>> m_links;
    TDBEditEx *m_numReg;
    QGridLayout *m_campos;
    QPushButton *m_print, *m_ok, *m_cancel;
    std::unique_ptr<TUCControls> m_uc;
};
