#pragma once
#include "lists/FchBase.h"
#include "lists/LstBase.h"

class TDBButtonEditEx;
class TDBCheckBoxEx;
class TDBRadioGroupEx;
class TEditEx;
class TConexao;
class TlstAuxiliar;

// Operators per sector: which sectors an operator works in, the person (employee) linked to the
// assignment and the two supervisor rights (releasing a discount, releasing a customer).
class TlstOperadores : public TlstBase {
    Q_OBJECT
public:
    TlstOperadores(QWidget *parent, TConexao &conexao, TEditQuery *mestre);
    // The query's text and fields as this list shows them.
    static void PrepararConsulta(TEditQuery &q);

protected:
    void AoMostrar() override;
};

class TfchOperadores : public TfchBase {
    Q_OBJECT
public:
    TfchOperadores(QWidget *parent, TConexao &conexao, TEditQuery *mestre);

    void BtnOkClick() override;
    TDBButtonEditEx *EdtOperador() const { return m_operador; }
    TDBButtonEditEx *EdtSetor() const { return m_setor; }
    TDBButtonEditEx *EdtPessoa() const { return m_pessoa; }
    TDBCheckBoxEx *ChkLiberaDesconto() const { return m_desconto; }
    TDBCheckBoxEx *ChkLiberaCliente() const { return m_cliente; }
    TEditEx *EdtSenhaMobile() const { return m_senha; }

    // The three lookups: a lookup list on this window, its SQL filled, shown modally; on Ok the
    // chosen "ID" and name go into the row.
    void BuscarOperador();
    void BuscarSetor();
    void BuscarPessoa();

protected:
    void Recarregar() override;

private:
    void buscar(const QString &caption, const QStringList &sql, const QString &campoId, const QString &colunaNome,
                const QString &campoNome);

    TConexao &m_con;
    TDBButtonEditEx *m_operador, *m_setor, *m_pessoa;
    TDBCheckBoxEx *m_desconto, *m_cliente;
    TDBRadioGroupEx *m_processos;
    TEditEx *m_senha;
    QString m_senhaLida;
};
