/*
 * Fills a small selection dialog from a fixed SQL text and a search pattern, and gives the caller
 * the ID of the chosen row. Showing the dialog runs the query and then moves the highlight to the
 * requested ID. The price picker runs the query again as the operator types; the stock picker has
 * no such path. m_sFiltro keeps the last text searched, and the price picker compares the box with
 * it to decide whether Enter searches or confirms. The buttons and the keyboard both end in
 * done(), which refuses a confirmation without a row.
 */
#include "counter/FrmTabela.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DeviceWait.h"
#include "core/ErrorReport.h"
#include "lists/LstAuxiliar.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/SimpleControls.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <algorithm>

namespace {
bool g_manualTimer = false;
constexpr int kTamanhoNome = 30;
}

TfrmTabela::TfrmTabela(QWidget *owner, TConexao &conector, const QString &caption, const QString &campoLista,
                       QStringList sql, bool primeiraPadrao)
    : QDialog(owner), m_con(conector), m_grid(new TDBGridEx), m_edtConsulta(new TEditEx), m_memo(new TMemoEx),
      m_campoLista(campoLista), m_sql(std::move(sql)), m_primeiraPadrao(primeiraPadrao),
      m_ok(new QPushButton(QStringLiteral("Ok e Sair"))), m_cancel(new QPushButton(QStringLiteral("Cancelar")))
{
    setWindowTitle(caption);
    m_lista.setHorizontalHeaderLabels({QStringLiteral("ID"), campoLista});
    m_grid->setModel(&m_lista);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_edtConsulta->setEnabled(false);
    // With autoDefault left on, QDialog would take one of these as its default button and Enter
    // could press it without passing through keyPressEvent().
    for (QPushButton *b : {m_ok, m_cancel}) b->setAutoDefault(false);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(m_ok);
    bar->addWidget(m_cancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addWidget(m_memo);
    lay->addWidget(m_edtConsulta);
    lay->addLayout(bar);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfrmTabela::SetMemoVisivel(bool on) { m_memo->setVisible(on); }

int TfrmTabela::IdSelecionado() const
{
    const QModelIndex cur = m_grid->currentIndex();
    if (!cur.isValid()) return -1;
    return m_lista.item(cur.row(), 0)->data(Qt::DisplayRole).toInt();
}

// The old rows are removed only after the query has run, so a failed prepare or exec throws with
// the previous list still in the grid. On success the highlight goes to row 0, and a caller that
// wants another row must set it afterwards.
void TfrmTabela::Atualizar()
{
    m_sFiltro = m_edtConsulta->text().trimmed();
    const QString padrao = TlstAuxiliar::Padrao(m_sFiltro, false, false);
    QString sql = m_sql.join(QLatin1Char('\n'));
    // The markers are counted before replace() removes them, since each "?" needs its own bound
    // value. The price SQL has two, so usos is 2 and the same pattern is bound twice. The double
    // quotes are replaced together with the %%, because a "?" left inside quotes would be plain
    // text and not a parameter.
    const int usos = int(sql.count(QLatin1String("\"%%\"")));
    sql.replace(QLatin1String("\"%%\""), QLatin1String("?"));
    QSqlQuery q(m_con.database());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw EMavoError(TextoErroBanco(q));
    for (int i = 0; i < usos; ++i) q.addBindValue(padrao);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    m_lista.removeRows(0, m_lista.rowCount());
    auto linha = [this](int id, const QString &nome) {
        auto *cid = new QStandardItem;
        cid->setData(id, Qt::DisplayRole);
        m_lista.appendRow({cid, new QStandardItem(nome.left(kTamanhoNome))});
    };
    // The fixed row goes in before the count starts: with three price tables the grid has 4 rows
    // and RecordCount() gives 3.
    if (m_primeiraPadrao) linha(0, QStringLiteral("Padrão"));
    m_linhasConsulta = 0;
    while (q.next()) {
        linha(q.value(0).toInt(), q.value(1).toString());
        ++m_linhasConsulta;
    }
    if (m_lista.rowCount() > 0) m_grid->setCurrentIndex(m_lista.index(0, 0));
}

// When no row matches, as with the initial -1, the highlight stays on row 0, where Atualizar()
// left it.
void TfrmTabela::posicionar()
{
    for (int r = 0; r < m_lista.rowCount(); ++r)
        if (m_lista.item(r, 0)->data(Qt::DisplayRole).toInt() == m_idPosicionar) {
            m_grid->setCurrentIndex(m_lista.index(r, 0));
            return;
        }
}

void TfrmTabela::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    WindowPlacement::centreOnMainWindow(this);
    ErrorReport::guard([this] {
        // posicionar() has to come second, because it needs the rows and Atualizar() ends on row
        // 0. If the query throws, the positioning is skipped with it.
        Atualizar();
        posicionar();
    });
    m_grid->setFocus();
}

void TfrmTabela::keyPressEvent(QKeyEvent *e)
{
    if (focusWidget() == m_memo) {
        if (e->key() != Qt::Key_Escape) QDialog::keyPressEvent(e);   // Esc in the memo closes nothing
        return;
    }
    {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_ok->click();
            return;
        case Qt::Key_Escape:
            m_cancel->click();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(e);
}

// QDialog's accept() and reject() also come through here, so the test covers them as well as the
// buttons. ID 0 is the "Padrão" row and passes; -1, no highlighted row, keeps the dialog open.
void TfrmTabela::done(int r)
{
    // "Ok e Sair" needs a row.
    if (r == mrOk && IdSelecionado() < 0) return;
    QDialog::done(r);
}

TfrmTabelaPreco::TfrmTabelaPreco(QWidget *owner, TConexao &conector)
    : TfrmTabela(owner, conector, QStringLiteral("Tabela de Preços"), QStringLiteral("Tabela"),
                 {QStringLiteral("SELECT idTabelaPreco AS ID, nome AS Tabela"), QStringLiteral("FROM tabela_precos"),
                  QStringLiteral("WHERE status = 'A' AND (idTabelaPreco LIKE \"%%\" OR descricao LIKE \"%%\")"),
                  QStringLiteral("ORDER BY idTabelaPreco")},
                 true)
{
    setObjectName(QStringLiteral("frmTabelaPreco"));
    setFixedSize(335, 331);
    SetMemoVisivel(false);
    // The grid has the focus and the search box is disabled, so typed keys arrive at the grid. The
    // filter takes them before the view can use them for its own keyboard search.
    m_grid->installEventFilter(this);
    m_timer.setInterval(1000);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TfrmTabelaPreco::Timer1Timer);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { BtnOk()->click(); });
}

void TfrmTabelaPreco::setManualTimer(bool manual) { g_manualTimer = manual; }

// m_timerAtivo, not the QTimer, tells that a search is due: with manual ticks digitar() never
// starts the timer, and Enter clears the flag when it searches at once. During a device wait the
// flag stays set and the single-shot timer runs for another second.
void TfrmTabelaPreco::Timer1Timer()
{
    if (!m_timerAtivo) return;
    // A device wait pumps events and holds the shared connection: the search waits for its end.
    if (DeviceWait::active()) {
        if (!g_manualTimer) m_timer.start();
        return;
    }
    m_timer.stop();
    m_timerAtivo = false;
    ErrorReport::guard([this] { Atualizar(); });
}

// Each key restarts the full second: keys at 0, 0.6 and 1.1 s give one search at 2.1 s. Backspace
// on an empty box leaves it empty but still schedules a search.
void TfrmTabelaPreco::digitar(QKeyEvent *k)
{
    m_timer.stop();
    QString t = m_edtConsulta->text();
    if (k->key() == Qt::Key_Backspace) t.chop(1);
    else t += k->text().toUpper();
    m_edtConsulta->setText(t);
    m_timerAtivo = true;
    if (!g_manualTimer) m_timer.start();
}

bool TfrmTabelaPreco::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_grid && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A search text not applied yet is searched first; the next Enter confirms.
            if (m_edtConsulta->text().trimmed() != m_sFiltro) {
                m_timer.stop();
                m_timerAtivo = false;
                ErrorReport::guard([this] { Atualizar(); });
            } else {
                keyPressEvent(k);
            }
            return true;
        case Qt::Key_Escape:
            keyPressEvent(k);
            return true;
        // Tab is swallowed to keep the focus on the grid, where the typing is caught.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            QScrollBar *bar = m_grid->horizontalScrollBar();
            bar->setValue(bar->value() + (k->key() == Qt::Key_Right ? bar->singleStep() : -bar->singleStep()));
            return true;
        }
        default:
            break;
        }
        // Backspace carries a control character, which is not printable, so it needs its own test.
        // Up and Down carry no printable text and go on to the grid, which moves the highlight.
        const QString text = k->text();
        if (k->key() == Qt::Key_Backspace || (!text.isEmpty() && text.at(0).isPrint())) {
            digitar(k);
            return true;
        }
    }
    return TfrmTabela::eventFilter(o, e);
}

// Without the fixed first row an empty result leaves nothing highlighted, so "Ok e Sair" does
// nothing and the dialog is left with "Cancelar".
TfrmTabelaEstoque::TfrmTabelaEstoque(QWidget *owner, TConexao &conector)
    : TfrmTabela(owner, conector, QStringLiteral("Tabela de Estoque"), QStringLiteral("Estoque"),
                 {QStringLiteral("SELECT idEstoque AS ID, descricao AS Estoque"), QStringLiteral("FROM estoque"),
                  QStringLiteral("WHERE status = 'A' AND (idEstoque LIKE \"%%\" OR descricao LIKE \"%%\")"),
                  QStringLiteral("ORDER BY idEstoque")},
                 false)
{
    setObjectName(QStringLiteral("frmTabelaEstoque"));
    resize(334, 353);
    SetMemoVisivel(true);
}
