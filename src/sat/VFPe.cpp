/*
 * Builds the XML of the four VFP-e requests, parses their replies and runs the exchange in
 * between. A request's AsXMLString writes through TPedidoVFPe, which opens the envelope on
 * construction and closes it in fim, so parameters appear in the order of the calls. A reply's
 * SetXML keeps the raw bytes, clears the old values and then looks up its tags. The TFxIntegrador
 * methods differ only in their types and method name; trocarVFPe does the work for them.
 */
#include "sat/VFPe.h"

#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/TextoXML.h"

#include <charconv>

// AsXMLString compares the request's key with this one to choose how the sale total is written.
QString TEnviarPagamento::ChaveAcessoValidadorTeste = QStringLiteral("7A1E0B64-C29F-4D83-B5E2-90D4F61C3A87");

namespace {

// Builds one VFP-e request: the envelope, the Construtor with the key, then the method's parameters.
class TPedidoVFPe {
public:
    TPedidoVFPe(int identificador, const QString &metodo, const QString &chave) : m_metodo(m_g), m_param(m_g)
    {
        PrepararGeradorEnvelope(m_g);
        // Set before GerarMetodo, because the Parametros group is opened by hand below, after the
        // Construtor group.
        m_metodo.AdicionarParametros = false;
        m_metodo.GerarMetodo(identificador, QStringLiteral("VFP-e"), metodo);
        m_g.wGrupo(QStringLiteral("Construtor"));
        m_g.wGrupo(QStringLiteral("Parametros"));
        texto(QStringLiteral("chaveAcessoValidador"), chave);
        m_g.wGrupo(QStringLiteral("/Parametros"));
        m_g.wGrupo(QStringLiteral("/Construtor"));
        // Stays open for the parameters that the caller adds; fim closes it.
        m_g.wGrupo(QStringLiteral("Parametros"));
    }
    // A value holding a CDATA section (the receipt's print text) goes as it is.
    void texto(const QString &nome, const QString &valor)
    {
        // The last argument is false for a CDATA value: escaping would turn the section's markers
        // into ordinary text.
        m_param.GerarParametro(nome, valor, !valor.contains(QLatin1String("<![CDATA[")));
    }
    void inteiro(const QString &nome, int valor) { m_param.GerarParametro(nome, valor, true, tcInt); }
    void decimal(const QString &nome, double valor) { m_param.GerarParametro(nome, valor, true, tcDe2); }
    void logico(const QString &nome, bool valor) { m_param.GerarParametro(nome, valor, true, tcBoolStr); }
    // Closes the parameter group and the method, then returns the whole envelope as UTF-8. It must
    // be the last call on the object, and made once, since the groups are closed by then.
    QByteArray fim()
    {
        m_g.wGrupo(QStringLiteral("/Parametros"));
        m_metodo.FinalizarMetodo();
        return m_g.ArquivoFormatoXML.toUtf8();
    }

private:
    // Declared first because the two members below are constructed on it, and members are
    // initialised in declaration order.
    TGerador m_g;
    TMetodo m_metodo;
    TParametro m_param;
};

// The shortest text of the number with a comma: 12.5 → "12,5".
QString virgulaCurta(double v)
{
    // to_chars ignores the locale, so the separator is a point until it is replaced. The buffer is
    // far longer than the shortest form of a double needs, and the text has no terminator, hence
    // the explicit length.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf)).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Fields looked up anywhere in the reply, in any letter case.
struct TLeituraVFPe {
    explicit TLeituraVFPe(const QByteArray &xml)
    {
        l.Arquivo = DecodificarBytes(xml);
        // The searched group is the whole document, so a field is found whatever element encloses
        // it.
        l.Grupo = l.Arquivo;
    }
    QString texto(const char *tag) { return l.rCampo(tcStr, QString::fromLatin1(tag)).toString(); }
    int inteiro(const char *tag) { return l.rCampo(tcInt, QString::fromLatin1(tag)).toInt(); }
    double decimal(const char *tag) { return l.rCampo(tcDe2, QString::fromLatin1(tag)).toDouble(); }
    TLeitor l;
};

// Tells a bare-text reply from an XML one by the absence of both words, in any letter case. An
// empty reply counts as bare text.
bool semEnvelope(const QByteArray &xml)
{
    const QString t = DecodificarBytes(xml);
    return !t.contains(QLatin1String("retorno"), Qt::CaseInsensitive)
           && !t.contains(QLatin1String("Integrador"), Qt::CaseInsensitive);
}

} // namespace

// Resets the data of one payment only. The options, the currency and the payment origin keep their
// values.
void TEnviarPagamento::Clear()
{
    Identificador = 0;
    ChaveAcessoValidador.clear();
    ChaveRequisicao.clear();
    Estabelecimento.clear();
    SerialPOS.clear();
    CNPJ.clear();
    IcmsBase = 0;
    ValorTotalVenda = 0;
}

QByteArray TEnviarPagamento::AsXMLString() const
{
    TPedidoVFPe p(Identificador, QStringLiteral("EnviarPagamento"), ChaveAcessoValidador);
    p.texto(QStringLiteral("ChaveRequisicao"), ChaveRequisicao);
    p.texto(QStringLiteral("Estabelecimento"), Estabelecimento);
    p.texto(QStringLiteral("SerialPos"), SerialPOS);
    p.texto(QStringLiteral("Cnpj"), CNPJ);
    p.decimal(QStringLiteral("IcmsBase"), IcmsBase);
    // With the test key the total goes as text in its shortest form, 100.5 as "100,5"; with any
    // other key it goes as a decimal parameter like IcmsBase.
    if (ChaveAcessoValidador == ChaveAcessoValidadorTeste)
        p.texto(QStringLiteral("ValorTotalVenda"), virgulaCurta(ValorTotalVenda));
    else
        p.decimal(QStringLiteral("ValorTotalVenda"), ValorTotalVenda);
    p.logico(QStringLiteral("HabilitarMultiplosPagamentos"), HabilitarMultiplosPagamentos);
    p.logico(QStringLiteral("HabilitarControleAntiFraude"), HabilitarControleAntiFraude);
    p.texto(QStringLiteral("CodigoMoeda"), CodigoMoeda);
    p.logico(QStringLiteral("EmitirCupomNFCE"), EmitirCupomNFCE);
    p.texto(QStringLiteral("OrigemPagamento"), OrigemPagamento);
    return p.fim();
}

// Tag spelling differs between the requests: cnpj here, Cnpj in EnviarPagamento and CNPJ in
// RespostaFiscal. Sharing one name would change what is sent.
QByteArray TVerificarStatusValidador::AsXMLString() const
{
    TPedidoVFPe p(Identificador, QStringLiteral("VerificarStatusValidador"), ChaveAcessoValidador);
    p.inteiro(QStringLiteral("idFila"), IDFila);
    p.texto(QStringLiteral("cnpj"), CNPJ);
    return p.fim();
}

// The method name in the envelope is EnviarStatusPagamento, unlike the type's name. The last four
// digits are an integer here, so leading zeros are already gone.
QByteArray TStatusPagamento::AsXMLString() const
{
    TPedidoVFPe p(Identificador, QStringLiteral("EnviarStatusPagamento"), ChaveAcessoValidador);
    p.texto(QStringLiteral("CodigoAutorizacao"), CodigoAutorizacao);
    p.texto(QStringLiteral("Bin"), Bin);
    p.texto(QStringLiteral("DonoCartao"), DonoCartao);
    p.texto(QStringLiteral("DataExpiracao"), DataExpiracao);
    p.texto(QStringLiteral("InstituicaoFinanceira"), InstituicaoFinanceira);
    p.inteiro(QStringLiteral("Parcelas"), Parcelas);
    p.texto(QStringLiteral("CodigoPagamento"), CodigoPagamento);
    p.decimal(QStringLiteral("ValorPagamento"), ValorPagamento);
    p.inteiro(QStringLiteral("idFila"), IDFila);
    p.texto(QStringLiteral("Tipo"), Tipo);
    p.inteiro(QStringLiteral("UltimosQuatroDigitos"), UltimosQuatroDigitos);
    return p.fim();
}

QByteArray TRespostaFiscal::AsXMLString() const
{
    TPedidoVFPe p(Identificador, QStringLiteral("RespostaFiscal"), ChaveAcessoValidador);
    p.inteiro(QStringLiteral("idFila"), IDFila);
    p.texto(QStringLiteral("ChaveAcesso"), ChaveAcesso);
    p.texto(QStringLiteral("Nsu"), Nsu);
    p.texto(QStringLiteral("NumerodeAprovacao"), NumerodeAprovacao);
    p.texto(QStringLiteral("Bandeira"), Bandeira);
    p.texto(QStringLiteral("Adquirente"), Adquirente);
    p.texto(QStringLiteral("CNPJ"), CNPJ);
    // Arrives wrapped in a CDATA section from TSat::RespostaFiscal, and texto then writes it
    // unescaped.
    p.texto(QStringLiteral("ImpressaoFiscal"), ImpressaoFiscal);
    p.texto(QStringLiteral("NumeroDocumento"), NumeroDocumento);
    return p.fim();
}

void TRespostaPagamento::Clear()
{
    IntegradorResposta.Clear();
    IDPagamento = 0;
    Mensagem.clear();
    StatusPagamento.clear();
    Retorno.clear();
}

void TRespostaPagamento::SetXML(const QByteArray &xml)
{
    // Stored before Clear, which leaves the raw reply alone, so it is still at hand if the parsing
    // below raises.
    m_xml = xml;
    Clear();
    TLeituraVFPe l(xml);
    IDPagamento = l.inteiro("IDPagamento");
    Mensagem = l.texto("Mensagem");
    StatusPagamento = l.texto("StatusPagamento");
    Retorno = l.texto("retorno");
    IntegradorResposta.LerResposta(l.l.Arquivo);
}

// Assigning a new object resets every member, the raw XML included. It is saved and put back
// because SetXML stores it just before calling Clear.
void TRespostaVerificarStatusValidador::Clear()
{
    const QByteArray xml = m_xml;
    *this = TRespostaVerificarStatusValidador();
    m_xml = xml;
}

void TRespostaVerificarStatusValidador::SetXML(const QByteArray &xml)
{
    m_xml = xml;
    Clear();
    TLeituraVFPe l(xml);
    CodigoAutorizacao = l.texto("CodigoAutorizacao");
    Bin = l.texto("Bin");
    DonoCartao = l.texto("DonoCartao");
    DataExpiracao = l.texto("DataExpiracao");
    InstituicaoFinanceira = l.texto("InstituicaoFinanceira");
    Parcelas = l.inteiro("Parcelas");
    UltimosQuatroDigitos = l.inteiro("UltimosQuatroDigitos");
    CodigoPagamento = l.texto("CodigoPagamento");
    ValorPagamento = l.decimal("ValorPagamento");
    IDFila = l.inteiro("idFila");
    Tipo = l.texto("Tipo");
    // While a payment is queued there is no authorisation code, and TSat::VerificarStatusValidador
    // shows this text instead.
    Retorno = l.texto("retorno");
    IntegradorResposta.LerResposta(l.l.Arquivo);
}

void TRespostaStatusPagamento::Clear()
{
    IntegradorResposta.Clear();
    Retorno.clear();
}

void TRespostaStatusPagamento::SetXML(const QByteArray &xml)
{
    m_xml = xml;
    Clear();
    // A bare-text reply is kept whole in Retorno and the envelope part stays cleared, so a caller
    // that looks for the code "AP" does not take it for an approval.
    if (semEnvelope(xml)) {
        Retorno = DecodificarBytes(xml);
        return;
    }
    TLeituraVFPe l(xml);
    Retorno = l.texto("retorno");
    IntegradorResposta.LerResposta(l.l.Arquivo);
}

void TRetornoRespostaFiscal::Clear()
{
    IntegradorResposta.Clear();
    IdRespostaFiscal.clear();
}

void TRetornoRespostaFiscal::SetXML(const QByteArray &xml)
{
    m_xml = xml;
    Clear();
    // Bare text is taken whole as the id of the fiscal reply; with an envelope the id is the
    // content of its "retorno" field.
    if (semEnvelope(xml)) {
        IdRespostaFiscal = DecodificarBytes(xml);
        return;
    }
    TLeituraVFPe l(xml);
    IdRespostaFiscal = l.texto("retorno");
    IntegradorResposta.LerResposta(l.l.Arquivo);
}

// ---- the exchanges -------------------------------------------------------------------------

template <class R, class P>
std::unique_ptr<R> TFxIntegrador::trocarVFPe(P &pedido, const QString &metodo)
{
    // A new request is refused while an earlier session's reply is awaited, before a number is
    // drawn or anything is sent.
    if (m_aguardando)
        falhar(QStringLiteral("Integrador ocupado: aguardando resposta da sessão %1").arg(m_sessaoAguardada));
    auto resposta = std::make_unique<R>();
    // The number is written into the caller's request, which is why the parameter is not const. It
    // must be set before AsXMLString, so that the envelope and trocar carry the same session.
    pedido.Identificador = GerarNumeroSessao();
    const QByteArray xml = pedido.AsXMLString();
    // Only the logged copy is masked; the exchange below sends the full XML.
    DoLog(metodo + QStringLiteral("( ") + MascararEnvelope(QString::fromUtf8(xml)) + QStringLiteral(" )"));
    trocar(pedido.Identificador, metodo, xml);
    // The reply text is there only after trocar has returned. If that raises, the empty reply
    // object is freed and the caller gets none.
    resposta->SetXML(m_comando.Resposta.toUtf8());
    return resposta;
}

// The name passed here goes to the log and to trocar, while AsXMLString writes its own copy into
// the envelope. The two have to stay equal in all four methods.
std::unique_ptr<TRespostaPagamento> TFxIntegrador::EnviarPagamento(TEnviarPagamento &pedido)
{
    return trocarVFPe<TRespostaPagamento>(pedido, QStringLiteral("EnviarPagamento"));
}

std::unique_ptr<TRespostaVerificarStatusValidador> TFxIntegrador::VerificarStatusValidador(TVerificarStatusValidador &pedido)
{
    return trocarVFPe<TRespostaVerificarStatusValidador>(pedido, QStringLiteral("VerificarStatusValidador"));
}

std::unique_ptr<TRespostaStatusPagamento> TFxIntegrador::EnviarStatusPagamento(TStatusPagamento &pedido)
{
    return trocarVFPe<TRespostaStatusPagamento>(pedido, QStringLiteral("EnviarStatusPagamento"));
}

std::unique_ptr<TRetornoRespostaFiscal> TFxIntegrador::RespostaFiscal(TRespostaFiscal &pedido)
{
    return trocarVFPe<TRetornoRespostaFiscal>(pedido, QStringLiteral("RespostaFiscal"));
}
