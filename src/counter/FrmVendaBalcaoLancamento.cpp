// The code field of the counter-sale window, the cashier's command line: a one-letter command or
// an item to sell; the quantity field; the price-table menu.
#include "counter/FrmVendaBalcao.h"

#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/Globais.h"
#include "counter/ProdutoDto.h"
#include "sale/SqlValues.h"
#include "ui/EditEx.h"
#include "ui/KeyFilters.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>

namespace {
// The price-table menu's items read "name [code]".
QString codigoDoItem(const QString &caption)
{
    const int a = int(caption.lastIndexOf(QLatin1Char('['))), f = int(caption.lastIndexOf(QLatin1Char(']')));
    return a >= 0 && f > a ? caption.mid(a + 1, f - a - 1) : QString();
}
}

void TfrmVendaBalcao::edtLancamentoKeyPress(QKeyEvent *k, bool &aceita)
{
    if (k->matches(QKeySequence::Paste)) {
        aceita = false;
        return;
    }
    const QChar c = KeyFilters::typedChar(k);
    if (c.isNull()) return;
    static const QString permitidos = QStringLiteral("*,/0123456789ACEFGIPV");
    aceita = permitidos.contains(c.toUpper());
}

void TfrmVendaBalcao::edtLancamentoKeyDown()
{
    const QString texto = edtLancamento->text().trimmed().toUpper();
    if (!texto.startsWith(QLatin1Char('E'))) edtLancamento->clear();
    LimparProduto();
    if (texto == QLatin1String("A")) btnFuncoesADMClick();
    else if (texto == QLatin1String("P")) btnLocalizarClick();
    else if (texto == QLatin1String("V")) btnVendasClick();
    else if (texto.startsWith(QLatin1Char('E'))) {
        edtLancamento->setText(texto);
        btnClienteClick();
    } else if (texto == QLatin1String("F") || texto == QLatin1String("0")) btnFinalizarVendaClick();
    else if (texto == QLatin1String("I")) BtnCacelaItemClick();
    else if (texto == QLatin1String("C")) BtnCancelClick();
    else if (texto == QLatin1String("G")) btnGravarClick();
    else if (texto.isEmpty()) EntradaManual();
    else LancarProduto(texto);
}

void TfrmVendaBalcao::edtQtdeKeyDown() {}

void TfrmVendaBalcao::LancarProduto(const QString &) {}

void TfrmVendaBalcao::EntradaManual() {}

void TfrmVendaBalcao::LimparProduto()
{
    edtQtde->clear();
    fProduto.reset();
    lblProduto->clear();
    lblValorUn->setText(QStringLiteral("0,00"));
    lblTotalItem->setText(QStringLiteral("0,00"));
}

bool TfrmVendaBalcao::IniciarVenda() { return true; }

void TfrmVendaBalcao::btnLocalizarClick() {}

void TfrmVendaBalcao::CarregarTabelasPreco()
{
    pTabelaPreco->clear();
    const int modo = TextToIntDef(ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("ModoVenda"), 0, fConexao)));
    if (modo == 2) {
        btnTabelaPreco->hide();
        return;
    }
    auto *grupo = new QActionGroup(pTabelaPreco);
    const auto item = [&](const QString &caption) {
        QAction *a = pTabelaPreco->addAction(caption);
        a->setCheckable(true);
        grupo->addAction(a);
        connect(a, &QAction::toggled, a, [a](bool on) {
            QFont f = a->font();
            f.setBold(on);
            a->setFont(f);
        });
        return a;
    };
    item(QStringLiteral("Padrão [0]"));
    QSqlQuery q(fConexao.database());
    q.setForwardOnly(true);
    SqlValues::prepare(q, QStringLiteral("SELECT idTabelaPreco, nome FROM tabela_precos ORDER BY idTabelaPreco"));
    SqlValues::exec(q);
    int linhas = 0;
    while (q.next()) {
        item(q.value(1).toString() + QStringLiteral(" [") + q.value(0).toString() + QLatin1Char(']'));
        ++linhas;
    }
    if (linhas > 0) item(QStringLiteral("Todos [T]"));
    const QString padrao =
        ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("idPrecoPadraoVenda"), QString(), fConexao)).trimmed();
    QAction *escolhido = pTabelaPreco->actions().value(0);
    for (QAction *a : pTabelaPreco->actions())
        if (codigoDoItem(a->text()) == padrao) {
            escolhido = a;
            break;
        }
    escolhido->setChecked(true);
}

int TfrmVendaBalcao::GetIdTabelaPreco(int padrao) const
{
    for (QAction *a : pTabelaPreco->actions())
        if (a->isChecked()) {
            int id = 0;
            return TryParseInt(codigoDoItem(a->text()), id) ? id : padrao;
        }
    return 0;
}

void TfrmVendaBalcao::btnTabelaPrecoClick()
{
    if (!ativo(btnTabelaPreco, true)) return;
    pTabelaPreco->popup(btnTabelaPreco->mapToGlobal(QPoint(0, btnTabelaPreco->height())));
}
