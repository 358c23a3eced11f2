/*
 * Builds the about window and the version history it opens. Both constructors only lay out widgets
 * and connect buttons; the changing text is filled in by showEvent, so a window shown again reads
 * its data afresh. The history tree comes from a constant table in this source, while the version
 * in the about window is read from the running executable, so the two can differ. The versions
 * button opens the history as a modal child of the about window.
 */
#include "app/FrmSobre.h"
#include "core/Globais.h"
#include "core/VersionInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// One version and its notes, as UTF-8 literals. The initializer_list does not own its elements:
// they live as long as the table because the table is brace-initialised at namespace scope. A
// Versao assigned from a temporary would be left pointing at dead storage.
struct Versao {
    const char *titulo;
    std::initializer_list<const char *> notas;
};
// Oldest first, and the order matters: the tree shows the entries as they stand here and opens the
// last one. A new version therefore goes at the end. Titles are plain text that no code parses.
const Versao kHistorico[] = {
    {"Versão 5.0.0.0 21/09/2018", {"Lançamento do Mavo PDV 5.0."}},
    {"Versão 5.0.0.1 27/10/2018",
     {"Alterado taxa de cartão de crédito/débito para ir para uma conta separada.", "Melhorado tela de envio dos dados do cartão.",
      "Adicionado controle de permissão de desconto e cliente por usuário e criado controle por token.",
      "Adicionado na venda balcão opção para pagamento com crédito do cliente."}},
    {"Versão 5.0.0.2 06/11/2018",
     {"Alterado gravação da venda para informar nome do cliente na venda balcão.",
      "Adicionado bloqueio do fechamento do caixa, caso tenha alguma venda em espera.",
      "Adicionado configuração para bloquear finalização de venda por máquina."}},
    {"Versão 5.0.0.3 21/11/2018", {"Corrigido erro ao emitir NFCe de combustível."}},
    {"Versão 5.0.0.4 02/12/2018",
     {"Adicionado nome do cliente na emissão do CFe e NFCe.",
      "Adicionado tratamento na emissão do CFe para evitar problemas de arredondamento."}},
    {"Versão 5.0.0.5 05/12/2018", {"Adicionado suporte a emissão de NFe/NFCe para os estados de SP, GO e BA."}},
    {"Versão 5.0.1.6 17/12/2018", {"Adicionado reimpressão do CFe para o SAT."}},
    {"Versão 5.0.1.7 15/01/2019", {"Outras Correções."}},
    {"Versão 5.0.1.8 06/02/2019", {"Outras Correções."}},
    {"Versão 5.0.1.9 15/03/2019", {"Corrigido cálculo da base de cálculo do PIS/COFINS.", "Outras Correções."}},
    {"Versão 5.0.1.10 06/05/2019",
     {"Adicionado suporte a placa do Mercosul.", "Adicionado novas bandeiras para cartão de crédito.", "Novo layout dos botões.",
      "Melhorado suporte a emissão de NFCe para Ceará.", "Alterado venda balcão para informar endereço mesmo sem informar cpf."}},
    {"Versão 5.0.1.11 20/05/2019", {"Adicionado configuração para otimizar consulta de produtos."}},
    {"Versão 5.0.1.12 28/06/2019",
     {"Adicionado nota promissória na mini impressora.", "Corrigido erro ao informar troco para o CFE.",
      "Corrigido erro ao finalizar CFe, problema de arredondamento.",
      "Corrigido erro ao finalizar venda para cliente com débito no crédito."}},
    {"Versão 5.0.1.13 11/08/2019",
     {"Alterado ordem dos campos na consulta de produtos para exibir campo de marca.",
      "Adicionado informação do telefone do cliente na impressão da venda na mini impressora.",
      "Alterado venda balcão para suportar três casas decimais na quantidade."}},
    {"Versão 5.0.1.14 24/09/2019", {"Outras Correções."}},
    {"Versão 5.0.4.15 31/08/2020",
     {"Adicionado tratamento para evitar vendas com troco maior que 999.999,99.",
      "Inclusão dos campos observações e vale na venda balcão.", "Adicionado logomarca na impressão da NFe, NFCe e CFe."}},
    {"Versão 5.0.4.16 22/09/2020", {"Outras Correções."}},
    {"Versão 5.0.4.17 22/09/2020", {"Outras Correções."}},
};
}

// CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back just the
// title, so the visible way out is the button at the bottom.
TfrmVersoes::TfrmVersoes(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TfrmVersoes"));
    setWindowTitle(QStringLiteral("Versões"));
    resize(585, 422);
    auto *v = new QVBoxLayout(this);
    tvVersoes = new QTreeWidget(this);
    tvVersoes->setHeaderHidden(true);
    tvVersoes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(tvVersoes);
    auto *h = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("Sair"), this);
    BtnOk->setToolTip(QStringLiteral("Sair da lista"));
    h->addStretch();
    h->addWidget(BtnOk);
    v->addLayout(h);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmVersoes::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    tvVersoes->clear();   // shown again, the tree is the same, not doubled
    // Follows the loop, so afterwards it points at the node of the last table entry.
    QTreeWidgetItem *ultimo = nullptr;
    for (const Versao &ver : kHistorico) {
        // Giving the tree as parent appends the node and hands over its ownership; the notes
        // belong to their node in the same way, so clear() frees them all on the next show.
        ultimo = new QTreeWidgetItem(tvVersoes, {QString::fromUtf8(ver.titulo)});
        for (const char *n : ver.notas) new QTreeWidgetItem(ultimo, {QString::fromUtf8(n)});
    }
    if (ultimo) ultimo->setExpanded(true);
}

TfrmSobre::TfrmSobre(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSobre"));
    setWindowTitle(QStringLiteral("Sobre"));
    // Replaces the whole set of flags, so the minimise button is left out. It is done before the
    // first show because changing flags on a visible window hides it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(367, 335);
    // The selector names the class, so the white background does not spread to the line edit and
    // the buttons. It matches through the meta-object and so depends on Q_OBJECT in the class.
    setStyleSheet(QStringLiteral("TfrmSobre { background: white; }"));
    auto *v = new QVBoxLayout(this);
    auto *logo = new QLabel(this);
    logo->setFixedSize(249, 162);
    logo->setAlignment(Qt::AlignCenter);
    logo->setText(QStringLiteral("<b style='font-size:28pt;color:#1F3A5F'>Mavo</b>"));
    v->addWidget(logo, 0, Qt::AlignHCenter);
    Label4 = new QLabel(QStringLiteral("Mavo SERV"), this);
    v->addWidget(Label4, 0, Qt::AlignHCenter);
    edtEmpresa = new QLineEdit(this);
    // Read-only rather than disabled, so the name can still be selected and copied.
    edtEmpresa->setReadOnly(true);
    edtEmpresa->setFixedWidth(349);
    v->addWidget(edtEmpresa);
    auto *linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Versão Atual: "), this));
    lbVersao = new QLabel(this);
    lbVersao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch of 1 gives the label the rest of the row, and its right alignment then sets the
    // version against the window's edge.
    linha->addWidget(lbVersao, 1);
    v->addLayout(linha);
    auto *h = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Versões"), this);
    BtnOk = new QPushButton(QStringLiteral("Sair"), this);
    h->addWidget(BitBtn1);
    h->addStretch();
    h->addWidget(BtnOk);
    v->addLayout(h);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSobre::BitBtn1Click);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSobre::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    edtEmpresa->setText(DadosEmpresa.RazaoSocial);
    lbVersao->setText(GetFileVersion(ExecutavelPrograma()));
}

void TfrmSobre::BitBtn1Click()
{
    // Lives on the stack for the length of exec(), so it is destroyed before its parent and each
    // click builds a new tree.
    TfrmVersoes v(this);
    v.exec();
}
