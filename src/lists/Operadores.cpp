/*
 * Builds the list of operator-per-sector assignments and the record window that edits one of them,
 * both over the master query passed in. The list gives the query its joined SELECT, its field
 * labels and its update object, then opens it when shown. The record window links its controls to
 * that query's fields; its lookups write an id and the matching name into the row being edited and
 * then reload the controls. On Ok the operator and sector are required, and the hidden password
 * edit is carried into the row by hand before the base class takes over.
 */
#include "lists/Operadores.h"

#include "core/Connection.h"
#include "core/EditQuery.h"
#include "core/ErrorReport.h"
#include "core/FactorySQLUpdate.h"
#include "core/Mensagens.h"
#include "lists/LstAuxiliar.h"
#include "lists/QueryFieldLink.h"
#include "ui/DBButtonEditEx.h"
#include "ui/EditEx.h"
#include "ui/RadioGroupEx.h"
#include "ui/SimpleControls.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kGrupo = QStringLiteral("Operadores por Setor");
}

TlstOperadores::TlstOperadores(QWidget *parent, TConexao &conexao, TEditQuery *mestre)
    : TlstBase(parent, conexao, mestre, QStringLiteral("lstOperadores"), kGrupo)
{
    setWindowTitle(QStringLiteral("Lista de Operadores por Setor"));
    SetFicha(QStringLiteral("TfchOperadores"));
    if (mestre) PrepararConsulta(*mestre);
}

// Can be called more than once: an open query is left alone, and on a closed one the fields
// already there are adjusted instead of added twice. The list calls it from its constructor and
// again before opening.
void TlstOperadores::PrepararConsulta(TEditQuery &q)
{
    if (q.Active()) return;
    // Operator and sector are inner joins, so an assignment lacking either is not listed. The
    // person is a LEFT JOIN: an assignment without one still appears, with razaoSocial null.
    q.SetSQL({QStringLiteral("SELECT s.nome,"), QStringLiteral("  p.razaoSocial, o.nomeExibicao, se.*"),
              QStringLiteral("FROM setores_por_operador AS se"),
              QStringLiteral("  JOIN acesso_operadores o ON (o.idOperador = se.idOperador) JOIN setores s ON (s.idSetor = se.idSetor) "
                             "LEFT JOIN pessoas AS p ON(p.idPessoa = se.idPessoa)"),
              QString(), QStringLiteral("ORDER BY se.idOperador"), QString(), QString()});
    struct Campo { const char *nome; const char *titulo; QMetaType::Type tipo; int tamanho; bool visivel; };
    // A tamanho of 0 leaves the display width untouched. The last four fields are kept out of view
    // here but must exist, because the record window links to them or reads them.
    static const Campo campos[] = {
        {"idOperador", "Cód. Operador", QMetaType::UInt, 0, true},
        {"nomeExibicao", "Operador", QMetaType::QString, 30, true},
        {"idSetor", "Cód. Setor", QMetaType::UInt, 0, true},
        {"nome", "Setor", QMetaType::QString, 25, true},
        {"idPessoa", "Cód. Pessoa", QMetaType::UInt, 0, true},
        {"razaoSocial", "Nome", QMetaType::QString, 45, true},
        {"senhaMobile", "senhaMobile", QMetaType::QString, 0, false},
        {"processos", "processos", QMetaType::UInt, 0, false},
        {"liberaDesconto", "liberaDesconto", QMetaType::UInt, 0, false},
        {"liberaCliente", "liberaCliente", QMetaType::UInt, 0, false},
    };
    for (const Campo &c : campos) {
        const QString nome = QLatin1String(c.nome);
        TEditField *f = q.FindField(nome);
        // A field that already exists keeps its type and size; only label, visibility and width
        // are overwritten below.
        if (!f) f = &q.AddField(nome, c.tipo, c.tamanho);
        // The titles hold accented UTF-8 text ("Cód. Setor"), which a Latin-1 conversion would
        // garble; the field names are plain ASCII.
        f->DisplayLabel = QString::fromUtf8(c.titulo);
        f->Visible = c.visivel;
        if (c.tamanho > 0) f->DisplayWidth = c.tamanho;
    }
}

void TlstOperadores::AoMostrar()
{
    TEditQuery *q = ZQMestre();
    if (!q) return;
    // The SQL and fields have to be in place before the update object is created and the query
    // opened. A query that is already open keeps its rows when the list is shown again.
    PrepararConsulta(*q);
    if (!q->UpdateObject()) TFactorySQLUpdate::Create(q);
    if (!q->Active()) q->Open();
}

namespace {
TDBButtonEditEx *botaoBusca(QWidget *parent, const char *nome)
{
    auto *e = new TDBButtonEditEx(parent);
    e->setObjectName(QLatin1String(nome));
    e->SetReadOnlyEx(true);
    return e;
}
}

TfchOperadores::TfchOperadores(QWidget *parent, TConexao &conexao, TEditQuery *mestre)
    : TfchBase(parent, mestre, QStringLiteral("idOperador"), QStringLiteral("fchOperadores"), kGrupo), m_con(conexao)
{
    setWindowTitle(QStringLiteral("Ficha de Operadores por Setor"));
    QGridLayout *g = Campos();
    m_operador = botaoBusca(this, "edtOperador");
    // The control shows the joined name, not the key. The id goes into idOperador only through the
    // lookup, as with the sector and person below.
    m_operador->SetDataLink(Link(QStringLiteral("nomeExibicao")));
    m_setor = botaoBusca(this, "edtSetor");
    m_setor->SetDataLink(Link(QStringLiteral("nome")));
    m_pessoa = botaoBusca(this, "edtPessoa");
    m_pessoa->SetDataLink(Link(QStringLiteral("razaoSocial")));
    g->addWidget(new QLabel(QStringLiteral("Operador"), this), 0, 0);
    g->addWidget(m_operador, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Setor"), this), 2, 0);
    g->addWidget(m_setor, 3, 0);
    g->addWidget(new QLabel(QStringLiteral("Pessoa / Funcionário"), this), 4, 0);
    g->addWidget(m_pessoa, 5, 0);

    m_processos = new TDBRadioGroupEx(this);
    m_processos->setObjectName(QStringLiteral("rgProcessos"));
    m_processos->setTitle(QStringLiteral("Usa Processos"));
    m_processos->AddItem(QStringLiteral("Sim"), 1);
    m_processos->AddItem(QStringLiteral("Não"), 0);
    m_processos->SetDataLink(Link(QStringLiteral("processos")));
    m_processos->hide();
    auto *rotuloSenha = new QLabel(QStringLiteral("Senha Mavo SERV Mobile"), this);
    // This edit has no data link: Recarregar fills it from the row and BtnOkClick writes it back.
    m_senha = new TEditEx(this);
    m_senha->setObjectName(QStringLiteral("edtSenhaMobile"));
    m_senha->setMaxLength(20);
    m_senha->hide();
    rotuloSenha->hide();
    g->addWidget(m_processos, 6, 0);
    g->addWidget(rotuloSenha, 7, 0);
    g->addWidget(m_senha, 8, 0);

    // With the password hidden, "Liberação" takes the place of its label.
    auto *liberacao = new TGroupBoxEx(QStringLiteral("Liberação"), this);
    liberacao->setObjectName(QStringLiteral("gbLiberacao"));
    auto *ll = new QVBoxLayout(liberacao);
    m_desconto = new TDBCheckBoxEx(QStringLiteral("Liberar Desconto"), liberacao);
    m_desconto->setObjectName(QStringLiteral("chkLiberaDesconto"));
    m_cliente = new TDBCheckBoxEx(QStringLiteral("Liberar Cliente"), liberacao);
    m_cliente->setObjectName(QStringLiteral("chkLiberaCliente"));
    for (TDBCheckBoxEx *c : {m_desconto, m_cliente}) {
        // The values are the text forms of 1 and 0, matching the numeric columns behind the two
        // rights.
        c->SetValueChecked(QStringLiteral("1"));
        c->SetValueUnchecked(QStringLiteral("0"));
        ll->addWidget(c);
    }
    m_desconto->SetDataLink(Link(QStringLiteral("liberaDesconto")));
    m_cliente->SetDataLink(Link(QStringLiteral("liberaCliente")));
    g->addWidget(liberacao, 7, 0, 2, 1);

    for (TDBButtonEditEx *e : {m_operador, m_setor, m_pessoa}) {
        e->Button()->setText(QStringLiteral("..."));
    }
    // The lookups run inside ErrorReport::guard because an exception must not travel up through
    // Qt's signal dispatch.
    connect(m_operador, &TDBButtonEditEx::ButtonClick, this, [this] { ErrorReport::guard([this] { BuscarOperador(); }); });
    connect(m_setor, &TDBButtonEditEx::ButtonClick, this, [this] { ErrorReport::guard([this] { BuscarSetor(); }); });
    connect(m_pessoa, &TDBButtonEditEx::ButtonClick, this, [this] { ErrorReport::guard([this] { BuscarPessoa(); }); });
    AplicarDireitos();
    // Comes after the controls are built, since it puts the stored password into m_senha.
    Recarregar();
}

void TfchOperadores::Recarregar()
{
    TfchBase::Recarregar();
    TEditQuery *q = ZQMestre();
    TEditField *f = q && q->Active() ? q->FindField(QStringLiteral("senhaMobile")) : nullptr;
    // Holds the password whole, while the edit cuts it at 20 characters; BtnOkClick compares the
    // two. A closed query or a missing field gives an empty string.
    m_senhaLida = f ? f->AsString() : QString();
    if (m_senha) m_senha->setText(m_senhaLida);
}

// Shared by the three lookups. The SQL must return a column "ID" and one named colunaNome; they go
// into campoId and campoNome of the master row. For an operator, "ID" goes to idOperador and
// "Operador" to nomeExibicao.
void TfchOperadores::buscar(const QString &caption, const QStringList &sql, const QString &campoId,
                            const QString &colunaNome, const QString &campoNome)
{
    TEditQuery *q = ZQMestre();
    // Without a row in edit or insert state there is nothing to write to, so the list is not even
    // opened.
    if (!q || (q->State() != TDataSetState::dsEdit && q->State() != TDataSetState::dsInsert)) return;
    TlstAuxiliar lista(this, m_con, true);
    lista.setWindowTitle(caption);
    lista.SQL() = sql;
    lista.Open();
    // Cancelling leaves the row as it was.
    if (lista.exec() != QDialog::Accepted) return;
    q->FieldByName(campoId).SetValue(lista.Valor(QStringLiteral("ID")));
    // The name comes from a join, so changing the id alone would leave the previous name on
    // screen.
    q->FieldByName(campoNome).SetValue(lista.Valor(colunaNome));
    Recarregar();
}

void TfchOperadores::BuscarOperador()
{
    buscar(QStringLiteral("Lista Auxiliar de Operadores"),
           {QStringLiteral("SELECT idOperador AS ID, nomeExibicao AS Operador"), QStringLiteral("FROM acesso_operadores"),
            QStringLiteral("WHERE tipo = \"U\" AND status = 0"),
            QStringLiteral("  AND (idOperador LIKE \"%%\" OR nomeExibicao LIKE \"%%\")"), QStringLiteral("ORDER BY idOperador")},
           QStringLiteral("idOperador"), QStringLiteral("Operador"), QStringLiteral("nomeExibicao"));
}

void TfchOperadores::BuscarSetor()
{
    buscar(QStringLiteral("Lista Auxiliar de Setores"),
           {QStringLiteral("SELECT idSetor AS ID, nome AS Nome"), QStringLiteral("FROM setores"),
            QStringLiteral("WHERE idSetor LIKE \"%%\" OR nome LIKE \"%%\""), QStringLiteral("ORDER BY idSetor")},
           QStringLiteral("idSetor"), QStringLiteral("Nome"), QStringLiteral("nome"));
}

// The person is optional: BtnOkClick does not ask for one.
void TfchOperadores::BuscarPessoa()
{
    buscar(QStringLiteral("Lista Auxiliar de Pessoas"),
           {QStringLiteral("SELECT idPessoa AS ID, razaoSocial AS Nome"), QStringLiteral("FROM pessoas"),
            QStringLiteral("WHERE tpFuncionario = \"S\""),
            QStringLiteral("  AND (idPessoa LIKE \"%%\" OR razaoSocial LIKE \"%%\")"), QStringLiteral("ORDER BY idPessoa")},
           QStringLiteral("idPessoa"), QStringLiteral("Nome"), QStringLiteral("razaoSocial"));
}

void TfchOperadores::BtnOkClick()
{
    TEditQuery *q = ZQMestre();
    if (!q) return;
    auto vazio = [q](const char *campo) {
        TEditField *f = q->FindField(QLatin1String(campo));
        return !f || f->IsNull() || f->AsString().trimmed().isEmpty();
    };
    // Both checks run before the method gives up, so a row lacking operator and sector produces
    // both messages on one click.
    bool falta = false;
    if (vazio("idOperador")) {
        MsgBox(QStringLiteral("Selecione um Operador!"), windowTitle(), 16);
        falta = true;
    }
    if (vazio("idSetor")) {
        MsgBox(QStringLiteral("Selecione um Setor!"), windowTitle(), 16);
        falta = true;
    }
    if (falta) return;
    // The hidden edit holds at most 20 characters: a longer stored password is written back whole.
    const QString texto = m_senha->text();
    // With a stored password of 24 characters the edit shows the first 20; if the text still
    // equals those 20, all 24 are kept. Any other text replaces the password.
    const QString valor = texto == m_senhaLida.left(m_senha->maxLength()) ? m_senhaLida : texto;
    // Written only when the text differs, and an empty value over a null field stays null instead
    // of becoming an empty string.
    if (TEditField *f = q->FindField(QStringLiteral("senhaMobile"));
        f && (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert))
        if (f->AsString() != valor) f->SetValue(valor.isEmpty() && f->IsNull() ? QVariant() : QVariant(valor));
    // Called last, so the base works on a row that already carries the password.
    TfchBase::BtnOkClick();
}
