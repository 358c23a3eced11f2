/*
 * Builds NF-e documents, has them signed, and drives server processes over HTTP for tests. The
 * template functions leave digest, signature and certificate empty; assinar() has xmlsec1 fill
 * them, envelope() wraps a message in SOAP, postar() sends it through curl and campo() picks
 * values out of the reply. Programs that run to their end go through executar(), while Processo
 * keeps a server alive for as long as the object exists. The Id of each document is repeated in
 * its signature's Reference, so both must come from the same string.
 */
#include "SimTestKit.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#ifndef FSIM_TESTPKI_DIR
#error FSIM_TESTPKI_DIR must name the test PKI of the build tree
#endif

namespace simtest {

// Runs a program with entrada on its standard input and collects both outputs. rc stays -1 when
// the program cannot be started and is -1 as well when it crashes.
Saida executar(const QString &programa, const QStringList &args, const QByteArray &entrada)
{
    QProcess p;
    p.start(programa, args);
    Saida s;
    if (!p.waitForStarted(30000)) return s;
    if (!entrada.isEmpty()) p.write(entrada);
    // Closed even with no input, since a program that reads standard input to its end would
    // otherwise wait.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    s.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.out = p.readAllStandardOutput();
    s.err = p.readAllStandardError();
    return s;
}

QString pki(const QString &arquivo) { return QString(FSIM_TESTPKI_DIR) + "/" + arquivo; }

// The environment variable wins over the folder fixed at build time.
QString pastaSchemas()
{
    const QString env = qEnvironmentVariable("NFE_XSD_DIR");
    return env.isEmpty() ? QString(FSIM_SCHEMA_DIR) : env;
}

// Modulo 11 check digit, with weights 2 to 9 from the right and then 2 again. For "123": 3*2 + 2*3
// + 1*4 = 16, remainder 5, digit 11 - 5 = 6, result "1236". Remainders 0 and 1 give 0, because 11
// and 10 are not single digits. The input must hold digits only.
QString comDigito(const QString &base43)
{
    int peso = 2, soma = 0;
    for (qsizetype i = base43.size() - 1; i >= 0; --i) {
        soma += base43.at(i).digitValue() * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = soma % 11;
    return base43 + QString::number(r < 2 ? 0 : 11 - r);
}

// The parts add up to 43 digits: 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8. With the defaults the weighted
// sum is 490, the remainder 6 and the check digit 5. Padding fills but never cuts, so serie must
// stay below 1000 and nNF within nine digits for the key to have 44.
QString chave(const DadosNota &d)
{
    const QString base = d.cUF + d.aamm + d.cnpj + d.mod + QString("%1").arg(d.serie, 3, 10, QChar('0')) +
                         QString("%1").arg(d.nNF, 9, 10, QChar('0')) + "1" + d.cNF;
    QString k = comDigito(base);
    // Adding one modulo 10 always gives another digit and keeps the length: the default key's 5
    // becomes 6, and a 9 would become 0.
    if (d.digitoErrado) k[43] = QChar('0' + (k.at(43).digitValue() + 1) % 10);
    return k;
}

// The issue time, the amounts and the single item are fixed; DadosNota supplies the rest. cDV is
// cut from the key, so a deliberately wrong check digit still agrees with the Id.
QByteArray notaTemplate(const DadosNota &d)
{
    const QString k = chave(d);
    // The first arg() call fills markers 1 to 9 in one pass and the second fills the remaining 10
    // and 11. Marker 1, the key, stands both in the Id and in the signature's Reference.
    QString x = QString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe%1\"><ide><cUF>%2</cUF>"
        "<cNF>%3</cNF><natOp>VENDA</natOp><mod>%4</mod><serie>%5</serie><nNF>%6</nNF>"
        "<dhEmi>2026-12-15T11:58:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
        "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>%7</cDV><tpAmb>%8</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal>"
        "<indPres>1</indPres><procEmi>0</procEmi><verProc>MavoTeste 1.0</verProc></ide><emit><CNPJ>%9</CNPJ>"
        "<xNome>MAVO COMERCIO TESTE LTDA</xNome><enderEmit><xLgr>RUA TESTE</xLgr><nro>100</nro><xBairro>CENTRO</xBairro>"
        "<cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>%10</UF><CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
        "</enderEmit><IE>111111111111</IE><CRT>1</CRT></emit><det nItem=\"1\"><prod><cProd>1</cProd><cEAN>SEM GTIN</cEAN>"
        "<xProd>PRODUTO TESTE</xProd><NCM>61091000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
        "<vUnCom>10.00</vUnCom><vProd>10.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>1.0000</qTrib>"
        "<vUnTrib>10.00</vUnTrib><indTot>1</indTot></prod><imposto><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN>"
        "</ICMSSN102></ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>"
        "</imposto></det><total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
        "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>10.00</vProd>"
        "<vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>"
        "<vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>10.00</vNF></ICMSTot></total>%11"
        "<pag><detPag><tPag>01</tPag><vPag>10.00</vPag></detPag></pag></infNFe>"
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
        "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod "
        "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#NFe%1\"><Transforms><Transform "
        "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
        "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod "
        "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference></SignedInfo><SignatureValue/>"
        "<KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo></Signature></NFe>\n")
        .arg(k, d.cUF, d.cNF, d.mod, QString::number(d.serie), QString::number(d.nNF), k.right(1), d.tpAmb, d.cnpj)
        .arg(d.uf, d.semTransp ? QString() : QString("<transp><modFrete>9</modFrete></transp>"));
    // The emitter and the taxable event in the capital of the note's state, as the authority checks.
    static const QHash<QString, QPair<QString, QString>> capitais = {
        {"23", {"2304400", "FORTALEZA"}}, {"33", {"3304557", "RIO DE JANEIRO"}}, {"43", {"4314902", "PORTO ALEGRE"}}};
    // The replacements look for the exact text of the template, so a change to those elements
    // there must be repeated here or nothing is replaced. A cUF outside the table keeps the Sao
    // Paulo city. The UF element comes from d.uf, so a caller who changes cUF must set uf to
    // match.
    if (const auto it = capitais.constFind(d.cUF); it != capitais.constEnd())
        x.replace("<cMunFG>3550308</cMunFG>", "<cMunFG>" + it->first + "</cMunFG>")
            .replace("<cMun>3550308</cMun><xMun>SAO PAULO</xMun>", "<cMun>" + it->first + "</cMun><xMun>" + it->second + "</xMun>");
    return x.toUtf8();
}

// Passes the document through files in a temporary folder that goes away on return. The result is
// empty when xmlsec1 fails or writes no output.
QByteArray assinar(const QByteArray &xml, const QString &idElement, const QString &cert)
{
    QTemporaryDir dir;
    QFile in(dir.filePath("in.xml"));
    in.open(QIODevice::WriteOnly);
    in.write(xml);
    // Closing flushes the buffered bytes, which xmlsec1 could otherwise miss.
    in.close();
    // The certificate after the comma is what xmlsec1 can put in X509Certificate. The id-attr
    // option declares Id as an identifier on that element; with no DTD to say so, the Reference
    // would not resolve.
    const Saida s = executar("xmlsec1", {"--sign", "--privkey-pem", pki(cert + ".key") + "," + pki(cert + ".pem"),
                                         "--id-attr:Id", idElement, "--output", dir.filePath("out.xml"), in.fileName()});
    QFile out(dir.filePath("out.xml"));
    if (s.rc != 0 || !out.open(QIODevice::ReadOnly)) return {};
    return out.readAll();
}

QByteArray notaAssinada(const DadosNota &d, const QString &cert) { return assinar(notaTemplate(d), "infNFe", cert); }

// Accepts any prefix and attributes, but only content free of child elements. ocorrencia counts
// from 0, entities stay as written, and too few matches give an empty string. nome goes into the
// pattern unescaped, so it must be a plain element name.
QString campo(const QByteArray &xml, const QString &nome, int ocorrencia)
{
    const QRegularExpression re("<(?:\\w+:)?" + nome + "(?:\\s[^>]*)?>([^<]*)</(?:\\w+:)?" + nome + ">");
    auto it = re.globalMatch(QString::fromUtf8(xml));
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (i == ocorrencia) return m.captured(1);
    }
    return {};
}

QString digestValue(const QByteArray &xml) { return campo(xml, "DigestValue"); }

// The id is inserted as it stands, so it must contain nothing that XML would need escaped.
QByteArray modeloAssinatura(const QString &id)
{
    return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
           "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod "
           "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#" + id.toUtf8() +
           "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
           "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod "
           "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference></SignedInfo><SignatureValue/>"
           "<KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo></Signature>";
}

// For seq 1 the Id ends in "01" while nSeqEvento carries a plain 1. detalhe is inserted as raw XML
// after descEvento, so it has to be well formed.
QByteArray eventoTemplate(const QString &chave, const QString &tpEvento, int seq, const QByteArray &detalhe,
                          const QString &cnpj, const QString &cOrgao, const QString &tpAmb, const QString &dhEvento)
{
    const QString id = "ID" + tpEvento + chave + QString("%1").arg(seq, 2, 10, QChar('0'));
    // A tpEvento that is not listed gets an empty descEvento.
    static const QMap<QString, QString> desc{{"110110", "Carta de Correcao"}, {"110111", "Cancelamento"},
                                             {"210200", "Confirmacao da Operacao"}, {"210210", "Ciencia da Operacao"},
                                             {"210220", "Desconhecimento da Operacao"},
                                             {"210240", "Operacao nao Realizada"}};
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"1.00\"><infEvento Id=\"" + id.toUtf8() + "\"><cOrgao>" + cOrgao.toUtf8() + "</cOrgao><tpAmb>" +
           tpAmb.toUtf8() + "</tpAmb><CNPJ>" + cnpj.toUtf8() + "</CNPJ><chNFe>" + chave.toUtf8() +
           "</chNFe><dhEvento>" + dhEvento.toUtf8() + "</dhEvento><tpEvento>" + tpEvento.toUtf8() +
           "</tpEvento><nSeqEvento>" + QByteArray::number(seq) + "</nSeqEvento><verEvento>1.00</verEvento>"
           "<detEvento versao=\"1.00\"><descEvento>" + desc.value(tpEvento).toUtf8() + "</descEvento>" + detalhe +
           "</detEvento></infEvento>" + modeloAssinatura(id) + "</evento>\n";
}

// Uses the default CNPJ of DadosNota and tpAmb 2, so it fits notes made with the defaults.
QByteArray eventoAssinado(const QString &chave, const QString &tpEvento, int seq, const QByteArray &detalhe,
                          const QString &cOrgao, const QString &dhEvento)
{
    return assinar(eventoTemplate(chave, tpEvento, seq, detalhe, "11222333000181", cOrgao, "2", dhEvento), "infEvento");
}

// The Id is "ID" plus 41 digits: state, year, CNPJ, model, series in three digits and both numbers
// in nine. The leading 3526 must agree with the cUF and ano written in the body.
QByteArray inutTemplate(const QString &cnpj, int serie, int ini, int fin, bool idErrado)
{
    QString id = "ID3526" + cnpj + "55" + QString("%1").arg(serie, 3, 10, QChar('0')) +
                 QString("%1").arg(ini, 9, 10, QChar('0')) + QString("%1").arg(fin, 9, 10, QChar('0'));
    // Drops the last digit before the Id is used in both places, so the signature still refers to
    // the element and only the Id itself is wrong.
    if (idErrado) id.chop(1);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"4.00\"><infInut Id=\"" + id.toUtf8() + "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF>"
           "<ano>26</ano><CNPJ>" + cnpj.toUtf8() + "</CNPJ><mod>55</mod><serie>" + QByteArray::number(serie) +
           "</serie><nNFIni>" + QByteArray::number(ini) + "</nNFIni><nNFFin>" + QByteArray::number(fin) +
           "</nNFFin><xJust>Numeracao pulada por falha no sistema</xJust></infInut>" + modeloAssinatura(id) + "</inutNFe>\n";
}

// For placing a document inside another, where an XML declaration is not allowed. Only the outer
// white space goes with it; the bytes of the elements are untouched.
QByteArray semDeclaracao(const QByteArray &xml)
{
    QByteArray t = xml.trimmed();
    if (t.startsWith("<?xml")) t = t.mid(t.indexOf("?>") + 2).trimmed();
    return t;
}

// Blocks until the process announces its port, ends, or stays silent for 30 seconds; after a
// failure iniciado() is false.
Processo::Processo(const QString &programa, const QStringList &args) : m_p(std::make_unique<QProcess>())
{
    m_p->setProcessChannelMode(QProcess::SeparateChannels);
    m_p->start(programa, args);
    if (!m_p->waitForStarted(30000)) return;
    while (m_porta == 0 && m_p->state() == QProcess::Running) {
        // A full line may already be buffered, and waitForReadyRead() would then wait for new
        // data, so canReadLine() is asked first.
        if (!m_p->canReadLine() && !m_p->waitForReadyRead(30000)) break;
        while (m_p->canReadLine()) {
            const QByteArray l = m_p->readLine();
            m_saida += l;
            const QList<QByteArray> t = l.trimmed().split(' ');
            // Reads pairs of words: "PORT 8001 PORT2 8002" sets both ports. PORT2 must come on the
            // same line or already be readable with it, because reading stops once the first port
            // is known.
            for (int i = 0; i + 1 < t.size(); ++i) {
                if (t.at(i) == "PORT") m_porta = t.at(i + 1).toInt();
                if (t.at(i) == "PORT2") m_porta2 = t.at(i + 1).toInt();
            }
        }
    }
    // Lets saida() show the program's error output when no port was announced.
    if (m_porta == 0) m_saida += m_p->readAllStandardError();
}

// Kills without asking the process to stop, so a server gets no chance to tidy up. The wait gives
// it time to be gone before the QProcess is destroyed.
Processo::~Processo()
{
    if (m_p->state() != QProcess::NotRunning) {
        m_p->kill();
        m_p->waitForFinished(10000);
    }
}

// The reply body goes to a file, so standard output holds only the status and the time: "200
// 0.153" becomes codigo 200 and segundos 0.153. When curl produces nothing, both stay 0 and rc
// tells why. An empty p12 sends no client certificate.
Http postar(const QString &url, const QByteArray &corpo, const QString &acao, const QString &p12,
            const QStringList &extra, const QString &contentType)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("corpo.xml"));
    f.open(QIODevice::WriteOnly);
    f.write(corpo);
    f.close();
    // data-binary sends the file byte for byte; curl's plain data option would drop line breaks
    // and so could spoil a signature.
    QStringList a{"-sS", "--cacert", pki("ca.pem"), "-o", dir.filePath("resp.bin"), "-w", "%{http_code} %{time_total}",
                  "--data-binary", "@" + f.fileName()};
    if (!p12.isEmpty()) a << "--cert-type" << "P12" << "--cert" << pki(p12 + ".p12") + ":1234";
    if (!contentType.isEmpty()) a << "-H" << "Content-Type: " + contentType;
    if (!acao.isEmpty()) a << "-H" << "SOAPAction: \"" + acao + "\"";
    a << extra << url;
    const Saida s = executar("curl", a);
    Http h;
    h.rc = s.rc;
    const QList<QByteArray> w = s.out.trimmed().split(' ');
    h.codigo = w.value(0).toInt();
    h.segundos = w.value(1).toDouble();
    QFile r(dir.filePath("resp.bin"));
    if (r.open(QIODevice::ReadOnly)) h.corpo = r.readAll();
    return h;
}

// msg is inserted as it is, so it must carry no XML declaration; semDeclaracao() takes one off.
QByteArray envelope(const QString &servico, const QByteArray &msg, const QByteArray &cabecalho,
                    const QString &elementoCorpo)
{
    const QByteArray ns = "http://www.portalfiscal.inf.br/nfe/wsdl/" + servico.toUtf8();
    QByteArray e = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
    if (!cabecalho.isEmpty()) e += "<soap12:Header><nfeCabecMsg xmlns=\"" + ns + "\">" + cabecalho + "</nfeCabecMsg></soap12:Header>";
    const QByteArray body = elementoCorpo.toUtf8();
    // By default nfeDadosMsg is itself the child of Body and declares the namespace. With another
    // name, that element declares it and nfeDadosMsg sits inside and inherits it.
    if (body == "nfeDadosMsg")
        e += "<soap12:Body><nfeDadosMsg xmlns=\"" + ns + "\">" + msg + "</nfeDadosMsg></soap12:Body>";
    else
        e += "<soap12:Body><" + body + " xmlns=\"" + ns + "\"><nfeDadosMsg>" + msg + "</nfeDadosMsg></" + body +
             "></soap12:Body>";
    return e + "</soap12:Envelope>";
}

// Nothing is put between the two parts, so sufixo brings its own separator; postar() adds the
// quotes.
QString acao(const QString &servico, const QString &sufixo)
{
    return "http://www.portalfiscal.inf.br/nfe/wsdl/" + servico + sufixo;
}

} // namespace simtest
