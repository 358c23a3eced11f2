/*
 * Talks to the top-up provider: an operation posts a form body to the configured address, gets
 * back a cellcard XML document and turns it into a typed reply. A transaction loads its
 * credentials from the settings when it is built. The operations of TRVRecargaOnline hand a body
 * builder and a reader to executar, the reports by way of relatorio, and exceptions end there as a
 * message plus null or an empty error object. Finalizar goes through the same steps on its own. A
 * sale's Compra, drawn by CalcIdCompra, goes out with the sale and again with Finalizar, so it
 * must be taken first and kept.
 */
#include "topup/RecargaOnline.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "core/Query.h"
#include "core/SettingsCipher.h"
#include "topup/ConfigRecarga.h"
#include "topup/RecargaUtil.h"
#include "topup/XmlRecarga.h"

#include <QUrl>
#include <functional>

namespace topup {

// ---- requests -------------------------------------------------------------------------------

TRVTransacao::TRVTransacao(TConexao &conector) : m_con(conector)
{
    // The settings hold the credentials encrypted. They are read and decrypted while the
    // transaction is being built, so a later change of settings does not reach an existing object.
    const auto credencial = [&](const char *chave) {
        const QString cifrado = ConfigTexto(GetConfig(QStringLiteral("Regarga"), QString::fromLatin1(chave), QString(), conector));
        return Descriptografar(cifrado, ChaveCredenciais(), kAlfabetoCredenciais);
    };
    LojaPrimaria = credencial("LoginLoja");
    NomePrimario = credencial("NomePrimario");
    SenhaPrimaria = credencial("SenhaPrimaria");
    Versao = RecargaUtil::StringToCurrency(
        ConfigTexto(GetConfig(QStringLiteral("Regarga"), QStringLiteral("VersaoRecarga"), QStringLiteral("3.95"), conector)));
}

// The fields that open a request, in the order they are sent. Values are plain here; Corpo does
// the percent-encoding, so encoding them earlier would do it twice. CodigoTransacao is read at the
// moment of the call, which is why relatorio sets it beforehand.
TCampos TRVTransacao::Cabecalho() const
{
    return {{QStringLiteral("codigo_transacao"), QString::number(CodigoTransacao)},
            {QStringLiteral("loja_primaria"), LojaPrimaria},
            {QStringLiteral("nome_primario"), NomePrimario},
            {QStringLiteral("senha_primaria"), SenhaPrimaria},
            {QStringLiteral("versao"), RecargaUtil::CurrencyToString(Versao)}};
}

// Draws the next purchase number from a counter row in configuracoes. With no row, the insert
// stores 1 and LAST_INSERT_ID() returns 1; with valor '41', the update stores 42 and returns 42.
// MySQL keeps that value per connection, so another station's number cannot be read here. Reaching
// the update relies on a unique key that covers this grupo and chave.
void TRVVenda::CalcIdCompra()
{
    // The increment and the read in one statement: the row lock orders stations taking numbers at once.
    TQuery q(&Conector());
    q.SetSQL(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES (:g, :c, LAST_INSERT_ID(1)) "
                            "ON DUPLICATE KEY UPDATE valor = LAST_INSERT_ID(CAST(COALESCE(valor, '0') AS SIGNED) + 1)"));
    q.SetParam(QStringLiteral("g"), QStringLiteral("REGARGA"));
    q.SetParam(QStringLiteral("c"), QStringLiteral("IDULTIMACOMPRA"));
    q.ExecSQL();
    q.SetSQL(QStringLiteral("SELECT LAST_INSERT_ID()"));
    q.Open();
    if (!q.Next()) throw EMavoError(QStringLiteral("Não foi possível obter o número da compra."));
    const int numero = q.Value(0).toInt();
    q.Close();
    // Committing at once releases the row lock and uses up the number even if the sale fails
    // later. Compra is set after the commit, so a failed one leaves its old value.
    if (!Conector().Commit()) throw EMavoError(Conector().lastErrorText());
    Compra = numero;
}

// ---- envelope -------------------------------------------------------------------------------

QString TRVRecargaOnline::Corpo(const TCampos &campos, const QString &separador)
{
    // Values are encoded as UTF-8 percent sequences, so "A&B 1" becomes "A%26B%201" and cannot
    // split the body into extra fields. Names go out as they are.
    QStringList pares;
    for (const auto &[nome, valor] : campos) pares << nome + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(valor));
    return pares.join(separador);
}

// Stands for a reply that is absent or empty. ConfirmacaoSemDesfecho looks for this
// CodigoSemResposta, so another code here would make a lost confirmation look like a refusal.
std::unique_ptr<TRVRetornoErro> TRVRecargaOnline::ErroSemResposta()
{
    auto e = std::make_unique<TRVRetornoErro>();
    e->Codigo = CodigoSemResposta;
    e->Mensagem = QStringLiteral("Erro ao comunicar com servidor:\r\nResposta inválida!\r\nVerifique sua conexão com a internet!");
    return e;
}

namespace {
TNoXml cellcard(const TXmlDocumento &xml)
{
    const TNoXml raiz = xml.raiz();
    if (raiz.nome() != QLatin1String("cellcard")) throw EMavoError(QStringLiteral("Elemento \"cellcard\" não encontrado"));
    return raiz;
}

// Blanks around the number are accepted, but empty text, "12a" or a value outside int raises an
// error naming the element, which ends the reading of the whole reply.
int inteiro(const TNoXml &no)
{
    bool ok = false;
    const int v = no.texto().trimmed().toInt(&ok);
    if (!ok) throw EMavoError(QStringLiteral("'%1' de \"%2\" não é um número inteiro").arg(no.texto(), no.nome()));
    return v;
}

qint64 inteiro64(const TNoXml &no)
{
    bool ok = false;
    const qint64 v = no.texto().trimmed().toLongLong(&ok);
    if (!ok) throw EMavoError(QStringLiteral("'%1' de \"%2\" não é um número inteiro").arg(no.texto(), no.nome()));
    return v;
}

Currency moeda(const TNoXml &no) { return RecargaUtil::StringToCurrency(no.texto().trimmed()); }
QDateTime data(const TNoXml &no) { return RecargaUtil::StringToTDateTime(no.texto()); }
// Exact match with no trimming: "1" is true, while "0", empty text and " 1" are false.
bool flag(const TNoXml &no) { return no.texto() == QLatin1String("1"); }

// A catalogue price: "." as the decimal point, no thousands separator.
Currency preco(const TNoXml &no)
{
    Currency c;
    const QString t = no.texto().trimmed();
    // The comma is refused before the parse, so "10,50" raises an error instead of depending on
    // how tryParse would take it. One bad price makes the whole catalogue read fail.
    if (t.contains(QLatin1Char(',')) || !Currency::tryParse(t, c))
        throw EMavoError(QStringLiteral("'%1' de \"%2\" não é um valor numérico válido").arg(t, no.nome()));
    return c;
}

// The non-empty texts at positions 1..n of a counted list.
QStringList contados(const TNoXml &lista, const QString &campoQtde)
{
    QStringList r;
    const QList<TNoXml> f = lista.filhos();
    const int n = inteiro(lista.filho(campoQtde));
    // Child 0 is the count itself, hence the start at 1. The second bound stops at the children
    // present: a count of 3 with two entries has f.size() 3, so just positions 1 and 2 are read.
    for (int i = 1; i <= n && i < f.size(); ++i)
        if (!f[i].texto().isEmpty()) r << f[i].texto();
    return r;
}

// What executar returns after an exception: null for Nenhum, a default TRVRetornoErro for
// ErroVazio.
enum class Falha { Nenhum, ErroVazio };

// Operations accept any TTransacao, but the body needs the credentials and connection of
// TRVTransacao. executar calls this inside its try, so a wrong type is shown as a message, not
// thrown to the caller.
TRVTransacao &cabecalhoDe(TTransacao &trans)
{
    auto *t = dynamic_cast<TRVTransacao *>(&trans);
    if (!t) throw EParamError(QStringLiteral("Transação inválida para o serviço de recarga."));
    return *t;
}

// The common shape: send, check the envelope, read the reply; any error on the way is shown as
// "Erro: " and gives the operation's failure result.
std::unique_ptr<TRetorno> executar(TTransacao &trans, const std::function<QString(TRVTransacao &)> &corpo,
                                   const std::function<std::unique_ptr<TRetorno>(const TNoXml &)> &ler, Falha falha,
                                   const std::function<QString(const QString &)> &mensagem = {})
{
    try {
        TRVTransacao &t = cabecalhoDe(trans);
        const std::unique_ptr<TXmlDocumento> xml = RecargaUtil::CurlPostAndGetXML(UrlRecarga(t.Conector()), corpo(t));
        std::unique_ptr<TRVRetornoErro> erro;
        // An error sent by the provider, or a missing document, is returned as an object without a
        // message box; telling the operator is left to the caller.
        if (!TRVRecargaOnline::ValidarXML(xml.get(), erro)) return erro;
        return ler(cellcard(*xml));
    } catch (...) {
        // mensagem is called while the exception is still being handled, which the online sale
        // needs for its bare rethrow; outside the handler that rethrow would terminate the
        // program. An empty text shows nothing.
        const QString texto = ErrorReport::textOf(std::current_exception());
        const QString m = mensagem ? mensagem(texto) : QStringLiteral("Erro: ") + texto;
        if (!m.isEmpty()) ShowMessage(m);
        if (falha == Falha::ErroVazio) return std::make_unique<TRVRetornoErro>();
        return nullptr;
    }
}

QString corpoPadrao(TRVTransacao &t, const TCampos &extras = {})
{
    return TRVRecargaOnline::Corpo(t.Cabecalho() + extras);
}

// Reads the fields common to both sale replies that come before the type's own ones. An unreadable
// number ends in executar's handler, so a null result from a sale does not prove that the provider
// registered none.
void lerVenda(const TNoXml &c, TRVRetornoVenda &v)
{
    v.Reenvio = flag(c.filho(QStringLiteral("reenvio")));
    v.Codigo = inteiro(c.filho(QStringLiteral("codigo")));
    v.CodOnline = inteiro64(c.filho(QStringLiteral("cod_online")));
    v.Produto = inteiro(c.filho(QStringLiteral("produto")));
    v.Preco = moeda(c.filho(QStringLiteral("preco")));
    v.Face = moeda(c.filho(QStringLiteral("face")));
    v.Vencimento = data(c.filho(QStringLiteral("vencimento")));
    v.Pago = flag(c.filho(QStringLiteral("pago")));
}

void lerFimVenda(const TNoXml &c, TRVRetornoVenda &v)
{
    v.Mensagem = c.filho(QStringLiteral("mensagem")).texto();
    v.DataRV = data(c.filho(QStringLiteral("dataRV")));
    v.PossuiBoleto = flag(c.filho(QStringLiteral("possuiBoleto")));
}

// Carries its own leading "&" because it is appended after Corpo has joined the other fields.
QString bitBoleto(const TRVVenda &v) { return v.BitBoleto ? QStringLiteral("&bitBoleto=1") : QStringLiteral("&bitBoleto=0"); }
}

// True only for codigoTransacao "0", and then erro is left alone. An absent or empty document and
// a provider error both give false with erro filled in. A document with another root leaves by
// exception through cellcard, so callers need a handler around it.
bool TRVRecargaOnline::ValidarXML(const TXmlDocumento *xml, std::unique_ptr<TRVRetornoErro> &erro)
{
    if (!xml || xml->vazio()) {
        erro = ErroSemResposta();
        return false;
    }
    const TNoXml c = cellcard(*xml);
    if (c.filho(QStringLiteral("codigoTransacao")).texto() == QLatin1String("0")) return true;
    erro = CreateErrorObjectFromXML(c);
    return false;
}

// Expects an erro element with a numeric codigo. erroOperadora is optional, and ErroOperadora
// keeps its default when the provider sends none.
std::unique_ptr<TRVRetornoErro> TRVRecargaOnline::CreateErrorObjectFromXML(const TNoXml &c)
{
    auto e = std::make_unique<TRVRetornoErro>();
    const TNoXml erro = c.filho(QStringLiteral("erro"));
    e->Codigo = inteiro(erro.filho(QStringLiteral("codigo")));
    e->Mensagem = erro.filho(QStringLiteral("mensagem")).texto();
    const TNoXml operadora = c.talvezFilho(QStringLiteral("erroOperadora"));
    if (operadora.existe()) e->ErroOperadora = operadora.texto();
    return e;
}

// ---- catalogue and sale ---------------------------------------------------------------------

std::unique_ptr<TRetorno> TRVRecargaOnline::ObterProdutos(TTransacao &trans)
{
    return executar(
        trans, [](TRVTransacao &t) { return corpoPadrao(t); },
        [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
            auto r = std::make_unique<TRVRetornoProdutos>();
            const TNoXml operadoras = c.filho(QStringLiteral("operadoras"));
            const int n = inteiro(operadoras.filho(QStringLiteral("qtdOperadoras")));
            // Position 0 of operadoras is qtdOperadoras, so the operators sit at 1 to n. The
            // produtos list below is laid out the same way.
            for (int i = 1; i <= n; ++i) {
                const TNoXml o = operadoras.filho(i);
                auto op = std::make_unique<TRVOperadora>();
                op->Codigo = o.filho(QStringLiteral("codigoOperadora")).texto();
                op->Nome = o.filho(QStringLiteral("nomeOperadora")).texto();
                op->UltimaAtualizacao = data(o.filho(QStringLiteral("ultimaAtualizacaoOperadora")));
                const TNoXml estados = o.talvezFilho(QStringLiteral("estadosAtuantes"));
                // An operator may come with no state list, or with a list lacking its count; both
                // leave Estados empty.
                if (estados.existe()) {
                    const TNoXml qtd = estados.talvezFilho(QStringLiteral("qtdEstadosOperadora"));
                    const int m = qtd.existe() ? inteiro(qtd) : 0;
                    for (int k = 1; k <= m; ++k) op->Estados << estados.filho(k).texto();
                }
                const TNoXml produtos = o.filho(QStringLiteral("produtos"));
                const int np = inteiro(produtos.filho(QStringLiteral("qtdProdutos")));
                for (int k = 1; k <= np; ++k) {
                    const TNoXml p = produtos.filho(k);
                    auto pr = std::make_unique<TRVProduto>();
                    pr->Codigo = p.filho(QStringLiteral("codigoProduto")).texto();
                    pr->Nome = p.filho(QStringLiteral("nomeProduto")).texto();
                    pr->PrecoCompra = preco(p.filho(QStringLiteral("precocompraProduto")));
                    pr->PrecoVenda = preco(p.filho(QStringLiteral("precovendaProduto")));
                    pr->ValorMinimo = preco(p.filho(QStringLiteral("valorMinimoProduto")));
                    pr->ValorMaximo = preco(p.filho(QStringLiteral("valorMaximoProduto")));
                    pr->ValorIncremento = preco(p.filho(QStringLiteral("valorIncrementoProduto")));
                    pr->Validade = inteiro(p.filho(QStringLiteral("validadeProduto")));
                    pr->ModeloRecarga = RecargaUtil::StringToTModeloRecarga(p.filho(QStringLiteral("modeloRecarga")).texto());
                    pr->UltimaAtualizacao = data(p.filho(QStringLiteral("ultima_atualizacaoProduto")));
                    pr->PrecoVariavel = flag(p.filho(QStringLiteral("precoVariavelProduto")));
                    // A list is looked up only where the model calls for it: mrPIN reads
                    // estadosProdutoPin, mrOnline reads dddsProdutoOnline and mrAmbos reads both.
                    // The model must therefore be read first.
                    const TModeloRecarga m = pr->ModeloRecarga;
                    if (m == TModeloRecarga::mrPIN || m == TModeloRecarga::mrAmbos)
                        pr->EstadosProdutoPIN = contados(p.filho(QStringLiteral("estadosProdutoPin")), QStringLiteral("qtdEstadosProduto"));
                    if (m == TModeloRecarga::mrOnline || m == TModeloRecarga::mrAmbos)
                        pr->DDDsProdutoOnline = contados(p.filho(QStringLiteral("dddsProdutoOnline")), QStringLiteral("qtdDddsProduto"));
                    op->Produtos.push_back(std::move(pr));
                }
                r->Operadoras.push_back(std::move(op));
            }
            return r;
        },
        Falha::Nenhum,
        [](const QString &texto) {
            // An error with this text gives no message, just the null result; other errors get the
            // usual "Erro: " text.
            return texto.contains(QLatin1String("Erro de autenticacao")) ? QString() : QStringLiteral("Erro: ") + texto;
        });
}

std::unique_ptr<TRetorno> TRVRecargaOnline::VendaRecargaPIN(TTransacao &trans)
{
    return executar(
        trans,
        [](TRVTransacao &t) {
            // A transaction of another type makes this cast throw std::bad_cast, which executar
            // turns into a message and null before anything is sent.
            auto &v = dynamic_cast<TRVVendaPIN &>(t);
            // This request passes "&&" instead of the default separator, while bitBoleto still
            // adds a single "&": for compra 5 and produto 7 the body holds "compra=5&&produto=7"
            // and ends in "&bitBoleto=0" or "&bitBoleto=1".
            return Corpo(v.Cabecalho() + TCampos{{QStringLiteral("compra"), QString::number(v.Compra)},
                                                 {QStringLiteral("produto"), v.Produto},
                                                 {QStringLiteral("uf_terminal"), v.UFTerminal},
                                                 {QStringLiteral("id_terminal"), v.IdTerminal},
                                                 {QStringLiteral("usuario_local"), v.UsuarioLocal}},
                         QStringLiteral("&&")) +
                   bitBoleto(v);
        },
        [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
            auto r = std::make_unique<TRVRetornoVendaPIN>();
            lerVenda(c, *r);
            r->PIN = c.filho(QStringLiteral("pin")).texto();
            r->Lote = c.filho(QStringLiteral("lote")).texto();
            r->Serie = c.filho(QStringLiteral("serie")).texto();
            lerFimVenda(c, *r);
            return r;
        },
        Falha::Nenhum);
}

std::unique_ptr<TRetorno> TRVRecargaOnline::VendaRecargaOnline(TTransacao &trans)
{
    return executar(
        trans,
        [](TRVTransacao &t) {
            auto &v = dynamic_cast<TRVVendaOnline &>(t);
            return corpoPadrao(v, {{QStringLiteral("compra"), QString::number(v.Compra)},
                                   {QStringLiteral("produto"), v.Produto},
                                   {QStringLiteral("valor"), RecargaUtil::CurrencyToString(v.Valor)},
                                   {QStringLiteral("ddd"), v.DDD},
                                   {QStringLiteral("fone"), v.Fone},
                                   {QStringLiteral("id_terminal"), v.IdTerminal},
                                   {QStringLiteral("usuario_local"), v.UsuarioLocal}}) +
                   bitBoleto(v);
        },
        [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
            auto r = std::make_unique<TRVRetornoVendaOnline>();
            lerVenda(c, *r);
            r->DDD = c.filho(QStringLiteral("ddd")).texto();
            r->Fone = c.filho(QStringLiteral("fone")).texto();
            r->NSU = inteiro(c.filho(QStringLiteral("nsu")));
            lerFimVenda(c, *r);
            return r;
        },
        Falha::Nenhum,
        [](const QString &texto) {
            // The bare throw below raises again the exception executar is handling, just to learn
            // its class. "Exception" stays for types outside EMavoError, such as std::bad_cast.
            QString classe = QStringLiteral("Exception");
            try {
                throw;
            } catch (const EMavoError &e) {
                classe = e.className();
            } catch (...) {
            }
            return QStringLiteral("Erro: ") + texto + QStringLiteral(" Exception: ") + classe;
        });
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaStatus(TTransacao &trans)
{
    // Set by the body builder and used by the reader, which does not see the transaction. Both
    // lambdas hold it by reference, which works because executar runs them before returning.
    qint64 pedido = -1;
    return executar(
        trans,
        [&pedido](TRVTransacao &t) {
            auto &s = dynamic_cast<TRVConsultaStatus &>(t);
            pedido = s.CodOnline;
            // Either number can identify the sale, and -1 means not given. With compra 12 and
            // cod_online 345 the body ends in "&compra=12&cod_online=345"; with compra alone it
            // ends in "&compra=12&".
            QString corpo = corpoPadrao(s) + QLatin1Char('&');
            if (s.Compra != -1) corpo += QStringLiteral("compra=%1&").arg(s.Compra);
            if (s.CodOnline != -1) corpo += QStringLiteral("cod_online=%1").arg(s.CodOnline);
            return corpo;
        },
        [&pedido](const TNoXml &c) -> std::unique_ptr<TRetorno> {
            auto r = std::make_unique<TRVRetornoStatus>();
            const TNoXml cod = c.filho(QStringLiteral("cod_online"));
            if (cod.texto().isEmpty()) throw EMavoError(QStringLiteral("Produto de código %1 não existe na RV!").arg(pedido));
            r->CodOnline = inteiro64(cod);
            r->Codigo = inteiro(c.filho(QStringLiteral("codigo")));
            // Values other than 0..3 keep Confirmada; the sale dialog waits for Pendente only.
            r->StatusLido = inteiro(c.filho(QStringLiteral("status")));
            // StatusLido keeps the raw number, so a caller that must be sure, such as
            // ConsultarConfirmacaoPerdida, can tell a real 0 from an unknown value.
            switch (r->StatusLido) {
            case 1: r->Status = TRVStatusTransacao::Inexistente; break;
            case 2: r->Status = TRVStatusTransacao::Pendente; break;
            case 3: r->Status = TRVStatusTransacao::Estornada; break;
            default: r->Status = TRVStatusTransacao::Confirmada; break;
            }
            return r;
        },
        Falha::Nenhum);
}

// Confirms or undoes the sale under its Compra number. The caller has three kinds of result to
// handle: TRVResultadoTransacao for an outcome, TRVRetornoErro for a provider error or a missing
// document, and null after an exception, which has already been shown. Null and CodigoSemResposta
// leave open whether the provider acted.
std::unique_ptr<TRVRetorno> TRVVenda::Finalizar(TRVAcaoFinalizar acao)
{
    try {
        // Lists the fields itself instead of calling Cabecalho, because this request goes out
        // under code 7 while CodigoTransacao keeps the value the sale was sent with.
        TCampos campos = {{QStringLiteral("codigo_transacao"), QStringLiteral("7")},
                          {QStringLiteral("loja_primaria"), LojaPrimaria},
                          {QStringLiteral("nome_primario"), NomePrimario},
                          {QStringLiteral("senha_primaria"), SenhaPrimaria},
                          {QStringLiteral("versao"), RecargaUtil::CurrencyToString(Versao)},
                          {QStringLiteral("compra"), QString::number(Compra)},
                          {QStringLiteral("cod_retorno"), acao == TRVAcaoFinalizar::ConfirmarVenda ? QStringLiteral("0") : QStringLiteral("1")}};
        const std::unique_ptr<TXmlDocumento> xml =
            RecargaUtil::CurlPostAndGetXML(UrlRecarga(Conector()), TRVRecargaOnline::Corpo(campos));
        if (!xml || xml->vazio()) return TRVRecargaOnline::ErroSemResposta();
        const TNoXml c = cellcard(*xml);
        if (c.filho(QStringLiteral("codigoTransacao")).texto() != QLatin1String("0")) return TRVRecargaOnline::CreateErrorObjectFromXML(c);
        auto r = std::make_unique<TRVResultadoTransacao>();
        r->CodigoCliente = inteiro(c.filho(QStringLiteral("codigo")));
        r->CodigoRV = inteiro64(c.filho(QStringLiteral("cod_online")));
        // 0 in the reply means confirmed and any other number undone, in line with the cod_retorno
        // sent above.
        r->Resultado = inteiro(c.filho(QStringLiteral("cod_retorno"))) != 0 ? TRVStatusTransacao::Desfeita : TRVStatusTransacao::Confirmada;
        return r;
    } catch (...) {
        ShowMessage(QStringLiteral("Erro: ") + ErrorReport::textOf(std::current_exception()));
        return nullptr;
    }
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaPendentes(TTransacao &trans)
{
    return executar(
        trans,
        [](TRVTransacao &t) {
            auto &p = dynamic_cast<TRVConsultaPendentes &>(t);
            return corpoPadrao(p, {{QStringLiteral("dataConsulta"), RecargaUtil::TDateTimeToString(p.Data)}});
        },
        [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
            auto r = std::make_unique<TRVRetornoPendentes>();
            // This list is read without a count: every child of pendentes is taken as a
            // transaction, and an empty list gives an empty Pendentes.
            for (const TNoXml &i : c.filho(QStringLiteral("pendentes")).filhos()) {
                auto p = std::make_unique<TRVTransacaoPendente>();
                p->CodOnline = inteiro64(i.filho(QStringLiteral("cod_online")));
                p->Compra = inteiro(i.filho(QStringLiteral("compra")));
                p->Data = data(i.filho(QStringLiteral("data")));
                p->Face = moeda(i.filho(QStringLiteral("face")));
                p->Valor = moeda(i.filho(QStringLiteral("valor")));
                p->NSU = inteiro(i.filho(QStringLiteral("nsu")));
                p->DDD = i.filho(QStringLiteral("ddd")).texto();
                p->Fone = i.filho(QStringLiteral("fone")).texto();
                p->Loja = i.filho(QStringLiteral("loja")).texto();
                p->Operadora = inteiro(i.filho(QStringLiteral("operadora")));
                r->Pendentes.push_back(std::move(p));
            }
            return r;
        },
        Falha::Nenhum);
}

// Unlike the sales, a failure gives an empty TRVRetornoErro after the message, so the result is
// not null whether the call works or not; callers tell the cases apart by type.
std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaLimiteCredito(TTransacao &trans)
{
    return executar(
        trans, [](TRVTransacao &t) { return corpoPadrao(t); },
        [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
            auto r = std::make_unique<TRVRetornoLimiteCredito>();
            r->LimiteCredito = moeda(c.filho(QStringLiteral("limite_credito")));
            r->LimiteDisponivel = moeda(c.filho(QStringLiteral("limite_disponivel")));
            r->Antecipado = moeda(c.filho(QStringLiteral("antecipado")));
            r->ValorAberto = moeda(c.filho(QStringLiteral("valor_aberto")));
            return r;
        },
        Falha::ErroVazio);
}

// ---- account and reports --------------------------------------------------------------------

namespace {
// Shared path of the reports. codigo is written into the caller's transaction, where it stays
// after the call, before corpoPadrao reads it into the header. Extra fields are sent when the
// transaction is a TRVRequisicao; another TRVTransacao goes with the header alone.
std::unique_ptr<TRetorno> relatorio(TTransacao &trans, int codigo, const std::function<std::unique_ptr<TRetorno>(const TNoXml &)> &ler,
                                    Falha falha = Falha::Nenhum)
{
    return executar(
        trans,
        [codigo](TRVTransacao &t) {
            // The request is sent under the code of its reply.
            t.CodigoTransacao = codigo;
            const auto *r = dynamic_cast<const TRVRequisicao *>(&t);
            return corpoPadrao(t, r ? r->Campos : TCampos{});
        },
        ler, falha);
}

// "Valor" and "Custo" of the report lines: read only when given.
void seDado(const TNoXml &pai, const char *nome, Currency &alvo)
{
    // An empty element leaves alvo as it was, so the reply type's default remains. In the int
    // overload the test also keeps inteiro from throwing on empty text and losing the report.
    const TNoXml n = pai.filho(QString::fromLatin1(nome));
    if (!n.texto().isEmpty()) alvo = moeda(n);
}
void seDado(const TNoXml &pai, const char *nome, int &alvo)
{
    const TNoXml n = pai.filho(QString::fromLatin1(nome));
    if (!n.texto().isEmpty()) alvo = inteiro(n);
}
}

// Shared by ConsultaBoleto and EmisaoBoletoAntecipado, whose replies carry these fields directly
// under the root.
std::unique_ptr<TRVBoleto> TRVRetornoConsultaBoleto::ExtrairBoletoInfo(const TNoXml &c)
{
    auto b = std::make_unique<TRVBoleto>();
    b->CodigoRV = inteiro(c.filho(QStringLiteral("boleto")));
    b->NomeBanco = c.filho(QStringLiteral("nomeBanco")).texto();
    b->CodigoBanco = c.filho(QStringLiteral("codBanco")).texto();
    b->Valor = moeda(c.filho(QStringLiteral("valor")));
    b->Vencimento = data(c.filho(QStringLiteral("vencimento")));
    b->Emissao = data(c.filho(QStringLiteral("emissao")));
    // branch-digit/account-digit
    QString agcc = c.filho(QStringLiteral("agencia_cc")).texto();
    // For "1234-5/67890-1" the first dash is at 4, giving branch 1234 and digit 5. After the cut
    // past the slash, "67890-1" gives account 67890 and digit 1. The digit is limited to one
    // character, so the text after it is not picked up.
    int h = agcc.indexOf(QLatin1Char('-'));
    b->Agencia.Numero = agcc.left(h);
    b->Agencia.Digito = agcc.mid(h + 1, 1);
    agcc = agcc.mid(agcc.indexOf(QLatin1Char('/')) + 1);
    h = agcc.indexOf(QLatin1Char('-'));
    b->ContaCorrente.Numero = agcc.left(h);
    b->ContaCorrente.Digito = agcc.mid(h + 1, 1);
    QString nosso = c.filho(QStringLiteral("nosso_numero")).texto();
    // Keeps the middle part, assuming one blank beside each separator. In "17 / 12345 - 6" this
    // cut skips the slash and the character after it, leaving "12345 - 6"; the next line drops the
    // dash and the character before it, leaving "12345".
    if (const int barra = nosso.indexOf(QLatin1Char('/')); barra >= 0) nosso = nosso.mid(barra + 2);
    // qMax matters for a dash at the start, since left() with a negative length returns the whole
    // text.
    if (const int hifen = nosso.indexOf(QLatin1Char('-')); hifen >= 0) nosso = nosso.left(qMax(0, hifen - 1));
    b->NossoNumero = nosso;
    b->Carteira = c.filho(QStringLiteral("carteira")).texto();
    b->LinhaDigitavel = c.filho(QStringLiteral("linha_digitavel")).texto();
    b->CodigoDeBarras = c.filho(QStringLiteral("codigo_barras")).texto();
    b->Instrucoes1 = c.filho(QStringLiteral("instrucoes1")).texto();
    b->Instrucoes2 = c.filho(QStringLiteral("instrucoes2")).texto();
    return b;
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaListaBoletos(TTransacao &trans)
{
    return relatorio(trans, 10, [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
        auto r = std::make_unique<TRVRetornoListaBoletos>();
        const int n = inteiro(c.filho(QStringLiteral("qtdBoletos")));
        // boletos is looked up only when the count is above zero, so a reply with none may omit
        // it. The count stands outside the list, so entries start at 0 here.
        const TNoXml boletos = n > 0 ? c.filho(QStringLiteral("boletos")) : TNoXml();
        for (int i = 0; i < n; ++i) {
            const TNoXml x = boletos.filho(i);
            auto b = std::make_unique<TRVBoleto>();
            b->CodigoRV = inteiro(x.filho(QStringLiteral("codigo")));
            b->Valor = moeda(x.filho(QStringLiteral("valor")));
            b->Vencimento = data(x.filho(QStringLiteral("vencimento")));
            b->Emissao = data(x.filho(QStringLiteral("emissao")));
            b->StatusImpressao = flag(x.filho(QStringLiteral("status_impressao")));
            r->Boletos.push_back(std::move(b));
        }
        return r;
    });
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaBoleto(TTransacao &trans)
{
    return relatorio(
        trans, 11,
        [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
            auto r = std::make_unique<TRVRetornoConsultaBoleto>();
            r->Boleto = TRVRetornoConsultaBoleto::ExtrairBoletoInfo(c);
            return r;
        },
        Falha::ErroVazio);
}

std::unique_ptr<TRetorno> TRVRecargaOnline::EmisaoBoletoAntecipado(TTransacao &trans)
{
    return relatorio(
        trans, 12,
        [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
            auto r = std::make_unique<TRVRetornoBoletoAntecipado>();
            r->Boleto = TRVRetornoConsultaBoleto::ExtrairBoletoInfo(c);
            return r;
        },
        Falha::ErroVazio);
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaTotaisPorDia(TTransacao &trans)
{
    return relatorio(trans, 13, [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
        auto r = std::make_unique<TRVRetornoTotaisPorDia>();
        r->QtdeVendas = inteiro(c.filho(QStringLiteral("qtd_vendas")));
        r->ValorVendas = moeda(c.filho(QStringLiteral("valor_vendas")));
        return r;
    });
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaDetalheDeVendas(TTransacao &trans)
{
    return relatorio(trans, 15, [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
        auto r = std::make_unique<TRVRetornoDetalheDeVendas>();
        const TNoXml vendas = c.filho(QStringLiteral("vendas"));
        r->Data = data(vendas.filho(QStringLiteral("dataConsulta")));
        const int n = inteiro(vendas.filho(QStringLiteral("qtd_vendas")));
        // dataConsulta and qtd_vendas take positions 0 and 1 of vendas, so n sales run from 2 to n
        // + 1: for 3 sales, positions 2, 3 and 4.
        for (int i = 2; i <= n + 1; ++i) {
            const TNoXml x = vendas.filho(i);
            auto d = std::make_unique<TRVDetalheVenda>();
            seDado(x, "codigo", d->Codigo);
            seDado(x, "nsu", d->NSU);
            seDado(x, "valor", d->Valor);
            seDado(x, "custo", d->Custo);
            d->Operadora = x.filho(QStringLiteral("operadora")).texto();
            d->DDD = x.filho(QStringLiteral("ddd")).texto();
            d->Fone = x.filho(QStringLiteral("fone")).texto();
            r->DetalhesVendas.push_back(std::move(d));
        }
        return r;
    });
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaResumoDeVendas(TTransacao &trans)
{
    return relatorio(trans, 16, [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
        auto r = std::make_unique<TRVRetornoResumoVendas>();
        const TNoXml vendas = c.filho(QStringLiteral("vendas"));
        r->Data = data(vendas.filho(QStringLiteral("dataConsulta")));
        const QList<TNoXml> itens = vendas.filhos();
        // Goes by the children present, not by a count: position 0 is dataConsulta and the rest
        // are operators, so a day with no sales leaves Vendas empty.
        for (int i = 1; i < itens.size(); ++i) {
            auto o = std::make_unique<TRVResumoVendasOperadora>();
            o->Nome = itens[i].filho(QStringLiteral("nome")).texto();
            seDado(itens[i], "face", o->Face);
            seDado(itens[i], "custo", o->Custo);
            r->Vendas.push_back(std::move(o));
        }
        return r;
    });
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultaRelatorioVendas(TTransacao &trans)
{
    return relatorio(trans, 17, [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
        auto r = std::make_unique<TRVRetornoRelatorioVendas>();
        const TNoXml vendas = c.filho(QStringLiteral("vendas"));
        r->Data = data(vendas.filho(QStringLiteral("dataConsulta")));
        const QList<TNoXml> ops = vendas.filhos();
        // Two levels with the same layout: position 0 of vendas is dataConsulta and position 0 of
        // an operator is its nome, so both loops start at 1. Entries are found by position, so a
        // new element ahead of them would be read as an operator or a product.
        for (int i = 1; i < ops.size(); ++i) {
            auto o = std::make_unique<TRVRelatorioVendasItemOperadora>();
            o->Nome = ops[i].filho(QStringLiteral("nome")).texto();
            const QList<TNoXml> linhas = ops[i].filhos();
            for (int k = 1; k < linhas.size(); ++k) {
                auto p = std::make_unique<TRVRelatorioVendasItemProduto>();
                p->Nome = linhas[k].filho(QStringLiteral("nomeProduto")).texto();
                p->Codigo = linhas[k].filho(QStringLiteral("codigoProduto")).texto();
                p->Qtde = inteiro(linhas[k].filho(QStringLiteral("qtd")));
                p->Face = moeda(linhas[k].filho(QStringLiteral("face")));
                p->Custo = moeda(linhas[k].filho(QStringLiteral("custo")));
                o->Produtos.push_back(std::move(p));
            }
            r->Operadoras.push_back(std::move(o));
        }
        return r;
    });
}

std::unique_ptr<TRetorno> TRVRecargaOnline::ConsultarUltimasVendas(TTransacao &trans)
{
    return relatorio(trans, 18, [](const TNoXml &c) -> std::unique_ptr<TRetorno> {
        auto r = std::make_unique<TRVRetornoUltimasVendas>();
        // Here vendas is taken to hold nothing but dates, with no count or header element, and
        // they are kept in the order received.
        for (const TNoXml &d : c.filho(QStringLiteral("vendas")).filhos()) r->Datas << data(d);
        return r;
    });
}

}
