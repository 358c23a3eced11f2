/*
 * Edits one stored text in place through a borrowed query and inserts field markers into it from a
 * list. The constructor narrows and opens the query, creates the row if there is none, puts it in
 * edit state and only then links the editor to it. Saving posts and commits, cancelling drops the
 * edit, and both end in fechar(), which sets m_liberada so that closeEvent() knows the edit is
 * already settled. The caret's line and column are noted when the editor loses the focus, since
 * picking from the list takes the focus away.
 */
#include "counter/FrmTextoContrato.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/EditQuery.h"
#include "core/ErrorReport.h"
#include "core/FactorySQLUpdate.h"
#include "core/Mensagens.h"
#include "lists/QueryFieldLink.h"
#include "ui/MDI.h"
#include "ui/SimpleControls.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {
constexpr int MB_YESNOQUESTION = 36, IDYES = 6;
const QString kCaption = QStringLiteral("Contrato de Vendas");
}

// The aliases of this select are the names offered in the list and the text written between "<<"
// and ">>". Renaming one does not touch markers already saved under the old name.
QStringList TfrmTextoContrato::Campos(TConexao &conexao)
{
    // Only the column names serve: the condition yields no row.
    QSqlQuery q(conexao.database());
    if (!q.exec(QStringLiteral(
            "SELECT v.idVenda AS Id_Venda, v.vTotal AS Valor_Venda, '' AS Valor_Venda_Ext, '' AS Multa, '' AS Juros,\n"
            "  p.razaoSocial AS Razao_Social, p.cpfCnpj AS CPF_CNPJ, p.rgIe AS RG_IE, p.im AS IM, c.uf AS UF,\n"
            "  c.cidade AS Cidade, p.bairro AS Bairro, p.logradouro AS Logradouro, p.numero AS `Número`,\n"
            "  p.complemento AS Complemento, p.cep AS CEP, p.obs AS OBS, p.cel AS Celular, p.tel AS Telefone,\n"
            "  CURRENT_DATE AS Data_Atual, CURRENT_TIME AS Hora_Atual, e.razaoSocial AS Razao_Social_Emp,\n"
            "  e.cnpj AS CNPJ_Emp, e.ie AS IE_Emp, e.uf AS UF_Emp, e.cidade AS Cidade_Emp, e.bairro AS Bairro_Emp,\n"
            "  e.logradouro AS Logradouro_Emp, e.numero AS Numero_Emp, e.complemento AS Complemento_Emp,\n"
            "  e.cep AS CEP_Emp, e.tel AS Telefone_Emp, e.email AS eMail_Emp, e.homePage AS Site_Emp\n"
            "FROM vendas AS v\n"
            "LEFT JOIN pessoas AS p ON p.idPessoa = v.idCliente\n"
            "LEFT JOIN cidades AS c ON c.codCidade = p.codCidade\n"
            "CROSS JOIN empresa AS e\n"
            "WHERE 1 = 0")))
        throw EMavoError(TextoErroBanco(q));
    const QSqlRecord r = q.record();
    QStringList nomes;
    for (int i = 0; i < r.count(); ++i) nomes << r.fieldName(i);
    return nomes;
}

TfrmTextoContrato::TfrmTextoContrato(TConexao &conexao, TEditQuery *malaDireta, QWidget *parent)
    : QWidget(parent), m_con(conexao), m_query(malaDireta), m_campos(new QListWidget(this)), m_texto(new TDBMemoEx(this)),
      m_salvar(new QPushButton(QStringLiteral("Salvar"), this)), m_cancelar(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("frmTextoContrato"));
    setWindowTitle(kCaption);
    if (!m_query) throw EParamError(QStringLiteral("Informe a consulta do contrato."));
    m_campos->setObjectName(QStringLiteral("lstCampos"));
    m_campos->setMaximumWidth(200);
    m_campos->addItems(Campos(m_con));
    m_texto->setObjectName(QStringLiteral("mmTexto"));
    m_texto->installEventFilter(this);
    m_salvar->setObjectName(QStringLiteral("btnSalvar"));
    m_salvar->setToolTip(QStringLiteral("Salvar e Sair"));
    m_cancelar->setObjectName(QStringLiteral("btnCancelar"));
    m_cancelar->setToolTip(QStringLiteral("Cancelar e Sair"));
    for (QPushButton *b : {m_salvar, m_cancelar}) b->setAutoDefault(false);
    connect(m_salvar, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnSalvarClick(); }));
    connect(m_cancelar, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnCancelarClick(); }));
    connect(m_campos, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { ErrorReport::guard([&] { InserirCampo(item->text()); }); });
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(m_salvar);
    barra->addWidget(m_cancelar);
    auto *corpo = new QHBoxLayout;
    corpo->addWidget(m_campos);
    corpo->addWidget(m_texto, 1);
    auto *raiz = new QVBoxLayout(this);
    raiz->addLayout(corpo, 1);
    raiz->addLayout(barra);

    SQLAddWhere(*m_query, QStringLiteral("tipo = 1"), false);
    if (!m_query->UpdateObject()) TFactorySQLUpdate::Create(m_query);
    m_query->Open();
    // The new row is committed at once, so a later "Cancelar" or the rollback after a failed save
    // does not take it away. If the commit fails, the exception leaves the constructor and no
    // window is made.
    if (m_query->IsEmpty()) {
        m_query->Append();
        m_query->FieldByName(QStringLiteral("descricao")).SetValue(QStringLiteral("CONTRATO DE VENDAS"));
        m_query->FieldByName(QStringLiteral("tipo")).SetValue(1);
        m_query->Post();
        if (!m_con.Commit()) throw EMavoError(m_con.lastErrorText());
    }
    m_query->Edit();
    m_link = std::make_unique<TQueryFieldLink>(m_query, QStringLiteral("texto"));
    m_texto->SetDataLink(m_link.get());
}

// m_link is destroyed before QWidget's destructor deletes the child editor, so the editor is
// detached here. Otherwise it would be left holding a dangling pointer.
TfrmTextoContrato::~TfrmTextoContrato()
{
    m_texto->SetDataLink(nullptr);
}

void TfrmTextoContrato::guardarCursor()
{
    const QTextCursor c = m_texto->textCursor();
    const QTextBlock linha = m_texto->document()->findBlock(c.selectionStart());
    m_linha = linha.blockNumber();
    m_coluna = c.selectionStart() - linha.position();
}

void TfrmTextoContrato::InserirCampo(const QString &nome)
{
    // A line gone since (the text got shorter) takes the marker at its end.
    QTextDocument *doc = m_texto->document();
    QTextBlock linha = doc->findBlockByNumber(m_linha);
    if (!linha.isValid()) linha = doc->lastBlock();
    // A block's length includes its separator, so the last usable column is length() - 1: for
    // "def" the length is 4 and a kept column of 9 becomes 3. An empty line gives 0.
    const int coluna = qBound(0, m_coluna, linha.length() - 1);
    QTextCursor c(linha);
    c.setPosition(linha.position() + coluna);
    c.insertText(QStringLiteral("<<") + nome + QStringLiteral(">>"));
    // The linked field gets the whole text at once, so it holds the marker without waiting for the
    // editor to pass it on.
    m_link->setValue(m_texto->toPlainText());
}

void TfrmTextoContrato::BtnSalvarClick()
{
    try {
        // The text is copied into the field right before Post(), so what was typed last goes into
        // the row too.
        if (m_link->isEditing()) m_link->setValue(m_texto->toPlainText());
        m_query->Post();
        if (!m_con.Commit()) throw EMavoError(m_con.lastErrorText());
    } catch (...) {
        // Nothing half-saved: the transaction goes back, the row is edited again and the
        // editor keeps what was typed.
        const std::exception_ptr erro = std::current_exception();
        // The exception is held before the rollback, and the message comes last, when the row is
        // already in edit state again for a new attempt.
        m_con.Rollback();
        m_query->Edit();
        ErrorReport::show(erro);
        return;
    }
    fechar();
}

void TfrmTextoContrato::BtnCancelarClick()
{
    if (MsgBox(QStringLiteral("Deseja sair sem salvar as alterações?"), windowTitle(), MB_YESNOQUESTION) != IDYES) return;
    m_query->Cancel();
    fechar();
}

// Call it only after Post() or Cancel(). With m_liberada set, closeEvent() no longer cancels, and
// an edit still pending would stay open on the borrowed query.
void TfrmTextoContrato::fechar()
{
    m_liberada = true;
    close();
}

bool TfrmTextoContrato::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_texto && e->type() == QEvent::FocusOut) guardarCursor();
    return QWidget::eventFilter(o, e);
}

// The parent is maximized again on each show and activation, so a frame restored to a smaller size
// does not stay so. Without a parent nothing happens.
bool TfrmTextoContrato::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        if (parentWidget()) parentWidget()->setWindowState(Qt::WindowMaximized);
    return QWidget::event(e);
}

// Esc does not pass through the button's guarded connection, so the call gets a guard of its own.
void TfrmTextoContrato::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        ErrorReport::guard([this] { BtnCancelarClick(); });
        return;
    }
    QWidget::keyPressEvent(e);
}

void TfrmTextoContrato::closeEvent(QCloseEvent *e)
{
    // Closed by the window's frame: the edit ends unposted, as with "Cancelar".
    if (!m_liberada) m_query->Cancel();
    QWidget::closeEvent(e);
    TMDI::instance().ApagaForm(this);
}
