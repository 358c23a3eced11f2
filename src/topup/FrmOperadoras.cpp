/*
 * Loads the provider's catalogue the first time the window is shown and opens the plan window for
 * the operator picked. Tiles, letter keys and the list all end in AbrirOperadora, which looks the
 * name up in m_produtos, so a choice does nothing useful until the catalogue is loaded. An error
 * reply becomes an empty catalogue and the window stays open, while a null reply closes it. The
 * credit limit query is separate and does not need the catalogue.
 */
#include "topup/FrmOperadoras.h"

#include "core/Conversion.h"
#include "core/DataModule.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "topup/FrmListaProdutos.h"
#include "ui/MDI.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace topup {

namespace {
constexpr int kErro = 16;

QToolButton *bloco(QWidget *pai, const char *nome, const QString &texto)
{
    // A plain text tile in the place of each operator's picture.
    auto *b = new QToolButton(pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(texto);
    b->setFixedSize(210, 210);
    b->setCursor(Qt::PointingHandCursor);
    // A click on a tile leaves the focus where it was, so the list keeps receiving the arrow keys.
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setPointSize(28);
    f.setBold(true);
    b->setFont(f);
    return b;
}

QString moeda(const Currency &v) { return CurrencyToTextFmt(v, TFloatFormat::ffNumber, 2); }
}

TfrmOperadoras::TfrmOperadoras(QWidget *parent)
    : TJanelaRecarga(parent), imgCLARO(bloco(this, "imgCLARO", QStringLiteral("CLARO"))), imgOI(bloco(this, "imgOI", QStringLiteral("OI"))),
      imgTIM(bloco(this, "imgTIM", QStringLiteral("TIM"))), imgVIVO(bloco(this, "imgVIVO", QStringLiteral("VIVO"))),
      lblOutrasOperadoras(new QLabel(QStringLiteral("Outras Operadoras:"), this)), listBoxOperadoras(new QListWidget(this)),
      bitBtnLimite(new QPushButton(QStringLiteral("Limite de Crédito"), this)), btnSair(new QPushButton(QStringLiteral("Sair"), this))
{
    setWindowTitle(QStringLiteral("Recarga"));
    resize(712, 493);
    lblOutrasOperadoras->setObjectName(QStringLiteral("lblOutrasOperadoras"));
    listBoxOperadoras->setObjectName(QStringLiteral("listBoxOperadoras"));
    bitBtnLimite->setObjectName(QStringLiteral("bitBtnLimite"));
    bitBtnLimite->setToolTip(QStringLiteral("Consultar Limite de Crédito"));
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setToolTip(QStringLiteral("Sair"));
    for (QPushButton *b : {bitBtnLimite, btnSair}) b->setAutoDefault(false);

    // A Qt signal must not have an exception thrown through it, and these handlers query the
    // provider and open windows, so each one is wrapped by ErrorReport::guarded.
    connect(imgCLARO, &QToolButton::clicked, this, ErrorReport::guarded([this] { imgClaroClick(); }));
    connect(imgOI, &QToolButton::clicked, this, ErrorReport::guarded([this] { imgOIClick(); }));
    connect(imgTIM, &QToolButton::clicked, this, ErrorReport::guarded([this] { imgTimClick(); }));
    connect(imgVIVO, &QToolButton::clicked, this, ErrorReport::guarded([this] { imgVIVOClick(); }));
    connect(listBoxOperadoras, &QListWidget::itemDoubleClicked, this, ErrorReport::guarded([this] { listBoxOperadorasDblClick(); }));
    connect(bitBtnLimite, &QPushButton::clicked, this, ErrorReport::guarded([this] { bitBtnLimiteClick(); }));
    connect(btnSair, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnSairClick(); }));

    auto *logos = new QGridLayout;
    logos->addWidget(imgCLARO, 0, 0);
    logos->addWidget(imgOI, 0, 1);
    logos->addWidget(imgTIM, 1, 0);
    logos->addWidget(imgVIVO, 1, 1);
    auto *outras = new QVBoxLayout;
    outras->addWidget(lblOutrasOperadoras);
    outras->addWidget(listBoxOperadoras, 1);
    auto *corpo = new QHBoxLayout;
    corpo->addLayout(logos);
    corpo->addLayout(outras, 1);
    auto *barra = new QHBoxLayout;
    barra->addWidget(bitBtnLimite);
    barra->addStretch();
    barra->addWidget(btnSair);
    auto *raiz = new QVBoxLayout(this);
    raiz->addLayout(corpo, 1);
    raiz->addLayout(barra);
    previsaoTeclas();
}

TfrmOperadoras::~TfrmOperadoras() = default;

// Qt can send a show event more than once in a window's life, for instance after it was hidden,
// but the catalogue is to be queried only once.
void TfrmOperadoras::showEvent(QShowEvent *e)
{
    TJanelaRecarga::showEvent(e);
    if (m_mostrada) return;
    // Set before FormShow, which can put up messages: a show event arriving meanwhile must not
    // start a second query.
    m_mostrada = true;
    ErrorReport::guard([this] { FormShow(); });
}

// Stops when CarregarProdutos returns false, because the window is then about to close and
// m_produtos is null. The names are listed unchanged, as a double-click uses the row text as the
// lookup key.
void TfrmOperadoras::FormShow()
{
    m_produtos.reset();
    if (!CarregarProdutos()) return;
    listBoxOperadoras->clear();
    for (const auto &op : m_produtos->Operadoras) listBoxOperadoras->addItem(op->Nome);
}

void TfrmOperadoras::FormActivate() { listBoxOperadoras->setFocus(); }

// Returns false only when the query gives no reply at all. On true m_produtos is never null, which
// FormShow relies on when it dereferences it.
bool TfrmOperadoras::CarregarProdutos()
{
    TRVConsultaProdutos consulta(TDM1::GetInstance().ZConnection());
    m_produtos.reset();
    std::unique_ptr<TRetorno> r = m_recarga.ObterProdutos(consulta);
    if (!r) {
        MsgBox(QStringLiteral("Configure corretamente os dados da operadora."), windowTitle(), kErro);
        // Closing inside the show would leave a half-shown window: close once it has settled.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    if (auto *erro = dynamic_cast<TRVRetornoErro *>(r.get())) {
        ShowMessage(QStringLiteral("Erro ao Obter Produtos: ") + erro->Mensagem);
        // An empty catalogue in place of null lets FormShow run on and show an empty list, and the
        // credit limit stays within reach.
        m_produtos = std::make_unique<TRVRetornoProdutos>();
        return true;
    }
    if (auto *p = dynamic_cast<TRVRetornoProdutos *>(r.get())) {
        // Ownership moves only after the cast has succeeded; r must let go before m_produtos takes
        // the same object, or it would be deleted twice.
        r.release();
        m_produtos.reset(p);
    } else {
        // A reply of some other type counts as an empty catalogue, with no message.
        m_produtos = std::make_unique<TRVRetornoProdutos>();
    }
    return true;
}

// Compares whole names without regard to case, so "tim" finds "TIM" but not "TIM NORDESTE", and
// the first match wins. True means the name was found; false means it is not in the catalogue or
// no catalogue is loaded.
bool TfrmOperadoras::AbrirOperadora(const QString &nome)
{
    if (!m_produtos) return false;
    for (const auto &op : m_produtos->Operadoras) {
        if (op->Nome.compare(nome, Qt::CaseInsensitive) != 0) continue;
        // This refers into m_produtos and is only borrowed: SetOperadora copies what the plan
        // window needs.
        const TRVOperadora &escolhida = *op;
        TMDI::instance().AbrirForm(QStringLiteral("TfrmListaProdutos"), [&escolhida](QWidget *w) {
            if (auto *lista = qobject_cast<TfrmListaProdutos *>(w)) lista->SetOperadora(escolhida);
        });
        return true;
    }
    return false;
}

// The order of the names is their priority, and the list must not be empty because the message
// takes its first entry.
void TfrmOperadoras::abrirLogo(const QStringList &nomes)
{
    for (const QString &n : nomes)
        if (AbrirOperadora(n)) return;
    ShowMessage(QStringLiteral("Operadora \"%1\" indisponível.").arg(nomes.first()));
}

void TfrmOperadoras::imgClaroClick() { abrirLogo({QStringLiteral("claro")}); }
void TfrmOperadoras::imgOIClick() { abrirLogo({QStringLiteral("oi")}); }
void TfrmOperadoras::imgVIVOClick() { abrirLogo({QStringLiteral("vivo")}); }
// A catalogue holding only "TIM NORDESTE" fails on the first name and opens on the second. If all
// three fail, the message speaks of "tim".
void TfrmOperadoras::imgTimClick() { abrirLogo({QStringLiteral("tim"), QStringLiteral("tim nordeste"), QStringLiteral("db tim nordeste")}); }

void TfrmOperadoras::listBoxOperadorasDblClick()
{
    // A list can have a current item that is not selected, so both are required before a plan
    // window opens. The result can be ignored, since the text came from the catalogue itself.
    if (QListWidgetItem *i = listBoxOperadoras->currentItem(); i && i->isSelected()) AbrirOperadora(i->text());
}

// Asks the provider anew on each click and keeps nothing.
void TfrmOperadoras::bitBtnLimiteClick()
{
    TRVConsultaLimiteCredito consulta(TDM1::GetInstance().ZConnection());
    std::unique_ptr<TRetorno> r = m_recarga.ConsultaLimiteCredito(consulta);
    if (auto *l = dynamic_cast<TRVRetornoLimiteCredito *>(r.get())) {
        ShowMessage(QStringLiteral("Limite: \r\nCrédito:      ") + moeda(l->LimiteCredito) + QStringLiteral("\r\n") +
                    QStringLiteral("Disponível:   ") + moeda(l->LimiteDisponivel) + QStringLiteral("\r\n") +
                    QStringLiteral("Antecipado:   ") + moeda(l->Antecipado) + QStringLiteral("\r\n") +
                    QStringLiteral("Valor Aberto: ") + moeda(l->ValorAberto) + QStringLiteral("\r\n"));
    } else {
        // A null reply ends up here too, as dynamic_cast of null gives null; the message then has
        // no text after "Erro: ".
        auto *erro = dynamic_cast<TRVRetornoErro *>(r.get());
        ShowMessage(QStringLiteral("Erro: ") + (erro ? erro->Mensagem : QString()));
    }
}

void TfrmOperadoras::btnSairClick() { close(); }

// True means the key was used up. The letter keys return true even when the operator is not in the
// catalogue, since abrirLogo has then told the user.
bool TfrmOperadoras::FormKeyDown(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        listBoxOperadorasDblClick();
        return true;
    case Qt::Key_Escape:
        btnSair->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // A focused list moves its own row; stepping it here as well would skip an entry.
        if (listBoxOperadoras->hasFocus()) return false;
        // From the last row Down goes past count() and is ignored, so the selection stays put
        // instead of wrapping. From -1, Down reaches row 0.
        const int linha = listBoxOperadoras->currentRow() + (e->key() == Qt::Key_Up ? -1 : 1);
        if (linha >= 0 && linha < listBoxOperadoras->count()) listBoxOperadoras->setCurrentRow(linha);
        return true;
    }
    case Qt::Key_C: imgClaroClick(); return true;
    case Qt::Key_O: imgOIClick(); return true;
    case Qt::Key_T: imgTimClick(); return true;
    case Qt::Key_V: imgVIVOClick(); return true;
    default: return false;
    }
}

}
