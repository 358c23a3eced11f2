/*
 * Finds the product for a sale or a goods entry and returns it filled with stock, tax data and
 * prices. One shared instance does the work: GetInstance or Preparar must run first, since they
 * set the connection the lookups use and reset the choices of the previous use. A lookup settles
 * the stock location, and in retail and wholesale sales the price table, then builds a statement
 * that SelecionarProduto runs and shows if a choice is needed. A cancelled step gives back an
 * empty product, not a null pointer. GetKit repeats the sale lookup for each component of a kit.
 */
#include "counter/Estoque.h"

#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/ErroBanco.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/UserInteraction.h"
#include "counter/FrmTabela.h"
#include "lists/LstAuxiliar.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
constexpr int MB_ICONERROR = 16;
const QString kInfoGeral = QStringLiteral("InfoGeral");

struct Estado {
    std::unique_ptr<TEstoque> instancia;
    // Not owned: the connection has to outlive the lookups made through it.
    TConexao *conector = nullptr;
    int ultimaTabelaPreco = 0;   // the last price table an operator picked in this run
};
Estado &estado()
{
    static Estado e;
    return e;
}

// A whole number of a setting's text; 0 when it is none.
int inteiro(const QVariant &v)
{
    // " 12 " gives 12, while an empty text, "abc" and "12,5" give 0. A written zero and an
    // unreadable text therefore look alike here; GegIdTabelaPreco compares the text itself to tell
    // them apart.
    bool ok = false;
    const int n = ConfigTexto(v).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// A value of a list row as fixed point (the shared tables keep many in floating-point columns).
Currency moeda(const QVariant &v)
{
    if (v.isNull() || !v.isValid()) return Currency(0);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? Currency::fromDouble(d) : Currency(0);
}
QString texto(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
}

// Throws on every call. The shared instance is built through the other constructor, the one taking
// Privado, which Preparar uses.
TEstoque::TEstoque()
{
    throw EMavoError(QStringLiteral("Para obter um TEstoque invoque o método GetIntance"));
}

// The order is a contract with de, which reads the values by position: a new key goes at the end,
// or the indexes there must move with it.
QStringList TEstoque::Configuracao::chaves()
{
    return {QStringLiteral("ModoVenda"), QStringLiteral("idEstoquePadraoVenda"), QStringLiteral("idPrecoPadraoVenda"),
            QStringLiteral("OtimizarListaProdutos"), QStringLiteral("BloquearEstoqueNegativo")};
}

TEstoque::Configuracao TEstoque::Configuracao::de(const QVariantList &v)
{
    Configuracao c;
    // The number is cast without a range check; one that matches no sale mode ends in the
    // exception at the end of GetSaida.
    c.modoVenda = TModoPreco(inteiro(v.value(0)));
    c.idEstoquePadrao = inteiro(v.value(1));
    // Kept as text because "0" and an empty setting mean different things to GegIdTabelaPreco.
    c.idPrecoPadrao = ConfigTexto(v.value(2)).trimmed();
    c.otimizarLista = ConfigBool(v.value(3), false);
    c.bloquearEstoqueNegativo = ConfigBool(v.value(4), true);
    return c;
}

// Each call reads the settings again and passes through Preparar, so it also resets the object for
// whoever already holds a reference to it.
TEstoque &TEstoque::GetInstance(QWidget *AOwner, TConexao &Conector)
{
    try {
        return Preparar(AOwner, Conector, Configuracao::de(GetConfigs(kInfoGeral, Configuracao::chaves(), QVariant(), Conector)));
    } catch (const EMavoError &x) {
        throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TEstoque.GetInstance"), x.message()));
    }
}

// The instance is created once and reused afterwards. Location, price table, operation and filters
// go back to their defaults, but ultimaTabelaPreco is left alone, so the next price table window
// can still start from the last pick.
TEstoque &TEstoque::Preparar(QWidget *AOwner, TConexao &Conector, const Configuracao &config)
{
    Estado &e = estado();
    if (!e.instancia) e.instancia.reset(new TEstoque(Privado{}));
    TEstoque &t = *e.instancia;
    e.conector = &Conector;
    t.fConfig = config;
    t.AOwner = AOwner;
    t.ModoVenda = config.modoVenda;
    t.IdTabelaEstoque = -1;
    t.IdTabelaPreco = -1;
    t.IdOperacao = -1;
    t.fManufatura = TTIpoManufatura::tmTodos;
    t.ExibirFracionados = true;
    t.ExibirRestaurante = true;
    t.Arredondar = false;
    t.MensagemProduto = true;
    return t;
}

// References obtained from GetInstance or Preparar are dangling after this, and conexao has
// nothing to return until Preparar runs again.
void TEstoque::DeleteInstance()
{
    Estado &e = estado();
    e.instancia.reset();
    e.conector = nullptr;
    e.ultimaTabelaPreco = 0;
}

TConexao &TEstoque::conexao() const { return *estado().conector; }

// Takes the filters as they stand at the moment of the call, so a caller changes them before the
// lookup. Location and price table are passed in because each lookup settles them itself.
TConsultaProduto TEstoque::consulta(TConsultaProduto::Tipo tipo, int idEstoque, int idTabelaPreco, const QString &codigo) const
{
    TConsultaProduto::Opcoes o;
    o.tipo = tipo;
    o.idEstoque = idEstoque;
    o.idTabelaPreco = idTabelaPreco;
    o.arredondar = Arredondar;
    o.variosEstoques = bMultiEstoque;
    o.exibirRestaurante = ExibirRestaurante;
    o.exibirFracionados = ExibirFracionados;
    o.manufatura = fManufatura;
    o.idOperacao = IdOperacao;
    o.codigo = codigo;
    return TConsultaProduto::montar(o);
}

std::unique_ptr<TProdutoDto> TEstoque::GetSaida(const QString &IdProduto)
{
    switch (ModoVenda) {
    case TModoPreco::mvVarejo:
    case TModoPreco::mvAtacado: return GetSaidaVarejo(IdProduto);
    case TModoPreco::mvAtacarejo: return GetSaidaAtacarejo(IdProduto);
    }
    throw EMavoError(QStringLiteral("Defina um modo de operação em Manutenção >> Configurações livres >> Venda >> Modo de venda."));
}

// Location comes first, then price table; -1 from either means the operator gave up, and no
// product is searched. A table of 0 is a valid answer and stands for the product's own price.
std::unique_ptr<TProdutoDto> TEstoque::GetSaidaVarejo(const QString &codigo)
{
    const int estoque = GetIdTabelaEstoque();
    if (estoque == -1) return std::make_unique<TProdutoDto>(conexao());
    const int tabela = GegIdTabelaPreco();
    if (tabela == -1) return std::make_unique<TProdutoDto>(conexao());
    const auto tipo = TipoVenda == TTipoVenda::tvNFe ? TConsultaProduto::Tipo::SaidaNFe : TConsultaProduto::Tipo::Saida;
    auto produto = SelecionarProduto(consulta(tipo, estoque, tabela, codigo), codigo);
    produto->IdEstoque = estoque;
    // SelecionarProduto adds its price without an ID, and only when a row was taken, hence the
    // test before the first entry is touched.
    if (produto->ListaPrecos().Count() > 0) produto->ListaPrecos()[0]->ID = tabela;
    return produto;
}

// No price table is asked for: 0 makes the first entry the product's own price, and
// AcrescentarFaixas puts the quantity prices after it.
std::unique_ptr<TProdutoDto> TEstoque::GetSaidaAtacarejo(const QString &codigo)
{
    const int estoque = GetIdTabelaEstoque();
    if (estoque == -1) return std::make_unique<TProdutoDto>(conexao());
    const auto tipo = TipoVenda == TTipoVenda::tvNFe ? TConsultaProduto::Tipo::SaidaNFe : TConsultaProduto::Tipo::Saida;
    auto produto = SelecionarProduto(consulta(tipo, estoque, 0, codigo), codigo);
    produto->IdEstoque = estoque;
    if (produto->ID > 0) AcrescentarFaixas(*produto);
    return produto;
}

// Appends in rising order of minimum quantity. With rows for 50 and 10 units, the list becomes own
// price, 10, 50.
void TEstoque::AcrescentarFaixas(TProdutoDto &produto)
{
    QSqlQuery q(conexao().database());
    q.setForwardOnly(true);
    // %1 receives one of two fixed column expressions; the product id is bound.
    SqlValues::prepare(q, QStringLiteral(
        "SELECT tp.comissaoVenda, tp.descricao, p.idTabelaPreco, tp.nome, p.qtde, %1 AS ValorVenda\n"
        "FROM precos p\n"
        "JOIN tabela_precos tp ON tp.idTabelaPreco = p.idTabelaPreco\n"
        "WHERE p.idProduto = ?\n"
        "ORDER BY p.qtde")
        .arg(Arredondar ? QStringLiteral("ROUND(p.valVenda, 2)") : QStringLiteral("p.valVenda")));
    q.addBindValue(produto.ID);
    SqlValues::exec(q);
    while (q.next()) {
        auto preco = std::make_unique<TPrecoDto>();
        preco->PComissao = SqlValues::money(q, "comissaoVenda");
        preco->Descricao = SqlValues::text(q, "descricao");
        preco->ID = SqlValues::integer(q, "idTabelaPreco");
        preco->Nome = SqlValues::text(q, "nome");
        preco->QtdeMinima = SqlValues::money(q, "qtde");
        preco->SetValor(SqlValues::money(q, "ValorVenda"));
        produto.ListaPrecos().Add(std::move(preco));
    }
}

std::unique_ptr<TProdutoDto> TEstoque::GetEntrada(const QString &IdProduto)
{
    const int estoque = GetIdTabelaEstoque();
    if (estoque == -1) return std::make_unique<TProdutoDto>(conexao());
    auto produto = SelecionarProduto(consulta(TConsultaProduto::Tipo::Entrada, estoque, 0, IdProduto), IdProduto);
    produto->IdEstoque = estoque;
    return produto;
}

// An earlier pick wins over the configured location, and the window is the last resort. A pick is
// stored and holds until Preparar resets it; -1 means the operator cancelled.
int TEstoque::GetIdTabelaEstoque()
{
    if (IdTabelaEstoque != -1) return IdTabelaEstoque;
    if (fConfig.idEstoquePadrao > 0) return fConfig.idEstoquePadrao;
    TfrmTabelaEstoque janela(AOwner, conexao());
    janela.Atualizar();
    // A single location is used without asking. It is not stored, so the next lookup loads the
    // list again.
    if (janela.RecordCount() == 1) return janela.IdSelecionado();
    if (janela.exec() != TfrmTabela::mrOk) return -1;
    IdTabelaEstoque = janela.IdSelecionado();
    return IdTabelaEstoque;
}

// Returns a table id, 0 for the product's own price or -1 when the operator cancels. An
// IdTabelaPreco of -2 skips the configured table and goes to the window; the pick then replaces
// it.
int TEstoque::GegIdTabelaPreco()
{
    try {
        if (IdTabelaPreco != -1 && IdTabelaPreco != -2) return IdTabelaPreco;
        if (IdTabelaPreco == -1) {
            const QString &valor = fConfig.idPrecoPadrao;
            // "3" returns 3 and "0" returns 0 without a window; an empty or unreadable setting
            // falls through to the operator's choice.
            if (inteiro(valor) > 0) return inteiro(valor);
            if (valor == QLatin1String("0")) return 0;
        }
        TfrmTabelaPreco janela(AOwner, conexao());
        janela.SetIdTabelaPreco(estado().ultimaTabelaPreco);
        janela.Atualizar();
        if (janela.RecordCount() == 0) return 0;
        if (janela.exec() != TfrmTabela::mrOk) return -1;
        IdTabelaPreco = janela.IdSelecionado();
        estado().ultimaTabelaPreco = IdTabelaPreco;
        return IdTabelaPreco;
    } catch (const EMavoError &x) {
        throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TEstoque.GegIdTabelaPreco"), x.message()));
    }
}

// With a code, no row gives the message and an empty product, one row is taken without showing the
// list, and several are put to the operator. Without a code the list is always shown. The caller
// tells an empty result by its ID, not by a null pointer.
std::unique_ptr<TProdutoDto> TEstoque::SelecionarProduto(const TConsultaProduto &c, const QString &codigo)
{
    auto produto = std::make_unique<TProdutoDto>(conexao());
    TlstAuxiliar lista(AOwner, conexao(), false);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de produtos"));
    lista.SQL() = c.linhas;
    for (const QVariant &v : c.parametros) lista.AddParametro(v);
    if (fConfig.otimizarLista) lista.SetEmBranco();
    // All of these but idEstoque are read back by name further down, so the statement must keep
    // them even though the operator has no use for them.
    for (const char *coluna : {"valAquisicao", "valCompra", "custo", "tpFracionado", "idEstoque", "cargaBalanca"})
        lista.SetOcultarCampo(QString::fromLatin1(coluna));
    if (!codigo.isEmpty()) {
        lista.Open();
        if (lista.RecordCount() == 0) {
            if (MensagemProduto) MsgBox(QStringLiteral("ID ou código de barras inexistente!"), QStringLiteral("Aviso"), MB_ICONERROR);
            return produto;
        }
        if (lista.RecordCount() > 1 && lista.exec() != QDialog::Accepted) return produto;
    } else if (lista.exec() != QDialog::Accepted) {
        return produto;
    }
    // The captions must match the statement's column names letter for letter, accents included; a
    // rename there needs the same rename here.
    auto v = [&lista](const char *coluna) { return lista.Valor(QString::fromUtf8(coluna)); };
    TProdutoDto &p = *produto;
    p.ID = v("Id. Produto").toLongLong();
    p.nome = texto(v("Nome"));
    p.un = texto(v("Unid."));
    p.Estoque = moeda(v("Estoque"));
    p.Tipo = texto(v("Tipo"));
    p.Fracionado = texto(v("tpFracionado"));
    p.Manufatura = texto(v("Manufatura"));
    p.TipoProd = v("Tipo Prod.").toInt();
    p.referencia = texto(v("Referência"));
    p.Comissao = moeda(v("Comissão"));
    p.ncm = texto(v("NCM"));
    p.Origem = texto(v("Origem"));
    p.cstICMS = texto(v("CST ICMS"));
    p.cstIPI = texto(v("CST IPI"));
    p.cstPIS = texto(v("CST PIS"));
    p.cstCOFINS = texto(v("CST COFINS"));
    p.PercentRedICMS = moeda(v("% Red. ICMS"));
    p.PercentICMS = moeda(v("% ICMS"));
    p.PercentAgrICMSST = moeda(v("% Agr. ICMS ST"));
    p.PercentRedICMSST = moeda(v("% Red. ICMS ST"));
    p.PercentICMSST = moeda(v("% ICMS ST"));
    p.PercentPIS = moeda(v("% PIS"));
    p.PercentCOFINS = moeda(v("% COFINS"));
    p.PercentIPI = moeda(v("% IPI"));
    p.pesoLiquido = moeda(v("Peso Líquido"));
    p.pesoBruto = moeda(v("Peso Bruto"));
    p.IAT = texto(v("Arred/Trunc"));
    p.valorAquisicao = moeda(v("valAquisicao"));
    p.valorCompra = moeda(v("valCompra"));
    p.ValorCusto = moeda(v("custo"));
    p.CodigoANP = texto(v("Cod. ANP"));
    p.pGLP = moeda(v("% GLP"));
    p.pGNn = moeda(v("% GNn"));
    p.pGNi = moeda(v("% GNi"));
    p.CODIF = texto(v("Cod. CODIF"));
    // Only an exact "S" turns the control on; null and other texts leave it off.
    p.controleNumSerie = texto(v("Controle Num. Série")) == QLatin1String("S");
    p.controleLote = texto(v("Controle Lote")) == QLatin1String("S");
    p.cargaBalanca = texto(v("cargaBalanca"));
    auto preco = std::make_unique<TPrecoDto>();
    preco->SetValor(moeda(v("Preço")));
    p.ListaPrecos().Add(std::move(preco));
    return produto;
}

// Returns the lines to launch: a clone of the product itself, or one line per component of a kit.
// An empty list means the operator cancelled or stock was short.
std::unique_ptr<TListaProdutosDto> TEstoque::GetKit(const TProdutoDto &Produto, TModoMov ModoNFe)
{
    auto lista = std::make_unique<TListaProdutosDto>();
    struct Linha { qint64 componente; Currency qtde; };
    // The composition is read to its end before any component is looked up, so this query is
    // finished by the time GetSaida runs its own statements and windows.
    QList<Linha> composicao;
    // Only a kit for sale has components to read: anything else is the product itself.
    if (ModoNFe != TModoMov::mmEntrada && Produto.Manufatura == QLatin1String("K")) {
        QSqlQuery q(conexao().database());
        q.setForwardOnly(true);
        SqlValues::prepare(q, QStringLiteral("SELECT idComponente, qtde FROM composicao WHERE idComposto = ?"));
        q.addBindValue(Produto.ID);
        SqlValues::exec(q);
        while (q.next()) composicao.append({SqlValues::int64(q, "idComponente"), SqlValues::money(q, "qtde")});
    }
    // A kit without components is launched as an ordinary product.
    if (ModoNFe == TModoMov::mmEntrada || Produto.Manufatura != QLatin1String("K") || composicao.isEmpty()) {
        lista->Add(Produto.Clone());
        return lista;
    }
    Currency kits = Produto.Quantidade;
    if (kits.isZero()) {
        // Asks again while the answer comes to zero or less; cancelling leaves with the empty
        // list.
        while (kits <= Currency(0)) {
            QString digitado;
            if (!UserInteraction::instance().inputQuery(QStringLiteral("Lançamento de Kit."), QStringLiteral("Informe a Quantidade de Kits: "),
                                                        digitado))
                return lista;
            kits = TextToCurrency(digitado);
        }
    }
    const bool bloquear = ConfigBool(GetConfig(kInfoGeral, QStringLiteral("BloquearEstoqueNegativo"), true, conexao()), true);
    for (const Linha &l : composicao) {
        // Components follow the same sale mode, location and price rules as a product sold alone,
        // so this can open the selection windows.
        auto componente = GetSaida(QString::number(l.componente));
        // Three kits with 0.5 of a component each need 1.5 of it.
        componente->Quantidade = kits * l.qtde;
        if (bloquear) {
            // A "P" component is judged by the stock of what it is made of, not by its own.
            if (componente->Manufatura != QLatin1String("P")) {
                if (componente->Estoque < componente->Quantidade) {
                    MsgBox(QStringLiteral("Só existem ") + CurrencyToTextFmt(componente->Estoque, TFloatFormat::ffFixed, 3)
                               + QStringLiteral(" unidades disponíveis."),
                           QStringLiteral("Lança Kit"), MB_ICONERROR);
                    // One short component refuses the whole kit, so lines already added are
                    // dropped too.
                    lista->Clear();
                    return lista;
                }
            } else if (!VerificarEstoqueComposicao(conexao(), componente->ID, componente->Quantidade)) {
                MsgBox(QStringLiteral("A quantidade de composto excede o estoque de materia prima."), QStringLiteral("Lança Kit"), MB_ICONERROR);
                lista->Clear();
                return lista;
            }
        }
        lista->Add(std::move(componente));
    }
    return lista;
}

// Counts the components that would go below zero; none means there is enough. With 10 in stock and
// 2 per unit, 5 units leave 0 and pass, while 6 leave -2 and fail. COALESCE keeps groups with a
// null Tipo in the check, since a null compared with 'S' would drop the row.
bool TEstoque::VerificarEstoqueComposicao(TConexao &conector, qint64 idProduto, Currency quantidade)
{
    QSqlQuery q(conector.database());
    q.setForwardOnly(true);
    SqlValues::prepare(q, QStringLiteral(
        "SELECT COUNT(*)\n"
        "FROM composicao c\n"
        "JOIN produtos_estoque e ON e.idProduto = c.idComponente\n"
        "JOIN produtos p ON p.idProduto = c.idComponente\n"
        "JOIN grupo_produtos g ON g.idGrupoProduto = p.idgrupoProduto\n"
        "WHERE c.idComposto = ? AND COALESCE(g.Tipo, '') <> 'S' AND e.estoque - (c.qtde * ?) < 0"));
    q.addBindValue(idProduto);
    q.addBindValue(SqlValues::money(quantidade));
    SqlValues::exec(q);
    // A query that yields no row counts as not enough stock.
    return q.next() && q.value(0).toLongLong() == 0;
}
