/*
 * Loads the registered POS terminals into a grid and, in the same loop, into m_maquinas, so that
 * grid row n is always list entry n. Sorting the grid would break that match. Execute has to run
 * before the window is shown. It takes the terminal itself when there is exactly one; otherwise
 * BtnOkClick takes the current row. Both go through tomar, which fills the public properties the
 * caller reads.
 */
#include "vfpe/FrmSelecionaMaquinaPOS.h"

#include "core/Connection.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "sale/SqlValues.h"
#include "vfpe/Teclas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int MB_ICONINFORMATION = 64;
// The columns shown, in this order; tpMaquineta is read but hidden.
const char *const kColunas[] = {"idMaquinetaPOS", "descricao", "adquirente", "serial", "codigoEstabelecimento",
                                "ChaveRequisicao", "idFinanceira", "tpMaquineta"};
}

TfrmSelecionaMaquinaPOS::TfrmSelecionaMaquinaPOS(TConexao &conexao, QWidget *parent) : QDialog(parent), m_con(conexao)
{
    setObjectName(QStringLiteral("frmSelecionaMaquinaPOS"));
    setWindowTitle(QStringLiteral("Maquineta POS"));
    auto *raiz = new QVBoxLayout(this);
    m_grade = new QTableWidget(0, int(std::size(kColunas)));
    m_grade->setObjectName(QStringLiteral("DBGrid1"));
    QStringList titulos;
    for (const char *c : kColunas) titulos << QString::fromLatin1(c);
    m_grade->setHorizontalHeaderLabels(titulos);
    // Hides the last column by position, so tpMaquineta must remain the final entry of kColunas.
    m_grade->setColumnHidden(int(std::size(kColunas)) - 1, true);
    m_grade->horizontalHeader()->setStretchLastSection(true);
    m_grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grade->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    raiz->addWidget(m_grade);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    m_ok = new QPushButton(QStringLiteral("OK"));
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"));
    m_ok->setAutoDefault(false);
    m_cancelar->setAutoDefault(false);
    botoes->addWidget(m_ok);
    botoes->addWidget(m_cancelar);
    raiz->addLayout(botoes);
    connect(m_ok, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnOkClick(); }));
    connect(m_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 300);
}

TfrmSelecionaMaquinaPOS::~TfrmSelecionaMaquinaPOS() = default;

// Can be called again: list and grid are emptied first, so rows do not pile up and the two stay in
// step.
void TfrmSelecionaMaquinaPOS::Execute()
{
    QSqlQuery q(m_con.database());
    // The left join keeps terminals that have no matching person in pessoas; an inner join would
    // drop them from the list and from Qtde.
    SqlValues::prepare(q, QStringLiteral("SELECT m.*, p.razaoSocial AS financeira FROM maquineta_pos AS m "
                                         "LEFT JOIN pessoas AS p ON p.idPessoa = m.idFinanceira ORDER BY idMaquinetaPOS"));
    SqlValues::exec(q);
    m_maquinas.clear();
    m_grade->setRowCount(0);
    while (q.next()) {
        const int r = m_grade->rowCount();
        m_grade->insertRow(r);
        // The names in kColunas serve both as headers and as result fields, so each one must exist
        // in the query's result. The grid takes ownership of the items.
        for (int c = 0; c < int(std::size(kColunas)); ++c)
            m_grade->setItem(r, c, new QTableWidgetItem(SqlValues::text(q, kColunas[c])));
        m_maquinas.push_back({unsigned(SqlValues::integer(q, "idMaquinetaPOS")), SqlValues::text(q, "ChaveRequisicao"),
                              SqlValues::text(q, "serial"), SqlValues::text(q, "codigoEstabelecimento"),
                              SqlValues::text(q, "adquirente")});
    }
    Qtde = int(m_maquinas.size());
    // Makes the first row current, so pressing Enter at once takes the first terminal.
    if (Qtde > 0) m_grade->selectRow(0);
    if (Qtde == 1) tomar(m_maquinas.front());
}

// Copies the values, so the properties remain valid when a later Execute clears the list.
void TfrmSelecionaMaquinaPOS::tomar(const TMaquina &m)
{
    IdMaquineta = m.id;
    ChaveRequisicao = m.chave;
    Serial = m.serial;
    CodigoEstabelecimento = m.estabelecimento;
    Adquirente = m.adquirente;
}

// With an empty list the window stays open and the properties are left untouched, so the caller
// can only see a rejection.
void TfrmSelecionaMaquinaPOS::BtnOkClick()
{
    if (m_maquinas.empty()) {
        MsgBox(QStringLiteral("Não há Maquineta POS cadastrada."), windowTitle(), MB_ICONINFORMATION);
        return;
    }
    // currentRow is -1 when no cell is current, and that counts as row 0. The next line also caps
    // the index at the last entry: with 3 terminals it cannot exceed 2.
    const int r = qMax(0, m_grade->currentRow());
    tomar(m_maquinas[size_t(qMin(r, int(m_maquinas.size()) - 1))]);
    accept();
}

void TfrmSelecionaMaquinaPOS::keyPressEvent(QKeyEvent *e)
{
    // Escape here rejects without a question, since nothing has been sent or stored yet.
    if (vfpe::teclaOkCancelar(e, [this] { BtnOkClick(); }, [this] { reject(); })) return;
    QDialog::keyPressEvent(e);
}
