#pragma once
#include "core/EditQuery.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class QTableView;
class TConexao;


class TUCControls;

// The base list window of a maintenance pair: a grid over the master query with "Adicionar"
// (Ins), "Editar" (F2, double click), "Apagar" (Del from the program's own grid), "Buscar" (F3),
// "Imprimir" and "Sair" (Esc), under the logged operator's rights and grid layout.
class TlstBase : public QWidget {
    Q_OBJECT
public:
    // nomeForm: the window's component name, under which rights and layouts are kept.
    TlstBase(QWidget *parent, TConexao &conexao, TEditQuery *mestre, const QString &nomeForm, const QString &grupo);
    ~TlstBase() override;

    QString NomeForm() const { return m_nomeForm; }
    // The record window's class, opened through the window manager.
    QString Ficha() const { return m_ficha; }
    void SetFicha(const QString &classe) { m_ficha = classe; }
    TEditQuery *ZQMestre() const { return m_mestre; }
    // The concrete list's search; without one "Buscar" stays hidden and F3 does nothing.
    void SetBuscar(std::function<void()> buscar);

    QTableView *Grid() const { return m_grid; }
    QPushButton *BtnPrint() const { return m_print; }
    QPushButton *BtnLocalizar() const { return m_localizar; }
    QPushButton *BtnAdd() const { return m_add; }
    QPushButton *BtnDelete() const { return m_delete; }
    QPushButton *BtnEdit() const { return m_edit; }
    QPushButton *BtnOk() const { return m_ok; }

    // The handlers; errors come out with the handler's name in front.
    void BtnAddClick();
    void BtnEditClick();
    void BtnDeleteClick();
    void BtnOkClick();
    void BtnPrintClick();
    void BtnLocalizarClick();
    void ChamaFicha();
    // Rights of the logged operator applied again (after a login change).
    void AplicarDireitos();

protected:
    // The concrete list's show step (it opens the master query), run before the base's.
    virtual void AoMostrar() {}
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    bool guarda(QPushButton *b) const;
    bool teclar(int key, Qt::KeyboardModifiers mods);
    void fechar();

    TConexao &m_con;
    QPointer<TEditQuery> m_mestre;
    QString m_nomeForm;
    QString m_ficha;
    std::function<void()> m_buscar;
    QTableView *m_grid;
    TEditQueryModel *m_model;
    QPushButton *m_print, *m_localizar, *m_add, *m_delete, *m_edit, *m_ok;
    std::unique_ptr<TUCControls> m_uc;
    bool m_layoutAplicado = false;
    bool m_fechado = false;
};
