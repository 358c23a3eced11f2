// The general settings window: its pages, loading and rules.
#include "settings/FrmConfiguracoesLivres.h"

#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/ConfigKeys.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/DataModule.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/InstallSettings.h"
#include "core/MachineId.h"
#include "core/Mensagens.h"
#include "core/SecretStore.h"
#include "core/SettingsCipher.h"
#include "core/StringUtils.h"
#include "core/UserInteraction.h"
#include "lists/LstAuxiliar.h"
#include "sale/FinanceiroEstorno.h"
#include "settings/PaginaRolavel.h"
#include "settings/SeletorCertificado.h"
#include "ui/ComboBoxEx2.h"
#include "ui/EditEx.h"
#include "ui/RadioGroupEx.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Builds a tabbed settings window in code and fills it from the settings table, TConfigIni,
// InstallSettings and a few lookup queries. The page builders create controls under fixed object
// names, and everything after that finds them again through w() by name, so the names are the
// contract between building, wiring and loading. The constructor fixes the order: pages first,
// then signal connections, then carregar(), which reads the stores and calls the click rules
// itself. After that the click rules keep dependent controls hidden, disabled or read-only, and
// the pickers put a chosen path, certificate or customer into its box.
const QString kCaption = QStringLiteral("Configurações");
const QString kGrupoImpressoras = QStringLiteral("IMPRESSORAMATRICIAL");
constexpr int kAlfabetoSenhas = 2, kInformacao = 64;

// The answer comes back as text whatever type the default has, so callers may pass a number, a
// string or an empty QString() as the default.
QString ler(TConexao &c, const char *grupo, const char *chave, const QVariant &padrao)
{
    return ConfigTexto(GetConfig(QString::fromLatin1(grupo), QString::fromLatin1(chave), padrao, c));
}
bool lerBool(TConexao &c, const char *grupo, const char *chave, bool padrao)
{
    // The default is handed over twice, once for the lookup and once for the conversion to bool,
    // so both steps fall back to the same value. Keep the two arguments equal when changing this.
    return ConfigBool(GetConfig(QString::fromLatin1(grupo), QString::fromLatin1(chave), padrao, c), padrao);
}
int lerInt(TConexao &c, const char *grupo, const char *chave, int padrao)
{
    bool ok = false;
    // The value goes through text, so it must be a whole number once the spaces are trimmed: " 30
    // " gives 30, while an empty text, "abc" or "12,5" fails the conversion and gives the default.
    // Values outside a sensible range pass unchanged, and callers that care limit them with
    // qBound.
    const int n = ler(c, grupo, chave, padrao).trimmed().toInt(&ok);
    return ok ? n : padrao;
}
// A percentage or amount as the box shows it ("2,50").
QString percentual(const QString &armazenado)
{
    // Text that does not parse is replaced by a default Currency, so the box gets a formatted
    // amount with two decimals and not the raw stored text.
    Currency v;
    if (!Currency::tryParse(armazenado.trimmed(), v)) v = Currency();
    return CurrencyToTextFmt(v, TFloatFormat::ffFixed, 2);
}

QWidget *pagina(std::initializer_list<std::pair<QString, QWidget *>> linhas)
{
    // The page starts without a parent, and adding a row to its layout moves the control from the
    // window to the page. From then until the page is added to m_paginas, w() cannot reach these
    // controls from the window. Anything a builder sets through w() must therefore be set before
    // it calls pagina().
    auto *p = new QWidget;
    auto *f = new QFormLayout(p);
    for (const auto &[rotulo, campo] : linhas) {
        // An empty label makes the control span both columns, which is how check boxes, buttons
        // and whole group boxes are placed. A {} in the row list becomes an empty QString and
        // takes this branch.
        if (rotulo.isEmpty()) f->addRow(campo);
        else f->addRow(rotulo, campo);
    }
    return p;
}
}

// ---- controls ---------------------------------------------------------------------------------

TEditEx *TfrmConfiguracoesLivres::caixa(const char *nome, bool maiusculas, bool senha)
{
    auto *e = new TEditEx(this);
    // The object name is the key w() searches by, and it must be unique in the window: with two
    // controls of one name and a matching type, the search returns just one of them.
    e->setObjectName(QString::fromLatin1(nome));
    e->SetUpperCase(maiusculas);
    // Password mode hides the characters on screen only; text() still returns what was typed or
    // loaded.
    if (senha) e->setEchoMode(QLineEdit::Password);
    return e;
}

QCheckBox *TfrmConfiguracoesLivres::check(const char *nome, const QString &texto)
{
    auto *c = new QCheckBox(texto, this);
    c->setObjectName(QString::fromLatin1(nome));
    return c;
}

TComboBoxEx2 *TfrmConfiguracoesLivres::combo(const char *nome, const QStringList &itens)
{
    auto *c = new TComboBoxEx2(this);
    c->setObjectName(QString::fromLatin1(nome));
    c->addItems(itens);
    // Adding items to an empty combo box makes the first one current. This takes that selection
    // back, so the combo shows nothing until loading picks an entry.
    c->SetItemIndex(-1);
    return c;
}

TRadioGroupEx *TfrmConfiguracoesLivres::radio(const char *nome, const QString &titulo, const QStringList &itens)
{
    auto *r = new TRadioGroupEx(this);
    r->setObjectName(QString::fromLatin1(nome));
    r->setTitle(titulo);
    // Each option's number is its position, and loading selects by position too. In
    // rgMostrarPreco, for instance, 0 is "Sim" and 1 is "Não", so reordering the options would
    // change the meaning of values already stored.
    for (int i = 0; i < itens.size(); ++i) r->AddItem(itens[i], i);
    return r;
}

QPushButton *TfrmConfiguracoesLivres::botao(const char *nome, const QString &texto)
{
    auto *b = new QPushButton(texto, this);
    b->setObjectName(QString::fromLatin1(nome));
    // Inside a dialog Qt lets Enter press an auto-default button. Turning this off keeps Enter in
    // a text box from opening a picker or pressing Salvar when the window is hosted in one.
    b->setAutoDefault(false);
    return b;
}

// ---- pages ------------------------------------------------------------------------------------

QWidget *TfrmConfiguracoesLivres::paginaGeral()
{
    auto *fidelidade = new QGroupBox(QStringLiteral("Cartão fidelidade"), this);
    fidelidade->setObjectName(QStringLiteral("gbCartaoFidelidade"));
    auto *f = new QFormLayout(fidelidade);
    f->addRow(check("cbAtivarCartaoFidelidade", QStringLiteral("Ativar cartão fidelidade")));
    f->addRow(QStringLiteral("Pontos por valor pago"), caixa("edtPontosPorValorPago"));
    f->addRow(QStringLiteral("Pontos por valor de venda"), caixa("edtPontosPorValorDeVenda"));
    f->addRow(QStringLiteral("Validade (meses)"), caixa("edtValidadePontos"));
    f->addRow(QStringLiteral("Natureza de Operação"), combo("cbNatOpFidelidade"));
    f->addRow(QStringLiteral("CFOP"), combo("cbCfopFidelidade"));
    f->addRow(QStringLiteral("Inf. Ad. Fisco"), caixa("edtInfAdFiscoFidelidade"));
    // These limits are set while the group box still hangs under the window, where w() can find
    // its boxes; after pagina() it could not. A length limit also applies to setText(), so a
    // loaded value longer than the limit is cut in the box just as a typed one would be.
    w<QLineEdit>("edtPontosPorValorPago")->setMaxLength(4);
    w<QLineEdit>("edtPontosPorValorDeVenda")->setMaxLength(4);
    w<QLineEdit>("edtValidadePontos")->setMaxLength(5);
    auto *sangria = caixa("edtLimiteSangria");
    sangria->setMaxLength(4);
    return pagina({{{}, check("cbBloquearCpfCnpjRepetido", QStringLiteral("Bloquear CPF/CNPJ repetidos"))},
                   {{}, check("cbPrecoCompraAutomaticamente", QStringLiteral("Alterar Preço de Compra Automaticamente"))},
                   {{}, check("cbNaoExigirCpfCnpj", QStringLiteral("Não exigir CPF/CNPJ"))},
                   {{}, check("cbControleDoCaixa", QStringLiteral("Usar Controle do Caixa"))},
                   {{}, check("cbBatimentoCaixa", QStringLiteral("Usar Batimento do Caixa"))},
                   {{}, check("cbInformarMotivoDiferenca", QStringLiteral("Informar Motivo da Diferença"))},
                   {{}, check("cbOtimizarListaProdutos", QStringLiteral("Otimizar Consulta de Produtos"))},
                   {{}, check("cbPriorizarCredito", QStringLiteral("Priorizar Crédito na Venda Balcão"))},
                   {QStringLiteral("Limite Sangria"), sangria},
                   {{}, check("cbExibirAniversariantes", QStringLiteral("Exibir Aniversariantes na Abertura"))},
                   {{}, fidelidade}});
}

QWidget *TfrmConfiguracoesLivres::paginaNFe()
{
    auto *emissao = new QGroupBox(QStringLiteral("Tipo de emissão NFe / NFCe"), this);
    auto *fe = new QFormLayout(emissao);
    // Loading selects this entry by the code in brackets and not by position, so entries may be
    // moved but their codes must stay. A missing setting loads as code 1, normal emission.
    fe->addRow(QStringLiteral("Tipo"), combo("cbTipoEmissao", {QStringLiteral("[1] Emissão normal"), QStringLiteral("[6] Contingência SVC-AN"),
                                                              QStringLiteral("[7] Contingência SVC-RS"),
                                                              QStringLiteral("[9] Contingência off-line da NFC-e")}));
    fe->addRow(QStringLiteral("Motivo Contigência"), caixa("edtMotivoContingencia"));

    // The index of the tab in front is itself a setting, NFe/TipoCertificado: 0 is the file with
    // its password, 1 the serial number with the token module. Loading brings that tab to the
    // front and BitBtn3Click writes the index, so the order of the two addTab calls must not
    // change.
    auto *certificado = new QTabWidget(this);
    certificado->setObjectName(QStringLiteral("pgCertificado"));
    certificado->addTab(pagina({{QStringLiteral("Caminho"), caixa("edtCaminhoA1", false)}, {{}, botao("BitBtn5", QStringLiteral("..."))},
                                {QStringLiteral("Senha"), caixa("edtSenhaA1", false, true)}}),
                        QStringLiteral("Certificado A1"));
    certificado->addTab(pagina({{QStringLiteral("Número de série do certificado"), caixa("edtNumeroSerieCertificado")},
                                {{}, botao("BitBtn3", QStringLiteral("Selecionar certificado"))},
                                {{}, check("cbHttpIndy", QStringLiteral("HTTP Indy"))},
                                {QStringLiteral("Módulo PKCS#11 do token"), caixa("edtModuloPKCS11", false)},
                                {{}, botao("btnModuloPKCS11", QStringLiteral("..."))}}),
                        QStringLiteral("Certificado A1-A3"));
    return pagina({{{}, emissao},
                   {QStringLiteral("Arquivo de configuração UniNFe"), caixa("edtArqConfigUniNFe", false)},
                   {{}, botao("btnArqConfigUniNFe", QStringLiteral("..."))},
                   {QStringLiteral("Pasta de Schemas"), caixa("edtSchemas", false)},
                   {{}, botao("BitBtn1", QStringLiteral("..."))},
                   {{}, certificado},
                   // For both kinds of certificate: the authority's chain when the system does not trust it.
                   {QStringLiteral("Arquivo de ACs confiáveis"), caixa("edtArquivoCAs", false)},
                   {{}, botao("btnArquivoCAs", QStringLiteral("..."))},
                   {{}, check("cbUsarUniDanfe", QStringLiteral("Usar UniDANFE"))},
                   {QStringLiteral("Caminho UniDANFE"), caixa("edtCaminhoUniDANFE", false)},
                   {{}, botao("btnCaminhoUniDANFE", QStringLiteral("..."))}});
}

QWidget *TfrmConfiguracoesLivres::paginaContas()
{
    // The boxes are created here, ahead of the page, so that their limits can be set in a loop;
    // the rows below then fetch them by name. They are still direct children of the window at that
    // point, which is what lets w() find them.
    for (const char *dias : {"edtDiasAtrazo", "edtDiasAntecipado", "edtDiasAddVencimento"}) caixa(dias)->setMaxLength(3);
    // Six characters are just enough for "100,00", the longest percentage up to one hundred in the
    // two-decimal form that percentual() produces.
    for (const char *pct : {"edtMulta", "edtJuros", "edtDesconto"}) caixa(pct)->setMaxLength(6);
    return pagina({{QStringLiteral("Desconsiderar atrazos de (dias)"), w<QWidget>("edtDiasAtrazo")},
                   {QStringLiteral("Multa (%)"), w<QWidget>("edtMulta")},
                   {QStringLiteral("Juros por dia (%)"), w<QWidget>("edtJuros")},
                   {{}, check("cbMultaJurosRelatorios", QStringLiteral("Calcular Multa e Juros nos Relatórios"))},
                   {QStringLiteral("Pagamento antecipado de (dias)"), w<QWidget>("edtDiasAntecipado")},
                   {QStringLiteral("Desconto por dia (%)"), w<QWidget>("edtDesconto")},
                   {{}, check("cbGerarNovaParcela", QStringLiteral("Gerar uma nova parcela"))},
                   {QStringLiteral("Dias adicionados ao vencimento "), w<QWidget>("edtDiasAddVencimento")}});
}

QWidget *TfrmConfiguracoesLivres::paginaVendas()
{
    auto *cliente = caixa("edtCliente");
    // The customer is chosen through btnClienteClick, which writes the id in brackets followed by
    // the name. Read-only stops typing from breaking that form; setText() from the picker and from
    // loading still works.
    cliente->setReadOnly(true);
    auto *btnCliente = botao("btnCliente", QStringLiteral("..."));
    btnCliente->setToolTip(QStringLiteral("Lista de Clientes (C)"));
    auto *obs = new QPlainTextEdit(this);
    obs->setObjectName(QStringLiteral("memoObsVenda"));
    auto *meta = new QSpinBox(this);
    meta->setObjectName(QStringLiteral("seMetaSemanal"));
    // The range has to be set before loading, because a spin box starts with a maximum of 99 and
    // setValue() clamps to the current range: a stored goal of 250 would otherwise show as 99.
    meta->setRange(0, 999999);
    // Two kinds of combo sit side by side here. Those with bracketed codes, such as cbModoVenda,
    // are selected by code, while cbTipoBalanca has none and is selected by position, so its three
    // entries must keep their order. The stock, price, account and cash combos start empty and are
    // filled by carregar().
    return pagina({{QStringLiteral("Senha p\\ liberação"), caixa("edtSenhaDesconto", true, true)},
                   {QStringLiteral("Senha para liberar clientes em débito"), caixa("edtSenhaCliente", true, true)},
                   {{}, radio("rgTelaInicial", QStringLiteral("Tela Inicial"), {QStringLiteral("Nenhuma"), QStringLiteral("Venda")})},
                   {{}, radio("rgMostrarPreco", QStringLiteral("Mostrar Preço de Custo"), {QStringLiteral("Sim"), QStringLiteral("Não")})},
                   {{}, radio("rgTipoDesconto", QStringLiteral("Desconto"), {QStringLiteral("Por Venda"), QStringLiteral("Por Item")})},
                   {QStringLiteral("Tabela de Estoque Padrão"), combo("cbEstoquePadraoVenda")},
                   {QStringLiteral("Tabela de Preço Padrão"), combo("cbPrecoPadraoVenda")},
                   {QStringLiteral("Modo de Venda"),
                    combo("cbModoVenda", {QStringLiteral("[0] Varejo"), QStringLiteral("[1] Atacado"), QStringLiteral("[2] Atacarejo")})},
                   {QStringLiteral("Conta Caixa padrão"), combo("cbContaCaixaPadrao")},
                   {QStringLiteral("Conta Caixa Frete"), combo("cbContaCaixaFrete")},
                   {QStringLiteral("Conta Caixa Comissão Terceiros"), combo("cbContaCaixaComissaoTerceiros")},
                   {QStringLiteral("Conta Caixa Estorno"), combo("cbContaCaixaEstorno")},
                   {QStringLiteral("Conta Caixa Suprimento"), combo("cbContaCaixaSuprimento")},
                   {QStringLiteral("Cliente venda balcão padrão"), cliente},
                   {{}, btnCliente},
                   {QStringLiteral("Conta Caixa Batimento Entrada"), combo("cbContaCaixaBatEntrada")},
                   {QStringLiteral("Caixa Padrão"), combo("cbCaixa")},
                   {QStringLiteral("Conta Caixa RT"), combo("cbContaCaixaRT")},
                   {QStringLiteral("Caixa Padrão Suprimento/Sangria"), combo("cbCaixaSuprimentoSangria")},
                   {QStringLiteral("Conta Caixa Sangria"), combo("cbContaCaixaSangria")},
                   {QStringLiteral("Balança"),
                    combo("cbTipoBalanca", {QStringLiteral("Toledo MGV"), QStringLiteral("Toledo Manual"), QStringLiteral("Ramuza Manual")})},
                   {QStringLiteral("Conta Caixa Batimento Saída"), combo("cbContaCaixaBatSaida")},
                   {QStringLiteral("Obs. Adicional:"), obs},
                   {{}, check("cbHabilitarVeiculos", QStringLiteral("Habilitar dados de Veículos"))},
                   {{}, check("cbGerarEntrega", QStringLiteral("Gerar Entrega"))},
                   {{}, check("cbGerarCarnePromissoria", QStringLiteral("Gerar Carnê e Promissoria"))},
                   {QStringLiteral("Tipo de Comissão"), combo("cbTipoComissao", {QStringLiteral("[0] Normal"), QStringLiteral("[4] Parcela Única")})},
                   {QStringLiteral("Conta Caixa Taxa Cartão"), combo("cbbContaCaixaTaxaCartao")},
                   {{}, check("cbBloquearFinalizacao", QStringLiteral("Bloquear Finalização"))},
                   {QStringLiteral("Meta Semanal"), meta}});
}

QWidget *TfrmConfiguracoesLivres::paginaEstoque()
{
    auto *inf = new QPlainTextEdit(this);
    inf->setObjectName(QStringLiteral("mmInfCpl"));
    // The stock and nature combos are left empty because their entries come from the database, and
    // carregar() fills each list before selecting the stored code.
    return pagina({{QStringLiteral("Tabela de Estoque USO/CONSUMO"), combo("cbEstoquePadraoUSO")},
                   {QStringLiteral("Tabela de Estoque Entrada NFe"), combo("cbEstoquePadraoEnt")},
                   {QStringLiteral("Tabela de Estoque Saída NFe"), combo("cbEstoquePadraoSaida")},
                   {QStringLiteral("Informações Complementares"), inf},
                   {QStringLiteral("Especie"), caixa("edtEspecie")},
                   {QStringLiteral("Marca"), caixa("edtMarca")},
                   {QStringLiteral("Nat. Op. Entrada"), combo("cbNatOpEnt")},
                   {QStringLiteral("Nat. Op. Saída"), combo("cbNatOpSai")}});
}

QWidget *TfrmConfiguracoesLivres::paginaEmail()
{
    return pagina({{QStringLiteral("Nome Remetente"), caixa("edtNomeRemetente", false)},
                   {QStringLiteral("Email Remetente"), caixa("edtEmailRemetente", false)},
                   {QStringLiteral("Usuário"), caixa("edtUsuario", false)},
                   {QStringLiteral("Senha"), caixa("edtSenha", false, true)},
                   {QStringLiteral("Servidor SMTP"), caixa("edtServidorSmtp", false)},
                   {QStringLiteral("Porta"), caixa("edtPorta")},
                   {QStringLiteral("Time Out"), caixa("edtTimeOut")},
                   {QStringLiteral("Tipo Autenticação:"), check("cbTls", QStringLiteral("TLS"))},
                   {{}, check("cbSsl", QStringLiteral("SSL"))},
                   {{}, check("cbUsarThread", QStringLiteral("Usar Thread"))}});
}

QWidget *TfrmConfiguracoesLivres::paginaImpressoras()
{
    // Column 0 holds the setting's key, the printer, and column 1 its value, the communication.
    // The model belongs to the window and not to the grid, so it can be used directly through
    // m_impressoras.
    m_impressoras = new QStandardItemModel(0, 2, this);
    m_impressoras->setHorizontalHeaderLabels({QStringLiteral("Impressora"), QStringLiteral("Comunicação")});
    m_grade = new QTableView(this);
    m_grade->setObjectName(QStringLiteral("DBGridEx1"));
    m_grade->setModel(m_impressoras);
    m_grade->horizontalHeader()->setStretchLastSection(true);
    m_grade->installEventFilter(this);
    // A row edited in the grid is posted when its cell is left: the row check runs then.
    connect(m_impressoras, &QStandardItemModel::itemChanged, this, [this](QStandardItem *i) {
        // A change in the first column is checked only when the second already has text, so a new
        // row is not refused while just its name has been typed. A change in the second column is
        // checked in every case. Both cells of the row must hold an item, since the second is read
        // without a null test; carregarImpressoras() creates the two together. The guard is there
        // because Qt does not support exceptions leaving a slot.
        if (i->column() == 1 || !m_impressoras->item(i->row(), 1)->text().isEmpty()) ErrorReport::guard([&] { conferirImpressora(i->row()); });
    });
    auto *p = new QWidget;
    auto *l = new QVBoxLayout(p);
    l->addWidget(m_grade);
    return p;
}

QWidget *TfrmConfiguracoesLivres::paginaDelivery()
{
    auto *doisMe = new QGroupBox(QStringLiteral("2 Me"), this);
    auto *f2 = new QFormLayout(doisMe);
    // The keys and passwords of both platforms are masked, but the iFood user name stays readable.
    // cbAtivaDeliveryWebClick() later enables or disables the inner boxes one by one, by name, so
    // a box added here has to be added to its list as well.
    f2->addRow(QStringLiteral("Autorização"), caixa("edtChave2Me", false, true));
    auto *ifood = new QGroupBox(QStringLiteral("Ifood"), this);
    auto *fi = new QFormLayout(ifood);
    fi->addRow(QStringLiteral("Usuário"), caixa("edtUsuarioIfood", false));
    fi->addRow(QStringLiteral("Senha"), caixa("edtSenhaIfood", false, true));
    fi->addRow(QStringLiteral("Credencial SH"), caixa("edtCredencialIfood", false, true));
    fi->addRow(QStringLiteral("Senha SH"), caixa("edtSenhaShIfood", false, true));
    return pagina({{{}, check("cbAtivaDeliveryWeb", QStringLiteral("Ativar Delivery Web"))},
                   {QStringLiteral("Máquina"), combo("cbMaquinaDelivery")},
                   {{}, doisMe},
                   {{}, ifood}});
}

TfrmConfiguracoesLivres::TfrmConfiguracoesLivres(QWidget *parent) : QWidget(parent), m_con(TDM1::GetInstance().ZConnection())
{
    setWindowTitle(kCaption);
    m_paginas = new QTabWidget(this);
    m_paginas->setObjectName(QStringLiteral("PageControl1"));
    // PaginaRolavel receives each finished page and its result becomes the tab, which brings the
    // page's controls back under the window. From this point w() finds them, and both the wiring
    // below and carregar() depend on that.
    m_paginas->addTab(PaginaRolavel(paginaGeral()), QStringLiteral("Geral"));
    m_paginas->addTab(PaginaRolavel(paginaNFe()), QStringLiteral("NFe"));
    m_paginas->addTab(PaginaRolavel(paginaContas()), QStringLiteral("Contas"));
    m_paginas->addTab(PaginaRolavel(paginaVendas()), QStringLiteral("Vendas"));
    m_paginas->addTab(PaginaRolavel(paginaEstoque()), QStringLiteral("Estoque"));
    m_paginas->addTab(PaginaRolavel(paginaEmail()), QStringLiteral("Email"));
    m_paginas->addTab(PaginaRolavel(paginaImpressoras()), QStringLiteral("Impressoras Matriciais"));
    m_paginas->addTab(PaginaRolavel(paginaDelivery()), QStringLiteral("Delivery Web"));
    auto *ok = botao("BtnOk", QStringLiteral("Salvar"));
    ok->setToolTip(QStringLiteral("Salvar e Sair"));
    auto *cancelar = botao("BtnCancel", QStringLiteral("Cancelar"));
    cancelar->setToolTip(QStringLiteral("Cancelar e Sair"));
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(ok);
    barra->addWidget(cancelar);
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(m_paginas, 1);
    raiz->addLayout(barra);

    // Handlers are wrapped by ErrorReport::guarded because they can throw, for example on a failed
    // query, and an exception must not pass through Qt's signal delivery.
    connect(ok, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnOkClick(); }));
    connect(cancelar, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnCancelClick(); }));
    // Looks for a check box of the given name first and then for a push button. A name that
    // matches neither is skipped without any message, so a misspelt name shows up only as a
    // control that does nothing. It connects clicked, which Qt emits for the operator's clicks but
    // not for setChecked(); that is why carregar() calls the click rules itself after ticking the
    // boxes.
    const auto clique = [this](const char *nome, void (TfrmConfiguracoesLivres::*f)()) {
        if (auto *c = w<QCheckBox>(nome)) connect(c, &QCheckBox::clicked, this, ErrorReport::guarded([this, f] { (this->*f)(); }));
        else if (auto *b = w<QPushButton>(nome)) connect(b, &QPushButton::clicked, this, ErrorReport::guarded([this, f] { (this->*f)(); }));
    };
    clique("cbControleDoCaixa", &TfrmConfiguracoesLivres::cbControleDoCaixaClick);
    clique("cbBatimentoCaixa", &TfrmConfiguracoesLivres::cbBatimentoCaixaClick);
    clique("cbAtivarCartaoFidelidade", &TfrmConfiguracoesLivres::cbAtivarCartaoFidelidadeClick);
    clique("cbUsarUniDanfe", &TfrmConfiguracoesLivres::cbUsarUniDanfeClick);
    clique("cbAtivaDeliveryWeb", &TfrmConfiguracoesLivres::cbAtivaDeliveryWebClick);
    clique("BitBtn1", &TfrmConfiguracoesLivres::BitBtn1Click);
    clique("BitBtn3", &TfrmConfiguracoesLivres::BitBtn3Click);
    clique("BitBtn5", &TfrmConfiguracoesLivres::BitBtn5Click);
    clique("btnArquivoCAs", &TfrmConfiguracoesLivres::btnArquivoCAsClick);
    clique("btnModuloPKCS11", &TfrmConfiguracoesLivres::btnModuloPKCS11Click);
    clique("btnArqConfigUniNFe", &TfrmConfiguracoesLivres::btnArqConfigUniNFeClick);
    clique("btnCaminhoUniDANFE", &TfrmConfiguracoesLivres::btnCaminhoUniDANFEClick);
    clique("btnCliente", &TfrmConfiguracoesLivres::btnClienteClick);
    // Every change of the loyalty nature, by the operator or by the loading.
    auto *natOp = w<TComboBoxEx2>("cbNatOpFidelidade");
    // This has to come before carregar(), since selecting the stored nature there relies on the
    // change signal to fill the CFOP list.
    natOp->SetActiveChangeIndex(true);
    connect(natOp, &TComboBoxEx2::Change, this, ErrorReport::guarded([this] { cbNatOpFidelidadeChange(); }));

    // The search is recursive, so it also covers inner widgets such as the edit field of a spin
    // box. Widgets created after this line do not get the filter. The printer grid already had it,
    // and installing the same filter twice on one object does not make it run twice.
    for (QWidget *c : findChildren<QWidget *>()) c->installEventFilter(this);
    // Comes last because loading needs the finished pages and the connected nature combo. A failed
    // query can throw from here; the constructor then ends with the exception and no window comes
    // into being.
    carregar();
}

TfrmConfiguracoesLivres::~TfrmConfiguracoesLivres() = default;

// ---- loading ----------------------------------------------------------------------------------

void TfrmConfiguracoesLivres::carregar()
{
    // Most combos are filled by appending, without clearing them first, so running this again on
    // the same window would double their entries. Within each block the order is also fixed: fill
    // a list, select the stored code, then apply the rule that depends on it.
    TConexao &c = m_con;
    TConfigIni &ini = TConfigIni::GetInstance();
    // w() gives null when the name or the type does not match, and these helpers use the result at
    // once. Renaming a control on its page therefore means renaming it here too.
    const auto marcar = [this](const char *nome, bool v) { w<QCheckBox>(nome)->setChecked(v); };
    const auto texto = [this](const char *nome, const QString &v) { w<QLineEdit>(nome)->setText(v); };
    // Fills an account combo and then selects the stored code; the list must come first, or there
    // would be nothing to select. Sale, suprimento and batimento entrada ask for type "C", while
    // freight, commissions, estorno, RT, sangria, batimento saída and card fee ask for "D".
    const auto contas = [&](const char *nome, const char *tipo, quint8 transferencia, const QString &armazenado) {
        TComboBoxEx2 *cb = w<TComboBoxEx2>(nome);
        cb->addItems(GetListaContasCaixa(c, QString::fromLatin1(tipo), transferencia));
        cb->SetIndexByCode(armazenado, 0);
    };
    // Lists active stocks only, so a stored stock that has since left status 'A' is not among the
    // entries. The combo is returned so that the caller can select its own setting in the same
    // statement.
    const auto estoques = [&](const char *nome, const QString &primeiro) {
        TComboBoxEx2 *cb = w<TComboBoxEx2>(nome);
        cb->addItems(CarregarItensSQL(c, QStringLiteral("SELECT idEstoque, descricao FROM estoque WHERE status = 'A' ORDER BY idEstoque"),
                                      QStringLiteral("idEstoque"), QStringLiteral("descricao"), primeiro));
        return cb;
    };
    // The list may come back empty when no row of type 'C' exists, which is why both callers test
    // count() before they select.
    const auto caixas = [&](const char *nome) {
        TComboBoxEx2 *cb = w<TComboBoxEx2>(nome);
        cb->addItems(CarregarItensSQL(c, QStringLiteral("SELECT idCaixa, descricao FROM caixas WHERE tipo = 'C' ORDER BY idCaixa"),
                                      QStringLiteral("idCaixa"), QStringLiteral("descricao")));
        return cb;
    };

    // Geral
    marcar("cbBloquearCpfCnpjRepetido", lerBool(c, "InfoGeral", "BloquearCpfCnpjRepetido", false));
    marcar("cbPrecoCompraAutomaticamente", lerBool(c, "InfoGeral", "AlterarPrecoCompra", false));
    marcar("cbNaoExigirCpfCnpj", lerBool(c, "InfoGeral", "NaoExigirCpfCnpj", false));
    marcar("cbControleDoCaixa", lerBool(c, "InfoGeral", "ControleDoCaixa", false));
    marcar("cbBatimentoCaixa", lerBool(c, "InfoGeral", "BatimentoDoCaixa", true));
    marcar("cbInformarMotivoDiferenca", lerBool(c, "InfoGeral", "InformarMotivoDiferenca", true));
    // Keep these two calls in this order. The first shows or hides both dependent boxes according
    // to the cash control; the second then narrows the motive box using the visibility just set.
    // With control on and batimento off, the first call shows the motive box and the second hides
    // it again. With control off, both end up hidden.
    cbControleDoCaixaClick();
    cbBatimentoCaixaClick();
    marcar("cbOtimizarListaProdutos", lerBool(c, "InfoGeral", "OtimizarListaProdutos", false));
    marcar("cbPriorizarCredito", lerBool(c, "InfoGeral", "PriorizarCredito", false));
    texto("edtLimiteSangria", QString::number(lerInt(c, "vendas", "limiteCredito", 0)));
    marcar("cbExibirAniversariantes", lerBool(c, "InfoGeral", "ExibirAniversariantes", false));
    marcar("cbAtivarCartaoFidelidade", lerBool(c, "CartaoFidelidade", "Ativado", false));
    texto("edtPontosPorValorPago", ler(c, "CartaoFidelidade", "PontosPorValorPago", QStringLiteral("1")));
    texto("edtPontosPorValorDeVenda", ler(c, "CartaoFidelidade", "PontosPorValorDeVenda", QStringLiteral("1")));
    texto("edtValidadePontos", ler(c, "CartaoFidelidade", "ValidadePontos", QStringLiteral("1")));
    auto *natOp = w<TComboBoxEx2>("cbNatOpFidelidade");
    natOp->addItems(CarregarItensSQL(c, QStringLiteral("SELECT idNatOp, descricao FROM nat_op WHERE tipo = 'S' ORDER BY descricao"),
                                     QStringLiteral("idNatOp"), QStringLiteral("descricao"), QStringLiteral("Sem Nat. Op.")));
    natOp->SetIndexByCode(ler(c, "CartaoFidelidade", "natOp", 0), 0);   // the CFOP rule runs on this change
    // Covers the case where the selection did not move: filling an empty combo already makes its
    // first entry current, so selecting that entry again may bring no change signal and leave the
    // CFOP list unfilled. When the nature really has no CFOP the query simply runs once more.
    if (w<TComboBoxEx2>("cbCfopFidelidade")->count() == 0) cbNatOpFidelidadeChange();
    texto("edtInfAdFiscoFidelidade", ler(c, "CartaoFidelidade", "InfAdFiscoFidelidade", QString()));
    cbAtivarCartaoFidelidadeClick();
    // This and the next four settings have no control in the window, so they are held in members
    // instead.
    m_ratearDesconto = lerBool(c, "InfoGeral", "RatearDesconto", false);
    m_giroAtivo = lerBool(c, "GiroEstoque", "AtivarCalculo", false);
    m_tempoEstoque = lerInt(c, "GiroEstoque", "TempoEstoque", 0);
    // The batch size is forced into 30 to 100: a stored 10 becomes 30, 250 becomes 100 and 45
    // stays, while text that is no number becomes the default 30.
    m_qtdeLoteABS = qBound(30, lerInt(c, "POSTO", "QtdeLoteABS", 30), 100);
    m_calcPerda = lerBool(c, "POSTO", "CalcPerda", true);

    // NFe
    w<TComboBoxEx2>("cbTipoEmissao")->SetIndexByCode(ler(c, "InfoGeral", "tpEmissao", QStringLiteral("1")), 0);
    texto("edtMotivoContingencia", ler(c, "InfoGeral", "motivoContingencia", QString()));
    texto("edtArqConfigUniNFe", ler(c, "InfoGeral", "arqConfigUniNFe", QString()));
    const bool uniNFe = lerInt(c, "NFe", "EmissorNFe", 0) == 1;
    w<TEditEx>("edtArqConfigUniNFe")->SetReadOnlyEx(uniNFe);
    w<QPushButton>("btnArqConfigUniNFe")->setEnabled(uniNFe);
    texto("edtSchemas", ler(c, "NFe", "pastaSchemas", QString()));
    auto *certificado = w<QTabWidget>("pgCertificado");
    // The stored number is limited to the tabs that exist. With two tabs, 5 opens tab 1 and -1
    // opens tab 0; without a setting tab 1 is opened.
    certificado->setCurrentIndex(qBound(0, lerInt(c, "NFe", "TipoCertificado", 1), certificado->count() - 1));
    texto("edtCaminhoA1", ler(c, "NFe", "CaminhoCertificado", QString()));
    // The stored form is not the password itself: AbrirSegredo turns it into the text the box
    // shows. From here on the box holds the opened password, so it has to be closed again with the
    // same scope before it goes back to the table.
    texto("edtSenhaA1", AbrirSegredo(ler(c, "NFe", "SenhaCertificado", QString()), TEscopoSegredo::Loja));
    texto("edtNumeroSerieCertificado", ler(c, "NFe", "numeroSerieCertificado", QString()));
    texto("edtModuloPKCS11", ler(c, "NFe", "ModuloPKCS11", QString()));
    texto("edtArquivoCAs", ler(c, "NFe", "ArquivoCAs", QString()));
    marcar("cbHttpIndy", lerBool(c, "NFe", "httpIndy", false));
    // This pair comes from TConfigIni and not from the settings table, as do the initial screen,
    // the cash box, the scale, the delivery and the finalization options further down. A value has
    // to be written back to the store it was read from, or the next opening would show the old
    // one.
    marcar("cbUsarUniDanfe", ini.NFE().UsarUniDANFE());
    texto("edtCaminhoUniDANFE", ini.NFE().CaminhoUniDANFE());
    cbUsarUniDanfeClick();

    // Contas
    texto("edtDiasAtrazo", QString::number(lerInt(c, "contas", "DiasAtrazo", 0)));
    texto("edtMulta", percentual(ler(c, "contas", "multa", QStringLiteral("0"))));
    texto("edtJuros", percentual(ler(c, "contas", "juros", QStringLiteral("0"))));
    marcar("cbMultaJurosRelatorios", lerBool(c, "contas", "MultaJurosRelatorios", false));
    texto("edtDiasAntecipado", QString::number(lerInt(c, "contas", "DiasAntecipado", 0)));
    texto("edtDesconto", percentual(ler(c, "contas", "desconto", QStringLiteral("0"))));
    marcar("cbGerarNovaParcela", lerBool(c, "contas", "NovaParcela", false));
    texto("edtDiasAddVencimento", QString::number(lerInt(c, "contas", "DiasAddVencimento", 0)));

    // Vendas
    const int chave = ChaveConfig();
    texto("edtSenhaDesconto", Descriptografar(ler(c, "InfoGeral", "SenhaDesconto", QString()), chave, kAlfabetoSenhas));
    texto("edtSenhaCliente", Descriptografar(ler(c, "InfoGeral", "SenhaCliente", QString()), chave, kAlfabetoSenhas));
    w<TRadioGroupEx>("rgTelaInicial")->SetItemIndex(ini.TelaInicial());
    w<TRadioGroupEx>("rgMostrarPreco")->SetItemIndex(lerInt(c, "InfoGeral", "MostrarPrecoCusto", 1));
    w<TRadioGroupEx>("rgTipoDesconto")->SetItemIndex(lerInt(c, "InfoGeral", "TipoDesconto", 0));
    estoques("cbEstoquePadraoVenda", QString())->SetIndexByCode(ler(c, "InfoGeral", "idEstoquePadraoVenda", QString()), 0);
    auto *preco = w<TComboBoxEx2>("cbPrecoPadraoVenda");
    preco->addItems(CarregarItensSQL(c, QStringLiteral("SELECT idTabelaPreco, nome FROM tabela_precos WHERE status = 'A' ORDER BY idTabelaPreco"),
                                     QStringLiteral("idTabelaPreco"), QStringLiteral("nome"), QStringLiteral("Padrão")));
    if (preco->count() > 2) preco->addItem(QStringLiteral("[T] Todos"));
    preco->SetIndexByCode(ler(c, "InfoGeral", "idPrecoPadraoVenda", QString()), 0);
    w<TComboBoxEx2>("cbModoVenda")->SetIndexByCode(ler(c, "InfoGeral", "ModoVenda", QString()), 0);
    contas("cbContaCaixaPadrao", "C", 2, ler(c, "InfoGeral", "codContasCaixaVenda", QString()));
    contas("cbContaCaixaFrete", "D", 2, ler(c, "InfoGeral", "codContaCaixaFrete", QString()));
    contas("cbContaCaixaComissaoTerceiros", "D", 2, ler(c, "InfoGeral", "codContaCaixaComissaoTerceiros", QString()));
    contas("cbContaCaixaEstorno", "D", 2, ler(c, "InfoGeral", "codContaCaixaEstorno", QString()));
    contas("cbContaCaixaSuprimento", "C", 1, ler(c, "InfoGeral", "codContasCaixaSuprimento", QString()));
    texto("edtCliente", ler(c, "vendas", "clienteVendaBalcaoPadrao", QString()));
    contas("cbContaCaixaBatEntrada", "C", 2, ler(c, "InfoGeral", "codContasCaixaBatEntrada", QString()));
    // The cash box is selected only when the list has entries. The combo is declared inside the
    // if, so the same name can be used again for the second cash combo below.
    if (TComboBoxEx2 *cb = caixas("cbCaixa"); cb->count() > 0) cb->SetIndexByCode(ini.IdCaixa(), 0);
    contas("cbContaCaixaRT", "D", 2, ler(c, "InfoGeral", "codContasCaixaRT", QString()));
    if (TComboBoxEx2 *cb = caixas("cbCaixaSuprimentoSangria"); cb->count() > 0)
        cb->SetIndexByCode(ler(c, "InfoGeral", "idCaixaSuprimentoSangria", QString()), 0);
    contas("cbContaCaixaSangria", "D", 1, ler(c, "InfoGeral", "codContasCaixaSangria", QString()));
    w<TComboBoxEx2>("cbTipoBalanca")->SetItemIndex(ini.TipoBalanca());
    contas("cbContaCaixaBatSaida", "D", 2, ler(c, "InfoGeral", "codContasCaixaBatSaida", QString()));
    // At most the first 500 characters reach the box; anything stored beyond them is not shown.
    w<QPlainTextEdit>("memoObsVenda")->setPlainText(ler(c, "Vendas", "ObsAdicional", QString()).left(500));
    marcar("cbHabilitarVeiculos", lerBool(c, "vendas", "HabilitarDadosVeiculo", false));
    marcar("cbGerarEntrega", ini.GerarEntrega());
    marcar("cbGerarCarnePromissoria", lerBool(c, "vendas", "GerarCarnePromissoria", false));
    w<TComboBoxEx2>("cbTipoComissao")->SetIndexByCode(ConfigChaves::TipoComissao.Ler(c), 0);
    contas("cbbContaCaixaTaxaCartao", "D", 2, ler(c, "InfoGeral", "codContasCaixaTaxaCartao", QString()));
    marcar("cbBloquearFinalizacao", ini.BloquearFinalizacao());
    w<QSpinBox>("seMetaSemanal")->setValue(lerInt(c, "vendas", "metavisita", 20));

    // Estoque
    estoques("cbEstoquePadraoUSO", QStringLiteral("Todos"))->SetIndexByCode(ler(c, "NFE", "EstoquePadraoUSO", QString()), 0);
    estoques("cbEstoquePadraoEnt", QStringLiteral("Todos"))->SetIndexByCode(ler(c, "NFE", "EstoquePadraoEnt", QString()), 0);
    estoques("cbEstoquePadraoSaida", QStringLiteral("Todos"))->SetIndexByCode(ler(c, "NFE", "EstoquePadraoSaida", QString()), 0);
    // The Simples Nacional notice is only the default for a company whose CRT is 1; a text already
    // stored is shown in its place. The box keeps line ends in its own form, so the text read back
    // from it has plain newlines and not the \r\n written here.
    const QString simples = DadosEmpresa.CRT == 1 ? QStringLiteral("EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA "
                                                                   "DIREITO A CRÉDITO FISCAL DE ICMS.")
                                                  : QString();
    w<QPlainTextEdit>("mmInfCpl")->setPlainText(ler(c, "InfoGeral", "infCplNFe", simples));
    texto("edtEspecie", ler(c, "InfoGeral", "especie", QString()));
    texto("edtMarca", ler(c, "InfoGeral", "marca", QString()));
    // Fills one nature combo for incoming (E) or outgoing (S) operations. The type letter goes
    // straight into the SQL, which is acceptable because it comes from the two literals below and
    // not from anything typed.
    const auto naturezas = [&](const char *nome, const char *tipo, const char *chaveNatOp) {
        TComboBoxEx2 *cb = w<TComboBoxEx2>(nome);
        cb->addItems(CarregarItensSQL(c, QStringLiteral("SELECT idNatOp, descricao FROM nat_op WHERE tipo = '%1' ORDER BY idNatOp")
                                             .arg(QLatin1String(tipo)),
                                      QStringLiteral("idNatOp"), QStringLiteral("descricao")));
        cb->SetIndexByCode(lerInt(c, "InfoGeral", chaveNatOp, 0), 0);
    };
    naturezas("cbNatOpEnt", "E", "NatOpEnt");
    naturezas("cbNatOpSai", "S", "NatOpSai");

    // Email
    texto("edtNomeRemetente", ConfigTexto(ConfigChaves::NomeRemetente.Ler(c)));
    texto("edtEmailRemetente", ConfigTexto(ConfigChaves::EmailRemetente.Ler(c)));
    // The user, password and server fall back to the installation's settings when the table has no
    // value of its own. The password passes through AbrirSegredo whichever source it came from, so
    // the installation value must be in a form that function accepts.
    texto("edtUsuario", ler(c, "Email", "UsuarioEmail", InstallSettings::emailRemetente()));
    texto("edtSenha", AbrirSegredo(ler(c, "Email", "SenhaEmail", InstallSettings::value(QStringLiteral("SenhaEmail"))), TEscopoSegredo::Loja));
    texto("edtServidorSmtp", ler(c, "Email", "ServidorSMTP", InstallSettings::value(QStringLiteral("ServidorSMTP"))));
    texto("edtPorta", QString::number(lerInt(c, "Email", "PortaEmail", 587)));
    texto("edtTimeOut", QString::number(lerInt(c, "Email", "TimeOut", 0)));
    marcar("cbTls", lerBool(c, "Email", "tls", false));
    marcar("cbSsl", lerBool(c, "Email", "ssl", false));
    marcar("cbUsarThread", lerBool(c, "Email", "UsarThread", false));

    // Delivery Web
    marcar("cbAtivaDeliveryWeb", lerBool(c, "DeliveryWeb", "AtivarDeliveryWeb", false));
    // Has to follow the line above, because the machine list depends on whether the delivery box
    // is ticked.
    carregarMaquinas();
    texto("edtChave2Me", AbrirSegredo(ler(c, "DeliveryWeb", "Chave2Me", QString()), TEscopoSegredo::Loja));
    texto("edtUsuarioIfood", ler(c, "DeliveryWeb", "UsuarioIfood", QString()));
    texto("edtSenhaIfood", AbrirSegredo(ler(c, "DeliveryWeb", "SenhaIfood", QString()), TEscopoSegredo::Loja));
    texto("edtCredencialIfood", ler(c, "DeliveryWeb", "CredencialIfood", InstallSettings::value(QStringLiteral("CredencialIfood"))));
    texto("edtSenhaShIfood",
          AbrirSegredo(ler(c, "DeliveryWeb", "SenhaShIfood", InstallSettings::value(QStringLiteral("SenhaShIfood"))), TEscopoSegredo::Loja));
    cbAtivaDeliveryWebClick();

    // Unlike the account and stock combos, the printer rows are removed before they are read
    // again, so this method can be called repeatedly.
    carregarImpressoras();
    m_paginas->setCurrentIndex(0);
}

void TfrmConfiguracoesLivres::carregarMaquinas()
{
    auto *cb = w<TComboBoxEx2>("cbMaquinaDelivery");
    // Rebuilds the list from nothing, so it does not pile up entries. With machine A stored and
    // delivery on, machine B is offered A and B with A selected; with delivery off it is offered A
    // alone. With nothing stored, the list holds this machine but nothing is selected.
    cb->Clear();
    const QString gravada = ler(m_con, "DeliveryWeb", "MaquinaDeliveryWeb", QString()).trimmed();
    if (!gravada.isEmpty()) cb->addItem(gravada);
    // Only the machine named here polls the delivery platforms.
    if (w<QCheckBox>("cbAtivaDeliveryWeb")->isChecked() || gravada.isEmpty()) {
        const QString esta = GetSerialMaquina();
        // When the stored machine is this one it is already in the list, and adding it again would
        // show it twice.
        if (esta != gravada) cb->addItem(esta);
    }
    // The -1 is needed because the first item added to an empty combo becomes current by itself.
    // Without it, this machine would appear to be the chosen one although none was ever stored.
    cb->SetItemIndex(gravada.isEmpty() ? -1 : 0);
}

void TfrmConfiguracoesLivres::carregarImpressoras()
{
    QSqlQuery q(m_con.database());
    q.prepare(QStringLiteral("SELECT chave, valor FROM configuracoes WHERE grupo = ? ORDER BY chave"));
    q.addBindValue(kGrupoImpressoras);
    // The query runs before the rows are removed, so when it fails the exception leaves the grid
    // as it was.
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    QSignalBlocker silencio(m_impressoras);
    m_impressoras->removeRows(0, m_impressoras->rowCount());
    while (q.next()) {
        QList<QStandardItem *> linha{new QStandardItem(q.value(0).toString()), new QStandardItem(q.value(1).toString())};
        // Each cell keeps a second copy of its stored text beside the editable one, so an edited
        // cell can still be told from the value in the table. The role is the one
        // QStandardItem::data() reads by default. The copy is made before the row joins the model,
        // so it raises no itemChanged.
        for (QStandardItem *i : linha) i->setData(i->text(), Qt::UserRole + 1);   // as posted
        m_impressoras->appendRow(linha);
    }
}

// ---- rules ------------------------------------------------------------------------------------

void TfrmConfiguracoesLivres::cbControleDoCaixaClick()
{
    // Hiding does not untick: both boxes keep their state while hidden and show it again when the
    // cash control is switched back on.
    const bool controle = w<QCheckBox>("cbControleDoCaixa")->isChecked();
    w<QCheckBox>("cbBatimentoCaixa")->setVisible(controle);
    w<QCheckBox>("cbInformarMotivoDiferenca")->setVisible(controle);
}

void TfrmConfiguracoesLivres::cbBatimentoCaixaClick()
{
    auto *batimento = w<QCheckBox>("cbBatimentoCaixa");
    // Uses isHidden() and not isVisible() because this also runs during loading, when the window
    // is not on screen yet and isVisible() would be false for every control. isHidden() tells
    // whether the box itself was hidden by cbControleDoCaixaClick().
    w<QCheckBox>("cbInformarMotivoDiferenca")->setVisible(batimento->isChecked() && !batimento->isHidden());
}

void TfrmConfiguracoesLivres::cbAtivarCartaoFidelidadeClick()
{
    // The fields are disabled, not emptied, so switching the card off and on again keeps what was
    // typed.
    const bool ativo = w<QCheckBox>("cbAtivarCartaoFidelidade")->isChecked();
    for (const char *n : {"edtPontosPorValorPago", "edtPontosPorValorDeVenda", "edtValidadePontos", "cbNatOpFidelidade", "cbCfopFidelidade",
                          "edtInfAdFiscoFidelidade"})
        w<QWidget>(n)->setEnabled(ativo);
}

void TfrmConfiguracoesLivres::cbNatOpFidelidadeChange()
{
    auto *cfop = w<TComboBoxEx2>("cbCfopFidelidade");
    // Clearing first means a nature without a usable code leaves the list empty and not filled
    // with the CFOPs of the previous one. Code "12" lists the CFOPs of nature 12 that start with
    // 5; an empty or negative code lists none. In the SQL, arg() replaces just the %1, since the %
    // after the 5 is not followed by a digit.
    cfop->Clear();
    bool ok = false;
    const int natOp = w<TComboBoxEx2>("cbNatOpFidelidade")->GetCode().toInt(&ok);
    if (ok && natOp >= 0)
        cfop->addItems(CarregarItensSQL(m_con,
                                        QStringLiteral("SELECT codCfop, descricao FROM cfops WHERE codCFOP LIKE '5%' AND idNatOp = %1 ORDER BY codCfop")
                                            .arg(natOp),
                                        QStringLiteral("codCfop"), QStringLiteral("descricao")));
    // The stored CFOP is looked up again after each change of nature, so going to another nature
    // and back selects the saved one and not the last one clicked.
    cfop->SetIndexByCode(ler(m_con, "CartaoFidelidade", "cfop", 0), 0);
}

void TfrmConfiguracoesLivres::cbUsarUniDanfeClick()
{
    const bool usar = w<QCheckBox>("cbUsarUniDanfe")->isChecked();
    // The box becomes read-only and not disabled, so a path already set stays readable while
    // UniDANFE is off.
    w<TEditEx>("edtCaminhoUniDANFE")->SetReadOnlyEx(!usar);
    w<QPushButton>("btnCaminhoUniDANFE")->setEnabled(usar);
}

void TfrmConfiguracoesLivres::cbAtivaDeliveryWebClick()
{
    // Called at the end of loading as well as on each click, so the fields match the box from the
    // first showing. Their contents are kept while they are disabled.
    const bool ativo = w<QCheckBox>("cbAtivaDeliveryWeb")->isChecked();
    for (const char *n : {"cbMaquinaDelivery", "edtChave2Me", "edtCredencialIfood", "edtSenhaShIfood", "edtUsuarioIfood", "edtSenhaIfood"})
        w<QWidget>(n)->setEnabled(ativo);
}

// ---- pickers ----------------------------------------------------------------------------------

void TfrmConfiguracoesLivres::BitBtn1Click()
{
    const QString pasta = UserInteraction::instance().directory(QStringLiteral("Selecionar pasta de Schemas."), w<QLineEdit>("edtSchemas")->text());
    // The folder is kept with a closing slash, so "/nfe/schemas" becomes "/nfe/schemas/" and a
    // path that already ends in one is left alone. An empty answer means the operator cancelled,
    // and the old folder stays.
    if (!pasta.isEmpty()) w<QLineEdit>("edtSchemas")->setText(pasta.endsWith(QLatin1Char('/')) ? pasta : pasta + QLatin1Char('/'));
}

void TfrmConfiguracoesLivres::BitBtn3Click()
{
    // Writes the certificate type at once, without waiting for Salvar, and does so before the
    // selector opens on the same connection. The other pickers just fill their boxes and write
    // nothing.
    SetConfig(QStringLiteral("NFe"), QStringLiteral("TipoCertificado"), w<QTabWidget>("pgCertificado")->currentIndex(), m_con, false);
    const TReturnString serie = SeletorCertificado::Selecionar(m_con);
    // When the selector reports an error, the serial number already in the box is kept.
    if (!serie.HasError) w<QLineEdit>("edtNumeroSerieCertificado")->setText(serie.Value);
}

void TfrmConfiguracoesLivres::BitBtn5Click()
{
    const QString arquivo = UserInteraction::instance().openFileName(QStringLiteral("Selecione o Certificado"), QString(),
                                                                     QStringLiteral("Arquivos PFX (*.pfx);;Todos os Arquivos (*)"));
    // An empty name means the dialog was cancelled, and the path in the box is kept. The other
    // file pickers follow the same rule.
    if (!arquivo.isEmpty()) w<QLineEdit>("edtCaminhoA1")->setText(arquivo);
}

void TfrmConfiguracoesLivres::btnArquivoCAsClick()
{
    // Passes the current path to the dialog as its starting point, as the token module picker
    // below does too.
    const QString arquivo = UserInteraction::instance().openFileName(
        QStringLiteral("Selecione o arquivo de ACs confiáveis"), w<QLineEdit>("edtArquivoCAs")->text(),
        QStringLiteral("Certificados PEM (*.pem *.crt *.cer);;Todos os Arquivos (*)"));
    if (!arquivo.isEmpty()) w<QLineEdit>("edtArquivoCAs")->setText(arquivo);
}

void TfrmConfiguracoesLivres::btnModuloPKCS11Click()
{
    const QString arquivo = UserInteraction::instance().openFileName(
        QStringLiteral("Selecione o módulo PKCS#11 do token"), w<QLineEdit>("edtModuloPKCS11")->text(),
        QStringLiteral("Módulos PKCS#11 (*.so);;Todos os Arquivos (*)"));
    if (!arquivo.isEmpty()) w<QLineEdit>("edtModuloPKCS11")->setText(arquivo);
}

void TfrmConfiguracoesLivres::btnCaminhoUniDANFEClick()
{
    // Programs here carry no extension: the list shows what may be run.
    const QString arquivo =
        UserInteraction::instance().openFileName(QStringLiteral("Selecione o Exe do UniDANFE"), QString(), QStringLiteral("Programas (*)"));
    if (!arquivo.isEmpty()) w<QLineEdit>("edtCaminhoUniDANFE")->setText(arquivo);
}

void TfrmConfiguracoesLivres::btnArqConfigUniNFeClick()
{
    const QString arquivo = UserInteraction::instance().openFileName(QStringLiteral("Arquivo de configuração do UNI NFe"),
                                                                     QStringLiteral("UniNfeConfig.xml"),
                                                                     QStringLiteral("UniNfeConfig (UniNfeConfig.xml)"));
    if (arquivo.isEmpty()) return;
    // The path must contain the company's CNPJ, for instance as the name of a folder; the contents
    // of the file are not looked at. The empty test has to be there because contains() is true for
    // an empty text, so without it a company with no CNPJ would accept any file.
    if (DadosEmpresa.CNPJ.isEmpty() || !arquivo.contains(DadosEmpresa.CNPJ)) {
        MsgBox(QStringLiteral("O arquivo selecionado não pertence a esta empresa."), kCaption, kInformacao);
        return;
    }
    w<QLineEdit>("edtArqConfigUniNFe")->setText(arquivo);
}

void TfrmConfiguracoesLivres::btnClienteClick()
{
    w<QPushButton>("btnCliente")->setFocus();
    TlstAuxiliar lista(this, m_con, true);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de Clientes"));
    // The LEFT JOIN keeps customers without a city in the list. Their city columns are null and
    // match no LIKE, but the conditions are joined by OR, so another column still brings the row
    // in. The aliases ID and RazaoSocial are read back by name below and must be changed in both
    // places.
    lista.SQL() = {QStringLiteral("SELECT p.idPessoa AS ID, p.razaoSocial AS RazaoSocial, p.nomeFantasia AS NomeFantasia, "
                                  "p.cpfCnpj AS \"CPF/CNPJ\", c.cidade AS Cidade, c.uf AS UF, p.bairro AS Bairro, p.logradouro AS Logradouro, "
                                  "p.numero AS Numero, p.complemento AS Complemento, p.tel AS Telefone, p.cel AS Celular, p.email AS Email"),
                   QStringLiteral("FROM pessoas AS p LEFT JOIN cidades AS c ON c.codCidade = p.codCidade"),
                   QStringLiteral("WHERE p.tpCliente = 'S' AND (p.idPessoa LIKE \"%%\" OR p.razaoSocial LIKE \"%%\" OR p.nomeFantasia LIKE \"%%\" "
                                  "OR p.cpfCnpj LIKE \"%%\" OR c.cidade LIKE \"%%\" OR c.uf LIKE \"%%\" OR p.bairro LIKE \"%%\" "
                                  "OR p.logradouro LIKE \"%%\" OR p.numero LIKE \"%%\" OR p.complemento LIKE \"%%\" OR p.tel LIKE \"%%\" "
                                  "OR p.cel LIKE \"%%\" OR p.email LIKE \"%%\")"),
                   QStringLiteral("ORDER BY p.idPessoa")};
    lista.Open();
    // Accepting the list is not enough: with no row to take an ID from, the value is invalid and
    // the customer in the box stays as it was.
    if (lista.exec() != QDialog::Accepted || !lista.Valor(QStringLiteral("ID")).isValid()) return;
    // The box gets the id in brackets and then the name, as in "[15] MARIA". Loading puts the
    // stored setting into this box unchanged, so this form is also the one expected in
    // vendas/clienteVendaBalcaoPadrao.
    w<QLineEdit>("edtCliente")->setText(QStringLiteral("[") + lista.Valor(QStringLiteral("ID")).toString() + QStringLiteral("] ") +
                                        lista.Valor(QStringLiteral("RazaoSocial")).toString());
}
