/*
 * Lets the operator report card payments of issued receipts to the fiscal validator, singly or in
 * a batch. AtualizarLista fills the grid from the period and customer filter, and both sending
 * paths read their receipts from that grid. The single path has the operator pick a payment group,
 * sends it through a dialog and stores its data; the batch path calls InstanciaSat directly for
 * the listed receipts. Both write IdFila into the contas rows and commit payment by payment, and a
 * filled IdFila keeps a row out of later listings. The Connector property must be set before the
 * window is first shown.
 */
#include "vfpe/FrmEnviaVFPe.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/DeviceWait.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "lists/LstAuxiliar.h"
#include "sale/SqlValues.h"
#include "sat/ConfigSat.h"
#include "sat/Sat.h"
#include "vfpe/FormaPgtoVFPe.h"
#include "vfpe/FrmEnviarPagamento.h"
#include "vfpe/FrmSelecionaMaquinaPOS.h"
#include "vfpe/Teclas.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// These are the Windows message box flags; 36 is the question icon (32) plus the Yes and No
// buttons (4).
constexpr int MB_ICONERROR = 16, MB_YESNO_QUESTION = 36, MB_ICONWARNING = 48, MB_ICONINFORMATION = 64;
const QString kCaptionProgresso = QStringLiteral("Enviar Pagamento Fiscal");

// A card payment row the validator has not been told of.
const char *const kLinhaQualificada = "c.IdFila IS NULL AND c.tipo = 'C' AND c.tpOrigem = 'MOV' AND t.tPag IN (3, 4, 10, 11, 12, 13)";

// The receipt's qualifying rows grouped as one payment each, with the columns the lists show.
QString consultaPagamentos(bool comMaquineta, const QString &extra)
{
    // Instalments of one card payment share type, instalment count and NSU, so they collapse into
    // one line: rows 11, 12 and 13 of 50.00 each give Parcela 1, Valor 150.00 and IdContas
    // "11,12,13". The receipt id is the one placeholder here, and extra must start with " AND"
    // because it is appended to the WHERE clause.
    return QStringLiteral("SELECT c.codTipoPg AS \"Cód. PG\", t.descricao AS \"Descrição\", MIN(c.parcela) AS Parcela, "
                          "c.qtdeParcelas AS \"Qtde. Parcelas\", SUM(c.valor) AS Valor, c.NumeroControle AS NSU, "
                          "MAX(c.DonoCartao) AS \"Dono Cartão\", ") +
           (comMaquineta ? QStringLiteral("MAX(c.idMaquineta) AS idMaquineta, ") : QString()) +
           QStringLiteral("MAX(c.CodigoBandeira) AS CodigoBandeira, MAX(c.NumeroAutorizacaoRede) AS NumeroAutorizacaoRede, "
                          "MAX(c.BinCartao) AS BinCartao, MAX(c.DataExpiracao) AS DataExpiracao, "
                          "MAX(c.InstituicaoFinanceira) AS InstituicaoFinanceira, "
                          "MAX(c.UltimosQuatroDigitos) AS UltimosQuatroDigitos, GROUP_CONCAT(c.idConta) AS IdContas, "
                          "MAX(t.tPag) AS tPag FROM contas AS c JOIN tipo_pg AS t ON t.codTipoPg = c.codTipoPg "
                          "WHERE c.idOrigem = ? AND ") +
           QString::fromLatin1(kLinhaQualificada) + extra +
           QStringLiteral(" GROUP BY c.codTipoPg, c.qtdeParcelas, c.NumeroControle ORDER BY MIN(c.idConta)");
}

// Formats with two decimals and a comma, without thousands separators: 1234.5 becomes "1234,50".
QString dinheiro(double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

// Closes the progress window and refreshes the list however the batch ends.
struct TFimLote {
    // Held by reference, so the object must live no longer than the form; it is a local of
    // btnEmitirTodosClick.
    TfrmEnviaVFPe &w;
    ~TFimLote()
    {
        FecharProgresso();
        // An exception that leaves a destructor ends the program, and this one may run while
        // another is already unwinding, hence the guard around the refresh.
        ErrorReport::guard([this] { w.AtualizarLista(); });
    }
};
}

TfrmEnviaVFPe::TfrmEnviaVFPe(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEnviaVFPe"));
    setWindowTitle(QStringLiteral("Enviar Pagamento Fiscal"));
    auto *raiz = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Período de:")));
    dpInicio = new QDateTimeEdit;
    dpFim = new QDateTimeEdit;
    for (QDateTimeEdit *d : {dpInicio, dpFim}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        d->setCalendarPopup(true);
        topo->addWidget(d);
        // Setting the dates in code fires this signal as well; until the first show has set both
        // boxes, m_mostrado holds the query back.
        connect(d, &QDateTimeEdit::dateTimeChanged, this, ErrorReport::guarded([this] {
                    if (m_mostrado) AtualizarLista();
                }));
    }
    dpInicio->setObjectName(QStringLiteral("dpInicio"));
    dpFim->setObjectName(QStringLiteral("dpFim"));
    btnHoje = new QPushButton(QStringLiteral("Hoje"));
    btnHoje->setObjectName(QStringLiteral("btnHoje"));
    topo->addWidget(btnHoje);
    topo->addWidget(new QLabel(QStringLiteral("Cliente")));
    edtCliente = new QLineEdit(QStringLiteral("TODOS"));
    edtCliente->setObjectName(QStringLiteral("edtCliente"));
    edtCliente->setReadOnly(true);
    topo->addWidget(edtCliente);
    btnSolicitante = new QPushButton(QStringLiteral(". . ."));
    btnSolicitante->setObjectName(QStringLiteral("btnSolicitante"));
    topo->addWidget(btnSolicitante);
    btnTodosClientes = new QPushButton(QStringLiteral("Todos"));
    btnTodosClientes->setObjectName(QStringLiteral("btnTodosClientes"));
    btnTodosClientes->setToolTip(QStringLiteral("Listar os recibos de todos os clientes"));
    // Enabled only while a customer filter is on; btnSolicitanteClick and btnTodosClientesClick
    // switch it together with m_idCliente.
    btnTodosClientes->setEnabled(false);
    topo->addWidget(btnTodosClientes);
    raiz->addLayout(topo);
    DBGrid1 = new QTableWidget;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    raiz->addWidget(DBGrid1);
    auto *botoes = new QHBoxLayout;
    btnEmitirTodos = new QPushButton(QStringLiteral("Transmitir Todos"));
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"));
    botoes->addWidget(btnEmitirTodos);
    botoes->addStretch();
    // With autoDefault on, a focused button takes Enter as its own click. Switched off, the key
    // travels up to keyPressEvent, which decides what it does.
    for (QPushButton *b : {btnHoje, btnSolicitante, btnTodosClientes, btnEmitirTodos, BtnOk, BtnCancelar}) b->setAutoDefault(false);
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancelar);
    raiz->addLayout(botoes);
    connect(btnHoje, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnHojeClick(); }));
    connect(btnSolicitante, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnSolicitanteClick(); }));
    connect(btnTodosClientes, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnTodosClientesClick(); }));
    connect(btnEmitirTodos, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnEmitirTodosClick(); }));
    connect(BtnOk, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnOkClick(); }));
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 480);
}

TfrmEnviaVFPe::~TfrmEnviaVFPe() = default;

// The connection travels as a void pointer in a dynamic property, so whoever sets it must store
// exactly a TConexao pointer. An unset property gives null, which callers have to expect.
TConexao *TfrmEnviaVFPe::Conector() const { return static_cast<TConexao *>(property("Connector").value<void *>()); }

void TfrmEnviaVFPe::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The period is set up on the first show only; hiding and showing the window again keeps the
    // operator's dates and the current list.
    if (m_mostrado) return;
    const QDate hoje = Clock::today();
    // The default period runs from the first of the month to today: on 17 March it is 1 March to
    // 17 March. Both boxes are set before m_mostrado turns true, so they cause one query, not
    // three.
    dpInicio->setDateTime(QDateTime(QDate(hoje.year(), hoje.month(), 1), QTime(0, 0)));
    dpFim->setDateTime(QDateTime(hoje, QTime(0, 0)));
    m_mostrado = true;
    ErrorReport::guard([this] { AtualizarLista(); });
}

void TfrmEnviaVFPe::AtualizarLista()
{
    TConexao *con = Conector();
    if (!con) throw EMavoError(QStringLiteral("Sem conexão com o banco de dados."));
    QSqlQuery q(con->database());
    // Joining contas yields a row per instalment; GROUP BY brings that back to one line per
    // receipt. A receipt is listed as long as at least one of its rows still qualifies.
    SqlValues::prepare(
        q, QStringLiteral("SELECT m.idMovimentacao, m.dtEmissao AS \"Dt Emissão\", m.hrEmissao AS \"Hr Emissão\", "
                          "m.numNF AS \"Número\", m.totalLiquido AS Valor, m.chaveNFe AS Chave, "
                          "CONCAT(COALESCE(m.idPessoa, ''), ' - ', COALESCE(m.nomePessoa, '')) AS Cliente "
                          "FROM contas AS c JOIN tipo_pg AS t ON t.codTipoPg = c.codTipoPg "
                          "JOIN movimentacao AS m ON m.idMovimentacao = c.idOrigem WHERE ") +
               QString::fromLatin1(kLinhaQualificada) +
               QStringLiteral(" AND m.stMov = 'E' AND m.tpNota IN ('CFe', 'NFCe') "
                              "AND TIMESTAMP(m.dtEmissao, m.hrEmissao) BETWEEN ? AND ?") +
               (m_idCliente > 0 ? QStringLiteral(" AND m.idPessoa = ?") : QString()) +
               QStringLiteral(" GROUP BY m.idMovimentacao ORDER BY m.dtEmissao, m.hrEmissao, m.idMovimentacao"));
    q.addBindValue(dpInicio->dateTime());
    // the end box counts to the end of its day: a receipt issued today after midnight is listed
    q.addBindValue(QDateTime(dpFim->date(), QTime(23, 59, 59)));
    // Must use the same condition as the SQL text above, because the values are bound by position:
    // start, end, then the customer if there is one.
    if (m_idCliente > 0) q.addBindValue(m_idCliente);
    SqlValues::exec(q);
    const QStringList colunas{QStringLiteral("idMovimentacao"), QStringLiteral("Dt Emissão"), QStringLiteral("Hr Emissão"),
                              QStringLiteral("Número"), QStringLiteral("Valor"), QStringLiteral("Chave"), QStringLiteral("Cliente")};
    DBGrid1->clear();
    DBGrid1->setColumnCount(int(colunas.size()));
    DBGrid1->setHorizontalHeaderLabels(colunas);
    // The id stays in column 0 for the code to read back. Reading also relies on the number in
    // column 3 and the key in column 5, so moving a column means changing reciboSelecionado and
    // btnEmitirTodosClick.
    DBGrid1->setColumnHidden(0, true);
    DBGrid1->setRowCount(0);
    while (q.next()) {
        const int r = DBGrid1->rowCount();
        DBGrid1->insertRow(r);
        DBGrid1->setItem(r, 0, new QTableWidgetItem(q.value(0).toString()));
        DBGrid1->setItem(r, 1, new QTableWidgetItem(q.value(1).toDate().toString(QStringLiteral("dd/MM/yyyy"))));
        DBGrid1->setItem(r, 2, new QTableWidgetItem(q.value(2).toTime().toString(QStringLiteral("HH:mm:ss"))));
        DBGrid1->setItem(r, 3, new QTableWidgetItem(q.value(3).toString()));
        DBGrid1->setItem(r, 4, new QTableWidgetItem(dinheiro(q.value(4).toDouble())));
        DBGrid1->setItem(r, 5, new QTableWidgetItem(q.value(5).toString()));
        DBGrid1->setItem(r, 6, new QTableWidgetItem(q.value(6).toString()));
    }
    // Selecting a row makes it current, so OK has a receipt to work on without a click in the
    // grid.
    if (DBGrid1->rowCount() > 0) DBGrid1->selectRow(0);
}

void TfrmEnviaVFPe::btnSolicitanteClick()
{
    TConexao *con = Conector();
    if (!con) return;
    TlstAuxiliar lista(this, *con, false);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de Clientes"));
    const QStringList campos{QStringLiteral("p.idPessoa"), QStringLiteral("p.razaoSocial"), QStringLiteral("p.cpfCnpj"),
                             QStringLiteral("p.rgIe"), QStringLiteral("ci.uf"), QStringLiteral("ci.cidade"),
                             QStringLiteral("p.bairro"), QStringLiteral("p.logradouro"), QStringLiteral("p.numero"),
                             QStringLiteral("p.complemento"), QStringLiteral("p.cep"), QStringLiteral("p.tel"),
                             QStringLiteral("p.email")};
    QStringList busca;
    // Any non-null text passes LIKE "%%", and the tests are joined with OR, so one filled field is
    // enough for a customer to be listed.
    for (const QString &c : campos) busca << c + QStringLiteral(" LIKE \"%%\"");
    lista.SQL() = QStringList{
        QStringLiteral("SELECT p.idPessoa AS \"ID\", p.razaoSocial AS \"Razão Social\", p.cpfCnpj AS \"CPF / CNPJ\", "
                       "p.rgIe AS \"RG / IE\", ci.uf AS \"UF\", ci.cidade AS \"Cidade\", p.bairro AS \"Bairro\", "
                       "p.logradouro AS \"Logradouro\", p.numero AS \"Número\", p.complemento AS \"Complemento\", "
                       "p.cep AS \"CEP\", p.tel AS \"Telefone\", p.email AS \"e-mail\""),
        // the state is the city's: a person has none of its own
        QStringLiteral("FROM pessoas AS p LEFT JOIN cidades AS ci ON ci.codCidade = p.codCidade"),
        QStringLiteral("WHERE p.tpCliente = 'S' AND (") + busca.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
        QStringLiteral("ORDER BY p.razaoSocial"),
    };
    lista.Open();
    if (lista.exec() != QDialog::Accepted) return;
    const QVariant id = lista.Valor(QStringLiteral("ID"));
    // A cancelled list or a row without an id leaves the previous filter and the grid untouched.
    if (!id.isValid() || id.isNull()) return;
    // A value above 0 is what turns the customer condition on in AtualizarLista; 0 stands for
    // every customer.
    m_idCliente = id.toInt();
    edtCliente->setText(lista.Valor(QStringLiteral("Razão Social")).toString().toUpper());
    btnTodosClientes->setEnabled(true);
    AtualizarLista();
}

void TfrmEnviaVFPe::btnTodosClientesClick()
{
    m_idCliente = 0;
    edtCliente->setText(QStringLiteral("TODOS"));
    btnTodosClientes->setEnabled(false);
    AtualizarLista();
}

void TfrmEnviaVFPe::btnHojeClick()
{
    const QDate hoje = Clock::today();
    {
        // one refresh for both boxes
        const QSignalBlocker inicio(dpInicio), fim(dpFim);
        dpInicio->setDateTime(QDateTime(hoje, QTime(0, 0)));
        dpFim->setDateTime(QDateTime(hoje, QTime(0, 0)));
    }
    // The blocked signals would have refreshed the list, so it is done here, under the same
    // first-show condition as in their handler.
    if (m_mostrado) AtualizarLista();
}

// Both sending paths call this first. A missing setting is shown to the operator and gives false,
// while a missing device object raises; after true, callers dereference InstanciaSat without
// another test.
bool TfrmEnviaVFPe::verificarConfiguracao()
{
    TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
    if (s.EquipamentoSAT() == 0) {
        MsgBox(QStringLiteral("Selecione o equipamento SAT em configurações"), windowTitle(), MB_ICONERROR);
        return false;
    }
    if (s.ChaveAcessoValidador().isEmpty()) {
        MsgBox(QStringLiteral("Informe a Chave de Acesso do Validador nas Configurações"), windowTitle(), MB_ICONERROR);
        return false;
    }
    if (!InstanciaSat) throw EMavoError(QStringLiteral("SAT/MFe não inicializado"));
    return true;
}

bool TfrmEnviaVFPe::reciboSelecionado(TRecibo &r) const
{
    const int linha = DBGrid1->currentRow();
    // currentRow is -1 when no cell is current. The caller then stops without a message.
    if (linha < 0 || linha >= DBGrid1->rowCount()) return false;
    r.idMovimentacao = DBGrid1->item(linha, 0)->text().toLongLong();
    r.numero = DBGrid1->item(linha, 3)->text();
    r.chave = DBGrid1->item(linha, 5)->text();
    return true;
}

// Shows the receipt's payment groups and copies the chosen one into l. False means the operator
// cancelled, and l is then unchanged.
bool TfrmEnviaVFPe::SelecionarPagamento(const TRecibo &recibo, TFormaPgtoVFPe &l)
{
    TlstAuxiliar lista(this, *Conector(), false);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de Contas"));
    lista.SQL() = QStringList{consultaPagamentos(true, QStringLiteral(" AND t.descricao LIKE \"%%\""))};
    // Fills the single placeholder of consultaPagamentos, the receipt id.
    lista.AddParametro(recibo.idMovimentacao);
    // Hidden from the operator but still part of the query, since the values are read by column
    // name below.
    for (const char *c : {"CodigoBandeira", "NumeroAutorizacaoRede", "BinCartao", "DataExpiracao", "InstituicaoFinanceira",
                          "UltimosQuatroDigitos", "IdContas", "tPag"})
        lista.SetOcultarCampo(QString::fromLatin1(c));
    lista.Open();
    if (lista.exec() != QDialog::Accepted) return false;
    const auto v = [&](const char *c) { return lista.Valor(QString::fromUtf8(c)); };
    // The sum arrives as a double, so it is brought back to whole cents before it is used as
    // money.
    l.Valor = Currency::fromDouble(v("Valor").toDouble()).roundedHalfEven(2);
    l.QtdeParcelas = v("Qtde. Parcelas").toInt();
    l.CodTipoPg = v("Cód. PG").toString();
    l.Descricao = v("Descrição").toString();
    bool ok = false;
    const int tPag = v("tPag").toInt(&ok);
    // A tPag that cannot be read as a number falls back to type 1.
    l.SetTipoNFCe(TTipoNFCe(ok ? tPag : 1));
    l.NumeroControle = v("NSU").toString();
    // A null terminal reads as 0, which BtnOkClick then replaces with the configured one.
    l.IdMaquineta = v("idMaquineta").toInt();
    l.IdBandeira = v("CodigoBandeira").toInt();
    l.NumeroAutorizacaoRede = v("NumeroAutorizacaoRede").toString();
    l.BinCartao = v("BinCartao").toString();
    l.DonoCartao = v("Dono Cartão").toString();
    l.DataExpiracao = v("DataExpiracao").toString();
    l.InstituicaoFinanceira = v("InstituicaoFinanceira").toString();
    l.UltimosQuatroDigitos = v("UltimosQuatroDigitos").toString();
    // With sContas filled, GetIdContas returns this list, so GravarContas updates the rows of the
    // chosen group and no others.
    l.sContas = v("IdContas").toString();
    return true;
}

void TfrmEnviaVFPe::commit()
{
    if (!Conector()->Commit()) {
        // The text is fetched before the rollback, which runs on the same connection and could
        // replace the last error.
        const QString erro = Conector()->lastErrorText();
        Conector()->Rollback();
        throw EMavoError(erro);
    }
}

void TfrmEnviaVFPe::GravarContas(const TFormaPgtoVFPe &linha)
{
    // Gravar does not commit, so the update and the commit share one try: if either fails, the
    // changes are rolled back and the error goes on to the caller.
    try {
        VFPeContas::Gravar(*Conector(), linha);
        commit();
    } catch (...) {
        Conector()->Rollback();
        throw;
    }
}

// Only informs. Both callers carry on and mark the rows, because stopping here would leave a
// payment the validator already holds in the list, ready to be sent again.
void TfrmEnviaVFPe::respostaFiscalRecusada(const TRecibo &r, const QString &resposta)
{
    // the validator holds the payment all the same: the rows are marked, the operator is told
    MsgBox(QStringLiteral("A resposta fiscal do cupom %1 não foi aceita pelo validador:\r").arg(r.numero) + resposta,
           windowTitle(), MB_ICONWARNING);
}

// Works in a fixed order: settings, receipt, payment group, terminal, sending, fiscal response,
// writing. Leaving at any point before the sending dialog is accepted changes nothing in the
// database.
void TfrmEnviaVFPe::BtnOkClick()
{
    if (DBGrid1->rowCount() == 0) {
        MsgBox(QStringLiteral("Não há CFe/NFCe para Envio de Pagamento Fiscal."), windowTitle(), MB_ICONINFORMATION);
        return;
    }
    if (!verificarConfiguracao()) return;
    TRecibo recibo;
    if (!reciboSelecionado(recibo)) return;
    TFormaPgtoVFPe linha;
    if (!SelecionarPagamento(recibo, linha)) return;
    // The row's own terminal comes first; the configured TEF terminal is used only when the row
    // has none.
    if (linha.IdMaquineta < 1)
        linha.IdMaquineta = GetConfig(QStringLiteral("TEF"), QStringLiteral("IdMaquinetaTef"), 0, *Conector()).toInt();
    // With TEF on, a terminal id of at least 1 is required; with TEF off, 0 is let through to the
    // dialog.
    if (TConfigIni::GetInstance().TEF().AtivarTEF() && linha.IdMaquineta < 1) {
        MsgBox(QStringLiteral("Informe a ID da maquineta TEF em: Manutenção > Configurações > TEF"), windowTitle(), MB_ICONERROR);
        return;
    }
    {
        // The dialog works on linha itself through the pointer, so linha must outlive it. The
        // block destroys the dialog before the fiscal response is sent.
        TfrmEnviarPagamento pagamento(*Conector(), *InstanciaSat, this);
        pagamento.FormaPgto = &linha;
        pagamento.TipoEnvio = TTipoEnvio::teManualContigencia;
        if (pagamento.exec() != QDialog::Accepted) return;
    }
    // The fiscal response refers to the payment by its id, so without an id, or with a zero value,
    // there is nothing to answer for.
    if (!linha.Valor.isZero() && !linha.IdPagamento.isEmpty()) {
        QString resposta;
        if (!InstanciaSat->RespostaFiscal(linha.IdPagamento, recibo.chave, linha.NumeroControle, linha.NumeroAutorizacaoRede,
                                          QString::number(linha.IdBandeira), linha.InstituicaoFinanceira, QString(),
                                          recibo.numero, resposta))
            respostaFiscalRecusada(recibo, resposta);
    }
    // Comes after the response, refused or not, and before the refresh, which finds the rows by
    // their IdFila.
    GravarContas(linha);
    AtualizarLista();
}

void TfrmEnviaVFPe::btnEmitirTodosClick()
{
    const int recibos = DBGrid1->rowCount();
    if (recibos == 0) return;
    // Settings and terminal data are checked before the progress window opens, so a return up to
    // that point sends nothing and has nothing to close.
    if (!verificarConfiguracao()) return;
    // Rows get into the grid only through AtualizarLista, which raises without a connection; the
    // pointer is therefore not tested again.
    TConexao &con = *Conector();
    const auto erro = [this](const QString &t) { MsgBox(t, windowTitle(), MB_ICONERROR); };

    const bool tef = TConfigIni::GetInstance().TEF().AtivarTEF();
    QString chave, serial, estabelecimento, adquirente;
    int idMaquineta = 0;
    // Whichever branch runs, it supplies the key, serial, establishment and terminal used for the
    // whole batch. Only the POS branch sets adquirente; with TEF the institution is taken from
    // each payment.
    if (tef) {
        chave = GetConfig(QStringLiteral("TEF"), QStringLiteral("ChaveRequisicao"), QString(), con).toString();
        // The default applies when nothing is configured, so the empty test below catches only a
        // value stored as empty.
        estabelecimento = GetConfig(QStringLiteral("TEF"), QStringLiteral("CodigoLoja"), QStringLiteral("00000000"), con).toString();
        serial = QStringLiteral("TEF");
        // the terminal the single payment takes with TEF on
        idMaquineta = GetConfig(QStringLiteral("TEF"), QStringLiteral("IdMaquinetaTef"), 0, con).toInt();
        if (chave.isEmpty()) return erro(QStringLiteral("Informe a Chave Requisição nas Configurações"));
        if (estabelecimento.isEmpty()) return erro(QStringLiteral("Informe o Código do Estabelecimento nas Configurações"));
    } else {
        TfrmSelecionaMaquinaPOS seletor(con, this);
        seletor.Execute();
        // When Execute leaves Qtde at 1, the selector's fields are used without showing it. Any
        // other count, 0 included, opens it, and the operator must then confirm that one acquirer
        // serves the whole batch.
        if (seletor.Qtde != 1) {
            if (seletor.exec() != QDialog::Accepted) return erro(QStringLiteral("Não foi possível selecionar a Maquineta POS."));
            if (MsgBox(QStringLiteral("Deseja transmitir todos os cupons para a mesma adquirente?"), windowTitle(),
                       MB_YESNO_QUESTION) != IUserInteraction::IdYes)
                return;
        }
        if (seletor.ChaveRequisicao.isEmpty()) return erro(QStringLiteral("Informe a Chave Requisição no cadastro da Maquineta POS"));
        if (seletor.CodigoEstabelecimento.isEmpty())
            return erro(QStringLiteral("Informe o Código do Estabelecimento no cadastro da Maquineta POS"));
        if (seletor.Serial.isEmpty()) return erro(QStringLiteral("Informe o Serial do POS no cadastro da Maquineta POS"));
        chave = seletor.ChaveRequisicao;
        serial = seletor.Serial;
        estabelecimento = seletor.CodigoEstabelecimento;
        adquirente = seletor.Adquirente;
        idMaquineta = int(seletor.IdMaquineta);
    }

    // The loop runs on copies, since AtualizarLista deletes the grid's items when it rebuilds the
    // list.
    std::vector<TRecibo> lista;
    for (int r = 0; r < recibos; ++r)
        lista.push_back({DBGrid1->item(r, 0)->text().toLongLong(), DBGrid1->item(r, 3)->text(), DBGrid1->item(r, 5)->text()});

    // Declared before the first progress call, so from here on a return, an exception or a normal
    // end all close the window and refresh the list.
    TFimLote fim{*this};
    ExibirProgresso(kCaptionProgresso, QStringLiteral("Iniciando Transmissão"), QStringLiteral("..."), recibos);
    DeviceWait::sleep(1000);
    for (const TRecibo &recibo : lista) {
        // Stricter than the single path: NSU and authorisation need at least two characters each.
        // A null or a lone "0" fails the length test, and such a receipt is skipped, not treated
        // as an error.
        QSqlQuery q(con.database());
        SqlValues::prepare(q, consultaPagamentos(false, QStringLiteral(" AND CHAR_LENGTH(c.NumeroControle) > 1 "
                                                                       "AND CHAR_LENGTH(c.NumeroAutorizacaoRede) > 1")));
        q.addBindValue(recibo.idMovimentacao);
        SqlValues::exec(q);
        if (!q.next()) {
            // nothing the validator could take: no request with an empty NSU and a zero value
            ExibirProgresso(kCaptionProgresso, QStringLiteral("Cupom %1 sem pagamento com NSU e autorização").arg(recibo.numero),
                            QStringLiteral("..."), recibos);
            AvancarProgresso(1000);
            continue;
        }
        const QString nsu = SqlValues::text(q, "NSU");
        const double valor = Currency::fromDouble(q.value(QStringLiteral("Valor")).toDouble()).roundedHalfEven(2).toDouble();
        ExibirProgresso(kCaptionProgresso, QStringLiteral("Transmissão NSU: ") + nsu, QStringLiteral("Recebendo Id. Pagamento"), recibos);
        QString resposta;
        // Success takes both a true result and this exact phrase in the reply, so a change in the
        // validator's wording would stop the batch. On failure the remaining receipts are not
        // sent, while those before it stay committed.
        if (!InstanciaSat->EnviarPagamento(chave, serial, estabelecimento, valor, valor, resposta) ||
            !resposta.contains(QLatin1String("Pagamento enviado com sucesso"))) {
            erro(QStringLiteral("Erro ao enviar pagamento: ") + resposta);
            return;
        }
        // Copied out before the next device call; the same id then goes into the fiscal response
        // and into the contas rows.
        const QString idPagamento = InstanciaSat->GetRespVPFE().IdPagamento;
        ExibirProgresso(kCaptionProgresso, QStringLiteral("Transmissão NSU: ") + nsu, QStringLiteral("Enviando Resposta Fiscal"), recibos);
        // A refusal does not end the batch: the operator is told and the rows are still marked
        // below, as in the single path.
        if (!InstanciaSat->RespostaFiscal(idPagamento, recibo.chave, nsu, SqlValues::text(q, "NumeroAutorizacaoRede"),
                                          SqlValues::text(q, "CodigoBandeira"),
                                          tef ? SqlValues::text(q, "InstituicaoFinanceira") : adquirente, QString(),
                                          recibo.numero, resposta))
            respostaFiscalRecusada(recibo, resposta);
        // MarcarContasEnviadas: each receipt commits on its own
        try {
            // IdContas covers all instalments of the group, so they are marked together. If
            // marking fails, only this receipt is rolled back, and the rethrown error ends the
            // batch.
            VFPeContas::MarcarEnviadas(con, SqlValues::text(q, "IdContas"), idPagamento, idMaquineta);
            commit();
        } catch (...) {
            con.Rollback();
            throw;
        }
        AvancarProgresso(1000);
    }
    // Reached when no send failed, even if some receipts were skipped for lack of NSU or
    // authorisation.
    ExibirProgresso(kCaptionProgresso, QStringLiteral("Envio concluído com Sucesso!"), QString(), recibos);
    AvancarProgresso(1000);
}

void TfrmEnviaVFPe::keyPressEvent(QKeyEvent *e)
{
    // The shared key handler goes first; keys it does not take fall through to QDialog, which has
    // its own handling of Enter and Escape.
    if (vfpe::teclaOkCancelar(e, [this] { BtnOkClick(); }, [this] { reject(); })) return;
    QDialog::keyPressEvent(e);
}
