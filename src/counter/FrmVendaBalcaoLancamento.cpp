// The code field of the counter-sale window, the cashier's command line: a one-letter command or
// an item to sell; the quantity field; the price-table menu.
#include "counter/FrmVendaBalcao.h"

#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/Globais.h"
#include "cash/ControleCaixa.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/DocumentChecks.h"
#include "core/Mensagens.h"
#include "counter/Balanca.h"
#include "counter/Estoque.h"
#include "counter/FrmEntradaManual.h"
#include "counter/ProdutoDto.h"
#include "lists/LstAuxiliar.h"
#include "sale/Calculo.h"
#include "sale/ItemVendaDto.h"
#include "sale/PessoaDto.h"
#include "sale/VendaDto.h"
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
constexpr int MB_ICONERROR = 16, MB_ICONINFORMATION = 64;
const QString kLancaProduto = QStringLiteral("Lança Produto.");

QString moeda(Currency v) { return CurrencyToTextFmt(v, TFloatFormat::ffNumber, 2); }
// A typed quantity: pt-BR, "." only between thousands, up to the field's 3 decimals ("1.5" is no
// quantity, never 15); 0 when it is none, which every caller refuses.
Currency quantidadeDigitada(const QString &texto)
{
    Currency q;
    return TryTextToQuantity(texto, 3, q) ? q : Currency();
}
// The product's price for the quantity; 0 when it has none.
Currency precoDe(const TProdutoDto &p, Currency qtde)
{
    const TPrecoDto *preco = p.GetValorVenda(qtde);
    return preco ? preco->Valor() : Currency();
}

// The price-table menu's items read "name [code]".
QString codigoDoItem(const QString &caption)
{
    // The last pair of brackets counts, so a table name may hold brackets of its own. "Atacado
    // [3]" has "[" at 8 and "]" at 10, which gives "3"; a caption without a closed pair gives an
    // empty code.
    const int a = int(caption.lastIndexOf(QLatin1Char('['))), f = int(caption.lastIndexOf(QLatin1Char(']')));
    return a >= 0 && f > a ? caption.mid(a + 1, f - a - 1) : QString();
}
}

void TfrmVendaBalcao::edtLancamentoKeyPress(QKeyEvent *k, bool &aceita)
{
    // The filter below judges one typed character at a time, so pasted text would get in without
    // passing it.
    if (k->matches(QKeySequence::Paste)) {
        aceita = false;
        return;
    }
    const QChar c = KeyFilters::typedChar(k);
    // A key that types no character leaves aceita as the caller set it.
    if (c.isNull()) return;
    // "." passes so that a quantity before "*" is read whole ("1.5*" is refused, never 15).
    static const QString permitidos = QStringLiteral("*,./0123456789ACEFGIPV");
    aceita = permitidos.contains(c.toUpper());
}

// The whole text is compared with the one-letter commands first, and what matches none of them is
// handed to LancarProduto. "0" finishes the sale just as "F" does, and a text beginning with "E"
// goes to the customer button, so neither can be entered here as a product code.
void TfrmVendaBalcao::edtLancamentoKeyDown()
{
    const QString texto = edtLancamento->text().trimmed().toUpper();
    // The field is emptied before the command runs, since some commands write to it themselves:
    // LancarProduto puts back the code of a product that waits for its quantity. The "E" text
    // stays because btnClienteClick is called with it in the field.
    if (!texto.startsWith(QLatin1Char('E'))) edtLancamento->clear();
    // Drops a product still waiting for its quantity and empties edtQtde, so the entry that
    // follows starts with no typed quantity.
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

void TfrmVendaBalcao::edtQtdePropertiesChange()
{
    if (!fProduto) return;
    fProduto->Quantidade = quantidadeDigitada(edtQtde->text());
    // The price is asked again for the new quantity, as it may depend on it. At 9,90 a quantity of
    // 0,335 gives 3,3165, shown as 3,32; a text that is no quantity counts as 0 and shows 0,00.
    lblTotalItem->setText(moeda(TCalculo::Arredondamento(-2, TCalculo::Produto(precoDe(*fProduto, fProduto->Quantidade), fProduto->Quantidade))));
}

// Second half of an entry that LancarProduto left waiting in fProduto: takes the final quantity
// and puts the product in the sale.
void TfrmVendaBalcao::edtQtdeKeyDown()
{
    if (!fProduto) {
        MsgBox(QStringLiteral("Produto não selecionado."), caption(), MB_ICONERROR);
        edtLancamento->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (recusarComCFe()) return;
    const Currency qtde = quantidadeDigitada(edtQtde->text());
    if (qtde <= Currency()) {
        MsgBox(QStringLiteral("Informe a quantidade a ser vendida."), caption(), MB_ICONERROR);
        return;
    }
    fProduto->Quantidade = qtde;
    // The settings are read again because time may have passed since the product was looked up,
    // and the stock test in lancarLista uses them.
    lerConfigLancamento();
    TLancamento l;
    // This text is also the switch for the value ceiling: lancarLista skips that test when it is
    // empty.
    l.limite = QStringLiteral("O valor do item não deve ultrapassar 999.999,00");
    // A refusal leaves fProduto and both fields as they are, so the cashier can correct the
    // quantity and confirm again.
    if (!lancarLista(*fProduto, l)) return;
    edtLancamento->clear();
    edtQtde->clear();
    edtLancamento->setFocus(Qt::OtherFocusReason);
    AtualizarTotais();
    fProduto.reset();
}

// Looks a code up, with or without the message about a product that is not found. The lookup
// object outlives this call, so the guard turns its messages on again on every way out, an
// exception included.
std::unique_ptr<TProdutoDto> TfrmVendaBalcao::buscarProduto(const QString &codigo, bool mensagem)
{
    TEstoque &estoque = GetEstoque();
    estoque.MensagemProduto = mensagem;
    struct Volta {
        TEstoque &e;
        ~Volta() { e.MensagemProduto = true; }
    } volta{estoque};
    return estoque.GetSaida(codigo);
}

// Tells the form of the entry from its length and separators, finds the product, works out the
// quantity, and then either sells it through lancarLista or leaves it waiting in fProduto. The
// forms are "789" (code), "3*789" (quantity and code), "10/789" (value and code), "4*789/25"
// (quantity, code and total) and the 13-character scale label that begins with "2".
void TfrmVendaBalcao::LancarProduto(const QString &texto)
{
    fProduto.reset();
    if (recusarComCFe()) return;
    lerConfigLancamento();
    if (!caixaLiberado()) return;
    const int tipoBalanca = TConfigIni::GetInstance().TipoBalanca();
    const int asterisco = int(texto.indexOf(QLatin1Char('*'))), barra = int(texto.indexOf(QLatin1Char('/')));
    Forma forma = Forma::Simples;
    QString codigo = texto;
    if (texto.size() == 13 && texto.startsWith(QLatin1Char('2'))) {
        forma = Forma::Etiqueta;
        // The scale type sets how the label is cut. In "2001230015007" type 0 takes "00123" as the
        // code and "001500" as the value; types 1 and 2 take "0012" and "3001500". The last digit
        // is not used, and another type gives an empty code, which leads to the lookup of the
        // whole text.
        codigo = tipoBalanca == 0 ? texto.mid(1, 5) : tipoBalanca == 1 || tipoBalanca == 2 ? texto.mid(1, 4) : QString();
    } else if (asterisco >= 0 && barra >= 0) {
        forma = Forma::QtdeCodigoTotal;
        // The "/" must come after the "*": "4*789/25" gives "789", while "25/789*4" gives an empty
        // code and ends without a sale.
        codigo = barra > asterisco ? texto.mid(asterisco + 1, barra - asterisco - 1) : QString();
    } else if (barra >= 0) {
        forma = Forma::ValorCodigo;
        codigo = texto.mid(barra + 1);
    } else if (asterisco >= 0) {
        forma = Forma::QtdeCodigo;
        codigo = texto.mid(asterisco + 1);
    }

    // An empty code would open the whole product list: it finds nothing.
    std::unique_ptr<TProdutoDto> produto = codigo.isEmpty() ? nullptr : buscarProduto(codigo, false);
    // A label whose product has cargaBalanca "N" counts as not found too, so its 13 digits are
    // tried as an ordinary code.
    if (!produto || produto->ID == 0 || (forma == Forma::Etiqueta && produto->cargaBalanca == QLatin1String("N"))) {
        // Only a scale label is looked up again, as a whole code, telling what it does not find.
        if (forma != Forma::Etiqueta) return;
        produto = buscarProduto(texto, true);
        if (!produto || produto->ID == 0) return;
        // From here on the text is a plain code: the quantity no longer comes from its digits, and
        // the barcode test below sees all 13 of them.
        forma = Forma::Simples;
        codigo = texto;
    }

    // The quantity is not known yet, so this is the price for quantity 0. The forms that derive
    // the quantity from a value divide by it; lancarLista asks for the price again with the real
    // quantity.
    const Currency precoLista = precoDe(*produto, Currency());
    const bool combustivel = produto->Tipo.toUpper() == QLatin1String("C");
    TLancamento l;
    Currency qtde;
    switch (forma) {
    case Forma::Simples: {
        // The scale is read just for products sold by "KG" and when one is configured; otherwise
        // the quantity is the typed one, or 1 when there is none.
        const bool pesado = produto->un.trimmed().toUpper() == QLatin1String("KG") && BalancaFx
                            && BalancaFx->GetSituacao() != TTipoSituacao::tsNaoConfigurado;
        if (!pesado) {
            const Currency digitada = quantidadeDigitada(edtQtde->text());
            qtde = digitada > Currency() ? digitada : Currency(1);
        } else {
            BalancaFx->LerPeso();
            if (BalancaFx->GetSituacao() != TTipoSituacao::tsOk) {
                MsgBox(BalancaFx->GetMensagem(), caption(), MB_ICONERROR);
                return;
            }
            qtde = BalancaFx->GetPeso();
        }
        if (!GTINValido(codigo)) {
            // Not a barcode: the product waits in the panels for its quantity.
            fProduto = std::move(produto);
            fProduto->Quantidade = qtde;
            lblProduto->setText(fProduto->nome);
            edtLancamento->setText(codigo);
            edtQtde->setText(CurrencyToText(qtde));
            lblValorUn->setText(moeda(precoDe(*fProduto, qtde)));
            // Fills in the item total from the quantity text just written.
            edtQtdePropertiesChange();
            edtQtde->setFocus(Qt::OtherFocusReason);
            return;
        }
        break;
    }
    case Forma::QtdeCodigo:
        // A text that is no quantity comes back as 0, so "1.5*789" and "*789" both end in the
        // exception.
        qtde = quantidadeDigitada(texto.left(asterisco));
        if (qtde <= Currency()) throw EMavoError(QStringLiteral("Quantidade inválida."));
        break;
    case Forma::ValorCodigo: {
        const Currency valor = TextToCurrency(texto.left(barra));
        // A product without a price gives no quantity (and must not divide by zero).
        if (precoLista <= Currency()) {
            MsgBox(QStringLiteral("O valor unitário deve maior que zero."), kLancaProduto, MB_ICONERROR);
            return;
        }
        if (valor <= Currency()) throw EMavoError(QStringLiteral("Valor inválido."));
        // Fuel: cut to the thousandth, then one thousandth more.
        qtde = combustivel ? TCalculo::Truncamento(-3, valor / precoLista) + Currency::parse(QStringLiteral("0.001"))
                           : TCalculo::ArredondamentoQuociente(-3, valor, precoLista);
        // A small value over a high price can round to nothing: 0,01 at 100,00 is 0,0001, which is
        // 0,000 to three decimals.
        if (qtde <= Currency()) throw EMavoError(QStringLiteral("Valor inválido."));
        break;
    }
    case Forma::QtdeCodigoTotal: {
        qtde = quantidadeDigitada(texto.left(asterisco));
        const Currency total = TextToCurrency(texto.mid(barra + 1));
        if (!(qtde > Currency() && total > Currency())) throw EMavoError(QStringLiteral("Valor inválido."));
        // The typed total takes the place of the table price: montarItem divides it by the
        // quantity, so "4*789/25" sells at 6,25 each.
        l.total = total;
        break;
    }
    case Forma::Etiqueta: {
        qint64 numero = 0;
        // Digits that do not form a number count as 0; no message is given here, and AdicionarItem
        // refuses an item with that quantity.
        if (!TryParseInt64(tipoBalanca == 0 ? texto.mid(6, 6) : texto.mid(5, 7), numero)) numero = 0;
        const Currency n = Currency(static_cast<long long>(numero));
        // A product not sold in fractions takes the label's number as a count of units: "001500"
        // is 1500 units.
        if (produto->Fracionado.toUpper() != QLatin1String("S")) {
            qtde = n;
        } else if (tipoBalanca == 1) {
            // The label holds the price in cents.
            if (precoLista <= Currency()) {
                MsgBox(QStringLiteral("O valor unitário deve maior que zero."), kLancaProduto, MB_ICONERROR);
                return;
            }
            // With scale type 1, "0001250" is 12,50; at a price of 5,00 the quantity is 2,5.
            qtde = n / Currency(100) / precoLista;
        } else {
            // Types 0 and 2 arrive here, with the value in thousandths: 1500 is 1,5. Other types
            // gave an empty code above and are no longer labels by now.
            qtde = n / Currency(1000);
        }
        break;
    }
    }
    produto->Quantidade = qtde;
    lancarLista(*produto, l);
}

// True means the entry is refused, and the message has been shown. Manufatura "K" is let through
// without a test, "P" is judged by the stock of its composition, and the rest by the product's own
// stock. It uses fConfigEstoque, so lerConfigLancamento must have run before.
bool TfrmVendaBalcao::bloqueiaEstoque(const TProdutoDto &produto, Currency qtde)
{
    if (produto.Manufatura == QLatin1String("K")) return false;
    if (!fConfigEstoque.bloquearEstoqueNegativo) return false;
    if (produto.Manufatura == QLatin1String("P")) {
        if (TEstoque::VerificarEstoqueComposicao(fConexao, produto.ID, qtde)) return false;
        MsgBox(QStringLiteral("A quantidade de composto excede o estoque de materia prima."), caption(), MB_ICONERROR);
        return true;
    }
    // Selling exactly what is left is allowed: 5 in stock covers a quantity of 5.
    if (produto.Estoque >= qtde) return false;
    MsgBox(QStringLiteral("Só existem ") + CurrencyToTextFmt(produto.Estoque, TFloatFormat::ffFixed, 3) + QStringLiteral(" unidades disponíveis."),
           caption(), MB_ICONERROR);
    return true;
}

// Common end of the entry paths: turns the product into the list given by GetKit and adds each of
// its items to the sale. False means it was refused before any item was added. True means the list
// was worked through, not that each item got in, as AddItem may still refuse one.
bool TfrmVendaBalcao::lancarLista(TProdutoDto &produto, const TLancamento &l)
{
    if (l.bloquearEstoque && bloqueiaEstoque(produto, produto.Quantidade)) return false;
    std::unique_ptr<TListaProdutosDto> lista = GetEstoque().GetKit(produto, TModoMov::mmSaida);
    if (!lista || lista->IsEmpty()) return false;
    const Currency preco = precoDe(produto, produto.Quantidade);
    const Currency valorItem = TCalculo::Arredondamento(-2, TCalculo::Produto(preco, produto.Quantidade));
    // 999.999,00 still passes; 999.999,01 does not.
    if (!l.limite.isEmpty() && valorItem > Currency(999999)) {
        MsgBox(l.limite, caption(), MB_ICONINFORMATION);
        return false;
    }
    // Comes after the stock and ceiling tests, so that an entry they refuse does not open a sale.
    if (fVenda->GetDados()->Itens.Count() == 0 && !IniciarVenda()) return false;
    lblProduto->setText(produto.nome);
    lblValorUn->setText(moeda(preco));
    lblTotalItem->setText(moeda(valorItem));
    // Items added before an error stay in the sale, and the totals show them.
    struct Totais {
        TfrmVendaBalcao *w;
        ~Totais() { w->AtualizarTotais(); }
    } totais{this};
    for (int i = 0; i < lista->Count(); ++i) {
        const TProdutoDto &p = *(*lista)[i];
        auto item = montarItem(p, l);
        if (p.TipoProd == 7) {
            const TReturnInteger grade = SelecionarGrade(p.ID);
            if (grade.HasError) {
                MsgBox(grade.Mensage, caption(), MB_ICONERROR);
                // The rest of the list is left out, while the items already added stay in the
                // sale.
                break;
            }
            item->IdGrade = grade.Value;
            item->Grade = grade.Mensage;
        }
        AdicionarItem(std::move(item));
    }
    return true;
}

std::unique_ptr<TItemVendaDto> TfrmVendaBalcao::montarItem(const TProdutoDto &p, const TLancamento &l) const
{
    auto item = std::make_unique<TItemVendaDto>();
    item->IdProduto = p.ID;
    item->DtInclusao = Clock::today();
    item->Tipo = p.Tipo;
    item->Nome = p.nome;
    item->Un = p.un;
    item->PICMS = p.PercentICMS;
    item->CstICMS = p.cstICMS;
    item->Qtde = p.Quantidade;
    item->PComissaoGrupoProdutos = p.Comissao;
    item->CustoUn = p.ValorCusto;
    item->VAquisicao = p.valorAquisicao;
    if (l.total) {
        // The quantity test avoids a division by zero; AdicionarItem refuses such an item anyway.
        if (p.Quantidade > Currency()) item->ValUn = *l.total / p.Quantidade;
    } else if (const TPrecoDto *preco = p.GetValorVenda(p.Quantidade)) {
        item->IdTabelaPreco = preco->ID;
        item->PComissaoTabelaPreco = preco->PComissao;
        item->ValUn = preco->Valor();
    }
    item->VAcrescimo = l.acrescimo;
    item->VDesconto = l.desconto;
    item->IdEstoque = int(p.IdEstoque);
    item->PesoBruto = p.pesoBruto;
    item->PesoLiquido = p.pesoLiquido;
    return item;
}

// Takes ownership of the item. A price or quantity of zero or less throws, which also stops the
// rest of lancarLista's list; a refusal by AddItem just shows its message, and the loop goes on to
// the next item.
void TfrmVendaBalcao::AdicionarItem(std::unique_ptr<TItemVendaDto> item)
{
    const QString produto = QString::number(item->IdProduto) + QStringLiteral(" - ") + item->Nome;
    if (item->ValUn <= Currency())
        throw EMavoError(QStringLiteral("O valor unitário do produto ") + produto + QStringLiteral(" deve ser maior que zero."));
    if (item->Qtde <= Currency())
        throw EMavoError(QStringLiteral("O quantidade do produto ") + produto + QStringLiteral(" deve ser maior que zero."));
    // The item has been moved away after this call, so mostrarItem reads it back from the sale by
    // the index returned.
    const TReturnInteger r = fVenda->AddItem(std::move(item));
    if (r.HasError) {
        MsgBox(r.Mensage, caption(), MB_ICONINFORMATION);
        return;
    }
    mostrarItem(r.Value);
}

void TfrmVendaBalcao::mostrarItem(int index)
{
    const TItemVendaDto *i = fVenda->GetDados()->Itens[index];
    TItensVendaModel::Linha linha;
    // Padded to three digits: 7 reads "007", and 1234 stays whole.
    linha.Item = QString::number(i->IdItem).rightJustified(3, QLatin1Char('0'));
    linha.Nome = QString::number(i->IdProduto) + QStringLiteral(" - ") + i->Nome;
    linha.Qtde = i->Qtde;
    linha.ValorUn = i->ValUn;
    linha.VAcrescimo = i->VAcrescimo;
    linha.VDesconto = i->VDesconto;
    linha.Total = i->GetTotal(false);
    // Ties the grid row to the item's position in the sale's list.
    linha.Index = index;
    linha.Cancelado = !i->Ativo();
    cdsItens.Append(linha);
    seguirUltimoItem();
}

TReturnInteger TfrmVendaBalcao::SelecionarGrade(qint64 idProduto)
{
    TReturnInteger r;
    if (idProduto <= 0) {
        r.Mensage = QStringLiteral("Informe a ID do produto");
        MsgBox(r.Mensage, caption(), MB_ICONINFORMATION);
        return r;
    }
    TlstAuxiliar lista(this, fConexao, true);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar Grades"));
    lista.SQL() = QStringList{
        QStringLiteral("SELECT idGrade AS \"ID\", nome AS \"Nome\""),
        QStringLiteral("FROM grade"),
        QStringLiteral("WHERE idProduto = ? AND (idGrade LIKE \"%%\" OR nome LIKE \"%%\")"),
        QStringLiteral("ORDER BY nome"),
    };
    lista.AddParametro(idProduto);
    lista.Open();
    // Chosen or not, the item goes on: without a variant its grid id is 0.
    r.HasError = false;
    if (lista.exec() == QDialog::Accepted && lista.Valor(QStringLiteral("ID")).isValid()) {
        r.Value = lista.Valor(QStringLiteral("ID")).toInt();
        r.Mensage = lista.Valor(QStringLiteral("Nome")).toString();
    }
    return r;
}

void TfrmVendaBalcao::EntradaManual()
{
    if (recusarComCFe()) return;
    const int tabela = tabelaPrecoVenda();
    lerConfigLancamento();
    if (!caixaLiberado()) return;
    TfrmEntradaManual janela(fConexao, this);
    janela.SetTabelaPreco(QString::number(tabela));
    janela.SetTipoEmissao(TipoEmissao);
    janela.SetAlterarValor(true);
    // The product is taken from the dialog, which stays in scope until lancarLista has finished
    // with it.
    if (janela.exec() != QDialog::Accepted || !janela.Produto()) return;
    TProdutoDto &produto = *janela.Produto();
    const bool kit = produto.Manufatura == QLatin1String("K");
    if (!kit && produto.Quantidade <= Currency()) {
        MsgBox(QStringLiteral("Quantidade inválida."), caption(), MB_ICONERROR);
        return;
    }
    if (precoDe(produto, produto.Quantidade) <= Currency()) {
        MsgBox(QStringLiteral("Valor inválido."), caption(), MB_ICONERROR);
        return;
    }
    TLancamento l;
    // lancarLista does not call bloqueiaEstoque for a manual entry.
    l.bloquearEstoque = false;
    l.limite = QStringLiteral("O valor do item nao deve ultrapassar 999.999,00");
    // montarItem puts these amounts on each item of the list, so a kit of three parts would take a
    // discount of 5,00 three times. For that reason a kit goes in without them.
    if (!kit) {
        l.acrescimo = janela.ValorAcrecimo();
        l.desconto = janela.ValorDesconto();
    }
    lancarLista(produto, l);
}

void TfrmVendaBalcao::LimparProduto()
{
    edtQtde->clear();
    fProduto.reset();
    lblProduto->clear();
    lblValorUn->setText(QStringLiteral("0,00"));
    lblTotalItem->setText(QStringLiteral("0,00"));
}

// Sets the sale up once. lancarLista calls it while the sale has no items, so it can be called
// again if the first item was refused; bVendaAberta then makes it return at once.
bool TfrmVendaBalcao::IniciarVenda()
{
    if (bVendaAberta) return true;
    limparTransacoesTEF(false);
    BloquearCliente(fVenda->GetDados()->Cliente->Idpessoa() > 0);
    bVendaAberta = true;
    bEmOperacao = true;
    ExibirAviso();
    return true;
}

void TfrmVendaBalcao::btnLocalizarClick()
{
    if (!ativo(btnLocalizar)) return;
    lerConfigLancamento();
    // A quantity typed before the search stays in front of the chosen product; the code of a
    // product waiting for its quantity is no quantity.
    QString quantidade = fProduto ? QString() : edtLancamento->text().trimmed();
    // Both "3" and "3*" keep the quantity 3. With product 42 chosen, the field ends up as "3*42",
    // which LancarProduto reads as quantity and code.
    if (quantidade.endsWith(QLatin1Char('*'))) quantidade.chop(1);
    Currency q;
    if (!TryTextToCurrency(quantidade, q) || q <= Currency()) quantidade.clear();
    auto produto = GetEstoque().GetSaida(QString());
    // Nothing has been cleared yet, so leaving the search without a product keeps the window as it
    // was.
    if (!produto || produto->ID == 0) return;
    LimparProduto();
    const QString id = QString::number(produto->ID);
    edtLancamento->setText(quantidade.isEmpty() ? id : quantidade + QLatin1Char('*') + id);
    edtLancamento->setFocus(Qt::OtherFocusReason);
}

int TfrmVendaBalcao::tabelaPrecoVenda() const
{
    const TPessoaDto *cliente = fVenda ? fVenda->GetDados()->Cliente : nullptr;
    if (cliente && cliente->Idpessoa() > 0 && cliente->IdTabelaPreco > 0) return cliente->IdTabelaPreco;
    return GetIdTabelaPreco(-2);
}

void TfrmVendaBalcao::lerConfigLancamento()
{
    // One statement for the entry: the lookup's settings and the cash control.
    QStringList chaves = TEstoque::Configuracao::chaves();
    // Must stay the last key, because the cash control is read below with v.last().
    chaves << QStringLiteral("ControleDoCaixa");
    const QVariantList v = GetConfigs(QStringLiteral("InfoGeral"), chaves, QVariant(), fConexao);
    fConfigEstoque = TEstoque::Configuracao::de(v);
    fControleCaixa = ConfigBool(v.last(), false);
    fConfigLida = true;
}

// Uses fControleCaixa, so lerConfigLancamento has to run first, as LancarProduto and EntradaManual
// do.
bool TfrmVendaBalcao::caixaLiberado()
{
    // Without cash control the register check has nothing to ask.
    return !fControleCaixa || TControleCaixa::GetInstance(&fConexao)->VerificarCaixa(IdCaixaEstacao, operador(), true);
}

// Sets the lookup up again at each call, so a change of customer, price table, document type or
// movement counts from the next lookup on.
TEstoque &TfrmVendaBalcao::GetEstoque()
{
    if (!fConfigLida) lerConfigLancamento();
    TEstoque &estoque = TEstoque::Preparar(this, fConexao, fConfigEstoque);
    estoque.TipoVenda = TipoEmissao == TTipoEmissaoDocumento::CFe || TipoEmissao == TTipoEmissaoDocumento::CF ? TTipoVenda::tvSimples
                                                                                                            : TTipoVenda::tvNFe;
    // The lookup takes off the stock the items of a movement: the sale's own, once it has one.
    estoque.IdOperacao = fVenda && fVenda->GetIdMovimentacao() > 0 ? fVenda->GetIdMovimentacao() : -1;
    estoque.IdTabelaPreco = tabelaPrecoVenda();
    estoque.ExibirFracionados = true;
    estoque.ExibirRestaurante = true;
    estoque.Arredondar = TipoEmissao == TTipoEmissaoDocumento::CFe;
    return estoque;
}

void TfrmVendaBalcao::CarregarTabelasPreco()
{
    pTabelaPreco->clear();
    const int modo = TextToIntDef(ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("ModoVenda"), 0, fConexao)));
    if (modo == 2) {
        btnTabelaPreco->hide();
        return;
    }
    // The group is exclusive by default: checking one item unchecks the previous one, which then
    // loses its bold type through toggled.
    auto *grupo = new QActionGroup(pTabelaPreco);
    const auto item = [&](const QString &caption) {
        QAction *a = pTabelaPreco->addAction(caption);
        a->setCheckable(true);
        grupo->addAction(a);
        connect(a, &QAction::toggled, a, [a](bool on) {
            // The pointer is captured by value because this handler runs long after the function
            // has returned.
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
    // "Padrão [0]" was added first, so there is an item to fall back on when the configured code
    // is empty or matches no table.
    QAction *escolhido = pTabelaPreco->actions().value(0);
    for (QAction *a : pTabelaPreco->actions())
        if (codigoDoItem(a->text()) == padrao) {
            escolhido = a;
            break;
        }
    // Comes after the items are connected, so that the first choice is shown in bold as well.
    escolhido->setChecked(true);
}

// "[3]" gives 3 and "[0]" gives 0; "[T]" is no number and gives padrao. With no item checked, as
// in an empty menu, the result is 0.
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
    // Opens at the button's lower left corner and returns at once; the choice is read later from
    // the checked item by GetIdTabelaPreco.
    pTabelaPreco->popup(btnTabelaPreco->mapToGlobal(QPoint(0, btnTabelaPreco->height())));
}
