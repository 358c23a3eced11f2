/*
 * Sells one plan: takes the amount and phone number, sends the sale, waits until the provider
 * holds it as pending, confirms it, posts it to the cash book and prints the receipt. The caller
 * sets product, operator and model before Execute, which creates the one request object that model
 * needs. Up to the confirmation, vender stops at the first step that fails, so only a sale known
 * to be confirmed is posted. Printing comes last and can be repeated without selling again.
 * m_telefone holds bare digits; the field only displays them through a mask.
 */
#include "topup/FrmVendaRecarga.h"

#include "access/ControleAcesso.h"
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/Conversion.h"
#include "core/DataModule.h"
#include "core/DeviceWait.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/MachineId.h"
#include "core/Mensagens.h"
#include "printers/MiniImpressora.h"
#include "printers/MiniImpressoraFactory.h"
#include "topup/LancamentoRecarga.h"
#include "ui/FonteMensagem.h"
#include "ui/MDI.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace topup {

namespace {
// kTentativasStatus and kEsperaStatusMs together bound the wait for the pending status: 10 pauses
// of 1000 ms, plus the time of the queries. kColunas is the receipt width in characters, which the
// line breaks, rulers and right alignment all use.
constexpr int kErro = 16, kSimNao = 4, kOk = 6, kTentativasStatus = 10, kEsperaStatusMs = 1000, kColunas = 48;
const QString kCaption = QStringLiteral("frmVendaRecarga");

QString moeda(const Currency &v) { return CurrencyToTextFmt(v, TFloatFormat::ffNumber, 2); }

// "(" area ")" first group "-" second group, each filled with "_" to its width.
QString mascaraTelefone(const QString &d)
{
    // mid past the end gives an empty string, so short input needs no special case: "11987"
    // becomes "(11)987__-____", and no digits at all give the mask the constructor starts with.
    const auto grupo = [&](int de, int n) { return d.mid(de, n).leftJustified(n, QLatin1Char('_')); };
    return QLatin1Char('(') + grupo(0, 2) + QLatin1Char(')') + grupo(2, 5) + QLatin1Char('-') + grupo(7, 4);
}

// Inserts from right to left, so that a mark never shifts the positions still to come:
// "12345678000195" becomes "123456780001-95", then "12345678/0001-95", and finally
// "12.345.678/0001-95". A shorter text gets only the marks that fit its length, and an empty one
// comes back unchanged.
QString cnpjFormatado(QString c)
{
    const std::pair<int, QChar> marcas[] = {{12, QLatin1Char('-')}, {8, QLatin1Char('/')}, {5, QLatin1Char('.')}, {2, QLatin1Char('.')}};
    for (const auto &[depois, sinal] : marcas)
        if (depois <= c.size()) c.insert(depois, sinal);
    return c;
}

QPushButton *botao(QWidget *pai, const QString &nome, const QString &texto)
{
    auto *b = new QPushButton(texto, pai);
    b->setObjectName(nome);
    b->setAutoDefault(false);
    // A click on the keypad must not pull the focus out of the amount field; the digit goes to the
    // phone number wherever the focus is.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(90, 70);
    QFont f = b->font();
    f.setPointSize(20);
    b->setFont(f);
    return b;
}
}

TfrmVendaRecarga::TfrmVendaRecarga(QWidget *parent)
    : TJanelaRecarga(parent), editPlano(new QLineEdit(this)), editValor(new QLineEdit(this)),
      editTelefone(new QLineEdit(QStringLiteral("(__)_____-____"), this)), btnBackspace(botao(this, QStringLiteral("btnBackspace"), QStringLiteral("<"))),
      btnCancelar(botao(this, QStringLiteral("btnCancelar"), QStringLiteral("Voltar"))),
      btnConfirmar(botao(this, QStringLiteral("btnConfirmar"), QStringLiteral("Vender")))
{
    setWindowTitle(kCaption);
    resize(395, 629);
    editPlano->setObjectName(QStringLiteral("editPlano"));
    editPlano->setReadOnly(true);
    editPlano->setEnabled(false);
    editValor->setObjectName(QStringLiteral("editValor"));
    editValor->setEnabled(false);
    editTelefone->setObjectName(QStringLiteral("editTelefone"));
    editTelefone->setReadOnly(true);
    editTelefone->setFocusPolicy(Qt::NoFocus);
    QFont mono(QStringLiteral("Lucida Console"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(18);
    editTelefone->setFont(mono);
    for (int i = 0; i < 10; ++i) {
        btnDigitos[i] = botao(this, QStringLiteral("btn%1").arg(i), QString::number(i));
        // i is captured by value, so each button keeps its own digit; index, label and digit are
        // the same number, which FormKeyDown relies on.
        connect(btnDigitos[i], &QPushButton::clicked, this, ErrorReport::guarded([this, i] { btnNumClick(i); }));
    }
    connect(btnBackspace, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnBackspaceClick(); }));
    connect(btnCancelar, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnCancelarClick(); }));
    connect(btnConfirmar, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnConfirmarClick(); }));

    auto *topo = new QGridLayout;
    topo->addWidget(new QLabel(QStringLiteral("Plano:"), this), 0, 0);
    topo->addWidget(editPlano, 0, 1, 1, 2);
    topo->addWidget(new QLabel(QStringLiteral("Valor:"), this), 1, 0);
    topo->addWidget(editValor, 1, 1, 1, 2);
    topo->addWidget(editTelefone, 2, 0, 1, 2);
    topo->addWidget(btnBackspace, 2, 2);
    auto *teclado = new QGridLayout;
    // Telephone digits in calculator order, three to a row: i = 4 puts digit 5 in row 1, column 1.
    // Zero goes into the last row between the two action buttons.
    const int ordem[] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
    for (int i = 0; i < 9; ++i) teclado->addWidget(btnDigitos[ordem[i]], i / 3, i % 3);
    teclado->addWidget(btnCancelar, 3, 0);
    teclado->addWidget(btnDigitos[0], 3, 1);
    teclado->addWidget(btnConfirmar, 3, 2);
    auto *raiz = new QVBoxLayout(this);
    raiz->addLayout(topo);
    raiz->addLayout(teclado, 1);
    previsaoTeclas();
}

TfrmVendaRecarga::~TfrmVendaRecarga() = default;

// Keeps a copy, so the sale does not depend on the plan window staying open.
void TfrmVendaRecarga::SetProduto(const TRVProduto &produto) { m_produto = std::make_unique<TRVProduto>(produto); }

// Prepares the dialog for the chosen plan and must run after SetProduto and SetModeloRecarga. Any
// model other than mrPIN is treated as online.
void TfrmVendaRecarga::Execute()
{
    if (!m_produto) throw EMavoError(QStringLiteral("Informe o produto"));
    TConexao &con = TDM1::GetInstance().ZConnection();
    const bool pin = m_modelo == TModeloRecarga::mrPIN;
    if (pin) {
        editValor->setEnabled(false);
        m_vendaPIN = std::make_unique<TRVVendaPIN>(con);
    } else {
        // With equal limits there is nothing to choose, so the amount stays locked; for a PIN it
        // is always locked.
        editValor->setEnabled(m_produto->ValorMaximo != m_produto->ValorMinimo);
        m_vendaOnline = std::make_unique<TRVVendaOnline>(con);
    }
    // A PIN is sold without a phone number: the field and its backspace disappear and the digit
    // buttons are disabled.
    editTelefone->setVisible(!pin);
    btnBackspace->setVisible(!pin);
    for (QPushButton *b : btnDigitos) b->setEnabled(!pin);
    editPlano->setText(m_produto->Nome);
    editValor->setText(moeda(m_produto->PrecoVenda));
    if (m_produto->PrecoVariavel) {
        if (editValor->isEnabled()) editValor->setFocus();
        // Replaces the sale price set above: a variable-price plan starts from its minimum, which
        // already lies within the accepted range.
        editValor->setText(moeda(m_produto->ValorMinimo));
        // The buttons refuse focus and the plan field is disabled, so this gives Tab somewhere to
        // go from the amount. Once the focus has left it, typed digits reach the phone number.
        editTelefone->setFocusPolicy(Qt::TabFocus);
    }
}

void TfrmVendaRecarga::btnNumClick(int digito)
{
    // Eleven digits is a full number, two for the area code and nine for the line; further digits
    // are dropped.
    if (m_telefone.size() < 11) m_telefone += QString::number(digito);
    AtualizarTelefone();
}

void TfrmVendaRecarga::btnBackspaceClick()
{
    // Chopping an empty string changes nothing, so no test is needed.
    m_telefone.chop(1);
    AtualizarTelefone();
}

void TfrmVendaRecarga::AtualizarTelefone() { editTelefone->setText(mascaraTelefone(m_telefone)); }

void TfrmVendaRecarga::btnCancelarClick() { close(); }

// Enter and Escape are tested first and work from any field. After them, a focused amount field
// keeps its keys; otherwise digits and Backspace edit the phone number.
bool TfrmVendaRecarga::FormKeyDown(QKeyEvent *e)
{
    // While a sale is running each key that arrives here is swallowed, so that none can close the
    // dialog or change the number halfway.
    if (m_vendendo) return true;
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        btnConfirmar->click();
        return true;
    }
    if (k == Qt::Key_Escape) {
        btnCancelar->click();
        return true;
    }
    if (editValor->hasFocus()) return false;
    if (k == Qt::Key_Backspace) {
        btnBackspace->click();
        return true;
    }
    // The main keyboard's and the numeric pad's digits come with the same key code.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        // Key codes of the digits are consecutive, so Key_7 - Key_0 is 7. Going through the button
        // also respects its state: click() does nothing on a disabled one, as in a PIN sale.
        btnDigitos[k - Qt::Key_0]->click();
        return true;
    }
    return false;
}

// Lets one sale run at a time. A second call while vender is still waiting returns at once instead
// of sending another sale.
void TfrmVendaRecarga::btnConfirmarClick()
{
    if (m_vendendo) return;
    m_vendendo = true;
    // Clears the flag on every way out of vender, exceptions included; otherwise the dialog would
    // ignore keys and sales from then on. It holds a reference to the member, so the dialog must
    // still exist when vender returns.
    struct Fim {
        bool &f;
        ~Fim() { f = false; }
    } fim{m_vendendo};
    vender();
}

// Runs in three stages: checks that cost nothing to abandon, the exchange with the provider, then
// posting and printing. The order matters, because the checks must be done before anything is sent
// and the posting must wait for the confirmation.
void TfrmVendaRecarga::vender()
{
    // Throws when Execute has not run, since only Execute creates a request object.
    if (!m_produto || (!m_vendaPIN && !m_vendaOnline)) throw EMavoError(QStringLiteral("Informe o produto"));
    const TRVProduto &p = *m_produto;
    const bool pin = m_modelo == TModeloRecarga::mrPIN;
    Currency valor;
    if (!TryTextToCurrency(editValor->text(), valor)) {
        ShowMessage(QStringLiteral("Valor para recarga inválido!"));
        return;
    }
    // Both limits are accepted values: with 10.00 and 100.00, an amount of 10.00 passes and 9.99
    // is refused.
    if (p.PrecoVariavel && (valor < p.ValorMinimo || valor > p.ValorMaximo)) {
        ShowMessage(QStringLiteral("Valor para recarga incorreto!\r\nEsse plano só aceita valores entre ") +
                    RecargaUtil::CurrencyToString(p.ValorMinimo) + QStringLiteral(" e ") + RecargaUtil::CurrencyToString(p.ValorMaximo));
        return;
    }
    // The mask shows an incomplete number too, so the count of digits typed is what decides.
    if (!pin && m_telefone.size() < 11) {
        ShowMessage(QStringLiteral("Telefone inválido!"));
        return;
    }
    TConexao &con = TDM1::GetInstance().ZConnection();
    TContaRecarga conta;
    // Read before the sale is sent: LancarVendaRecarga needs this account, and finding it missing
    // after the confirmation would leave a sale that cannot be posted.
    if (!LerContaRecarga(con, kCaption, conta)) return;

    TFonteMensagem fonte;
    fonte.fonte.setPointSize(22);
    const QString pergunta = pin ? QStringLiteral("Confirma a venda do PIN ") + editPlano->text() + QStringLiteral("?")
                                 : QStringLiteral("Valor: R$ ") + editValor->text() + QStringLiteral("\rNúmero: ") + editTelefone->text() +
                                       QStringLiteral("\rConfirma uma recarga?");
    // Only a yes sends: 0 means another timed window was open and nobody answered this one.
    if (MensagemTime(pergunta, kCaption, 2, &fonte, TTipoMensagem::tmPergunta, false) != kOk) return;

    // The common fields are filled through the base class; the casts give both branches of the
    // conditional one type. The pointer chosen is set only if m_modelo has not changed since
    // Execute.
    TRVVenda &venda = pin ? static_cast<TRVVenda &>(*m_vendaPIN) : static_cast<TRVVenda &>(*m_vendaOnline);
    // The request object survives an attempt that leaves the dialog open, so CalcIdCompra and the
    // fields below run again on every try.
    venda.CalcIdCompra();
    venda.Produto = p.Codigo;
    venda.IdTerminal = GetSerialMaquina();
    venda.BitBoleto = true;
    venda.UsuarioLocal = Operador::NomeOperador();
    std::unique_ptr<TRetorno> r;
    if (pin) {
        m_vendaPIN->UFTerminal = DadosEmpresa.UF;
        r = m_recarga.VendaRecargaPIN(*m_vendaPIN);
    } else {
        // The number is split as the mask shows it: "11900000000" gives DDD "11" and Fone
        // "900000000".
        m_vendaOnline->Fone = m_telefone.mid(2);
        m_vendaOnline->DDD = m_telefone.left(2);
        m_vendaOnline->Valor = valor;
        r = m_recarga.VendaRecargaOnline(*m_vendaOnline);
    }
    if (!r) return;
    if (auto *erro = dynamic_cast<TRVRetornoErro *>(r.get())) {
        ShowMessage(QStringLiteral("Erro ao enviar venda!\r\n") + erro->Mensagem);
        // A refused sale has nothing to confirm or post, so the dialog just closes; the plan
        // window stays open for another try.
        close();
        return;
    }
    auto *resposta = dynamic_cast<TRVRetornoVenda *>(r.get());
    if (!resposta) return;

    // The confirmation is sent only for a sale the provider reports as pending. Otherwise nothing
    // is confirmed or posted here, and the dialog stays open.
    if (!aguardarPendente(*resposta)) {
        ShowMessage(QStringLiteral("Erro! Não foi possível enviar venda!"));
        return;
    }

    // Filled before the confirmation because two steps need it: the lookup after a lost reply and
    // the posting to the cash book.
    TVendaRecargaConfirmada confirmada;
    confirmada.Compra = resposta->Codigo;
    confirmada.CodOnline = resposta->CodOnline;
    confirmada.Valor = valor;
    confirmada.Historico = QStringLiteral("Venda de recarga: ") + p.Nome + QStringLiteral(" | COD ONLINE: ") + QString::number(resposta->CodOnline);
    confirmada.Produto = QStringLiteral("plano ") + p.Nome;

    std::unique_ptr<TRVRetorno> fim = venda.Finalizar(TRVAcaoFinalizar::ConfirmarVenda);
    if (ConfirmacaoSemDesfecho(fim.get())) {
        // The reply was lost: the provider may have confirmed it, and then no window would post it.
        if (ConsultarConfirmacaoPerdida(m_recarga, con, confirmada) != TDesfechoConfirmacao::Confirmada) {
            // Any outcome other than Confirmada ends here without posting. When the lookup does
            // find the sale confirmed, control falls through to the posting, just as if the reply
            // had arrived.
            liberarListaProdutos();
            close();
            return;
        }
    } else if (auto *erro = dynamic_cast<TRVRetornoErro *>(fim.get())) {
        ShowMessage(QStringLiteral("Erro ao confirmar venda: \r\n") + erro->Mensagem);
        liberarListaProdutos();
        close();
        return;
    } else if (auto *resultado = dynamic_cast<TRVResultadoTransacao *>(fim.get());
               !resultado || resultado->Resultado != TRVStatusTransacao::Confirmada) {
        // Reached when the reply is no transaction result or carries a status other than
        // Confirmada; neither may be posted.
        ShowMessage(QStringLiteral("Venda não foi confirmada."));
        liberarListaProdutos();
        close();
        return;
    }

    // The plan window is released only when the posting succeeds. The receipt is printed either
    // way, because the provider has already confirmed the sale and the customer needs it.
    if (LancarVendaRecarga(con, conta, confirmada, kCaption)) liberarListaProdutos();
    ShowMessage(QStringLiteral("Venda Confirmada!\r\nAguarde a impressão do comprovante."));
    imprimir(*resposta, valor);
}

// Polls the provider and returns true as soon as the sale is pending, or false once the attempts
// run out. It pauses before each query, the first included, so even the quickest sale waits one
// second.
bool TfrmVendaRecarga::aguardarPendente(const TRVRetornoVenda &venda)
{
    TRVConsultaStatus status(TDM1::GetInstance().ZConnection());
    status.Compra = venda.Codigo;
    status.CodOnline = venda.CodOnline;
    ExibirStatus(QStringLiteral("Recarga"), QStringLiteral("Aguardando a operadora registrar a venda..."));
    // Takes the status window down on each exit, whether by success, by running out of attempts or
    // by an exception from the query.
    struct Fechar {
        ~Fechar() { FecharStatus(); }
    } fechar;
    for (int i = 0; i < kTentativasStatus; ++i) {
        // Paints go on meanwhile; the operator's input waits for the sale to end.
        DeviceWait::sleep(kEsperaStatusMs);
        const std::unique_ptr<TRetorno> r = m_recarga.ConsultaStatus(status);
        // Null, an error reply or any other status just uses up one attempt, so a passing failure
        // does not end the wait.
        if (auto *s = dynamic_cast<TRVRetornoStatus *>(r.get()); s && s->Status == TRVStatusTransacao::Pendente) return true;
    }
    return false;
}

// Only builds the text, each line paired with the kind of font that imprimir looks up. The dynamic
// type of the reply, not m_modelo, decides between PIN and online content.
QList<TfrmVendaRecarga::TLinha> TfrmVendaRecarga::Comprovante(const TRVRetornoVenda &venda, const Currency &valor) const
{
    QList<TLinha> l;
    // Cuts at the column limit without regard to words: 100 characters become lines of 48, 48 and
    // 4. An empty text adds no line at all.
    const auto pedacos = [&l](QString t, TLinha::Fonte f) {
        while (!t.isEmpty()) {
            l.append({t.left(kColunas), f});
            t.remove(0, kColunas);
        }
    };
    // Pads the label to 15 characters so that the values line up; a longer label would push its
    // value right and not be cut.
    const auto campo = [](const QString &rotulo, const QString &valor) { return rotulo.leftJustified(15, QLatin1Char(' ')) + valor; };
    const auto *pin = dynamic_cast<const TRVRetornoVendaPIN *>(&venda);
    const auto *online = dynamic_cast<const TRVRetornoVendaOnline *>(&venda);
    const TEmpresa &e = DadosEmpresa;
    l.append({pin ? QStringLiteral("PIN") : QStringLiteral("RECARGA ONLINE"), TLinha::Titulo});
    // The date and time take 19 characters, so 29 spaces go in front. The line then fills the
    // whole width, and the centred font cannot move it from the right edge.
    l.append({FormatarDataHora(QStringLiteral("dd/mm/yyyy hh:nn:ss"), venda.DataRV).rightJustified(kColunas, QLatin1Char(' ')),
              TLinha::NegritoCentro});
    l.append({QStringLiteral(" "), TLinha::Nenhuma});
    pedacos(e.RazaoSocial + QStringLiteral(" - ") + cnpjFormatado(e.CNPJ), TLinha::NegritoCentro);
    pedacos(QStringLiteral("RUA ") + e.Logradouro + QStringLiteral(", ") + e.Bairro + QStringLiteral(", ") + e.Numero + QStringLiteral(", ") +
                e.Cidade + QStringLiteral(" - ") + e.UF,
            TLinha::Centro);
    l.append({QStringLiteral(" "), TLinha::Nenhuma});
    l.append({QString(kColunas, QLatin1Char('=')), TLinha::Nenhuma});
    l.append({campo(QStringLiteral("Cod Compra: "), QString::number(venda.Codigo)), TLinha::Simples});
    l.append({campo(QStringLiteral("Operadora: "), m_operadora), TLinha::Simples});
    l.append({campo(QStringLiteral("Valor: "), QStringLiteral("R$ ") + moeda(valor)), TLinha::Nenhuma});
    if (pin) {
        l.append({campo(QStringLiteral("PIN: "), pin->PIN), TLinha::Simples});
        l.append({campo(QStringLiteral("Lote / Serie:"), pin->Lote + QStringLiteral(" / ") + pin->Serie), TLinha::Simples});
    } else {
        l.append({campo(QStringLiteral("Fone: "), editTelefone->text()), TLinha::Simples});
        // The NSU stays blank when the reply is not of the online type.
        l.append({campo(QStringLiteral("NSU: "), online ? QString::number(online->NSU) : QString()), TLinha::Simples});
    }
    l.append({QString(kColunas, QLatin1Char('-')), TLinha::Simples});
    l.append({QStringLiteral(" "), TLinha::Nenhuma});
    pedacos(venda.Mensagem, TLinha::Centro);
    l.append({QStringLiteral(" "), TLinha::Nenhuma});
    pedacos(TConfigIni::GetInstance().MiniImpressora().Mensagem(), TLinha::Centro);
    return l;
}

// Prints and closes the dialog, or reports why it could not. Each pass of the loop builds a new
// printer object and the whole text again, so nothing of a failed attempt is carried over.
void TfrmVendaRecarga::imprimir(const TRVRetornoVenda &venda, const Currency &valor)
{
    // The receipt is a sold PIN's only road to the customer: a receipt that did not print says it.
    QString entregar;
    // For an online sale this stays empty and adds nothing to the messages below.
    if (const auto *pin = dynamic_cast<const TRVRetornoVendaPIN *>(&venda))
        entregar = QStringLiteral("\rComprovante não impresso. Entregue ao cliente:\rPIN: %1\rLote / Serie: %2 / %3\rCod Compra: %4")
                       .arg(pin->PIN, pin->Lote, pin->Serie)
                       .arg(venda.Codigo);
    // The sale is confirmed and posted: a retry only prints again.
    for (;;) {
        // Declared outside the try block so that the catch block can release it.
        std::unique_ptr<AMiniImpressora> impressora;
        try {
            // With no manufacturer configured the factory is not asked and the pointer stays null,
            // which leads to the same message as a factory that returns none.
            if (TConfigIni::GetInstance().MiniImpressora().Fabricante() != impNenhuma)
                impressora = TMiniImpressoraFactory::GetAMiniImpressora();
            if (!impressora) {
                MsgBox(QStringLiteral("Mini-Impressora não selecionada! \r\nComprovante não será impresso!") + entregar, kCaption, kErro);
                close();
                return;
            }
            TFonteMiniImpressora titulo, negritoCentro, centro, simples;
            titulo.Alinhamento = Centralizado;
            titulo.Densidade = Expandido;
            titulo.Negrito = true;
            titulo.DuplaAltura = true;
            negritoCentro.Negrito = true;
            negritoCentro.Alinhamento = Centralizado;
            centro.Alinhamento = Centralizado;
            // Indexed by TLinha::Fonte, so the order here must follow that enum; a new kind of
            // line needs an entry in both. The nullptr entry is for lines without a font of their
            // own.
            const TFonteMiniImpressora *fontes[] = {nullptr, &titulo, &negritoCentro, &centro, &simples};
            impressora->AddImagem();
            for (const TLinha &linha : Comprovante(venda, valor)) impressora->AddTexto(linha.texto, fontes[linha.fonte]);
            impressora->Imprimir(false);
            // Releases the printer before the dialog closes instead of at the end of the scope.
            impressora.reset();
            close();
            return;
        } catch (...) {
            // The printer is let go before the question, so it is not held while the operator
            // deals with it, and a retry starts with a new object.
            impressora.reset();
            if (MsgBox(QStringLiteral("Erro: ") + ErrorReport::textOf(std::current_exception()) + entregar +
                           QStringLiteral("\rDeseja tentar imprimir novamente?"),
                       kCaption, kErro | kSimNao) == kOk)
                continue;
            // The operator gave up on the receipt; the sale itself stands, so the windows are
            // cleared as after a finished sale.
            liberarListaProdutos();
            close();
            return;
        }
    }
}

// Does nothing when the plan window is already gone, so calling it more than once does no harm.
void TfrmVendaRecarga::liberarListaProdutos()
{
    if (QWidget *lista = TMDI::instance().FindForm(QStringLiteral("TfrmListaProdutos"))) TMDI::instance().ApagaForm(lista);
}

}
