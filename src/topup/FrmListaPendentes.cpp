/*
 * Lists the top-up sales still pending on a chosen day and lets the operator confirm or cancel
 * them. ConsultarPendentes fills the table from the provider's reply, clicks on the last column
 * set a mark of 0, 1 or 2, and btnOkClick sends the marked rows one by one. The table model is the
 * only store between these steps: besides the visible text its cells hold the raw amount and the
 * provider's code, which the cash book entry needs. Confirmed sales are posted to the cash book,
 * and the outcomes are shown together before the window closes.
 */
#include "topup/FrmListaPendentes.h"

#include "core/Clock.h"
#include "core/Conversion.h"
#include "core/DataModule.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "topup/LancamentoRecarga.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace topup {

namespace {
const QString kCaption = QStringLiteral("Lista de recargas pendentes");
constexpr int kCodOnline = Qt::UserRole + 1;   // the provider's code of the row, beside its "Operadora"

// The mark icons: a tick and a cross, drawn here.
QPixmap icone(bool confirmar)
{
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(confirmar ? QColor(0, 140, 0) : QColor(200, 0, 0), 4, Qt::SolidLine, Qt::RoundCap));
    if (confirmar) {
        g.drawLine(4, 13, 10, 19);
        g.drawLine(10, 19, 20, 5);
    } else {
        g.drawLine(5, 5, 19, 19);
        g.drawLine(19, 5, 5, 19);
    }
    return p;
}

// The "Finalizar" column shows its mark as an icon, never the number.
class TDelegateMarca : public QStyledItemDelegate {
public:
    // The labels are borrowed from the form, not owned, and their pictures are read at each
    // painting, so they must live as long as the grid shows rows.
    TDelegateMarca(QLabel *confirmar, QLabel *cancelar, QObject *pai) : QStyledItemDelegate(pai), m_confirmar(confirmar), m_cancelar(cancelar) {}
    void paint(QPainter *g, const QStyleOptionViewItem &opcao, const QModelIndex &i) const override
    {
        // Painting the plain background and skipping the inherited paint keeps both the number and
        // the selection colour out of this column.
        g->fillRect(opcao.rect, opcao.palette.base());
        const int marca = i.data(Qt::EditRole).toInt();
        // Mark 1 is confirm and 2 is cancel; any other value leaves the cell blank.
        const QLabel *img = marca == 1 ? m_confirmar : marca == 2 ? m_cancelar : nullptr;
        if (img) g->drawPixmap(opcao.rect.left() + 10, opcao.rect.top() + 1, img->pixmap());
    }

private:
    QLabel *m_confirmar, *m_cancelar;
};

// Midnight is taken as a date without a time: 05/03/2024 00:00:00 shows as "05/03/2024", while one
// second later shows in full.
QString dataHora(const QDateTime &d)
{
    return d.time() == QTime(0, 0) ? FormatarDataHora(QStringLiteral("dd/mm/yyyy"), d) : FormatarDataHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"), d);
}
}

TfrmListaPendentes::TfrmListaPendentes(QWidget *parent)
    : TJanelaRecarga(parent), m_tabela(new QStandardItemModel(0, 10, this)),
      lblTituloPendentes(new QLabel(QStringLiteral("Vendas de Recarga Pendentes"), this)), DateTimePicker1(new QDateEdit(this)),
      DBGrid1(new QTableView(this)), btnAtualizarPendentes(new QPushButton(QStringLiteral("Atualizar"), this)),
      btnOk(new QPushButton(QStringLiteral("OK"), this)), imgConfirmar(new QLabel(this)), imgCancelar(new QLabel(this))
{
    setWindowTitle(kCaption);
    resize(768, 397);
    m_consPendentes = std::make_unique<TRVConsultaPendentes>(TDM1::GetInstance().ZConnection());
    lblTituloPendentes->setObjectName(QStringLiteral("lblTituloPendentes"));
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DateTimePicker1->setDate(Clock::today());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    btnAtualizarPendentes->setObjectName(QStringLiteral("btnAtualizarPendentes"));
    btnAtualizarPendentes->setToolTip(QStringLiteral("Atualizar lista de Pendentes"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Salvar e Sair"));
    // In a dialog Enter presses an auto-default button; with this off, a stray Enter does not send
    // the marks.
    for (QPushButton *b : {btnAtualizarPendentes, btnOk}) b->setAutoDefault(false);
    imgConfirmar->setObjectName(QStringLiteral("imgConfirmar"));
    imgCancelar->setObjectName(QStringLiteral("imgCancelar"));
    imgConfirmar->setPixmap(icone(true));
    imgCancelar->setPixmap(icone(false));
    // The labels only carry the pictures for the delegate. Being hidden explicitly, they stay out
    // of sight although the layout below includes them.
    for (QLabel *i : {imgConfirmar, imgCancelar}) {
        i->setFixedSize(24, 24);
        i->hide();
    }

    // The headings, the cells added in ConsultarPendentes and the column constants must keep the
    // same order, since cells are found by position.
    m_tabela->setHorizontalHeaderLabels({QStringLiteral("ID Venda"), QStringLiteral("Data"), QStringLiteral("Face"), QStringLiteral("Valor"),
                                         QStringLiteral("NSU"), QStringLiteral("DDD"), QStringLiteral("Fone"), QStringLiteral("Loja"),
                                         QStringLiteral("Operadora"), QStringLiteral("Finalizar")});
    DBGrid1->setModel(m_tabela);
    // Cells cannot be typed into; the mark changes through DBGrid1CellClick alone.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->setItemDelegateForColumn(Finalizar, new TDelegateMarca(imgConfirmar, imgCancelar, DBGrid1));
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) { ErrorReport::guard([&] { DBGrid1CellClick(i); }); });
    connect(btnAtualizarPendentes, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnAtualizarPendentesClick(); }));
    connect(btnOk, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnOkClick(); }));

    auto *data = new QHBoxLayout;
    data->addWidget(new QLabel(QStringLiteral("Data Consulta:"), this));
    data->addWidget(DateTimePicker1);
    data->addStretch();
    auto *barra = new QHBoxLayout;
    barra->addWidget(btnAtualizarPendentes);
    barra->addStretch();
    barra->addWidget(imgConfirmar);
    barra->addWidget(imgCancelar);
    barra->addWidget(btnOk);
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(lblTituloPendentes);
    raiz->addLayout(data);
    raiz->addWidget(DBGrid1, 1);
    raiz->addLayout(barra);
    previsaoTeclas();
}

TfrmListaPendentes::~TfrmListaPendentes() = default;

void TfrmListaPendentes::btnAtualizarPendentesClick() { ConsultarPendentes(); }

// Asks the provider for the sales of the chosen day and rebuilds the table from the reply.
void TfrmListaPendentes::ConsultarPendentes()
{
    // Emptied before the request, so marks not yet sent are lost and a failed query leaves no rows
    // of another day to act upon.
    m_tabela->removeRows(0, m_tabela->rowCount());
    const QDate data = DateTimePicker1->date();
    m_consPendentes->Data = QDateTime(data, QTime(0, 0));
    ShowMessage(QStringLiteral("Consultando data: ") + FormatarDataHora(QStringLiteral("dd/mm/yyyy"), QDateTime(data, QTime(0, 0))));
    const std::unique_ptr<TRetorno> r = m_recarga.ConsultaPendentes(*m_consPendentes);
    // The type of the reply tells the outcome: a list fills the table and an error shows its
    // message. With no reply, or one of another type, both casts give null and the table stays
    // empty without a message.
    if (auto *lista = dynamic_cast<TRVRetornoPendentes *>(r.get())) {
        for (const auto &p : lista->Pendentes) {
            QList<QStandardItem *> linha;
            const auto celula = [&linha](const QVariant &v) {
                auto *i = new QStandardItem;
                // A standard item keeps the edit and display values as one, so this is also the
                // text shown.
                i->setData(v, Qt::EditRole);
                linha << i;
            };
            celula(p->Compra);
            celula(dataHora(p->Data));
            celula(CurrencyToTextFmt(p->Face, TFloatFormat::ffNumber, 2));
            celula(CurrencyToTextFmt(p->Valor, TFloatFormat::ffNumber, 2));
            celula(QString::number(p->NSU));
            celula(p->DDD);
            celula(p->Fone);
            celula(p->Loja);
            celula(QString::number(p->Operadora));
            celula(0);
            // The visible amount is formatted text; the raw value beside it lets btnOkClick
            // rebuild the exact Currency without parsing.
            linha[Valor]->setData(QVariant::fromValue(p->Valor.raw()), Qt::UserRole);
            // The cell shows Operadora, but the cash book entry and its history need CodOnline.
            linha[Operadora]->setData(p->CodOnline, kCodOnline);
            m_tabela->appendRow(linha);
        }
    } else if (auto *erro = dynamic_cast<TRVRetornoErro *>(r.get())) {
        ShowMessage(QStringLiteral("Erro: ") + erro->Mensagem);
    }
}

void TfrmListaPendentes::DBGrid1CellClick(const QModelIndex &celula)
{
    if (!celula.isValid() || celula.column() != Finalizar) return;
    // A row without a sale number has nothing to send, so it cannot be marked.
    if (m_tabela->data(m_tabela->index(celula.row(), IDVenda)).toString().isEmpty()) return;
    QStandardItem *marca = m_tabela->item(celula.row(), Finalizar);
    const int atual = marca->data(Qt::EditRole).toInt();
    // Each click moves the mark on by one: none, confirm, cancel, none again.
    marca->setData(atual == 0 ? 1 : atual == 1 ? 2 : 0, Qt::EditRole);
}

// Sends the marks in row order. An error reply on one sale goes into the summary and does not stop
// the rows after it.
void TfrmListaPendentes::btnOkClick()
{
    TConexao &con = TDM1::GetInstance().ZConnection();
    bool confirmar = false;
    // The whole table is scanned before anything is sent, so the cash book check below comes ahead
    // of the first request.
    for (int i = 0; i < m_tabela->rowCount(); ++i) confirmar |= m_tabela->item(i, Finalizar)->data(Qt::EditRole).toInt() == 1;
    // A confirmed sale must reach the cash book: nothing is sent while its settings are missing.
    TContaRecarga conta;
    // Returning here leaves the window open with its marks. When there are only cancellations the
    // settings are not read, and conta stays unused because posting requires mark 1.
    if (confirmar && !LerContaRecarga(con, kCaption, conta)) return;

    // One request object serves the whole loop; Compra is set anew for each row before Finalizar.
    TRVVenda venda(con);
    QStringList resumo;
    for (int i = 0; i < m_tabela->rowCount(); ++i) {
        const int marca = m_tabela->item(i, Finalizar)->data(Qt::EditRole).toInt();
        if (marca != 1 && marca != 2) continue;
        const QString id = m_tabela->item(i, IDVenda)->data(Qt::EditRole).toString();
        venda.Compra = id.toInt();
        ShowMessage((marca == 1 ? QStringLiteral("Confirmando venda: ") : QStringLiteral("Cancelando venda: ")) + id);
        const std::unique_ptr<TRVRetorno> r =
            venda.Finalizar(marca == 1 ? TRVAcaoFinalizar::ConfirmarVenda : TRVAcaoFinalizar::CancelarVenda);
        const QString operadora = m_tabela->item(i, Operadora)->data(Qt::EditRole).toString();
        // Filled before the outcome is known, as both the posting and the status query for a lost
        // reply take it.
        TVendaRecargaConfirmada confirmada;
        confirmada.Compra = venda.Compra;
        confirmada.CodOnline = m_tabela->item(i, Operadora)->data(kCodOnline).toLongLong();
        confirmada.Valor = Currency::fromRaw(m_tabela->item(i, Valor)->data(Qt::UserRole).toLongLong());
        confirmada.Historico = QStringLiteral("Venda de recarga: operadora ") + operadora + QStringLiteral(" | COD ONLINE: ") +
                               QString::number(confirmada.CodOnline);
        confirmada.Produto = QStringLiteral("operadora ") + operadora;
        // Posts the sale and returns the text for the summary. A failed posting does not undo the
        // confirmation, so the text tells the operator that the cash book lacks the entry.
        const auto lancar = [&] {
            return LancarVendaRecarga(con, conta, confirmada, kCaption) ? QStringLiteral("confirmada e lançada no caixa")
                                                                         : QStringLiteral("confirmada e não lançada no caixa");
        };
        QString resultado;
        // Tested ahead of the casts, so a confirmation without an outcome goes to the status query
        // whatever type its reply has. A cancellation skips this and is judged by its reply.
        if (marca == 1 && ConfirmacaoSemDesfecho(r.get())) {
            // The reply was lost: a confirmed sale has left the provider's list and only its status tells.
            switch (ConsultarConfirmacaoPerdida(m_recarga, con, confirmada)) {
            // Only a status of Confirmada is posted; in the other two cases nothing is entered, as
            // the sale may not have gone through.
            case TDesfechoConfirmacao::Confirmada: resultado = lancar(); break;
            case TDesfechoConfirmacao::Pendente: resultado = QStringLiteral("continua pendente"); break;
            case TDesfechoConfirmacao::Desconhecido: resultado = QStringLiteral("sem resposta da operadora"); break;
            }
        } else if (auto *erro = dynamic_cast<TRVRetornoErro *>(r.get())) {
            resultado = erro->Mensagem;
        } else if (auto *fim = dynamic_cast<TRVResultadoTransacao *>(r.get())) {
            // Reported for either mark, since the provider can answer a confirmation with an
            // undone sale.
            if (fim->Resultado == TRVStatusTransacao::Desfeita) {
                resultado = QStringLiteral("desfeita");
            } else if (fim->Resultado == TRVStatusTransacao::Confirmada && marca == 1) {
                // Posting takes both the provider's Confirmada and a confirmation mark, so a
                // cancellation does not reach the cash book.
                resultado = lancar();
            } else {
                resultado = QStringLiteral("não confirmada");
            }
        } else {
            // Reached when there is no reply, or one of neither type.
            resultado = QStringLiteral("sem resposta da operadora");
        }
        resumo << QStringLiteral("Venda %1: %2").arg(id, resultado);
    }
    // With no row marked there is no summary, and OK just closes the window.
    if (!resumo.isEmpty()) ShowMessage(resumo.join(QStringLiteral("\r\n")));
    close();
}

bool TfrmListaPendentes::FormKeyDown(QKeyEvent *e)
{
    // Escape closes without sending, so the marks are dropped. True tells the caller that the key
    // was handled; other keys return false and are left to it.
    if (e->key() != Qt::Key_Escape) return false;
    close();
    return true;
}

}
