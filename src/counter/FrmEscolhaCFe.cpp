/*
 * Lists the issued documents of one type within a period and hands back the key and the year and
 * month of the row chosen. The base dialog owns the list, the query and the keys; the two derived
 * dialogs supply the period when shown, one as a fixed span ending now, the other from date and
 * time fields. Consultar fills the list, and BtnOkClick copies the current row into fChave and
 * fData before closing with mrOk.
 */
#include "counter/FrmEscolhaCFe.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "ui/DBGridEx.h"
#include "ui/WindowPlacement.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
constexpr int MB_ICONERROR = 16, MB_ICONINFORMATION = 64;
// Both are in minutes; the cancellation window uses them for its query and its title, where 1440 /
// 60 shows as 24 hours.
constexpr int kMinutosNFCe = 1440, kMinutosCFe = 30;
const QString kMomento = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A type other than NFCe is queried as CFe.
QString codigoTipo(TTipoEmissaoDocumento t) { return t == TTipoEmissaoDocumento::NFCe ? QStringLiteral("NFCe") : QStringLiteral("CFe"); }

QStandardItem *celula(const QString &texto, Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *c = new QStandardItem(texto);
    c->setTextAlignment(alinhamento);
    return c;
}
}

TfrmEscolhaCFe::TfrmEscolhaCFe(QWidget *owner, TConexao &conector, TTipoEmissaoDocumento tipo, const QString &tituloData)
    : QDialog(owner), m_con(conector), fTipo(tipo), m_grid(new TDBGridEx), m_ok(new QPushButton(QStringLiteral("OK"))),
      m_cancelar(new QPushButton(QStringLiteral("Cancelar")))
{
    setFixedSize(916, 309);
    // The labels, the column constants and the cells appended in Consultar share one order; a
    // column moved in one place must move in the others.
    m_lista.setHorizontalHeaderLabels({tituloData, QStringLiteral("Hr Emissão"), QStringLiteral("Número"), QStringLiteral("Valor"),
                                       QStringLiteral("Chave"), QStringLiteral("Cliente")});
    m_grid->setObjectName(QStringLiteral("dbgDocumentos"));
    m_grid->setModel(&m_lista);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    // Widths in characters: the time 8, the amount 12, the key 44, the customer 64.
    const int ch = m_grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const struct {
        int coluna, caracteres;
    } larguras[] = {{cDtEmissao, 10}, {cHrEmissao, 8}, {cNumero, 9}, {cValor, 12}, {cChave, 44}, {cCliente, 64}};
    for (const auto &l : larguras) m_grid->setColumnWidth(l.coluna, (l.caracteres + 2) * ch);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancelar->setObjectName(QStringLiteral("btnCancelar"));
    for (QPushButton *b : {m_ok, m_cancelar}) b->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { ErrorReport::guard([this] { BtnOkClick(); }); });
    connect(m_cancelar, &QPushButton::clicked, this, [this] { done(mrCancel); });
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(m_ok);
    barra->addWidget(m_cancelar);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addLayout(barra);
    // Tab leaves the list for the buttons rather than walking its cells.
    m_grid->setTabKeyNavigation(false);
    for (QWidget *w : {static_cast<QWidget *>(m_grid), static_cast<QWidget *>(m_ok), static_cast<QWidget *>(m_cancelar)})
        w->installEventFilter(this);
}

// Puts the bar above the list; the cast holds because the constructor installs a QVBoxLayout. The
// bar must already be filled, since only widgets in it now get the key handling. Its stretch items
// have no widget and are skipped.
void TfrmEscolhaCFe::InserirAcima(QLayout *barra)
{
    static_cast<QVBoxLayout *>(layout())->insertLayout(0, barra);
    for (int i = 0; i < barra->count(); ++i)
        if (QWidget *w = barra->itemAt(i)->widget()) w->installEventFilter(this);
}

bool TfrmEscolhaCFe::eventFilter(QObject *o, QEvent *e)
{
    // The dialog sees the keys first: Enter is OK and Esc Cancelar wherever the focus is, but a
    // focused button takes Enter as its own click.
    if (e->type() == QEvent::KeyPress) {
        // Keys go through click(), so they take the same path as the mouse. Returning true keeps
        // the list and QDialog from handling the key a second time.
        switch (static_cast<QKeyEvent *>(e)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto *b = qobject_cast<QPushButton *>(o); b && b->hasFocus()) b->click();
            else m_ok->click();
            return true;
        case Qt::Key_Escape: m_cancelar->click(); return true;
        default: break;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Replaces the list with the documents from inicio to fim, both ends included, newest first. A
// database error is shown here and not passed on, so the caller is left with an empty list.
void TfrmEscolhaCFe::Consultar(const QDateTime &inicio, const QDateTime &fim)
{
    m_lista.removeRows(0, m_lista.rowCount());
    try {
        QSqlQuery q(m_con.database());
        q.setForwardOnly(true);
        // A document without a time counts as issued at midnight; a null time would otherwise make
        // the comparison null and drop the row. Such a document falls in a period starting that
        // day at 00:00:00, but not in one starting at 08:00:00.
        const QString sql = QStringLiteral(
            "SELECT m.dtEmissao, m.hrEmissao, m.numNF, m.totalLiquido, m.chaveNFe,"
            " CONCAT(IFNULL(m.idPessoa, 0), ' - ', IFNULL(m.nomePessoa, ''))"
            " FROM movimentacao m"
            " WHERE m.stMov = 'E' AND m.tpNota = ?"
            "   AND TIMESTAMP(m.dtEmissao, IFNULL(m.hrEmissao, '00:00:00')) BETWEEN ? AND ?"
            " ORDER BY m.dtEmissao DESC, m.hrEmissao DESC, m.idMovimentacao DESC");
        if (!q.prepare(sql)) throw EMavoError(TextoErroBanco(q));
        q.addBindValue(codigoTipo(fTipo));
        q.addBindValue(inicio.toString(kMomento));
        q.addBindValue(fim.toString(kMomento));
        if (!q.exec()) throw EMavoError(TextoErroBanco(q));
        while (q.next()) {
            const QDate data = q.value(0).toDate();
            auto *dt = celula(data.toString(QStringLiteral("dd/MM/yyyy")));
            // The date itself is kept beside its text, so BtnOkClick can format it without parsing
            // the cell.
            dt->setData(data, Qt::UserRole);
            m_lista.appendRow({dt, celula(q.value(1).toTime().toString(QStringLiteral("HH:mm:ss"))),
                               celula(QString::number(q.value(2).toInt()), Qt::AlignRight | Qt::AlignVCenter),
                               celula(CurrencyToTextFmt(Currency::fromDouble(q.value(3).toDouble()), TFloatFormat::ffCurrency, 2),
                                      Qt::AlignRight | Qt::AlignVCenter),
                               celula(q.value(4).toString().left(44)), celula(q.value(5).toString().left(64))});
        }
    } catch (...) {
        // Drops the rows read before the failure, so a partial list is not offered.
        m_lista.removeRows(0, m_lista.rowCount());
        MsgBox(ErrorReport::textOf(std::current_exception()), windowTitle(), MB_ICONERROR);
    }
    // The current cell is put in the number column because the date column can be hidden. An empty
    // list gets no current row, which BtnOkClick answers with MensagemVazia.
    if (m_lista.rowCount() > 0) m_grid->setCurrentIndex(m_lista.index(0, cNumero));
}

// Without a row the dialog stays open after the message. A document of 05/03/2024 gives fData
// 202403.
void TfrmEscolhaCFe::BtnOkClick()
{
    const QModelIndex atual = m_grid->currentIndex();
    if (m_lista.rowCount() == 0 || !atual.isValid()) {
        MsgBox(MensagemVazia(), windowTitle(), MB_ICONINFORMATION);
        return;
    }
    fChave = m_lista.item(atual.row(), cChave)->text();
    fData = m_lista.item(atual.row(), cDtEmissao)->data(Qt::UserRole).toDate().toString(QStringLiteral("yyyyMM"));
    done(mrOk);
}

TfrmCancelamentoCFe::TfrmCancelamentoCFe(QWidget *owner, TConexao &conector, TTipoEmissaoDocumento tipo)
    : TfrmEscolhaCFe(owner, conector, tipo, QStringLiteral("Dt. Emissão"))
{
    setObjectName(QStringLiteral("frmCancelamentoCFe"));
    setWindowTitle(NFCe() ? QStringLiteral("Cancelamento NFC-e - Ultímos cupons emitidos em ") + QString::number(kMinutosNFCe / 60) +
                                QStringLiteral(" Horas")
                          : QStringLiteral("Cancelamento CF-e - Ultímos cupons emitidos em ") + QString::number(kMinutosCFe) +
                                QStringLiteral(" Minutos"));
    // Hiding the column leaves its date in the model, where BtnOkClick still reads it.
    Grid()->setColumnHidden(cDtEmissao, !NFCe());
}

// The span is counted back from the moment of showing: at 14:00:00 a CF-e list starts at 13:30:00.
// It does not move on while the dialog stays open.
void TfrmCancelamentoCFe::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    WindowPlacement::centreOnMainWindow(this);
    const QDateTime agora = Clock::now();
    Consultar(agora.addSecs(-60LL * (NFCe() ? kMinutosNFCe : kMinutosCFe)), agora);
    Grid()->setFocus();
}

QString TfrmCancelamentoCFe::MensagemVazia() const
{
    return NFCe() ? QStringLiteral("Não há Nota Fiscal de Consumidor Eletrônico no período de cancelamento.")
                  : QStringLiteral("Não há Cupom Fiscal Eletrônico no período de cancelamento.");
}

TfrmReimprimirCFe::TfrmReimprimirCFe(QWidget *owner, TConexao &conector, TTipoEmissaoDocumento tipo)
    : TfrmEscolhaCFe(owner, conector, tipo, QStringLiteral("Dt Emissão")), dtInicio(new QDateEdit), dtFim(new QDateEdit),
      hrInicio(new QTimeEdit), hrFim(new QTimeEdit)
{
    setObjectName(QStringLiteral("frmReimprimirCFe"));
    setWindowTitle(NFCe() ? QStringLiteral("Reimpressão de NFC-e") : QStringLiteral("Reimpressão de CF-e"));
    auto *barra = new QHBoxLayout;
    barra->addWidget(new QLabel(QStringLiteral("Período de:")));
    for (QDateEdit *d : {dtInicio, dtFim}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        connect(d, &QDateEdit::dateChanged, this, &TfrmReimprimirCFe::periodoAlterado);
    }
    for (QTimeEdit *h : {hrInicio, hrFim}) {
        h->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        connect(h, &QTimeEdit::timeChanged, this, &TfrmReimprimirCFe::periodoAlterado);
    }
    dtInicio->setObjectName(QStringLiteral("dtInicio"));
    hrInicio->setObjectName(QStringLiteral("hrInicio"));
    dtFim->setObjectName(QStringLiteral("dtFim"));
    hrFim->setObjectName(QStringLiteral("hrFim"));
    barra->addWidget(dtInicio);
    barra->addWidget(hrInicio);
    barra->addWidget(new QLabel(QStringLiteral(" a ")));
    barra->addWidget(dtFim);
    barra->addWidget(hrFim);
    barra->addStretch();
    // Comes last, once the bar holds all its fields, so that Enter and Esc work in them too.
    InserirAcima(barra);
}

// Each showing resets the period to the first of the month up to the end of today: on 17/03 that
// is 01/03 00:00:00 to 17/03 23:59:59. fIniciando keeps the four setters from querying half-set
// periods. The explicit call then queries once, even when no value changed and no signal was sent.
void TfrmReimprimirCFe::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    WindowPlacement::centreOnMainWindow(this);
    const QDate hoje = Clock::today();
    fIniciando = true;
    dtInicio->setDate(QDate(hoje.year(), hoje.month(), 1));
    hrInicio->setTime(QTime(0, 0));
    dtFim->setDate(hoje);
    hrFim->setTime(QTime(23, 59, 59));
    fIniciando = false;
    periodoAlterado();
    Grid()->setFocus();
}

// Runs on each change of a date or time. A start later than the end matches nothing and empties
// the list.
void TfrmReimprimirCFe::periodoAlterado()
{
    if (fIniciando) return;
    Consultar(QDateTime(dtInicio->date(), hrInicio->time()), QDateTime(dtFim->date(), hrFim->time()));
}

QString TfrmReimprimirCFe::MensagemVazia() const
{
    return NFCe() ? QStringLiteral("Não há Nota Fiscal de Consumidor Eletrônico para Reimpressão.")
                  : QStringLiteral("Não há Cupom Fiscal Eletrônico para Reimpressão.");
}
