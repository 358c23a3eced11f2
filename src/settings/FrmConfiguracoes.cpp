/*
 * Builds the settings window in code, one tab per subject, and loads it from three sources: the
 * company row (m_mestre), the SAT and INI objects, and the configuration table. Construction
 * creates the controls and then their lists; the first show puts the company row in edit state,
 * loads the values and runs the page rules that enable, hide or clear controls. Controls are not
 * kept in members but fetched by object name through w<T>(), so names tie the parts together.
 * Boxes bound to a company column are flushed to the row before a picker writes to it, because the
 * redisplay that follows overwrites them. While m_carregando is set, the radio and tab handlers
 * stay quiet.
 */
#include "settings/FrmConfiguracoes.h"
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Conversion.h"
#include "core/DataModule.h"
#include "core/EditQuery.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/InstallSettings.h"
#include "core/MachineId.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "core/UserInteraction.h"
#include "core/Connection.h"
#include "lists/LstAuxiliar.h"
#include "printers/MiniImpressora.h"
#include "sale/FinanceiroEstorno.h"
#include "sat/ConfigSat.h"
#include "settings/ImportacaoUniNfe.h"
#include "settings/PaginaRolavel.h"
#include "settings/RegimesISS.h"
#include "ui/ComboBoxEx2.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/RadioGroupEx.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("Configurações");
// Win32 message box flags: 36 is 4 (Yes and No buttons) plus 32 (question icon), and 64 is the
// information icon.
constexpr int MB_YESNOQUESTION = 36, MB_ICONINFORMATION = 64;

// The code in brackets is what ties an entry to the stored column value; the text after it is for
// the operator. Changing a bracketed code would orphan the values already stored.
const QStringList kPerfil = {QStringLiteral("[A] Perfil A"), QStringLiteral("[B] Perfil B")};
const QStringList kTpAtividade = {QStringLiteral("[0] Industrial ou equiparado a industrial"), QStringLiteral("[1] Outros")};
// Position matters here as well as the code: cbCRTChange tests for index 2, which is "[3] Regime
// Normal". An entry inserted before it would move the rule to another regime.
const QStringList kCRT = {QStringLiteral("[1] Simples Nacional"), QStringLiteral("[2] Simples Nacional – excesso"),
                          QStringLiteral("[3] Regime Normal")};
const QStringList kLucro = {QStringLiteral("[R] Real"), QStringLiteral("[P] Presumido")};
const QStringList kAmbiente = {QStringLiteral("[1] Produção"), QStringLiteral("[2] Homologação")};
// Saved and loaded by position, not by text: carregar uses 5 as the default, which is LT_TLSv1_2
// when counting from LT_all as 0. Reordering the list changes the meaning of numbers already
// stored.
const QStringList kSSLType = {QStringLiteral("LT_all"),     QStringLiteral("LT_SSLv2"),   QStringLiteral("LT_SSLv3"),
                              QStringLiteral("LT_TLSv1"),   QStringLiteral("LT_TLSv1_1"), QStringLiteral("LT_TLSv1_2"),
                              QStringLiteral("LT_TLSv1_3"), QStringLiteral("LT_SSHv2")};
// The order has to follow the enumeration behind TBalanca::Modelo(), since carregar casts that
// value straight to a list index: 0 selects balNenhum, 2 selects balToledo. New models belong
// where their enumerator stands.
const QStringList kBalancas = {
    "balNenhum", "balFilizola", "balToledo", "balToledo2090", "balToledo2180", "balUrano", "balLucasTec", "balMagna",
    "balDigitron", "balMagellan", "balUranoPOP", "balLider", "balRinnert", "balMuller", "balSaturno", "balAFTS",
    "balGenerica", "balLibratek", "balMicheletti", "balAlfa", "balToledo9091_8530_8540", "balWeightechWT1000",
    "balMarelCG62XL", "balWeightechWT3000_ABS", "balToledo2090N", "balToledoBCS21", "balPrecision", "balDigitron_UL",
    "balLibratekWT3000IR", "balToledoTi420"};

// What the printer maker leaves usable: port, printer, baud rate, preview, logo key codes.
struct RegraFabricante {
    // regraFabricante fills these flags by position, so a field added or moved here shifts the
    // meaning of its rows without a compile error.
    bool porta, impressora, baud, previa, keyCodes;
};
// Maps the code of the chosen maker to the controls that cbFabricanteChange leaves enabled. Code
// 2, for instance, gives printer and preview but no port, baud rate or key codes.
RegraFabricante regraFabricante(int codigo)
{
    // Two families show up in the rows: makers 2 and 6 work through a named printer with preview,
    // the other listed ones through a port. Among those, 1 and 5 also take a baud rate, and 0 is
    // the one without logo key codes.
    switch (codigo) {
    case 0: return {true, false, false, false, false};
    case 1: return {true, false, true, false, true};
    case 2: return {false, true, false, true, false};
    case 4: return {true, false, false, false, true};
    case 5: return {true, false, true, false, true};
    case 6: return {false, true, false, true, false};
    case 7: return {true, false, false, false, true};
    case 8: return {true, false, false, false, true};
    default: return {false, false, false, false, false};   // 3 "Nenhuma" and anything unknown
    }
}

// Reads a setting as an integer by way of its text, so a number and a numeric string give the same
// result. " 12 " yields 12; an empty, null, non-numeric or overflowing value yields padrao.
int inteiroOu(const QVariant &v, int padrao)
{
    // toInt() returns 0 on failure, and 0 is a legitimate setting for several keys, so the flag
    // has to tell the two apart.
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : padrao;
}

// A combo with the stored value: selected by text, added first when the list lacks it.
void selecionarOuAcrescentar(QComboBox *c, const QString &valor)
{
    // MatchFixedString alone ignores case; the second flag makes the comparison exact, which
    // matters for device paths.
    int i = c->findText(valor, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // An empty value that the list lacks adds no blank entry: i stays -1 and nothing is selected.
    // A port that is stored but not listed at the moment is appended, so opening the window does
    // not lose it.
    if (i < 0 && !valor.isEmpty()) {
        c->addItem(valor);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}
}

// The company row is not read here; that waits for the first show. The connection must already
// work, though, because preencherListas runs queries.
TfrmConfiguracoes::TfrmConfiguracoes(QWidget *parent)
    : QWidget(parent), m_con(TDM1::GetInstance().ZConnection())
{
    setObjectName(QStringLiteral("frmConfiguracoes"));
    setWindowTitle(kCaption);
    setMinimumSize(570, 635);
    // Without the title bar buttons the operator leaves through Salvar or Cancelar. The flags are
    // changed before the window is shown, as setWindowFlags() hides a widget that is already
    // visible.
    setWindowFlags(windowFlags() & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));
    // The pages come first: preencherListas finds its combos by name, so they have to exist by
    // then.
    criarPaginas();
    preencherListas();
}

TfrmConfiguracoes::~TfrmConfiguracoes() = default;

// ---- controls -------------------------------------------------------------------------------

TEditEx *TfrmConfiguracoes::caixa(const QString &nome, bool maiusculas)
{
    // The window is the parent for now; a layout or setParent() moves the box to its page later.
    // The object name is the key for w<T>() and must be unique across the tabs, not just within
    // one.
    auto *e = new TEditEx(this);
    e->setObjectName(nome);
    e->SetUpperCase(maiusculas);
    return e;
}

// A password or code: kept as typed and shown as "*".
TEditEx *TfrmConfiguracoes::senha(const QString &nome)
{
    TEditEx *e = caixa(nome, false);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// Creates a box tied to a column of the company row. mostrarEmpresa fills it from the row and
// gravarCaixasEmpresa writes it back, except when it is read-only: such columns get their value
// from a picker or are just shown.
TEditEx *TfrmConfiguracoes::caixaEmpresa(const QString &nome, const QString &coluna, bool somenteLeitura, bool maiusculas)
{
    TEditEx *e = caixa(nome, maiusculas);
    e->SetReadOnlyEx(somenteLeitura);
    // This registration is what binds the box. One created with caixa() alone is left out of both
    // directions and must be loaded by hand, as carregar does.
    m_camposEmpresa.append({e, coluna});
    return e;
}

QPushButton *TfrmConfiguracoes::botao(const QString &nome, const QString &texto)
{
    auto *b = new QPushButton(texto, this);
    b->setObjectName(nome);
    return b;
}

// Lists that depend on the database or on other classes are left empty here and filled by
// preencherListas or by a page rule.
TComboBoxEx2 *TfrmConfiguracoes::combo(const QString &nome, const QStringList &itens)
{
    auto *c = new TComboBoxEx2(this);
    c->setObjectName(nome);
    c->addItems(itens);
    // QComboBox selects the first item added to an empty list by itself. Resetting to -1 keeps an
    // unset value from looking like a choice of the first entry.
    c->SetItemIndex(-1);
    return c;
}

// The range also acts on loading: setValue() clamps, so a stored value outside the limits appears
// as the nearest bound. With 4 to 20, a stored 2 shows as 4.
QSpinBox *TfrmConfiguracoes::spin(const QString &nome, int minimo, int maximo)
{
    auto *s = new QSpinBox(this);
    s->setObjectName(nome);
    s->setRange(minimo, maximo);
    return s;
}

QCheckBox *TfrmConfiguracoes::check(const QString &nome, const QString &texto)
{
    auto *c = new QCheckBox(texto, this);
    c->setObjectName(nome);
    return c;
}

// Items are numbered by their position in the list, and the page rules compare ItemIndex() with
// these numbers. The order of the texts is therefore part of the rules.
TRadioGroupEx *TfrmConfiguracoes::radio(const QString &nome, const QString &titulo, const QStringList &itens)
{
    auto *r = new TRadioGroupEx(this);
    r->setObjectName(nome);
    r->setTitle(titulo);
    for (int i = 0; i < itens.size(); ++i) r->AddItem(itens[i], i);
    return r;
}

namespace {
// Puts several controls, usually a box and its picker button, into a single form row.
QWidget *linha(std::initializer_list<QWidget *> ws)
{
    // Created without a parent: the form layout that receives the row takes it over, and the
    // controls move from the window into this box.
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    // The default margins would make these rows taller than the plain ones and push their boxes
    // out of line.
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : ws) l->addWidget(w);
    return box;
}
// Wraps a layout in a named box. Naming the box lets the page rules show, hide or disable its
// controls in one call, as cbNFCeClick and rgRedeTipoLanClick do. The layout must not belong to
// another widget yet.
QGroupBox *grupo(const QString &nome, const QString &titulo, QLayout *layout)
{
    auto *g = new QGroupBox(titulo);
    g->setObjectName(nome);
    g->setLayout(layout);
    return g;
}
}

void TfrmConfiguracoes::criarPaginas()
{
    auto *raiz = new QVBoxLayout(this);
    m_paginas = new QTabWidget(this);
    m_paginas->setObjectName(QStringLiteral("pcConfiguracoes"));
    // The builders run in tab order, and each one returns a page whose object name identifies it
    // later. Page rules must not run before the last builder is done, as they look up controls by
    // name.
    m_paginas->addTab(PaginaRolavel(paginaEmpresa()), QStringLiteral("Cadastro da Empresa"));
    m_paginas->addTab(PaginaRolavel(paginaContador()), QStringLiteral("Contador"));
    m_paginas->addTab(PaginaRolavel(paginaConexao()), QStringLiteral("Conexão"));
    m_paginas->addTab(PaginaRolavel(paginaNFe()), QStringLiteral("NF-e/ NFC-e/MDF-e"));
    m_paginas->addTab(PaginaRolavel(paginaSat()), QStringLiteral("SAT/MFe"));
    m_paginas->addTab(PaginaRolavel(paginaNFSe()), QStringLiteral("NFSe"));
    m_paginas->addTab(PaginaRolavel(paginaImpressora()), QStringLiteral("MINI-IMPRESSORA"));
    m_paginas->addTab(PaginaRolavel(paginaRecarga()), QStringLiteral("Recarga on-line"));
    m_paginas->addTab(PaginaRolavel(paginaTef()), QStringLiteral("TEF"));
    m_paginas->addTab(PaginaRolavel(paginaBalanca()), QStringLiteral("Balança"));
    m_paginas->addTab(PaginaRolavel(paginaGeral()), QStringLiteral("Geral"));
    raiz->addWidget(m_paginas);
    // Connected after the tabs were added, since adding the first one already emits
    // currentChanged. The NFSe page is refreshed on each visit because its lists come from the
    // company row, which may have changed on another tab, for example through the city picker.
    connect(m_paginas, &QTabWidget::currentChanged, this, [this](int i) {
        const auto *area = qobject_cast<QScrollArea *>(m_paginas->widget(i));
        // The tab holds a scroll area, and the named page is the widget inside it. Testing the
        // name rather than the index keeps this working when tabs are reordered.
        if (area && area->widget()->objectName() == QLatin1String("tsNFSe") && !m_carregando)
            ErrorReport::guard([this] { tsNFSeShow(); });
    });

    // showEvent finds this button by name to disable it when loading fails.
    QPushButton *ok = botao(QStringLiteral("BtnOk"), QStringLiteral("Salvar"));
    ok->setToolTip(QStringLiteral("Salvar e Sair"));
    QPushButton *cancel = botao(QStringLiteral("BtnCancel"), QStringLiteral("Cancelar"));
    cancel->setToolTip(QStringLiteral("Cancelar e Sair"));
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(ok);
    barra->addWidget(cancel);
    raiz->addLayout(barra);
    // Qt does not support exceptions passing through its event loop, so the handlers are wrapped
    // and ErrorReport receives what they throw.
    connect(ok, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnOkClick(); }));
    connect(cancel, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnCancelClick(); }));
}

// The boxes are bound to columns of the company row; the combos are not, and carregar sets them
// one by one.
QWidget *TfrmConfiguracoes::paginaEmpresa()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsEmpresa"));
    auto *f = new QFormLayout(p);
    f->addRow(QStringLiteral("Razão Social"), caixaEmpresa(QStringLiteral("DBENumReg"), QStringLiteral("razaoSocial"), true));
    f->addRow(QStringLiteral("Nome Fantasia"), caixaEmpresa(QStringLiteral("DBEdit1"), QStringLiteral("nomeFantasia"), true));
    f->addRow(QStringLiteral("CNPJ"), caixaEmpresa(QStringLiteral("dbEdtCNPJ"), QStringLiteral("cnpj"), true));
    f->addRow(QStringLiteral("Ins. Estadual"), caixaEmpresa(QStringLiteral("dbeIe"), QStringLiteral("ie")));
    // Digits-only columns with a limit of 15 characters go through this list: another tuple of
    // object name, column and label adds one.
    for (const auto &[nome, coluna, rotulo] : {std::tuple{"DBEdit4", "im", "Ins. Municipal"}}) {
        TEditEx *e = caixaEmpresa(QString::fromLatin1(nome), QString::fromLatin1(coluna));
        e->SetNumbersOnly(true);
        e->setMaxLength(15);
        f->addRow(QString::fromUtf8(rotulo), e);
    }
    f->addRow(QStringLiteral("UF"), caixaEmpresa(QStringLiteral("DBEdit5"), QStringLiteral("uf"), true));
    QPushButton *cidade = botao(QStringLiteral("btnCidade"), QStringLiteral(". . ."));
    // The city name is read-only because it has to agree with UF and codCidade. The picker writes
    // the three together.
    f->addRow(QStringLiteral("Cidade"), linha({caixaEmpresa(QStringLiteral("DBEdit6"), QStringLiteral("cidade"), true), cidade}));
    connect(cidade, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnCidadeClick(); }));
    f->addRow(QStringLiteral("Bairro"), caixaEmpresa(QStringLiteral("DBEdit7"), QStringLiteral("bairro")));
    f->addRow(QStringLiteral("Logradouro"), caixaEmpresa(QStringLiteral("DBEdit8"), QStringLiteral("logradouro")));
    f->addRow(QStringLiteral("Numero"), caixaEmpresa(QStringLiteral("DBEdit9"), QStringLiteral("numero")));
    f->addRow(QStringLiteral("Complemento"), caixaEmpresa(QStringLiteral("DBEdit10"), QStringLiteral("complemento")));
    f->addRow(QStringLiteral("CEP"), caixaEmpresa(QStringLiteral("DBEdit11"), QStringLiteral("cep")));
    TEditEx *tel = caixaEmpresa(QStringLiteral("DBEdit12"), QStringLiteral("tel"));
    tel->SetNumbersOnly(true);
    tel->setMaxLength(15);
    f->addRow(QStringLiteral("Telefone"), tel);
    f->addRow(QStringLiteral("e-mail"), caixaEmpresa(QStringLiteral("DBEdit13"), QStringLiteral("email")));
    f->addRow(QStringLiteral("Home Page"), caixaEmpresa(QStringLiteral("DBEdit14"), QStringLiteral("homePage")));
    TEditEx *cpf = caixaEmpresa(QStringLiteral("DBEditEx1"), QStringLiteral("cpf"));
    cpf->SetNumbersOnly(true);
    cpf->setMaxLength(15);
    f->addRow(QStringLiteral("CPF"), cpf);
    f->addRow(QStringLiteral("SULFRAMA"), caixaEmpresa(QStringLiteral("DBEditEx2"), QStringLiteral("Suframa")));
    f->addRow(QStringLiteral("Perfil SPED"), combo(QStringLiteral("cbPerfil"), kPerfil));
    f->addRow(QStringLiteral("Tipo de atividade (SPED)"), combo(QStringLiteral("cbTpAtividade"), kTpAtividade));
    f->addRow(QStringLiteral("Dia Pg ICMS"), caixaEmpresa(QStringLiteral("DBEditEx22"), QStringLiteral("diaPagamentoICMS")));
    TComboBoxEx2 *crt = combo(QStringLiteral("cbCRT"), kCRT);
    f->addRow(QStringLiteral("Código de Regime Tributário"), crt);
    // The tax regime decides whether cbLucro can be used. Connecting before cbLucro exists works
    // because the lookup happens when the handler runs, not here.
    connect(crt, &TComboBoxEx2::Change, this, ErrorReport::guarded([this] { cbCRTChange(); }));
    f->addRow(QStringLiteral("Lucro"), combo(QStringLiteral("cbLucro"), kLucro));
    f->addRow(QStringLiteral("Cód da Receita"), caixaEmpresa(QStringLiteral("DBEditEx4"), QStringLiteral("codigoReceita")));
    // Selected by position from RegTribIssqn(), so the order must follow that enumeration. The
    // blank entry at the end is position 5.
    f->addRow(QStringLiteral("Regime Tributario ISSQN"),
              combo(QStringLiteral("cbRegTribISSQN"), {QStringLiteral("Microempresa Municipal"), QStringLiteral("Estimativa"),
                                                       QStringLiteral("Sociedade Profissionais"), QStringLiteral("Cooperativa"),
                                                       QStringLiteral("MEI"), QString()}));
    // carregar turns the stored flag into a position, so "Não" has to stay first (0) and "Sim"
    // second (1).
    f->addRow(QStringLiteral("Indicador Rateio ISSQN"), combo(QStringLiteral("cbIndRatISSQN"), {QStringLiteral("[N] Não"), QStringLiteral("[S] Sim")}));
    return p;
}

QWidget *TfrmConfiguracoes::paginaContador()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsContador"));
    auto *f = new QFormLayout(p);
    // Label, column and read-only flag of each accountant box. City and UF are read-only because
    // the city picker writes them along with the city code.
    const struct { const char *rotulo, *coluna; bool leitura; } campos[] = {
        {"Nome", "contadorNome", false},          {"CPF", "contadorCpf", false},
        {"CRC", "contadorCrc", false},            {"CNPJ do Escrtório", "contadorCnpj", false},
        {"Cidade", "contadorcidade", true},       {"UF", "contadoruf", true},
        {"Bairro", "contadorBairro", false},      {"Logradouro", "contadorLogradouro", false},
        {"Número", "contadorNumero", false},      {"Complemento", "contadorComplemento", false},
        {"CEP", "contadorCep", false},            {"Telefone", "contadorTel", false},
        {"Fax", "contadorFax", false},            {"E-mail", "contadorEMail", false},
    };
    for (const auto &c : campos) {
        const QString coluna = QString::fromLatin1(c.coluna);
        // The object name is derived from the column, so contadorCpf becomes edt_contadorCpf.
        // Renaming a column here renames the control too.
        TEditEx *e = caixaEmpresa(QStringLiteral("edt_") + coluna, coluna, c.leitura);
        // One button serves both read-only boxes: BitBtn2Click fills city and UF in a single pass.
        if (coluna == QLatin1String("contadorcidade")) {
            QPushButton *b = botao(QStringLiteral("BitBtn2"), QStringLiteral(". . ."));
            connect(b, &QPushButton::clicked, this, ErrorReport::guarded([this] { BitBtn2Click(); }));
            f->addRow(QString::fromUtf8(c.rotulo), linha({e, b}));
        } else {
            f->addRow(QString::fromUtf8(c.rotulo), e);
        }
    }
    return p;
}

// Nothing on this page belongs to the company row. The server boxes come from the INI object,
// while the two numbers under Multi Server come from the MYSQL group of the configuration table.
QWidget *TfrmConfiguracoes::paginaConexao()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsConexao"));
    auto *v = new QVBoxLayout(p);
    auto *s = new QFormLayout;
    s->addRow(QStringLiteral("Data Base"), caixa(QStringLiteral("edtLocalDataBase"), false));
    s->addRow(QStringLiteral("Host Name"), caixa(QStringLiteral("edtLocalHostName"), false));
    TEditEx *senha = caixa(QStringLiteral("EdtLocalPassword"), false);
    senha->setEchoMode(QLineEdit::Password);
    s->addRow(QStringLiteral("Password"), senha);
    // The port is a text box limited to digits, so it is loaded through QString::number rather
    // than setValue().
    TEditEx *porta = caixa(QStringLiteral("edtLocalPort"));
    porta->SetNumbersOnly(true);
    s->addRow(QStringLiteral("Port"), porta);
    s->addRow(QStringLiteral("User"), caixa(QStringLiteral("edtLocalUser"), false));
    v->addWidget(grupo(QStringLiteral("gbServidor"), QStringLiteral("Servidor"), s));
    auto *m = new QFormLayout;
    m->addRow(QStringLiteral("Qtde. Servidores"), spin(QStringLiteral("seQtdeServidores"), 0, 9999));
    m->addRow(QStringLiteral("ID do Servidor"), spin(QStringLiteral("seIdServidor"), 0, 9999));
    v->addWidget(grupo(QStringLiteral("gbMultiServer"), QStringLiteral("Multi Server"), m));
    v->addStretch();
    return p;
}

// Mixes three kinds of control: boxes bound to the company row, settings of the configuration
// table, and lists filled later. rgEmissorNFeClick then decides which of them can be edited for
// the chosen emitter.
QWidget *TfrmConfiguracoes::paginaNFe()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsNFe"));
    auto *v = new QVBoxLayout(p);
    auto *f = new QFormLayout;
    TEditEx *cnae = caixaEmpresa(QStringLiteral("DBEditEx3"), QStringLiteral("cnae"));
    cnae->setToolTip(QStringLiteral("Classificação Nacional de Atividades Econômicas"));
    QPushButton *bCnae = botao(QStringLiteral("BitBtn9"), QStringLiteral(". . ."));
    connect(bCnae, &QPushButton::clicked, this, ErrorReport::guarded([this] { BitBtn9Click(); }));
    f->addRow(QStringLiteral("CNAE Principal"), linha({cnae, bCnae}));
    // Label, box name, column and button name. The button name is also the key into the table of
    // escolherPasta, so both tables must spell it alike, "btnAgardando" included.
    const struct { const char *rotulo, *edit, *coluna, *botao; } pastas[] = {
        {"Aguardando", "dbeNfeAguardando", "aguardando", "btnAgardando"}, {"Enviar", "dbeNfeEnviar", "enviar", "btnEnviar"},
        {"Enviadas", "dbeNfeEnviadas", "enviadas", "btnEnviadas"},         {"Recusadas", "dbeNfeRecusadas", "recusadas", "btnRecusadas"},
        {"Retorno", "dbeNfeRetorno", "retorno", "btnRetorno"},
    };
    for (const auto &d : pastas) {
        // Folders on Linux are case-sensitive: a path keeps its case.
        TEditEx *e = caixaEmpresa(QString::fromLatin1(d.edit), QString::fromLatin1(d.coluna), false, false);
        const QString nomeBotao = QString::fromLatin1(d.botao);
        QPushButton *b = botao(nomeBotao, QStringLiteral("..."));
        // The name is captured by value because the variable ends with this turn of the loop while
        // the slot stays connected.
        connect(b, &QPushButton::clicked, this, ErrorReport::guarded([this, nomeBotao] { escolherPasta(nomeBotao); }));
        // A real label is used instead of a plain text so that one of them can be renamed later:
        // rgEmissorNFeClick turns "Aguardando" into "XML Temporário" for the monitor. Comparing
        // through string_view compares the characters, not the pointers.
        auto *rotulo = new QLabel(QString::fromUtf8(d.rotulo));
        if (d.coluna == std::string_view("aguardando")) rotulo->setObjectName(QStringLiteral("lblAguardando"));
        f->addRow(rotulo, linha({e, b}));
    }
    f->addRow(QStringLiteral("Ambiente"), combo(QStringLiteral("cbAmbiente"), kAmbiente));
    f->addRow(QStringLiteral("Prazo cancel. (hs)"), spin(QStringLiteral("edtPrasoCancelamento"), 0, 99999));
    f->addRow(QStringLiteral("Formato pasta"), caixa(QStringLiteral("edtFormatoSubPastas")));
    QCheckBox *nfce = check(QStringLiteral("cbNFCe"), QStringLiteral("Usar NFC-e"));
    // clicked is emitted for the operator but not for setChecked(), so loading the stored value
    // does not run the rule. FormShow calls it by hand afterwards.
    connect(nfce, &QCheckBox::clicked, this, ErrorReport::guarded([this] { cbNFCeClick(); }));
    f->addRow(nfce);
    auto *g = new QFormLayout;
    g->addRow(QStringLiteral("Id Token"), caixaEmpresa(QStringLiteral("dbeNFCeIdToken"), QStringLiteral("idToken")));
    g->addRow(QStringLiteral("CSC"), caixaEmpresa(QStringLiteral("dbeNFCeCSC"), QStringLiteral("csc")));
    g->addRow(QStringLiteral("Natureza de Operação"), combo(QStringLiteral("cbNatOp")));
    f->addRow(grupo(QStringLiteral("gbNFCe"), QString(), g));
    TRadioGroupEx *emissor = radio(QStringLiteral("rgEmissorNFe"), QStringLiteral("Emissor NFe"),
                                   {QStringLiteral("Próprio"), QStringLiteral("UniNFe"), QStringLiteral("Monitor")});
    // Ignored while carregar sets the stored choice, when other controls may still hold no value.
    // FormShow applies the rule once after loading.
    connect(emissor, &TRadioGroupEx::Change, this, [this] {
        if (!m_carregando) ErrorReport::guard([this] { rgEmissorNFeClick(); });
    });
    f->addRow(emissor);
    v->addLayout(f);

    auto *r = new QFormLayout;
    r->addRow(check(QStringLiteral("cbAjustarAguardar"), QStringLiteral("Ajustar Automaticamente prop. \"Aguardar\"")));
    // The lower limits here equal the defaults used by carregar. A smaller stored number is lifted
    // to them: an interval of 1000 appears as 1500.
    r->addRow(QStringLiteral("Tentativas"), spin(QStringLiteral("seTentativaEmissao"), 4, 20));
    r->addRow(QStringLiteral("Intervalo"), spin(QStringLiteral("seIntervaloEmissao"), 1500, 30000));
    QSpinBox *aguardar = spin(QStringLiteral("seAguardarConsulta"), 1500, 300000);
    aguardar->setToolTip(QStringLiteral("Aguardar quantos segundos para primeira consulta de retorno de envio"));
    r->addRow(QStringLiteral("Aguardar"), aguardar);
    r->addRow(QStringLiteral("TimeOut"), spin(QStringLiteral("seTimeOut"), 30000, 300000));
    r->addRow(QStringLiteral("SSL Type"), combo(QStringLiteral("cbSSLType")));
    // Stored by position: 0 is "3.10" and 1 is "4.00", which is the default.
    r->addRow(QStringLiteral("Versão NFCe"), combo(QStringLiteral("cbVersaoNFe"), {QStringLiteral("3.10"), QStringLiteral("4.00")}));
    v->addWidget(grupo(QStringLiteral("gbRetornoEnvio"), QStringLiteral("Retorno de Envio de NFe"), r));

    auto *imp = new QGridLayout;
    // These names are repeated in the table of carregar, where each is paired with its
    // configuration key. A tax added here needs a row there too, or its box stays unticked.
    const struct { const char *nome, *texto; } impostos[] = {
        {"cbImpSaidaIcms", "ICMS"},  {"cbImpSaidaICmsSt", "ICMS ST"}, {"cbImpSaidaPis", "PIS"},       {"cbImpSaidaCofins", "COFINS"},
        {"cbImpSaidaIpi", "IPI"},    {"cbImpSaidaFCPSt", "FCP ST"},   {"cbImpSaidaFCP", "FCP"},       {"cbImpSaidaFCPStRet", "FCP ST Ret"},
    };
    int i = 0;
    for (const auto &d : impostos) {
        // Four boxes to a row: the sixth entry, FCP ST, has i = 5 and lands in row 1, column 1.
        imp->addWidget(check(QString::fromLatin1(d.nome), QString::fromLatin1(d.texto)), i / 4, i % 4);
        ++i;
    }
    v->addWidget(grupo(QStringLiteral("gbImpostosSaida"), QStringLiteral("Informar impostos de saída manualmente para:"), imp));
    QPushButton *uni = botao(QStringLiteral("btnImportarConfigUniNfe"), QStringLiteral("Importar Configurações do UniNFe"));
    connect(uni, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnImportarConfigUniNfeClick(); }));
    v->addWidget(uni);
    v->addStretch();
    return p;
}

// The page is itself a tab widget with the tabs Dados, Rede and Impressão, so its object name sits
// on that widget.
QWidget *TfrmConfiguracoes::paginaSat()
{
    auto *abas = new QTabWidget;
    abas->setObjectName(QStringLiteral("tsSat"));

    auto *dados = new QWidget;
    auto *f = new QFormLayout(dados);
    // A path with its picker; paths keep their case, as Linux names are case-sensitive.
    const auto comBotao = [&](const char *rotulo, const char *edit, const char *nomeBotao) {
        const QString b = QString::fromLatin1(nomeBotao);
        QPushButton *btn = botao(b, QStringLiteral("..."));
        // b is copied into the slot, which outlives this call. The enclosing lambda holds f by
        // reference and is used within this function alone.
        connect(btn, &QPushButton::clicked, this, ErrorReport::guarded([this, b] { escolherPasta(b); }));
        f->addRow(QString::fromUtf8(rotulo), linha({caixa(QString::fromLatin1(edit), false), btn}));
    };
    comBotao("Arq.Log - SAT:", "edtLog", "btnArqLog");
    comBotao("Nome DLL - SAT:", "edtNomeDLL", "btnNomeDLL");
    f->addRow(QStringLiteral("Código de Ativação"), senha(QStringLiteral("edtCodigoAtivacao")));
    f->addRow(QStringLiteral("Num.Caixa"), spin(QStringLiteral("seNumeroCaixa"), 1, 999));
    f->addRow(QStringLiteral("Pág.Código:"), spin(QStringLiteral("sePagCod"), 0, 65001));
    TEditEx *versao = caixa(QStringLiteral("edtVersaoEnt"));
    // The window watches this box's key presses; eventFilter recognises it by its object name, so
    // a rename has to be made in both places.
    versao->installEventFilter(this);
    f->addRow(QStringLiteral("Versão"), versao);
    f->addRow(QStringLiteral("Ambiente"), combo(QStringLiteral("cbAmbienteSAT")));
    f->addRow(QStringLiteral("Modelo"), combo(QStringLiteral("cbModeloSat")));
    f->addRow(QStringLiteral("Assinatura"), caixa(QStringLiteral("edtAssinatura"), false));
    f->addRow(radio(QStringLiteral("rgEquipamentoSAT"), QStringLiteral("Equipamento"),
                    {QStringLiteral("Nenhum"), QStringLiteral("SAT"), QStringLiteral("MFe")}));
    comBotao("Diretório XML:", "edtDiretorioXML", "btnDiretorioXML");
    comBotao("Integrador Input - MFe:", "edtIntegradorInput", "btnIntegradorInput");
    comBotao("Integrador Output - MFe:", "edtIntegradorOutput", "btnIntegradorOutput");
    f->addRow(QStringLiteral("Chave de Acesso do Validador - MFe"), caixa(QStringLiteral("edtChaveAcessoValidador"), false));
    f->addRow(check(QStringLiteral("cbDeliveryVFPe"), QStringLiteral("Liberar Delivery VFPe")));
    f->addRow(check(QStringLiteral("cbTransmitirVFPePosteriormente"), QStringLiteral("Transmitir VFPe Posteriormente")));
    abas->addTab(dados, QStringLiteral("Dados"));

    auto *rede = new QWidget;
    auto *v = new QVBoxLayout(rede);
    // Position 1, WIFI, is what shows the WiFi group in rgRedeTipoInterClick.
    TRadioGroupEx *inter = radio(QStringLiteral("rgRedeTipoInter"), QStringLiteral("Tipo Rede"), {QStringLiteral("ETHE"), QStringLiteral("WIFI")});
    connect(inter, &TRadioGroupEx::Change, this, [this] { if (!m_carregando) ErrorReport::guard([this] { rgRedeTipoInterClick(); }); });
    v->addWidget(inter);
    auto *wifi = new QFormLayout;
    wifi->addRow(QStringLiteral("SSID:"), caixa(QStringLiteral("edtRedeSSID")));
    wifi->addRow(QStringLiteral("Seg:"), combo(QStringLiteral("cbRedeSeg")));
    wifi->addRow(QStringLiteral("Senha"), senha(QStringLiteral("edtRedeCodigo")));
    v->addWidget(grupo(QStringLiteral("gbWifi"), QStringLiteral("WiFi"), wifi));
    // The positions drive rgRedeTipoLanClick: 0 shows no group, 1 shows PPPoE and 2 shows the
    // fixed address.
    TRadioGroupEx *lan = radio(QStringLiteral("rgRedeTipoLan"), QStringLiteral("Tipo Lan"),
                               {QStringLiteral("DHCP"), QStringLiteral("PPPoE"), QStringLiteral("IPFIX")});
    connect(lan, &TRadioGroupEx::Change, this, [this] { if (!m_carregando) ErrorReport::guard([this] { rgRedeTipoLanClick(); }); });
    v->addWidget(lan);
    auto *ppp = new QFormLayout;
    ppp->addRow(QStringLiteral("Usuario"), caixa(QStringLiteral("edtRedeUsuario")));
    ppp->addRow(QStringLiteral("Senha"), senha(QStringLiteral("edtRedeSenha")));
    v->addWidget(grupo(QStringLiteral("gbPPPoE"), QStringLiteral("PPPoE"), ppp));
    auto *ip = new QFormLayout;
    ip->addRow(QStringLiteral("IP"), caixa(QStringLiteral("edtRedeIP")));
    ip->addRow(QStringLiteral("Mask"), caixa(QStringLiteral("edtRedeMask")));
    ip->addRow(QStringLiteral("Gateway"), caixa(QStringLiteral("edtRedeGW")));
    ip->addRow(QStringLiteral("DNS1"), caixa(QStringLiteral("edtRedeDNS1")));
    ip->addRow(QStringLiteral("DNS2"), caixa(QStringLiteral("edtRedeDNS2")));
    v->addWidget(grupo(QStringLiteral("gbIPFixo"), QStringLiteral("IP Fixo"), ip));
    auto *px = new QFormLayout;
    TComboBoxEx2 *modo = combo(QStringLiteral("cbRedeProxy"));
    // Connected without a guard because cbRedeProxyChange catches and logs its own errors.
    connect(modo, &TComboBoxEx2::Change, this, [this] { cbRedeProxyChange(); });
    px->addRow(modo);
    px->addRow(QStringLiteral("IP"), caixa(QStringLiteral("edtRedeProxyIP")));
    px->addRow(QStringLiteral("Porta"), spin(QStringLiteral("seRedeProxyPorta"), 0, 999999));
    px->addRow(QStringLiteral("Usuario"), caixa(QStringLiteral("edtRedeProxyUser")));
    px->addRow(QStringLiteral("Senha"), senha(QStringLiteral("edtRedeProxySenha")));
    v->addWidget(grupo(QStringLiteral("gbProxy"), QStringLiteral("Proxy"), px));
    abas->addTab(rede, QStringLiteral("Rede"));

    auto *impressao = new QWidget;
    auto *iv = new QVBoxLayout(impressao);
    iv->addWidget(check(QStringLiteral("cbImprimir1Linha"), QStringLiteral("Imprimir Item em 1 Linha")));
    iv->addStretch();
    abas->addTab(impressao, QStringLiteral("Impressão"));
    return abas;
}

QWidget *TfrmConfiguracoes::paginaNFSe()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsNFSe"));
    auto *f = new QFormLayout(p);
    // Left empty: the entries depend on the company's municipality, and CarregarRegimesISS fills
    // them from the row.
    f->addRow(QStringLiteral("Tributação ISS"), combo(QStringLiteral("cbTributacaoISS")));
    QPushButton *pasta = botao(QStringLiteral("btnPastaISS"), QStringLiteral("..."));
    connect(pasta, &QPushButton::clicked, this, ErrorReport::guarded([this] { escolherPasta(QStringLiteral("btnPastaISS")); }));
    f->addRow(QStringLiteral("Pasta de arquivos"), linha({caixaEmpresa(QStringLiteral("DBEditEx25"), QStringLiteral("pastaISS"), false, false), pasta}));
    f->addRow(QStringLiteral("Percentual"), caixaEmpresa(QStringLiteral("DBEditEx26"), QStringLiteral("pNfse")));
    // The model just mirrors the column cnaeSecundarios, which holds the codes separated by
    // commas. The buttons change the column and then rebuild the model from it.
    m_cnaes = new QStandardItemModel(this);
    auto *grade = new TDBGridEx(this);
    grade->setObjectName(QStringLiteral("dbgCnaes"));
    grade->setModel(m_cnaes);
    // Editing in the grid would change the model without touching the column, so it is switched
    // off.
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at a time, since btnCnaesDeleteClick removes the code of the current row.
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
    QPushButton *add = botao(QStringLiteral("btnCnaesAdd"), QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Adicionar um Sócio"));
    QPushButton *del = botao(QStringLiteral("btnCnaesDelete"), QStringLiteral("-"));
    del->setToolTip(QStringLiteral("Apagar um Sócio"));
    connect(add, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnCnaesAddClick(); }));
    connect(del, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnCnaesDeleteClick(); }));
    auto *g = new QVBoxLayout;
    g->addWidget(grade);
    g->addWidget(linha({add, del}));
    f->addRow(grupo(QStringLiteral("gbCnaes"), QStringLiteral("CNAEs secundários"), g));
    return p;
}

QWidget *TfrmConfiguracoes::paginaImpressora()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsMiniImpressora"));
    auto *f = new QFormLayout(p);
    TComboBoxEx2 *fab = combo(QStringLiteral("cbFabricante"));
    connect(fab, &TComboBoxEx2::Change, this, ErrorReport::guarded([this] { cbFabricanteChange(); }));
    f->addRow(QStringLiteral("Fabricante"), fab);
    // Stays empty until a maker is known; cbFabricanteChange fills it with that maker's models.
    f->addRow(QStringLiteral("Impressora"), combo(QStringLiteral("cbImpressora")));
    TComboBoxEx2 *porta = combo(QStringLiteral("cbPorta"));
    // Editable, so a port that the list does not offer can be typed.
    porta->setEditable(true);
    f->addRow(QStringLiteral("Porta"), porta);
    f->addRow(QStringLiteral("Baud rate"), combo(QStringLiteral("cbBaudRate")));
    f->addRow(QStringLiteral("Mensagem promocional"), caixa(QStringLiteral("edtMensagem")));
    f->addRow(QStringLiteral("KC1"), spin(QStringLiteral("seLogoKC1"), -1, 126));
    f->addRow(QStringLiteral("KC2"), spin(QStringLiteral("seLogoKC2"), -1, 126));
    f->addRow(check(QStringLiteral("cbLogoLateral"), QStringLiteral("Logo Lateral")));
    f->addRow(check(QStringLiteral("cbQRCodeLateral"), QStringLiteral("QRCode Lateral")));
    f->addRow(check(QStringLiteral("cbBaixaAutomatica"), QStringLiteral("Baixa automatica de valores")));
    f->addRow(check(QStringLiteral("cbComprovante"), QStringLiteral("Imprimir Comprovante sem Confirmação")));
    f->addRow(check(QStringLiteral("cbPreVisualizarImpressao"), QStringLiteral("Pré-Visualizar Impressão de CF-e/NFC-e")));
    QCheckBox *somente = check(QStringLiteral("cbEmitirSomenteImprimirVenda"), QStringLiteral("Emitir Somente ao Imprimir Venda"));
    // Hidden from the operator but still created, because carregar looks it up by name and ticks
    // it from the stored setting.
    somente->hide();
    f->addRow(somente);
    return p;
}

// None of these values sits in the company row. carregar reads them from the configuration table,
// and the two combos list rows of the database.
QWidget *TfrmConfiguracoes::paginaRecarga()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsRecarga"));
    auto *f = new QFormLayout(p);
    // The stored credentials are enciphered texts of an alphabet with both cases: typed as they are.
    f->addRow(QStringLiteral("Login Loja"), caixa(QStringLiteral("edtLoginLoja"), false));
    f->addRow(QStringLiteral("Nome primário"), caixa(QStringLiteral("edtNomePrimario"), false));
    f->addRow(QStringLiteral("Senha primária"), senha(QStringLiteral("edtSenhaPrimaria")));
    f->addRow(QStringLiteral("Plano de contas do caixa"), combo(QStringLiteral("cbContasCaixaRegarca")));
    f->addRow(QStringLiteral("Conta do caixa"), combo(QStringLiteral("cbCaixaRecarga")));
    f->addRow(QStringLiteral("Versão da API"), caixa(QStringLiteral("edtVersaoRecarga")));
    return p;
}

QWidget *TfrmConfiguracoes::paginaTef()
{
    // Placed by hand: the SiTef group takes the D-POS group's place when it shows.
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsTEF"));
    QCheckBox *ativar = check(QStringLiteral("cbTef"), QStringLiteral("Empresa Habilitada para TEF"));
    // This page has no layout that would adopt its controls, so each one is moved here from the
    // window by hand. Without it the control would lie on top of the window instead of on the tab.
    ativar->setParent(p);
    ativar->setGeometry(8, 8, 300, 22);
    connect(ativar, &QCheckBox::clicked, this, ErrorReport::guarded([this] { cbTefClick(); }));
    TRadioGroupEx *tipo = radio(QStringLiteral("rgTEF"), QStringLiteral("TEF"), {QStringLiteral("D-POS"), QStringLiteral("SITEF")});
    tipo->setParent(p);
    tipo->setGeometry(8, 36, 300, 100);
    connect(tipo, &TRadioGroupEx::Change, this, [this] { if (!m_carregando) ErrorReport::guard([this] { rgTEFClick(); }); });
    // Neither the label nor its box gets a position here; cbTefClick places both each time it
    // runs.
    auto *chaveRotulo = new QLabel(QStringLiteral("Chave Requisição"), p);
    chaveRotulo->setObjectName(QStringLiteral("lblChaveRequisicao"));
    TEditEx *chave = caixa(QStringLiteral("edtChaveRequisicaoTEF"));
    chave->setParent(p);

    auto *d = new QFormLayout;
    QPushButton *caminho = botao(QStringLiteral("btnSelecionarCaminhoTef"), QStringLiteral("..."));
    connect(caminho, &QPushButton::clicked, this, ErrorReport::guarded([this] { escolherPasta(QStringLiteral("btnSelecionarCaminhoTef")); }));
    d->addRow(QStringLiteral("Caminho Comprovante"), linha({caixa(QStringLiteral("edtCaminhoComprovante"), false), caminho}));
    d->addRow(QStringLiteral("Num. PDV"), spin(QStringLiteral("seNumPDV"), 1, 999));
    d->addRow(QStringLiteral("Código Loja"), caixa(QStringLiteral("edtCodigoLojaDTEF")));
    QGroupBox *dpos = grupo(QStringLiteral("gbDPOS"), QStringLiteral("D-POS"), d);
    dpos->setParent(p);
    // The top edge, 200, is read back by cbTefClick when it lifts the SiTef group into this place.
    dpos->setGeometry(8, 200, 520, 120);
    auto *s = new QFormLayout;
    s->addRow(QStringLiteral("Código Loja"), caixa(QStringLiteral("edtCodigoLojaSITEF")));
    s->addRow(QStringLiteral("Endereço IP"), caixa(QStringLiteral("edtEnderecoIP")));
    s->addRow(QStringLiteral("Número Terminal"), caixa(QStringLiteral("edtNumeroTerminal")));
    s->addRow(QStringLiteral("Porta Pinpad"), spin(QStringLiteral("sePortaPinpad"), 0, 999));
    QGroupBox *sitef = grupo(QStringLiteral("gbSITEF"), QStringLiteral("SITEF"), s);
    sitef->setParent(p);
    sitef->setGeometry(8, 330, 520, 150);
    // These two lie outside the rules of cbTefClick and stay visible even when TEF is switched
    // off.
    auto *maqRotulo = new QLabel(QStringLiteral("Maquineta TEF"), p);
    maqRotulo->setGeometry(8, 490, 200, 18);
    TComboBoxEx2 *maq = combo(QStringLiteral("cbMaquinetaTef"));
    maq->setParent(p);
    maq->setGeometry(8, 508, 300, 24);
    return p;
}

// The names start with cmb where the printer page uses cb: cmbBaudRate belongs to the scale and
// cbBaudRate to the printer. Mixing them up reads the wrong device without an error.
QWidget *TfrmConfiguracoes::paginaBalanca()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsBalanca"));
    auto *f = new QFormLayout(p);
    f->addRow(QStringLiteral("Balança"), combo(QStringLiteral("cmbBalanca")));
    TComboBoxEx2 *porta = combo(QStringLiteral("cmbPortaSerial"));
    f->addRow(QStringLiteral("Porta Serial"), porta);
    f->addRow(QStringLiteral("Baud rate"), combo(QStringLiteral("cmbBaudRate")));
    f->addRow(QStringLiteral("Data Bits"), combo(QStringLiteral("cmbDataBits")));
    f->addRow(QStringLiteral("Parity"), combo(QStringLiteral("cmbParity")));
    f->addRow(QStringLiteral("Stop Bits"), combo(QStringLiteral("cmbStopBits")));
    f->addRow(QStringLiteral("Handshaking"), combo(QStringLiteral("cmbHandShaking")));
    return p;
}

QWidget *TfrmConfiguracoes::paginaGeral()
{
    auto *p = new QWidget;
    p->setObjectName(QStringLiteral("tsGeral"));
    auto *f = new QFormLayout(p);
    f->addRow(check(QStringLiteral("cbRecalcPrecoVenda"), QStringLiteral("Recalcular preço de venda automaticamente")));
    TEditEx *serial = caixa(QStringLiteral("edtSerial"));
    // Shown for information: carregar fills it with the serial computed for this machine.
    serial->SetReadOnlyEx(true);
    f->addRow(QStringLiteral("Serial da maquina:"), serial);
    f->addRow(check(QStringLiteral("cbBloquearEstoqueNegativo"), QStringLiteral("Bloquear estoque negativo")));
    f->addRow(check(QStringLiteral("cbObrigadoSPED"), QStringLiteral("Obrigado ao SPED")));
    f->addRow(check(QStringLiteral("cbBackup"), QStringLiteral("Fazer backup apartir desse Terminal")));
    QCheckBox *producao = check(QStringLiteral("cbEstoqueProducao"), QStringLiteral("Calcular estoque da produção própria"));
    // Connected to clicked, so loading does not trigger it by itself. carregar calls the handler
    // at the point where it is needed.
    connect(producao, &QCheckBox::clicked, this, [this] { cbEstoqueProducaoClick(); });
    f->addRow(producao);
    f->addRow(check(QStringLiteral("cbModuloProducao"), QStringLiteral("Ativar módulo de produção")));
    TEditEx *whats = caixa(QStringLiteral("edtWhatsapp"));
    // Each 0 stands for an optional digit, eleven in total (2 + 1 + 4 + 4). The brackets, spaces
    // and dash are fixed and are part of what text() returns.
    whats->setInputMask(QStringLiteral("(00) 0 0000-0000"));
    f->addRow(QStringLiteral("Whatsapp suporte:"), whats);
    f->addRow(check(QStringLiteral("cbScanntech"), QStringLiteral("Ativar módulo de promoção Scanntech")));
    return p;
}

// Fills the combos whose entries come from the database, from AMiniImpressora or from a fixed
// enumeration. It runs once, before any stored value is selected; a list refilled later would lose
// its selection.
void TfrmConfiguracoes::preencherListas()
{
    const auto encher = [this](const QString &nome, const QStringList &itens) {
        auto *c = w<TComboBoxEx2>(nome);
        // Emptied first and reset to -1 at the end, as adding to an empty combo selects its first
        // entry.
        c->Clear();
        c->addItems(itens);
        c->SetItemIndex(-1);
    };
    // Operation natures of exits, by description; the first item stands for none.
    encher(QStringLiteral("cbNatOp"),
           CarregarItensSQL(m_con, QStringLiteral("SELECT * FROM nat_op WHERE tipo = 'S' ORDER BY descricao"), QStringLiteral("idNatOp"),
                            QStringLiteral("descricao"), QStringLiteral("Sem Nat. Op.")));
    encher(QStringLiteral("cbSSLType"), kSSLType);
    w<TComboBoxEx2>(QStringLiteral("cbSSLType"))->SetItemIndex(0);
    // carregar selects this list and the ones for model, WiFi security, proxy, parity, stop bits
    // and handshaking by number. Their order therefore has to match the enumerators or numbers
    // behind them, and the texts are free.
    encher(QStringLiteral("cbAmbienteSAT"), {QStringLiteral("Produção"), QStringLiteral("Homologação")});
    encher(QStringLiteral("cbModeloSat"), {QStringLiteral("Nenhum"), QStringLiteral("Dinâmico cdecl"), QStringLiteral("Dinâmico stdcall"),
                                           QStringLiteral("MFe Integrador XML")});
    // The blank entry is not decoration: it occupies position 0 so that WEP is 1, WPA PERSONAL 2
    // and WPA ENTERPRISE 3.
    encher(QStringLiteral("cbRedeSeg"), {QString(), QStringLiteral("WEP"), QStringLiteral("WPA PERSONAL"), QStringLiteral("WPA ENTERPRISE")});
    encher(QStringLiteral("cbRedeProxy"), {QStringLiteral("[0] Não usa proxy"), QStringLiteral("[1] Proxy com configuração"),
                                           QStringLiteral("[2] Proxy transparente")});
    encher(QStringLiteral("cmbBalanca"), kBalancas);
    encher(QStringLiteral("cmbParity"), {QStringLiteral("pNone"), QStringLiteral("pOdd"), QStringLiteral("pEven"), QStringLiteral("pMark"),
                                         QStringLiteral("pSpace")});
    encher(QStringLiteral("cmbStopBits"), {QStringLiteral("s1"), QStringLiteral("s1eMeio"), QStringLiteral("s2")});
    encher(QStringLiteral("cmbHandShaking"), {QStringLiteral("hsNenhum"), QStringLiteral("hsXON_XOFF"), QStringLiteral("hsRTS_CTS"),
                                              QStringLiteral("hsDTR_DSR")});
    // The scale asks for its ports with true and the printer further down with false, so the two
    // lists are not interchangeable.
    encher(QStringLiteral("cmbPortaSerial"), AMiniImpressora::GetPortas(true));
    encher(QStringLiteral("cmbBaudRate"), AMiniImpressora::GetBaud());
    encher(QStringLiteral("cmbDataBits"), AMiniImpressora::GetData());
    // cbFabricanteChange takes the maker's number from the code at the start of these texts.
    encher(QStringLiteral("cbFabricante"), AMiniImpressora::GetModeloImpressoras());
    encher(QStringLiteral("cbPorta"), AMiniImpressora::GetPortas(false));
    encher(QStringLiteral("cbBaudRate"), AMiniImpressora::GetBaud());
    // This list may come back empty; carregar then makes no selection in it.
    encher(QStringLiteral("cbContasCaixaRegarca"), GetListaContasCaixa(m_con, QStringLiteral("C"), 2));
    encher(QStringLiteral("cbCaixaRecarga"),
           CarregarItensSQL(m_con, QStringLiteral("SELECT idCaixa, descricao FROM caixas WHERE tipo = 'C' ORDER BY idCaixa"),
                            QStringLiteral("idCaixa"), QStringLiteral("descricao")));
    encher(QStringLiteral("cbMaquinetaTef"),
           CarregarItensSQL(m_con, QStringLiteral("SELECT idMaquinetaPOS, descricao FROM maquineta_pos ORDER BY idMaquinetaPOS"),
                            QStringLiteral("idMaquinetaPOS"), QStringLiteral("descricao")));
}

// ---- the company row ------------------------------------------------------------------------

QVariant TfrmConfiguracoes::campo(const QString &coluna) const
{
    // Gives the raw value of a company column, null included; texto() gives the same column as
    // text. m_mestre is assigned in FormShow, so neither works before that.
    return m_mestre->FieldByName(coluna).Value();
}

QString TfrmConfiguracoes::texto(const QString &coluna) const
{
    return m_mestre->FieldByName(coluna).AsString();
}

void TfrmConfiguracoes::setCampo(const QString &coluna, const QVariant &valor)
{
    // Changes the record being edited, not the database. FormShow has to put the row in edit or
    // insert state before this is called.
    m_mestre->FieldByName(coluna).SetValue(valor);
}

void TfrmConfiguracoes::mostrarEmpresa()
{
    // Overwrites each bound box with the row's value. Text that was typed but not flushed by
    // gravarCaixasEmpresa is lost, so the code that redisplays after a change flushes first.
    for (const CampoEmpresa &c : m_camposEmpresa) c.edit->setText(texto(c.coluna));
}

void TfrmConfiguracoes::gravarCaixasEmpresa()
{
    // Only what the operator changed: an untouched column keeps its stored value and type.
    for (const CampoEmpresa &c : m_camposEmpresa) {
        // Read-only boxes are skipped because their columns are written directly by pickers, or
        // are locked by the emitter rule. An unchanged text is skipped as well.
        if (c.edit->isReadOnly() || c.edit->text() == texto(c.coluna)) continue;
        // A box the operator emptied becomes null rather than an empty string, so clearing the CEP
        // leaves the column without a value.
        setCampo(c.coluna, c.edit->text().isEmpty() ? QVariant() : QVariant(c.edit->text()));
    }
}

// ---- opening --------------------------------------------------------------------------------

void TfrmConfiguracoes::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Qt sends a show event each time the window reappears. Loading again would replace what the
    // operator has typed with the stored values.
    if (m_mostrado) return;
    m_mostrado = true;
    // guard() yields false when FormShow threw, and the window then stays open for reading with
    // Salvar disabled.
    if (!ErrorReport::guard([this] { FormShow(); })) {
        // A window that could not load must not save half-read values.
        w<QPushButton>(QStringLiteral("BtnOk"))->setEnabled(false);
    }
}

// Opens the company row for editing, loads the controls and applies the page rules. The order is
// fixed: the rules read controls that carregar fills, and some of them clear what does not fit the
// choice.
void TfrmConfiguracoes::FormShow()
{
    // The dataset belongs to the data module and is shared, so it may already be open, or even in
    // edit state, when this window appears.
    m_mestre = TDM1::GetInstance().zqEmpresa;
    // The row as it is now: another station may have changed it since the query was opened.
    if (m_mestre->Active()) m_mestre->Refresh();
    else m_mestre->Open();
    // An empty table gets a new record, so the remaining code always has a row to write to.
    if (m_mestre->IsEmpty()) {
        m_mestre->Insert();
        // The single company row; nothing hands out its key.
        setCampo(QStringLiteral("idEmpresa"), 1);
    } else if (m_mestre->State() != TDataSetState::dsEdit && m_mestre->State() != TDataSetState::dsInsert) {
        // Edit() is called just when the row is neither in edit nor in insert state, which leaves
        // changes already in progress alone.
        m_mestre->Edit();
    }
    m_carregando = true;
    // Clears the flag on any way out. If carregar throws, the handlers would otherwise stay muted
    // for as long as the window lives.
    struct Fim { bool &f; ~Fim() { f = false; } } fim{m_carregando};
    carregar();
    // Lowered before the rules run, so changes they cause are treated like ordinary ones; the
    // guard object above covers the path where an exception is thrown.
    m_carregando = false;
    // Called by hand because the handlers were muted, or not triggered at all, during loading.
    // cbCRTChange, for example, clears the stored Lucro when the regime is not "[3] Regime
    // Normal".
    rgEmissorNFeClick();
    cbCRTChange();
    cbNFCeClick();
    cbFabricanteChange();
    // The printer list is refilled by the maker rule; the stored printer is selected after it.
    auto *imp = w<TComboBoxEx2>(QStringLiteral("cbImpressora"));
    // An exact text match; a stored printer that the maker's list lacks leaves the combo without a
    // selection.
    imp->SetItemIndex(imp->findText(TConfigIni::GetInstance().MiniImpressora().Impressora(), Qt::MatchFixedString | Qt::MatchCaseSensitive));
    cbTefClick();
    rgRedeTipoInterClick();
    rgRedeTipoLanClick();
    cbRedeProxyChange();
    m_paginas->setCurrentIndex(0);
}

// Copies the stored settings into the controls page by page. It needs the company row open for
// editing, since it may write a default to it, and runs under m_carregando so that the radio
// handlers do not react to half-loaded pages.
void TfrmConfiguracoes::carregar()
{
    // Written to the row before mostrarEmpresa, so the box shows the default too. Set after it,
    // the box would still be empty and gravarCaixasEmpresa would take that as a change and null
    // the column.
    if (texto(QStringLiteral("codigoReceita")).isEmpty()) setCampo(QStringLiteral("codigoReceita"), QStringLiteral("1210"));
    mostrarEmpresa();
    TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();
    TConfigIni &ini = TConfigIni::GetInstance();
    // Short forms of w<T>() for the many lookups below. A box is taken as a plain QLineEdit
    // because loading needs just setText().
    const auto cb = [this](const char *nome) { return w<TComboBoxEx2>(QString::fromLatin1(nome)); };
    const auto ck = [this](const char *nome) { return w<QCheckBox>(QString::fromLatin1(nome)); };
    const auto sp = [this](const char *nome) { return w<QSpinBox>(QString::fromLatin1(nome)); };
    const auto ed = [this](const char *nome) { return w<QLineEdit>(QString::fromLatin1(nome)); };
    const auto rg = [this](const char *nome) { return w<TRadioGroupEx>(QString::fromLatin1(nome)); };
    const auto cfg = [this](const char *g, const char *k, const QVariant &padrao) {
        return GetConfig(QString::fromLatin1(g), QString::fromLatin1(k), padrao, m_con);
    };
    // The default is given twice on purpose: once for a missing key and once for a stored value
    // that cannot be read as a boolean. cfgInt does the same, so "abc" under PrasoCancelamento
    // yields 120.
    const auto cfgBool = [&](const char *g, const char *k, bool padrao) { return ConfigBool(cfg(g, k, padrao), padrao); };
    const auto cfgInt = [&](const char *g, const char *k, int padrao) { return inteiroOu(cfg(g, k, padrao), padrao); };

    // Company.
    cb("cbPerfil")->SetIndexByCode(texto(QStringLiteral("perfil")), 1);
    cb("cbTpAtividade")->SetIndexByCode(texto(QStringLiteral("tpAtividade")), 1);
    cb("cbCRT")->SetItemIndex(IndexOfCodigo(kCRT, texto(QStringLiteral("crt")), -1, false));
    cb("cbLucro")->SetItemIndex(IndexOfCodigo(kLucro, texto(QStringLiteral("lucro")), -1, false));
    // The enumerator is used directly as the list position, which ties this line to the order of
    // the texts in paginaEmpresa.
    cb("cbRegTribISSQN")->SetItemIndex(int(sat.RegTribIssqn()));
    cb("cbIndRatISSQN")->SetItemIndex(sat.IndRateioIssqn() ? 1 : 0);

    // Connection.
    TConectorZeos &srv = ini.ConectorServidor();
    ed("edtLocalDataBase")->setText(srv.Database());
    ed("edtLocalHostName")->setText(srv.HostName());
    ed("EdtLocalPassword")->setText(srv.Password());
    // Shown as text because the port box is a line edit, not a spin box.
    ed("edtLocalPort")->setText(QString::number(srv.Port()));
    ed("edtLocalUser")->setText(srv.User());
    // These two come from the configuration table, through the open connection, unlike the server
    // boxes above.
    sp("seQtdeServidores")->setValue(cfgInt("MYSQL", "QTDESERV", 1));
    sp("seIdServidor")->setValue(cfgInt("MYSQL", "IDSERV", 1));

    // NF-e.
    cb("cbAmbiente")->SetItemIndex(IndexOfCodigo(kAmbiente, texto(QStringLiteral("ambiente")), -1, false));
    sp("edtPrasoCancelamento")->setValue(cfgInt("InfoGeral", "PrasoCancelamento", 120));
    ed("edtFormatoSubPastas")->setText(ConfigTexto(cfg("InfoGeral", "FormatoSubPastas", QStringLiteral("yyyymm"))));
    ck("cbNFCe")->setChecked(cfgBool("NFCe", "ativado", false));
    {
        // The entries come from the database, so there is no constant list to search. The texts
        // are collected from the combo itself to look up the stored code.
        auto *nat = cb("cbNatOp");
        QStringList itens;
        for (int i = 0; i < nat->count(); ++i) itens << nat->itemText(i);
        nat->SetItemIndex(IndexOfCodigo(itens, ConfigTexto(cfg("NFCe", "natOp", 0)), 0, false));
    }
    // Without a stored value the emitter is 1, UniNFe, and rgEmissorNFeClick then opens the
    // folders and locks the token and CSC.
    rg("rgEmissorNFe")->SetItemIndex(cfgInt("NFe", "EmissorNFe", 1));
    ck("cbAjustarAguardar")->setChecked(cfgBool("NFe", "AjustarAguardarEmissao", true));
    sp("seTentativaEmissao")->setValue(cfgInt("NFe", "TentativaEmissao", 4));
    sp("seIntervaloEmissao")->setValue(cfgInt("NFe", "IntervaloEmissao", 1500));
    sp("seAguardarConsulta")->setValue(cfgInt("NFe", "AguardarEmissao", 1500));
    sp("seTimeOut")->setValue(cfgInt("NFe", "TimeOut", 30000));
    // Both defaults are list positions: 5 is LT_TLSv1_2 here, and 1 is "4.00" on the next line.
    cb("cbSSLType")->SetItemIndex(cfgInt("NFe", "SSLType", 5));
    cb("cbVersaoNFe")->SetItemIndex(cfgInt("NFe", "VersaoNFe", 1));
    // The keys cannot be derived from the control names: PIS, COFINS and IPI are stored without
    // "Imp", and the FCP keys differ in case. The spelling has to stay as it is for stored choices
    // to be found.
    const struct { const char *controle, *chave; } impostos[] = {
        {"cbImpSaidaIcms", "ImpSaidaIcms"}, {"cbImpSaidaICmsSt", "ImpSaidaICmsSt"}, {"cbImpSaidaPis", "SaidaPis"},
        {"cbImpSaidaCofins", "SaidaCofins"}, {"cbImpSaidaIpi", "SaidaIpi"},          {"cbImpSaidaFCPSt", "ImpSaidaFcpSt"},
        {"cbImpSaidaFCP", "ImpSaidaFcp"},   {"cbImpSaidaFCPStRet", "ImpSaidaFcpStRet"},
    };
    for (const auto &i : impostos) ck(i.controle)->setChecked(cfgBool("NFe", i.chave, false));

    // SAT.
    ed("edtLog")->setText(sat.ArqLog());
    ed("edtNomeDLL")->setText(sat.NomeDLL());
    ed("edtCodigoAtivacao")->setText(sat.CodigoAtivacao());
    sp("seNumeroCaixa")->setValue(sat.NumeroCaixa());
    sp("sePagCod")->setValue(sat.PaginaDeCodigo());
    ed("edtVersaoEnt")->setText(sat.versaoDadosEnt());
    // Positions again: the enumerators of environment and model have to match the lists filled in
    // preencherListas.
    cb("cbAmbienteSAT")->SetItemIndex(int(sat.TpAmb()));
    cb("cbModeloSat")->SetItemIndex(int(sat.Modelo()));
    ed("edtAssinatura")->setText(sat.Assinatura());
    rg("rgEquipamentoSAT")->SetItemIndex(sat.EquipamentoSAT());
    ed("edtDiretorioXML")->setText(sat.DiretorioXML());
    ed("edtIntegradorInput")->setText(sat.IntegradorInput());
    ed("edtIntegradorOutput")->setText(sat.IntegradorOutput());
    ed("edtChaveAcessoValidador")->setText(sat.ChaveAcessoValidador());
    // The two VFPe switches live in the configuration table, not in the SAT object. The second one
    // counts as on when nothing is stored.
    ck("cbDeliveryVFPe")->setChecked(cfgBool("SAT", "DeliveryVFPe", false));
    ck("cbTransmitirVFPePosteriormente")->setChecked(cfgBool("SAT", "TransmitirVFPePosteriormente", true));
    // Network settings hang below the SAT configuration, with LAN and proxy as parts of their own.
    // Reading through the reference avoids fetching the object for each field.
    TRede &rede = sat.Rede();
    rg("rgRedeTipoInter")->SetItemIndex(int(rede.tipoInter()));
    ed("edtRedeSSID")->setText(rede.SSID());
    cb("cbRedeSeg")->SetItemIndex(int(rede.Criptografia()));
    ed("edtRedeCodigo")->setText(rede.codigo());
    rg("rgRedeTipoLan")->SetItemIndex(int(rede.Lan().Tipo()));
    ed("edtRedeUsuario")->setText(rede.usuario());
    ed("edtRedeSenha")->setText(rede.senha());
    ed("edtRedeIP")->setText(rede.Lan().IP());
    ed("edtRedeMask")->setText(rede.Lan().Mask());
    ed("edtRedeGW")->setText(rede.Lan().GW());
    ed("edtRedeDNS1")->setText(rede.Lan().DNS1());
    ed("edtRedeDNS2")->setText(rede.Lan().DNS2());
    // 0 means no proxy; cbRedeProxyChange, run after loading, disables the four fields in that
    // case.
    cb("cbRedeProxy")->SetItemIndex(rede.Proxy().Proxy());
    ed("edtRedeProxyIP")->setText(rede.Proxy().Ip());
    // The spin box clamps to its limits, so a negative port would appear as 0.
    sp("seRedeProxyPorta")->setValue(rede.Proxy().Porta());
    ed("edtRedeProxyUser")->setText(rede.Proxy().Usuario());
    ed("edtRedeProxySenha")->setText(rede.Proxy().Senha());
    ck("cbImprimir1Linha")->setChecked(sat.Impressao().ImprimeEmUmaLinha());

    // NFSe: the list follows the company's municipality.
    CarregarRegimesISS();

    // Receipt printer.
    TMiniImpressora &mini = ini.MiniImpressora();
    cb("cbFabricante")->SetIndexByCode(mini.Fabricante(), 0);
    // A stored port that the list lacks is added instead of dropped, so it survives opening the
    // window on a machine where the device is not present.
    selecionarOuAcrescentar(cb("cbPorta"), mini.Porta());
    // The rate is a number but the list holds texts, so 9600 is searched as "9600". A rate that is
    // not listed leaves the combo without a selection.
    cb("cbBaudRate")->SetItemIndex(cb("cbBaudRate")->findText(QString::number(mini.BaudRate())));
    ed("edtMensagem")->setText(mini.Mensagem());
    sp("seLogoKC1")->setValue(mini.KeyCode1());
    sp("seLogoKC2")->setValue(mini.KeyCode2());
    ck("cbLogoLateral")->setChecked(mini.LogoLateral());
    ck("cbQRCodeLateral")->setChecked(mini.QRCodeLateral());
    ck("cbBaixaAutomatica")->setChecked(ini.BaixaAutomatica());
    ck("cbComprovante")->setChecked(ini.ImpComprovante());
    ck("cbPreVisualizarImpressao")->setChecked(ini.PreVisualizarCFeNFCe());
    // The loaded value is also kept in a member, as the control that shows it is hidden.
    m_emitirSomenteImprimir = cfgBool("InfoGeral", "EmitirSomenteImprimirVenda", false);
    ck("cbEmitirSomenteImprimirVenda")->setChecked(m_emitirSomenteImprimir);

    // Top-up.
    ed("edtLoginLoja")->setText(ConfigTexto(cfg("Regarga", "LoginLoja", QString())));
    ed("edtNomePrimario")->setText(ConfigTexto(cfg("Regarga", "NomePrimario", QString())));
    ed("edtSenhaPrimaria")->setText(ConfigTexto(cfg("Regarga", "SenhaPrimaria", QString())));
    for (const char *nome : {"cbContasCaixaRegarca", "cbCaixaRecarga"}) {
        TComboBoxEx2 *c = cb(nome);
        // Comparing through string_view compares characters; comparing the two pointers would not
        // be reliable.
        const char *chave = std::string_view(nome) == "cbCaixaRecarga" ? "CaixaRecarga" : "ContasCaixaRegarca";
        // An empty list has nothing to select, so the stored code is not even read.
        if (c->count() > 0) c->SetIndexByCode(ConfigTexto(cfg("Regarga", chave, QString())), -1);
    }
    ed("edtVersaoRecarga")->setText(ConfigTexto(cfg("Regarga", "VersaoRecarga", QStringLiteral("3.95"))));

    // TEF.
    TTEF &tef = ini.TEF();
    ck("cbTef")->setChecked(tef.AtivarTEF());
    rg("rgTEF")->SetItemIndex(tef.Tipo());
    ed("edtCaminhoComprovante")->setText(tef.CaminhoCupom());
    sp("seNumPDV")->setValue(tef.PDV());
    // One stored code fills the boxes of both TEF types, of which cbTefClick shows one group at
    // most.
    const QString loja = ConfigTexto(cfg("TEF", "CodigoLoja", QStringLiteral("00000000")));
    ed("edtCodigoLojaDTEF")->setText(loja);
    ed("edtCodigoLojaSITEF")->setText(loja);
    ed("edtEnderecoIP")->setText(tef.EnderecoIP());
    ed("edtNumeroTerminal")->setText(tef.NumeroTerminal());
    sp("sePortaPinpad")->setValue(tef.PortaPinPad());
    ed("edtChaveRequisicaoTEF")->setText(ConfigTexto(cfg("TEF", "ChaveRequisicao", QString())));
    cb("cbMaquinetaTef")->SetIndexByCode(ConfigTexto(cfg("TEF", "IdMaquinetaTef", 0)), 0);

    // Scale.
    TBalanca &bal = ini.Balanca();
    cb("cmbBalanca")->SetItemIndex(int(bal.Modelo()));
    selecionarOuAcrescentar(cb("cmbPortaSerial"), bal.Porta());
    // Looked up by text like the printer's rate; parity, stop bits and handshaking below go by
    // position instead.
    cb("cmbBaudRate")->SetItemIndex(cb("cmbBaudRate")->findText(QString::number(bal.Baud())));
    cb("cmbDataBits")->SetItemIndex(cb("cmbDataBits")->findText(QString::number(bal.Data())));
    cb("cmbParity")->SetItemIndex(int(bal.Parity()));
    cb("cmbStopBits")->SetItemIndex(int(bal.Stop()));
    cb("cmbHandShaking")->SetItemIndex(int(bal.HandShake()));

    // General.
    ck("cbRecalcPrecoVenda")->setChecked(cfgBool("InfoGeral", "RecalcPrecoVenda", false));
    ed("edtSerial")->setText(GetSerialMaquina());
    ck("cbBloquearEstoqueNegativo")->setChecked(cfgBool("InfoGeral", "BloquearEstoqueNegativo", true));
    ck("cbObrigadoSPED")->setChecked(cfgBool("InfoGeral", "ObrigadoSPEDA", true));
    ck("cbBackup")->setChecked(ini.BackupAutomatico());
    // Stored as letters rather than booleans: exactly "S" ticks the box, and anything else, a
    // lowercase "s" included, leaves it off.
    ck("cbEstoqueProducao")->setChecked(ConfigTexto(cfg("Estoque", "CALCULAR_PRODUCAO_PROPRIA", QStringLiteral("N"))) == QLatin1String("S"));
    // Has to run before the next line. The handler unticks cbModuloProducao, so called afterwards
    // it would wipe the stored value just loaded.
    cbEstoqueProducaoClick();
    ck("cbModuloProducao")->setChecked(ConfigTexto(cfg("Estoque", "MODULO_PRODUCAO", QStringLiteral("N"))) == QLatin1String("S"));
    // Until a number is stored, the box shows the support number of the installation.
    ed("edtWhatsapp")->setText(ConfigTexto(cfg("InfoGeral", "WhatsApp", InstallSettings::whatsAppSuporte())));
    ck("cbScanntech")->setChecked(cfgBool("Scanntech", "Ativado", false));
}

// ---- page rules -----------------------------------------------------------------------------

void TfrmConfiguracoes::cbCRTChange()
{
    // The kind of profit applies to the normal regime alone, at index 2. With CRT 1 the index is
    // 0, so cbLucro is emptied and disabled.
    auto *lucro = w<TComboBoxEx2>(QStringLiteral("cbLucro"));
    if (w<TComboBoxEx2>(QStringLiteral("cbCRT"))->ItemIndex() == 2) {
        lucro->setEnabled(true);
    } else {
        // Clearing, not merely disabling, keeps a choice made under another regime from remaining
        // in the combo. Going back to the normal regime does not bring it back.
        lucro->SetItemIndex(-1);
        lucro->setEnabled(false);
    }
}

void TfrmConfiguracoes::cbNFCeClick()
{
    // Disabling the box disables the token, CSC and nature of operation within it. The emitter
    // rule applies on top: token and CSC can be edited when the NFC-e box is ticked and the
    // emitter is "Próprio".
    w<QGroupBox>(QStringLiteral("gbNFCe"))->setEnabled(w<QCheckBox>(QStringLiteral("cbNFCe"))->isChecked());
}

void TfrmConfiguracoes::rgEmissorNFeClick()
{
    // With nothing selected the index is -1 and the three flags are false, so the controls
    // governed here are locked.
    const int e = w<TRadioGroupEx>(QStringLiteral("rgEmissorNFe"))->ItemIndex();
    const bool proprio = e == 0, uni = e == 1, monitor = e == 2;
    // Text boxes become read-only instead of disabled, which also makes gravarCaixasEmpresa skip
    // them: a locked folder keeps its stored path. The button is optional because token and CSC
    // have no picker.
    const auto editavel = [this](const char *edit, const char *botao, bool on) {
        w<TEditEx>(QString::fromLatin1(edit))->SetReadOnlyEx(!on);
        if (botao) w<QPushButton>(QString::fromLatin1(botao))->setEnabled(on);
    };
    // Waiting and sending folders serve both UniNFe and the monitor; the folder for refused files,
    // just below, serves UniNFe alone.
    editavel("dbeNfeAguardando", "btnAgardando", uni || monitor);
    editavel("dbeNfeEnviar", "btnEnviar", uni || monitor);
    editavel("dbeNfeRecusadas", "btnRecusadas", uni);
    w<QWidget>(QStringLiteral("edtFormatoSubPastas"))->setEnabled(uni);
    w<QWidget>(QStringLiteral("btnImportarConfigUniNfe"))->setEnabled(uni);
    editavel("dbeNFCeIdToken", nullptr, proprio);
    editavel("dbeNFCeCSC", nullptr, proprio);
    // The monitor uses the column "aguardando" for its temporary XML, so the label changes while
    // box and column stay the same.
    w<QLabel>(QStringLiteral("lblAguardando"))->setText(monitor ? QStringLiteral("XML Temporário") : QStringLiteral("Aguardando"));
    // Retries, waits, timeout and SSL type matter when the program transmits by itself, hence for
    // "Próprio" alone.
    for (const char *nome : {"cbAjustarAguardar", "seAguardarConsulta", "seTentativaEmissao", "seIntervaloEmissao", "seTimeOut", "cbSSLType"})
        w<QWidget>(QString::fromLatin1(nome))->setEnabled(proprio);
}

void TfrmConfiguracoes::cbFabricanteChange()
{
    // The number is taken from the code in the entry's text, so "[2] ..." gives 2. No selection,
    // or a text without a numeric code, falls back to 3, which leaves the port, printer, baud,
    // preview and key code controls disabled.
    const int codigo = inteiroOu(CodeToVariant(w<TComboBoxEx2>(QStringLiteral("cbFabricante"))->currentText()), 3);
    auto *imp = w<TComboBoxEx2>(QStringLiteral("cbImpressora"));
    // Emptying the list drops the selected printer. FormShow therefore selects the stored one
    // after calling this, and an operator who changes the maker has to choose again.
    imp->Clear();
    // The range is checked before the cast, so no number outside 0 to 8 becomes a TImpressoras
    // value.
    if (codigo >= 0 && codigo <= 8) imp->addItems(AMiniImpressora::GetImpressoras(TImpressoras(codigo)));
    imp->SetItemIndex(-1);
    const RegraFabricante r = regraFabricante(codigo);
    w<QWidget>(QStringLiteral("cbPorta"))->setEnabled(r.porta);
    imp->setEnabled(r.impressora);
    w<QWidget>(QStringLiteral("cbBaudRate"))->setEnabled(r.baud);
    auto *previa = w<QCheckBox>(QStringLiteral("cbPreVisualizarImpressao"));
    previa->setEnabled(r.previa);
    // Unticked when the maker has no preview, as a disabled but ticked box would still count as
    // on. Returning from maker 1 to maker 2 enables it again but leaves it unticked.
    if (!r.previa) previa->setChecked(false);
    w<QWidget>(QStringLiteral("seLogoKC1"))->setEnabled(r.keyCodes);
    w<QWidget>(QStringLiteral("seLogoKC2"))->setEnabled(r.keyCodes);
}

// Shows the parts of the TEF page that fit the switch and the chosen type. It sets visibility and
// position from scratch each time, so it can be called repeatedly and in any state.
void TfrmConfiguracoes::cbTefClick()
{
    const bool ativo = w<QCheckBox>(QStringLiteral("cbTef"))->isChecked();
    const int tipo = w<TRadioGroupEx>(QStringLiteral("rgTEF"))->ItemIndex();
    w<QWidget>(QStringLiteral("rgTEF"))->setVisible(ativo);
    auto *rotulo = w<QLabel>(QStringLiteral("lblChaveRequisicao"));
    auto *chave = w<QWidget>(QStringLiteral("edtChaveRequisicaoTEF"));
    rotulo->setVisible(ativo);
    chave->setVisible(ativo);
    rotulo->setGeometry(8, 150, 200, 18);
    chave->setGeometry(8, 168, 300, 24);
    auto *dpos = w<QGroupBox>(QStringLiteral("gbDPOS"));
    auto *sitef = w<QGroupBox>(QStringLiteral("gbSITEF"));
    // The two groups exclude each other: type 0 shows D-POS, type 1 shows SiTef, and with TEF off
    // or no type selected neither appears.
    dpos->setVisible(ativo && tipo == 0);
    sitef->setVisible(ativo && tipo == 1);
    // Built at y = 330, the SiTef group moves up to the y = 200 of the hidden D-POS group, so no
    // gap is left. Running it again changes nothing.
    if (ativo && tipo == 1) sitef->move(sitef->x(), dpos->y());
}

void TfrmConfiguracoes::rgTEFClick()
{
    // With TEF off the groups are hidden anyway, and ticking the box later reads the type anew.
    if (w<QCheckBox>(QStringLiteral("cbTef"))->isChecked()) cbTefClick();
}

void TfrmConfiguracoes::rgRedeTipoInterClick()
{
    w<QWidget>(QStringLiteral("gbWifi"))->setVisible(w<TRadioGroupEx>(QStringLiteral("rgRedeTipoInter"))->ItemIndex() == 1);
}

void TfrmConfiguracoes::rgRedeTipoLanClick()
{
    // DHCP (0) needs no further data, so both groups are hidden for it.
    const int t = w<TRadioGroupEx>(QStringLiteral("rgRedeTipoLan"))->ItemIndex();
    w<QWidget>(QStringLiteral("gbPPPoE"))->setVisible(t == 1);
    w<QWidget>(QStringLiteral("gbIPFixo"))->setVisible(t == 2);
}

void TfrmConfiguracoes::cbRedeProxyChange()
{
    // Has its own catch because its connection is not guarded. It also means that an error here,
    // when called from FormShow, is logged and does not make the window refuse to save.
    try {
        // Both other entries enable the fields, "[2] Proxy transparente" included. Position 0 and
        // an empty selection disable them.
        const bool usa = w<TComboBoxEx2>(QStringLiteral("cbRedeProxy"))->ItemIndex() > 0;
        for (const char *nome : {"edtRedeProxyIP", "seRedeProxyPorta", "edtRedeProxyUser", "edtRedeProxySenha"})
            w<QWidget>(QString::fromLatin1(nome))->setEnabled(usa);
    } catch (...) {
        GravarLogErro(ErrorReport::textOf(std::current_exception()), true);
    }
}

void TfrmConfiguracoes::cbEstoqueProducaoClick()
{
    // Runs on ticking as well as unticking, so the production module always has to be ticked again
    // after a change of the stock option.
    w<QCheckBox>(QStringLiteral("cbModuloProducao"))->setChecked(false);
}

bool TfrmConfiguracoes::eventFilter(QObject *o, QEvent *e)
{
    // The SAT data version takes digits, points and backspace only.
    if (o->objectName() == QLatin1String("edtVersaoEnt") && e->type() == QEvent::KeyPress) {
        // The cast relies on the event type tested just above.
        auto *k = static_cast<QKeyEvent *>(e);
        const QString t = k->text();
        // Tested before the text, as backspace may carry a control character that the last return
        // would swallow.
        if (k->key() == Qt::Key_Backspace) return false;
        if (t.isEmpty()) return false;   // cursor and control keys
        if (t.size() == 1 && (t[0].isDigit() || t[0] == QLatin1Char('.'))) return false;
        // Returning true stops the event, so the box never sees the key: a comma or letter is
        // dropped, while "0" and "." passed above.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// ---- pickers --------------------------------------------------------------------------------

bool TfrmConfiguracoes::escolherCidade(const QString &cod, const QString &uf, const QString &cidade)
{
    // One picker for two addresses: the caller names the three columns that receive code, UF and
    // city. It ends by redisplaying the row, so callers must flush the typed boxes first.
    TlstAuxiliar lista(this, m_con, true);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de Cidades"));
    // The alias "Cod. Cidade" is also the name used to read the chosen value below, so both
    // spellings must change together.
    lista.SQL() = {QStringLiteral("SELECT UF, Cidade, codCidade AS \"Cod. Cidade\""), QStringLiteral("FROM cidades"),
                   QStringLiteral("WHERE (uf LIKE \"%%\" OR Cidade LIKE \"%%\" OR codCidade LIKE \"%%\")"),
                   QStringLiteral("ORDER BY UF, Cidade")};
    lista.Open();
    // The dialog can be accepted without a chosen row, in which case the value is invalid. Leaving
    // here happens before any column is touched, so the three never disagree.
    if (lista.exec() != QDialog::Accepted || !lista.Valor(QStringLiteral("Cod. Cidade")).isValid()) return false;
    setCampo(cod, lista.Valor(QStringLiteral("Cod. Cidade")));
    setCampo(uf, lista.Valor(QStringLiteral("uf")));
    setCampo(cidade, lista.Valor(QStringLiteral("cidade")));
    mostrarEmpresa();
    return true;
}

void TfrmConfiguracoes::btnCidadeClick()
{
    // Without this, text typed in other boxes would be replaced by the row's old values once the
    // city is picked. It stays in the row even if the picker is cancelled.
    gravarCaixasEmpresa();
    escolherCidade(QStringLiteral("codCidade"), QStringLiteral("uf"), QStringLiteral("cidade"));
}

void TfrmConfiguracoes::BitBtn2Click()
{
    gravarCaixasEmpresa();
    escolherCidade(QStringLiteral("contadorCodCidade"), QStringLiteral("contadoruf"), QStringLiteral("contadorcidade"));
}

// Returns the chosen code, or an empty string when the dialog is cancelled. colId serves twice, as
// the column heading in the query and as the name the value is read by, which is why callers can
// choose different headings.
QString TfrmConfiguracoes::escolherCnae(const QString &colId, const QString &colDescricao)
{
    TlstAuxiliar lista(this, m_con, true);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de CNAEs"));
    lista.SQL() = {QStringLiteral("SELECT idCnae AS \"%1\", descricao AS \"%2\"").arg(colId, colDescricao), QStringLiteral("FROM cnaes"),
                   QStringLiteral("WHERE (idCnae LIKE \"%%\" OR descricao LIKE \"%%\")"), QStringLiteral("ORDER BY idCnae")};
    lista.Open();
    if (lista.exec() != QDialog::Accepted) return {};
    return lista.Valor(colId).toString();
}

void TfrmConfiguracoes::BitBtn9Click()
{
    // Flushes the boxes for the redisplay below, which would otherwise undo unsaved typing.
    gravarCaixasEmpresa();
    const QString id = escolherCnae(QStringLiteral("ID"), QStringLiteral("Descrição"));
    if (id.isEmpty()) return;
    setCampo(QStringLiteral("cnae"), id);
    mostrarEmpresa();
}

// Splits the stored column at its commas, so "111,222" gives two codes in stored order. Both
// buttons start from this list and not from the grid.
QStringList TfrmConfiguracoes::cnaesSecundarios() const
{
    QStringList l;
    SepararTexto(QLatin1Char(','), texto(QStringLiteral("cnaeSecundarios")), l);
    return l;
}

void TfrmConfiguracoes::CarregarCnaesSecundarios()
{
    // clear() also removes the headings, so they are set again on each load.
    m_cnaes->clear();
    m_cnaes->setHorizontalHeaderLabels({QStringLiteral("CNAE"), QStringLiteral("Descrição")});
    const QStringList codigos = cnaesSecundarios();
    // No codes would produce "IN ()", which is not valid SQL.
    if (codigos.isEmpty()) return;
    QStringList marcas;
    // One placeholder per code: three codes give "?,?,?", and the values are bound in the same
    // number below.
    for (int i = 0; i < codigos.size(); ++i) marcas << QStringLiteral("?");
    QSqlQuery q(m_con.database());
    // The grid follows the order of the codes in the table, not that of the stored column. A code
    // that cnaes does not contain gets no row here but remains in the column.
    q.prepare(QStringLiteral("SELECT idCnae, descricao FROM cnaes WHERE idCnae IN (%1) ORDER BY idCnae").arg(marcas.join(QLatin1Char(','))));
    for (const QString &c : codigos) q.addBindValue(c);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    while (q.next())
        m_cnaes->appendRow({new QStandardItem(q.value(0).toString()), new QStandardItem(q.value(1).toString())});
}

void TfrmConfiguracoes::btnCnaesAddClick()
{
    // No flush is needed here: the column has no bound box, and nothing below redisplays the row.
    const QString id = escolherCnae(QStringLiteral("CNAE"), QStringLiteral("Descrição"));
    if (id.isEmpty()) return;
    QStringList l = cnaesSecundarios();
    // A code already present is ignored, which keeps the list free of duplicates and lets a single
    // removeOne() be enough on deletion.
    if (l.contains(id)) return;
    l << id;
    // Changes the row being edited; the grid is then rebuilt from it, so what is shown is what the
    // column holds.
    setCampo(QStringLiteral("cnaeSecundarios"), JuntarTexto(QLatin1Char(','), l));
    CarregarCnaesSecundarios();
}

void TfrmConfiguracoes::btnCnaesDeleteClick()
{
    if (MsgBox(QStringLiteral("Deseja remover o CNAE selecionado?"), QStringLiteral("CNAEs secundários"), MB_YESNOQUESTION, true) !=
        IUserInteraction::IdYes)
        return;
    auto *grade = w<QTableView>(QStringLiteral("dbgCnaes"));
    const QModelIndex atual = grade->currentIndex();
    // The question may be answered with Yes while no row is selected, and then nothing is removed.
    if (!atual.isValid()) return;
    // Taken from the first column of the grid, the code, since grid rows and stored codes may be
    // in different order.
    const QString codigo = m_cnaes->item(atual.row(), 0)->text();
    QStringList l = cnaesSecundarios();
    if (!l.removeOne(codigo)) return;
    // Removing 111 from "111,222" leaves "222". Removing the last code writes an empty string
    // instead of joining an empty list.
    setCampo(QStringLiteral("cnaeSecundarios"), l.isEmpty() ? QVariant(QString()) : QVariant(JuntarTexto(QLatin1Char(','), l)));
    CarregarCnaesSecundarios();
}

void TfrmConfiguracoes::tsNFSeShow()
{
    // Both lists depend on columns of the company row, so they are rebuilt on each visit to the
    // tab.
    CarregarRegimesISS();
    CarregarCnaesSecundarios();
}

// Rebuilds the ISS list for the municipality in the row and selects the entry whose code is stored
// in tributacaoIss. The selection comes from the row, not from what the combo showed before.
void TfrmConfiguracoes::CarregarRegimesISS()
{
    auto *c = w<TComboBoxEx2>(QStringLiteral("cbTributacaoISS"));
    c->Clear();
    const QStringList itens = RegimesISS(texto(QStringLiteral("codCidade")));
    c->addItems(itens);
    c->SetItemIndex(IndexOfCodigo(itens, texto(QStringLiteral("tributacaoIss")), 0, false));
}

// One handler for the folder and file buttons, driven by the button's name. Depending on the
// table, the chosen path goes to a company column or into a box on the page.
void TfrmConfiguracoes::escolherPasta(const QString &botao)
{
    // alvo is a column name when empresa is true and an object name otherwise. A null sufixo is
    // different from an empty one: null adds a slash if it is missing, empty leaves the path as
    // chosen.
    struct Pasta { const char *botao, *prompt, *alvo; bool empresa; const char *sufixo; };
    static const Pasta pastas[] = {
        {"btnAgardando", "Selecionar pasta para NFEs aguardando envio.", "aguardando", true, "/"},
        {"btnEnviar", "Selecionar pasta para NFEs a enviar.", "enviar", true, "/"},
        {"btnEnviadas", "Selecionar pasta para NFEs enviadas.", "enviadas", true, "/"},
        {"btnRecusadas", "Selecionar pasta para recusa de NFEs.", "recusadas", true, "/"},
        {"btnRetorno", "Selecionar pasta retorno.", "retorno", true, "/"},
        {"btnPastaISS", "Selecionar pasta de arquivos da NFSe.", "pastaISS", true, nullptr},
        {"btnArqLog", "Selecionar pasta para gravação do arquivo de log.", "edtLog", false, "/Sat.txt"},
        {"btnDiretorioXML", "Selecionar pasta para XML do CFe.", "edtDiretorioXML", false, "/"},
        {"btnIntegradorInput", "Selecionar pasta Input do Integrador.", "edtIntegradorInput", false, "/"},
        {"btnIntegradorOutput", "Selecionar pasta Output do Integrador.", "edtIntegradorOutput", false, "/"},
        {"btnSelecionarCaminhoTef", "Selecionar pasta do Comprovante de Operação do TEF.", "edtCaminhoComprovante", false, ""},
    };
    // Errors from these two buttons are logged here; for the others they are passed on.
    const bool registrar = botao == QLatin1String("btnArqLog") || botao == QLatin1String("btnNomeDLL");
    try {
        // Handled apart from the table because it asks for a file, not a folder. Cancelling keeps
        // the present path.
        if (botao == QLatin1String("btnNomeDLL")) {
            const QString arquivo = UserInteraction::instance().openFileName(QStringLiteral("DLL do SAT"), QString(),
                                                                             QStringLiteral("Biblioteca do SAT (*.so)"));
            if (!arquivo.isEmpty()) w<QLineEdit>(QStringLiteral("edtNomeDLL"))->setText(arquivo);
            return;
        }
        for (const Pasta &p : pastas) {
            if (botao != QLatin1String(p.botao)) continue;
            QString pasta = UserInteraction::instance().directory(QString::fromUtf8(p.prompt), QString());
            // An empty answer means the dialog was cancelled, so the present path stays.
            if (pasta.isEmpty()) return;
            // With a null suffix "/nfse" and "/nfse/" both become "/nfse/". Otherwise the suffix
            // is appended as it stands: "/var/log" with "/Sat.txt" gives "/var/log/Sat.txt".
            if (!p.sufixo) {
                if (!pasta.endsWith(QLatin1Char('/'))) pasta += QLatin1Char('/');
            } else {
                pasta += QString::fromLatin1(p.sufixo);
            }
            if (p.empresa) {
                // Flush, change, redisplay: the order keeps what was typed in the other boxes. A
                // box outside the company row needs none of this and is set directly.
                gravarCaixasEmpresa();
                setCampo(QString::fromLatin1(p.alvo), pasta);
                mostrarEmpresa();
            } else {
                w<QLineEdit>(QString::fromLatin1(p.alvo))->setText(pasta);
            }
            return;
        }
    } catch (...) {
        // A bare throw passes on the original exception, which the guarded slot then handles.
        if (!registrar) throw;
        GravarLogErro(ErrorReport::textOf(std::current_exception()), true);
    }
}

void TfrmConfiguracoes::btnImportarConfigUniNfeClick()
{
    const QString arquivo = UserInteraction::instance().openFileName(QStringLiteral("Arquivo de configuração do UNI NFe"),
                                                                     QStringLiteral("UniNfeConfig.xml"),
                                                                     QStringLiteral("UniNfeConfig (UniNfeConfig.xml)"));
    if (arquivo.isEmpty()) return;
    // The company is recognised by the path, not by the content: the CNPJ must appear in it, for
    // instance as the name of the folder that holds the file.
    if (!arquivo.contains(texto(QStringLiteral("cnpj")))) {
        MsgBox(QStringLiteral("O arquivo selecionado não pertence a esta empresa."), kCaption, MB_ICONINFORMATION, true);
        return;
    }
    // Read before the first column is set, so a file that cannot be read leaves the row as it was.
    const TPastasUniNfe p = LerConfigUniNfe(arquivo);
    gravarCaixasEmpresa();
    setCampo(QStringLiteral("aguardando"), p.aguardando);
    // This column has no box on the page, so the import changes it without the operator seeing it.
    setCampo(QStringLiteral("arquivadas"), p.arquivadas);
    setCampo(QStringLiteral("enviar"), p.enviar);
    setCampo(QStringLiteral("enviadas"), p.enviadas);
    setCampo(QStringLiteral("retorno"), p.retorno);
    setCampo(QStringLiteral("recusadas"), p.recusadas);
    mostrarEmpresa();
    // The folder format is a setting of the configuration table, not a company column, so
    // mostrarEmpresa would not show it.
    w<QLineEdit>(QStringLiteral("edtFormatoSubPastas"))->setText(p.formatoSubPastas);
}

void TfrmConfiguracoes::mensagem(const QString &t, int flags)
{
    // Shows a message under the window's own caption, so callers pass just text and flags.
    MsgBox(t, kCaption, flags, true);
}

void TfrmConfiguracoes::BtnCancelClick()
{
    // Nothing is written or undone at this point; what pickers already put into the row is not
    // touched by this method.
    close();
}
