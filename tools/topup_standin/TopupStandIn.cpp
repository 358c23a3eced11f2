/*
 * Plays the server side of a prepaid top-up service over HTTP, answering form posts with XML.
 * THttpStandIn hands each request to atender, which decodes the form, applies the configured
 * failure mode and otherwise lets responder build the answer for codigo_transacao. Sales live in
 * m_vendas under the client's purchase number: codes 3 and 5 register them, 6 queries them, 7
 * confirms or undoes them and 8 lists those still pending. The remaining known codes return fixed
 * sample data, partly filled from the request. When a diary folder is set, registrar stores each
 * request with the reply given.
 */
#include "TopupStandIn.h"

#include <QFile>
#include <QUrl>

namespace {
// The body goes in unescaped because it already holds markup, so callers must pass request text
// through esc first.
QByteArray ok(const QByteArray &corpo)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cellcard><codigoTransacao>0</codigoTransacao>" + corpo + "</cellcard>";
}

// Failure is told by codigoTransacao 1, with the actual error number inside erro. The
// erroOperadora element is left out entirely when no operator text is given, which is how the
// modes "erro" and "erro-sem-operadora" differ.
QByteArray erro(int codigo, const QByteArray &mensagem, const QByteArray &operadora = {})
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cellcard><codigoTransacao>1</codigoTransacao><erro><codigo>" +
                   QByteArray::number(codigo) + "</codigo><mensagem>" + mensagem + "</mensagem></erro>";
    if (!operadora.isEmpty()) x += "<erroOperadora>" + operadora + "</erroOperadora>";
    return x + "</cellcard>";
}

// Needed wherever a form value is echoed: a raw "&" or "<" from the client would make the reply
// malformed XML.
QByteArray esc(const QString &t) { return t.toHtmlEscaped().toUtf8(); }

// The pairs of a form body; empty pieces (a doubled "&") are skipped.
QHash<QString, QString> formulario(const QByteArray &corpo)
{
    QHash<QString, QString> f;
    for (const QByteArray &par : corpo.split('&')) {
        if (par.isEmpty()) continue;
        const int igual = par.indexOf('=');
        // Splits at the first '=' only, so a value may contain more of them; a piece without '='
        // becomes a name with an empty value.
        QByteArray nome = igual < 0 ? par : par.left(igual), valor = igual < 0 ? QByteArray() : par.mid(igual + 1);
        // The plus signs must be replaced before percent decoding: "a+b%2Bc" gives "a b+c",
        // whereas decoding first would turn the encoded plus into a blank too.
        nome.replace('+', ' ');
        valor.replace('+', ' ');
        // A name that occurs twice keeps its last value.
        f.insert(QUrl::fromPercentEncoding(nome), QUrl::fromPercentEncoding(valor));
    }
    return f;
}

// The sample entries differ on purpose-relevant points that a reader of the catalogue must cope
// with: dates with dashes, with a time or as eight digits, a variable-price flag of 0, 1 or S, and
// an empty uf that still counts in its total of 3. The chip product has no state or area code
// lists, and the second operator has no estadosAtuantes. Codes and prices here are repeated in the
// sales reports of responder, so change them together.
const QByteArray kCatalogo =
    "<operadoras><qtdOperadoras>2</qtdOperadoras>"
    "<operadora><codigoOperadora>1</codigoOperadora><nomeOperadora>VIVO</nomeOperadora>"
    "<ultimaAtualizacaoOperadora>2026-12-01 08:30:00</ultimaAtualizacaoOperadora>"
    "<estadosAtuantes><qtdEstadosOperadora>2</qtdEstadosOperadora><estado>CE</estado><estado>SP</estado></estadosAtuantes>"
    "<produtos><qtdProdutos>3</qtdProdutos>"
    "<produto><codigoProduto>101</codigoProduto><nomeProduto>VIVO 15</nomeProduto><precocompraProduto>14.20</precocompraProduto>"
    "<precovendaProduto>15.50</precovendaProduto><valorMinimoProduto>15.50</valorMinimoProduto><valorMaximoProduto>15.50</valorMaximoProduto>"
    "<valorIncrementoProduto>0</valorIncrementoProduto><validadeProduto>30</validadeProduto><modeloRecarga>AMBOS</modeloRecarga>"
    "<ultima_atualizacaoProduto>20261201</ultima_atualizacaoProduto><precoVariavelProduto>0</precoVariavelProduto>"
    "<estadosProdutoPin><qtdEstadosProduto>3</qtdEstadosProduto><uf>CE</uf><uf></uf><uf>SP</uf></estadosProdutoPin>"
    "<dddsProdutoOnline><qtdDddsProduto>2</qtdDddsProduto><ddd>85</ddd><ddd>11</ddd></dddsProdutoOnline></produto>"
    "<produto><codigoProduto>102</codigoProduto><nomeProduto>VIVO LIVRE</nomeProduto><precocompraProduto>0</precocompraProduto>"
    "<precovendaProduto>0</precovendaProduto><valorMinimoProduto>10</valorMinimoProduto><valorMaximoProduto>100</valorMaximoProduto>"
    "<valorIncrementoProduto>5</valorIncrementoProduto><validadeProduto>60</validadeProduto><modeloRecarga>ONLINE</modeloRecarga>"
    "<ultima_atualizacaoProduto>2026-12-02</ultima_atualizacaoProduto><precoVariavelProduto>1</precoVariavelProduto>"
    "<estadosProdutoPin><qtdEstadosProduto>1</qtdEstadosProduto><uf>RJ</uf></estadosProdutoPin>"
    "<dddsProdutoOnline><qtdDddsProduto>1</qtdDddsProduto><ddd>85</ddd></dddsProdutoOnline></produto>"
    "<produto><codigoProduto>103</codigoProduto><nomeProduto>VIVO CHIP</nomeProduto><precocompraProduto>9</precocompraProduto>"
    "<precovendaProduto>10</precovendaProduto><valorMinimoProduto>10</valorMinimoProduto><valorMaximoProduto>10</valorMaximoProduto>"
    "<valorIncrementoProduto>0</valorIncrementoProduto><validadeProduto>0</validadeProduto><modeloRecarga>CHIP</modeloRecarga>"
    "<ultima_atualizacaoProduto>20261203</ultima_atualizacaoProduto><precoVariavelProduto>S</precoVariavelProduto></produto>"
    "</produtos></operadora>"
    "<operadora><codigoOperadora>2</codigoOperadora><nomeOperadora>CLARO</nomeOperadora>"
    "<ultimaAtualizacaoOperadora>20261130</ultimaAtualizacaoOperadora>"
    "<produtos><qtdProdutos>1</qtdProdutos>"
    "<produto><codigoProduto>201</codigoProduto><nomeProduto>CLARO PIN 20</nomeProduto><precocompraProduto>18.9</precocompraProduto>"
    "<precovendaProduto>20</precovendaProduto><valorMinimoProduto>20</valorMinimoProduto><valorMaximoProduto>20</valorMaximoProduto>"
    "<valorIncrementoProduto>0</valorIncrementoProduto><validadeProduto>30</validadeProduto><modeloRecarga>PIN</modeloRecarga>"
    "<ultima_atualizacaoProduto>20261130</ultima_atualizacaoProduto><precoVariavelProduto>0</precoVariavelProduto>"
    "<estadosProdutoPin><qtdEstadosProduto>1</qtdEstadosProduto><uf>CE</uf></estadosProdutoPin>"
    "<dddsProdutoOnline><qtdDddsProduto>1</qtdDddsProduto><ddd>21</ddd></dddsProdutoOnline></produto>"
    "</produtos></operadora></operadoras>";
}

// The handler captures this, so the object must stay at its address for as long as m_http may call
// it.
TTopupStandIn::TTopupStandIn(Opcoes opcoes)
    : m_op(std::move(opcoes)), m_http([this](const THttpStandIn::Request &r) { return atender(r); })
{
    // QFile does not create folders, so registrar depends on this one existing.
    if (!m_op.diario.isEmpty()) QDir().mkpath(m_op.diario);
}

void TTopupStandIn::registrar(const QByteArray &corpo, const QByteArray &resposta, int codigo)
{
    if (m_op.diario.isEmpty()) return;
    ++m_sequencia;
    // The sequence number, padded to three digits, keeps the files in call order and pairs both
    // halves of an exchange: the third call, with code 5, gives "003-5-pedido.txt" and
    // "003-5-resposta.xml".
    const QString base = QStringLiteral("%1/%2-%3").arg(m_op.diario).arg(m_sequencia, 3, 10, QLatin1Char('0')).arg(codigo);
    QFile a(base + QStringLiteral("-pedido.txt"));
    if (a.open(QIODevice::WriteOnly)) a.write(corpo);
    QFile b(base + QStringLiteral("-resposta.xml"));
    if (b.open(QIODevice::WriteOnly)) b.write(resposta);
}

THttpStandIn::Response TTopupStandIn::atender(const THttpStandIn::Request &r)
{
    THttpStandIn::Response resp;
    resp.contentType = "text/xml; charset=utf-8";
    const QHash<QString, QString> f = formulario(r.body);
    // A missing or non-numeric code becomes 0, which responder answers with error 99.
    const int codigo = f.value(QStringLiteral("codigo_transacao")).toInt();
    // Checked ahead of the failure modes, so a wrong method or path gets its 404 in any mode. The
    // prefix test lets a query string follow the script name.
    if (r.method != "POST" || !r.path.startsWith("/integracao_xml.php")) {
        resp.status = 404;
        resp.body = "nada aqui";
        registrar(r.body, resp.body, codigo);
        return resp;
    }
    // A negative codigoFalha applies the mode to each code, otherwise only to the one named. With
    // codigoFalha 5 and mode "vazio", code 5 gets an empty body while code 6 is answered normally.
    const bool falha = m_op.codigoFalha < 0 || m_op.codigoFalha == codigo;
    const QString modo = falha ? m_op.modo : QStringLiteral("normal");
    if (m_caiu) {
        // The link went down after a lost reply: nothing gets through any more.
        registrar(r.body, {}, codigo);
        resp.close = true;
        return resp;
    }
    // Returns before responder runs, so a sale sent in this mode is not registered.
    if (modo == QLatin1String("parado")) {
        registrar(r.body, {}, codigo);
        resp.silent = true;
        return resp;
    }
    // The modes in this chain replace the answer without calling responder and leave m_vendas as
    // it was. Any other mode falls through to the credential check, where an empty configured
    // value accepts whatever the client sends, and then to responder.
    if (modo == QLatin1String("vazio")) resp.body.clear();
    else if (modo == QLatin1String("nao-xml")) resp.body = "Servico temporariamente indisponivel";
    else if (modo == QLatin1String("erro")) resp.body = erro(5, "Falha", "Operadora fora do ar");
    else if (modo == QLatin1String("erro-sem-operadora")) resp.body = erro(5, "Falha");
    else if (modo == QLatin1String("autenticacao")) resp.body = erro(2, "Erro de autenticacao");
    else if ((!m_op.login.isEmpty() && f.value(QStringLiteral("loja_primaria")) != m_op.login) ||
             (!m_op.nome.isEmpty() && f.value(QStringLiteral("nome_primario")) != m_op.nome) ||
             (!m_op.senha.isEmpty() && f.value(QStringLiteral("senha_primaria")) != m_op.senha))
        resp.body = erro(2, "Erro de autenticacao");
    else resp.body = responder(codigo, f);
    // Comes after responder on purpose of order: the sale must already be in m_vendas when its
    // reply is lost. With codigoFalha 5 and "resposta-perdida", purchase 41 is registered, the
    // client gets no reply, and a later code 6 query for 41 still finds it.
    if (modo == QLatin1String("resposta-perdida") || modo == QLatin1String("conexao-caida")) {
        // Carried out, and the connection drops before the reply leaves.
        resp.body.clear();
        resp.close = true;
        // From here on the m_caiu check stops requests with other codes too, even when codigoFalha
        // names a single one.
        m_caiu = modo == QLatin1String("conexao-caida");
    }
    // Logs the body after the modes have acted, so a lost reply is stored as an empty file.
    registrar(r.body, resp.body, codigo);
    return resp;
}

QByteArray TTopupStandIn::responder(int codigo, const QHash<QString, QString> &f)
{
    const QString compraTxt = f.value(QStringLiteral("compra"));
    // toInt gives 0 for missing text as well, so the cases below test compraTxt to tell an absent
    // number from a real 0.
    const int compra = compraTxt.toInt();
    switch (codigo) {
    case 1:
        return ok(kCatalogo);
    case 3:
    case 5: {
        // Entries are not removed from m_vendas, so a purchase number stays taken even after its
        // sale is undone; sending it again gets error 7 rather than a second sale.
        if (compraTxt.isEmpty() || m_vendas.contains(compra)) return erro(7, "Compra invalida ou repetida");
        Venda v;
        v.compra = compra;
        v.codOnline = m_proximoCodigo++;
        v.produto = f.value(QStringLiteral("produto"));
        v.ddd = f.value(QStringLiteral("ddd"));
        v.fone = f.value(QStringLiteral("fone"));
        // The default of 20 applies only when the field is absent; a field sent empty stays empty.
        v.valor = f.value(QStringLiteral("valor"), QStringLiteral("20"));
        m_vendas.insert(compra, v);
        QByteArray x = "<reenvio>0</reenvio><codigo>" + QByteArray::number(compra) + "</codigo><cod_online>" +
                       QByteArray::number(v.codOnline) + "</cod_online><produto>" + esc(v.produto) + "</produto><preco>" + esc(v.valor) +
                       "</preco><face>" + esc(v.valor) + "</face><vencimento>20261231</vencimento><pago>1</pago>";
        // Code 3 delivers a PIN, while code 5 echoes the recharged phone with an nsu derived from
        // the purchase number: 41 gives 500041. Code 8 repeats that formula, so both must stay in
        // step.
        if (codigo == 3) x += "<pin>1234-5678-9012</pin><lote>L77</lote><serie>S01</serie>";
        else x += "<ddd>" + esc(v.ddd) + "</ddd><fone>" + esc(v.fone) + "</fone><nsu>" + QByteArray::number(500000 + compra) + "</nsu>";
        x += "<mensagem>RECARGA EFETUADA</mensagem><dataRV>2026-12-16 10:15:00</dataRV><possuiBoleto>0</possuiBoleto>";
        return ok(x);
    }
    case 6: {
        Venda *v = nullptr;
        // The purchase number takes precedence; cod_online is searched only when that finds
        // nothing. The pointer stays good because nothing is inserted into m_vendas while it is in
        // use.
        if (!compraTxt.isEmpty() && m_vendas.contains(compra)) v = &m_vendas[compra];
        const qint64 cod = f.value(QStringLiteral("cod_online")).toLongLong();
        for (auto it = m_vendas.begin(); !v && it != m_vendas.end(); ++it)
            if (cod && it->codOnline == cod) v = &*it;
        // An unknown sale is a successful answer, not an error. Its status 1 is one a registered
        // sale can have too, so the empty cod_online is what sets it apart.
        if (!v) return ok("<cod_online></cod_online><codigo>0</codigo><status>1</status>");
        ++v->consultas;
        // The query is counted first, so the change shows in the same reply: with pendenteApos 3,
        // two queries report 1 and the third reports 2. The mode is read from m_op, so
        // "nunca-pendente" holds whatever codigoFalha says.
        if (v->status == 1 && m_op.modo != QLatin1String("nunca-pendente") && v->consultas >= m_op.pendenteApos) v->status = 2;
        return ok("<cod_online>" + QByteArray::number(v->codOnline) + "</cod_online><codigo>" + QByteArray::number(v->compra) +
                  "</codigo><status>" + QByteArray::number(v->status) + "</status>");
    }
    case 7: {
        if (!m_vendas.contains(compra)) return erro(8, "Compra nao encontrada");
        Venda &v = m_vendas[compra];
        const bool desfazer = f.value(QStringLiteral("cod_retorno")) == QLatin1String("1");
        // Status 3 is undone and 0 is confirmed; both drop the sale from the code 8 list. Only
        // cod_retorno "1" undoes, so a missing field confirms. Repeating the same call gives the
        // same answer.
        v.status = desfazer ? 3 : 0;
        return ok("<codigo>" + QByteArray::number(v.compra) + "</codigo><cod_online>" + QByteArray::number(v.codOnline) +
                  "</cod_online><cod_retorno>" + (desfazer ? "1" : "0") + "</cod_retorno>");
    }
    case 8: {
        QByteArray x = "<pendentes>";
        // Registered and neither confirmed nor undone: the provider holds it, whatever the status queries said.
        for (const Venda &v : std::as_const(m_vendas))
            if (v.status == 1 || v.status == 2)
                x += "<pendente><cod_online>" + QByteArray::number(v.codOnline) + "</cod_online><compra>" + QByteArray::number(v.compra) +
                     "</compra><data>2026-12-16 10:15:00</data><face>" + esc(v.valor) + "</face><valor>" + esc(v.valor) +
                     "</valor><nsu>" + QByteArray::number(500000 + v.compra) + "</nsu><ddd>" + esc(v.ddd) + "</ddd><fone>" + esc(v.fone) +
                     "</fone><loja>" + esc(f.value(QStringLiteral("loja_primaria"))) + "</loja><operadora>1</operadora></pendente>";
        // With no sale pending the reply is still a success, holding an empty pendentes element.
        return ok(x + "</pendentes>");
    }
    case 9:
        // Amounts carry a comma for thousands and a point for decimals, which a plain number
        // conversion may reject. The figures agree: 5,000.00 less 4,321.10 leaves the 678.90 open.
        return ok("<limite_credito>5,000.00</limite_credito><limite_disponivel>4,321.10</limite_disponivel>"
                  "<antecipado>0</antecipado><valor_aberto>678.90</valor_aberto>");
    case 10:
        // The two slips differ in date form and print status, and only the second amount has a
        // thousands comma.
        return ok("<qtdBoletos>2</qtdBoletos><boletos>"
                  "<boleto><codigo>31</codigo><valor>150.00</valor><vencimento>20261220</vencimento><emissao>20261210</emissao>"
                  "<status_impressao>1</status_impressao></boleto>"
                  "<boleto><codigo>32</codigo><valor>1,200.50</valor><vencimento>2026-12-27</vencimento><emissao>2026-12-17</emissao>"
                  "<status_impressao>0</status_impressao></boleto></boletos>");
    case 11:
    case 12:
        // Code 11 echoes the slip number asked for with a fixed value of 150.00; code 12 does the
        // reverse, giving number 40 with the value requested.
        return ok("<boleto>" + QByteArray(codigo == 11 ? f.value(QStringLiteral("boleto")).toUtf8() : "40") +
                  "</boleto><nomeBanco>BANCO TESTE</nomeBanco><codBanco>999</codBanco><valor>" +
                  (codigo == 12 ? esc(f.value(QStringLiteral("valor"))) : QByteArray("150.00")) +
                  "</valor><vencimento>20261220</vencimento><emissao>20261210</emissao><agencia_cc>1234-5/67890-1</agencia_cc>"
                  "<nosso_numero>109/012345678-9</nosso_numero><carteira>109</carteira><linha_digitavel>99990.00000 00000.000000</linha_digitavel>"
                  "<codigo_barras>99991000000000000</codigo_barras><instrucoes1>NAO RECEBER APOS O VENCIMENTO</instrucoes1>"
                  "<instrucoes2>MULTA DE 2%</instrucoes2>");
    case 13:
        return ok("<qtd_vendas>3</qtd_vendas><valor_vendas>1,234.50</valor_vendas>");
    case 15:
        // The second sale has an empty nsu and custo, so a reader meets fields that are present
        // but blank.
        return ok("<vendas><dataConsulta>" + esc(f.value(QStringLiteral("dataConsulta"))) + "</dataConsulta><qtd_vendas>2</qtd_vendas>"
                  "<venda><codigo>11</codigo><nsu>700</nsu><valor>20</valor><custo>18.90</custo><operadora>VIVO</operadora><ddd>85</ddd><fone>999887766</fone></venda>"
                  "<venda><codigo>12</codigo><nsu></nsu><valor>15.5</valor><custo></custo><operadora>CLARO</operadora><ddd>11</ddd><fone>988776655</fone></venda>"
                  "</vendas>");
    case 16:
        return ok("<vendas><dataConsulta>" + esc(f.value(QStringLiteral("dataConsulta"))) + "</dataConsulta>"
                  "<operadora><nome>VIVO</nome><face>35.50</face><custo>33.10</custo></operadora>"
                  "<operadora><nome>CLARO</nome><face></face><custo>0</custo></operadora></vendas>");
    case 17:
        // The first item follows the catalogue: two units at 15.50 make the face value 31, and two
        // at 14.20 make the cost 28.40.
        return ok("<vendas><dataConsulta>" + esc(f.value(QStringLiteral("dataConsulta"))) + "</dataConsulta>"
                  "<operadora><nome>VIVO</nome>"
                  "<item><nomeProduto>VIVO 15</nomeProduto><codigoProduto>101</codigoProduto><qtd>2</qtd><face>31</face><custo>28.40</custo></item>"
                  "<item><nomeProduto>VIVO LIVRE</nomeProduto><codigoProduto>102</codigoProduto><qtd>1</qtd><face>50</face><custo>47.5</custo></item>"
                  "</operadora></vendas>");
    case 18:
        // Gives the same kind of value in three forms: date with time, eight digits, and date with
        // dashes.
        return ok("<vendas><data>2026-12-14 09:00:00</data><data>20261215</data><data>2026-12-16</data></vendas>");
    default:
        return erro(99, "Transacao desconhecida");
    }
}
