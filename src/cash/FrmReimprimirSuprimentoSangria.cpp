/*
 * Lists the supplies and withdrawals of this station's register for a chosen period, and hands
 * over the picked one so its voucher can be printed again. ReimprimirSuprimentoSangria creates the
 * window, sets fConector and only then runs it; showing it sets the default filters, reads the two
 * codes that tell supplies from withdrawals and does the first search. Later filter changes go
 * through Consultar, which guards and catches errors, to consultar, which builds the query and
 * fills the model. OK copies the current row into the public fields and accepts, and the caller
 * prints from those fields.
 */
#include "cash/FrmReimprimirSuprimentoSangria.h"
#include "cash/CaixaErro.h"
#include "cash/CaixaFormatos.h"
#include "cash/CaixaRelatorio.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/Globais.h"
#include "core/Mensagens.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/ClassErrors.h"
#include "core/Clock.h"

namespace {
// The order matches the SELECT list in the constructor and the titles in consultar; a column added
// or moved in one must change in the others, as rows are read by these indexes.
enum Col { cDt = 0, cHist, cTipo, cIdCaixa, cValor, cCaixa, cNome, cDescricao };

// DataHoraToSQL writes a quoted literal; the value goes to the query as a bound parameter.
QString semAspas(const QString &s)
{
    // The size test keeps a lone quote from counting as its own pair; 'abc' becomes abc, and text
    // without a matching pair comes back unchanged.
    if (s.size() >= 2 && (s.front() == QLatin1Char('\'') || s.front() == QLatin1Char('"')) && s.back() == s.front())
        return s.mid(1, s.size() - 2);
    return s;
}

// The number between the first "[" and the first "]"; 0 when there is none.
int numeroEntreColchetes(const QString &t)
{
    const qsizetype a = t.indexOf(QLatin1Char('[')), f = t.indexOf(QLatin1Char(']'));
    // A missing "]" gives f = -1, which is below any found a, so this test covers it too. In
    // "Caixa [12]" a is 6 and f is 9, and the two characters between them give 12.
    if (a < 0 || f < a) return 0;
    bool ok = false;
    const int n = t.mid(a + 1, f - a - 1).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// The grid shows the amount as money and the date in pt-BR, whatever the machine's language; the
// row's record keeps the stored values for the voucher.
class TModeloSuprimentoSangria : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;
    // Only the display role is reformatted. QSqlQueryModel::record reads through the edit role, so
    // BtnOkClick gets the stored date and amount instead of the pt-BR text.
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (i.column() == cDt && role == Qt::DisplayRole) {
            const QVariant v = QSqlQueryModel::data(i, role);
            return v.isNull() ? QVariant() : QVariant(v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
        }
        if (i.column() == cValor && role == Qt::DisplayRole) {
            const QVariant v = QSqlQueryModel::data(i, role);
            return v.isNull() ? QVariant() : QVariant(CaixaFormatos::C(Currency::fromDouble(v.toDouble())));
        }
        if (i.column() == cValor && role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        return QSqlQueryModel::data(i, role);
    }
};
}

TfrmReimprimirSuprimentoSangria::TfrmReimprimirSuprimentoSangria(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmReimprimirSuprimentoSangria"));
    setWindowTitle(QStringLiteral("Reimpressão de Suprimento/Sangria"));
    // consultar appends the type condition to this text, so it must end inside the WHERE clause.
    // BETWEEN includes both ends of the period.
    fSQL = QStringLiteral(
        "SELECT l.dtLancamento, l.historico, l.tipo, l.idCaixa, l.valor, l.caixa, o.nomeExibicao, t.descricao "
        "FROM livro_caixa l JOIN tipo_pg t ON t.codTipoPg = l.codTipoPg "
        "JOIN acesso_operadores o ON o.idOperador = l.caixa "
        "WHERE l.idCaixa = :caixa AND l.dtLancamento BETWEEN :inicio AND :fim");
    dtInicio = new QDateEdit(this);
    dtInicio->setObjectName(QStringLiteral("dtInicio"));
    dtInicio->setCalendarPopup(true);
    dtInicio->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    hrInicio = new QTimeEdit(this);
    hrInicio->setObjectName(QStringLiteral("hrInicio"));
    hrInicio->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    dtFim = new QDateEdit(this);
    dtFim->setObjectName(QStringLiteral("dtFim"));
    dtFim->setCalendarPopup(true);
    dtFim->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    hrFim = new QTimeEdit(this);
    hrFim->setObjectName(QStringLiteral("hrFim"));
    hrFim->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    cbTipo = new QComboBox(this);
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    cbTipo->addItems({QStringLiteral("Todos"), QStringLiteral("Suprimento"), QStringLiteral("Sangria")});

    auto *topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Período de:"), this));
    topo->addWidget(dtInicio);
    topo->addWidget(hrInicio);
    topo->addWidget(new QLabel(QStringLiteral(" a "), this));
    topo->addWidget(dtFim);
    topo->addWidget(hrFim);
    topo->addWidget(new QLabel(QStringLiteral("Tipo Operação"), this));
    topo->addWidget(cbTipo);

    model = new TModeloSuprimentoSangria(this);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("dbgSuprimentoSangria"));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAutoDefault(false);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Without autoDefault, Enter on a focused button doesn't click it; the key goes up to
    // keyPressEvent, which runs OK even when the focus is on this button.
    btnCancelar->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &TfrmReimprimirSuprimentoSangria::BtnOkClick);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(btnOk);
    barra->addWidget(btnCancelar);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(topo);
    lay->addWidget(grid);
    lay->addLayout(barra);
    resize(760, 400);

    connect(dtInicio, &QDateEdit::dateChanged, this, &TfrmReimprimirSuprimentoSangria::Consultar);
    connect(dtFim, &QDateEdit::dateChanged, this, &TfrmReimprimirSuprimentoSangria::Consultar);
    connect(hrInicio, &QTimeEdit::timeChanged, this, &TfrmReimprimirSuprimentoSangria::Consultar);
    connect(hrFim, &QTimeEdit::timeChanged, this, &TfrmReimprimirSuprimentoSangria::Consultar);
    connect(cbTipo, &QComboBox::currentIndexChanged, this, &TfrmReimprimirSuprimentoSangria::Consultar);
}

void TfrmReimprimirSuprimentoSangria::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Each setter below can emit its change signal and call Consultar; the flag holds those calls
    // back, so one search runs at the end with the complete filter rather than several with a
    // half-set period.
    fCarregando = true;
    const QDate hoje = Clock::today();
    dtInicio->setDate(QDate(hoje.year(), hoje.month(), 1));
    hrInicio->setTime(QTime(0, 0));
    dtFim->setDate(hoje);
    hrFim->setTime(QTime(23, 59, 59));
    cbTipo->setCurrentIndex(0);
    fCarregando = false;
    if (fConector) {
        const bool lidas = CaixaErro::Executar(QStringLiteral("TfrmReimprimirSuprimentoSangria.FormShow"), windowTitle(), [this] {
            sCodCaixaSangria = ConfigTexto(GetConfig(QStringLiteral("INFOGERAL"), QStringLiteral("codContasCaixaSangria"), QString(), *fConector));
            sCodCaixaSuprimento = ConfigTexto(GetConfig(QStringLiteral("INFOGERAL"), QStringLiteral("codContasCaixaSuprimento"), QString(), *fConector));
        });
        // consultar binds both codes, so when reading them fails no search is made.
        if (!lidas) return;
    }
    Consultar();
}

void TfrmReimprimirSuprimentoSangria::Consultar()
{
    // consultar dereferences fConector without a test of its own and relies on this one.
    if (fCarregando || !fConector) return;
    // A failed search shows no rows, so OK never reprints what an earlier filter found.
    if (!CaixaErro::Executar(QStringLiteral("TfrmReimprimirSuprimentoSangria.Consultar"), windowTitle(), [this] { consultar(); }))
        model->clear();
}

void TfrmReimprimirSuprimentoSangria::consultar()
{
    QString sql = fSQL;
    switch (cbTipo->currentIndex()) {
    case 1: sql += QStringLiteral(" AND l.codContasCaixa = :sup"); break;
    case 2: sql += QStringLiteral(" AND l.codContasCaixa = :san"); break;
    // The parentheses matter: AND binds tighter than OR, so without them the :san rows of other
    // registers and other dates would be listed too.
    default: sql += QStringLiteral(" AND (l.codContasCaixa = :sup OR l.codContasCaixa = :san)"); break;
    }
    QSqlQuery q(fConector->database());
    q.prepare(sql);
    q.bindValue(QStringLiteral(":caixa"), IdCaixaEstacao);
    q.bindValue(QStringLiteral(":inicio"), semAspas(DataHoraToSQL(dtInicio->date(), hrInicio->time())));
    q.bindValue(QStringLiteral(":fim"), semAspas(DataHoraToSQL(dtFim->date(), hrFim->time())));
    // The two tests mirror the switch: index 1 binds only :sup, index 2 only :san, the rest both.
    // A new entry in cbTipo needs both places kept in step.
    if (cbTipo->currentIndex() != 2) q.bindValue(QStringLiteral(":sup"), sCodCaixaSuprimento);
    if (cbTipo->currentIndex() != 1) q.bindValue(QStringLiteral(":san"), sCodCaixaSangria);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    // The model may load a large result in blocks, and rowCount tells only what is loaded, so the
    // loop below fetches until nothing is left.
    model->setQuery(std::move(q));
    while (model->canFetchMore()) model->fetchMore();
    // Set after each search because the clear after a failed one drops the headers. The two empty
    // titles belong to the columns hidden below.
    const QStringList titulos = {QStringLiteral("Dt. Lancamento"), QStringLiteral("Histórico"), QString(), QString(),
                                 QStringLiteral("Valor"), QStringLiteral("Id. Operador"), QStringLiteral("Operador"),
                                 QStringLiteral("Forma")};
    for (int i = 0; i < titulos.size(); ++i) model->setHeaderData(i, Qt::Horizontal, titulos[i]);
    grid->setColumnHidden(cTipo, true);
    grid->setColumnHidden(cIdCaixa, true);
    if (model->rowCount() > 0) grid->selectRow(0);
}

void TfrmReimprimirSuprimentoSangria::BtnOkClick()
{
    const QString caption = windowTitle();
    if (model->rowCount() == 0) {
        MsgBox(QStringLiteral("Não há Suprimento/Sangria para Reimpressão."), caption, 64);
        return;
    }
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    const QSqlRecord r = model->record(row);
    // The history text carries the other register's number in brackets; idCaixa has the row's own.
    // With idCaixa 3 and "[1]" in the history, a "C" row is a supply from 1 to 3, and any other
    // type a withdrawal from 3 to 1. A 0 means no readable number, and the window then stays open.
    const int bracket = numeroEntreColchetes(r.value(cHist).toString());
    if (r.value(cTipo).toString() == QLatin1String("C")) {
        fTipo = TSuprimentoSangria::ssSuprimento;
        fCaixaDestino = r.value(cIdCaixa).toInt();
        fCaixaOrigem = bracket;
        if (fCaixaOrigem == 0) {
            MsgBox(QStringLiteral("Caixa de origem não encontrado."), caption, 64);
            return;
        }
    } else {
        fTipo = TSuprimentoSangria::ssSangria;
        fCaixaOrigem = r.value(cIdCaixa).toInt();
        fCaixaDestino = bracket;
        if (fCaixaDestino == 0) {
            MsgBox(QStringLiteral("Caixa de destino não encontrado."), caption, 64);
            return;
        }
    }
    fData = r.value(cDt).toDateTime();
    fValor = Currency::fromDouble(r.value(cValor).toDouble());
    fOperador = r.value(cCaixa).toInt();
    fLogin = r.value(cNome).toString();
    fDescricaoPG = r.value(cDescricao).toString();
    accept();
}

void TfrmReimprimirSuprimentoSangria::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        BtnOkClick();
        return;
    }
    QDialog::keyPressEvent(e);   // Escape cancels
}

bool ReimprimirSuprimentoSangria(TConexao &conexao, QWidget *parent)
{
    TfrmReimprimirSuprimentoSangria frm(parent);
    frm.fConector = &conexao;
    if (frm.exec() != QDialog::Accepted) return false;
    // frm is still alive here, so its fields can be read after it closed. Nothing here catches an
    // exception from the report: the caller gets it, and true is returned only once printing has
    // returned.
    CaixaRelatorio::Imprimir(CaixaRelatorio::SuprimentoSangria(conexao, frm.fTipo, frm.fData, frm.fValor,
                                                               frm.fCaixaOrigem, frm.fCaixaDestino, frm.fOperador,
                                                               frm.fLogin, frm.fDescricaoPG));
    return true;
}
