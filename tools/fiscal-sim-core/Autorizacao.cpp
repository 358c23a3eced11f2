#include "Autorizacao.h"

#include "Certificado.h"
#include "Chave.h"
#include "Numeracao.h"
#include "XmlDsig.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

namespace fsim {

QByteArray documentoProprio(xmlNodePtr node) { return standalone(node); }

namespace {

// The QR code's "p" parameter ends with "|" and the SHA-1 of the rest followed by the CSC.
bool hashQrCodeConfere(xmlNodePtr nfe, const QString &chave, const QString &csc)
{
    const QString qr = text(child(child(nfe, "infNFeSupl"), "qrCode")).trimmed();
    const qsizetype ini = qr.indexOf("?p=");
    const qsizetype barra = qr.lastIndexOf('|');
    if (ini < 0 || barra < ini) return false;
    const QString p = qr.mid(ini + 3, barra - ini - 3);
    const QByteArray hash = QCryptographicHash::hash((p + csc).toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
    return p.startsWith(chave + "|") && qr.mid(barra + 1).toUpper().toLatin1() == hash;
}

// The key as the note's own fields lay it out, without its check digit: state, year and month of
// issue, the issuer's CNPJ (or CPF) on 14 digits, model, series, number, emission form, code.
QString chaveDosCampos(xmlNodePtr inf)
{
    xmlNodePtr ide = child(inf, "ide");
    xmlNodePtr emitente = child(inf, "emit");
    const QString dhEmi = childText(ide, "dhEmi").isEmpty() ? childText(ide, "dEmi") : childText(ide, "dhEmi");
    const QString doc = childText(emitente, "CNPJ").isEmpty() ? childText(emitente, "CPF") : childText(emitente, "CNPJ");
    auto campo = [](const QString &v, int n) { return soDigitos(v).rightJustified(n, '0'); };
    return campo(childText(ide, "cUF"), 2) + dhEmi.mid(2, 2) + dhEmi.mid(5, 2) + campo(doc, 14) +
           campo(childText(ide, "mod"), 2) + campo(childText(ide, "serie"), 3) + campo(childText(ide, "nNF"), 9) +
           campo(childText(ide, "tpEmis"), 1) + campo(childText(ide, "cNF"), 8);
}

// Whether the authority of that path authorises the notes of the state: a state its own; the
// shared authorities the states they stand for (RS through SVRS, as the stand-in's table routes it).
bool autoridadeAtende(const QString &autoridade, int cUF)
{
    static const QMap<QString, QList<int>> compartilhadas{
        {"SVRS", {12, 27, 16, 53, 32, 21, 15, 25, 22, 33, 24, 11, 14, 43, 42, 28, 17}},
        {"SVC-AN", {12, 27, 16, 23, 53, 32, 31, 15, 25, 22, 33, 24, 11, 14, 43, 42, 28, 35, 17}},
        {"SVC-RS", {13, 29, 52, 21, 50, 51, 15, 26, 41}},
    };
    if (compartilhadas.contains(autoridade)) return compartilhadas.value(autoridade).contains(cUF);
    return codigoUF(autoridade) != 0 && codigoUF(autoridade) == cUF;
}

// An amount of the layout ("10.00", at most two decimals) in cents, exactly; a text that is no
// amount reads as 0, as the schema check refuses it anyway.
qint64 centavos(const QString &valor)
{
    const QString v = valor.trimmed();
    const qsizetype ponto = v.indexOf('.');
    const QString inteiros = ponto < 0 ? v : v.left(ponto);
    const QString decimais = (ponto < 0 ? QString() : v.mid(ponto + 1)).leftJustified(2, '0').left(2);
    bool ok1 = false, ok2 = false;
    const qint64 i = inteiros.toLongLong(&ok1), d = decimais.toLongLong(&ok2);
    return ok1 && ok2 ? i * 100 + d : 0;
}

// A numeric code the authority takes: not the note's number, no trivial sequence.
bool codigoNumericoAceito(const QString &cNF, const QString &nNF)
{
    static const QStringList triviais{"00000000", "11111111", "22222222", "33333333", "44444444", "55555555",
                                      "66666666", "77777777", "88888888", "99999999", "12345678", "23456789",
                                      "34567890", "45678901", "56789012", "67890123", "78901234", "89012345",
                                      "90123456", "01234567"};
    const QString codigo = soDigitos(cNF).rightJustified(8, '0');
    return codigo != soDigitos(nNF).rightJustified(8, '0') && !triviais.contains(codigo);
}

bool digitosRepetidos(const QString &d) { return !d.isEmpty() && d.count(d.at(0)) == d.size(); }

// The modulo-11 check digits of a CNPJ (14 digits) or a CPF (11), as the authority checks them.
bool cnpjValido(const QString &cnpj)
{
    const QString d = soDigitos(cnpj);
    if (d.size() != 14 || d != cnpj.trimmed() || digitosRepetidos(d)) return false;
    const auto digito = [&](int n) {
        int soma = 0, peso = 2;
        for (int i = n - 1; i >= 0; --i) {
            soma += d.at(i).digitValue() * peso;
            peso = peso == 9 ? 2 : peso + 1;
        }
        const int r = soma % 11;
        return r < 2 ? 0 : 11 - r;
    };
    return digito(12) == d.at(12).digitValue() && digito(13) == d.at(13).digitValue();
}

bool cpfValido(const QString &cpf)
{
    const QString d = soDigitos(cpf);
    if (d.size() != 11 || d != cpf.trimmed() || digitosRepetidos(d)) return false;
    const auto digito = [&](int n) {
        int soma = 0;
        for (int i = 0; i < n; ++i) soma += d.at(i).digitValue() * (n + 1 - i);
        const int r = soma % 11;
        return r < 2 ? 0 : 11 - r;
    };
    return digito(9) == d.at(9).digitValue() && digito(10) == d.at(10).digitValue();
}

// The IBGE municipality code: seven digits whose last is the check digit of the first six (weights
// 1 and 2, digits of each product summed), the few codes the IBGE issued with another digit, and
// 9999999 (abroad).
bool municipioValido(const QString &codigo)
{
    static const QStringList excecoes{"2201919", "2202251", "2201988", "2611533", "3117836", "3152131", "4305871",
                                      "5203939", "5203962"};
    const QString c = codigo.trimmed();
    if (c.size() != 7 || soDigitos(c) != c) return false;
    if (c == "9999999" || excecoes.contains(c)) return true;
    int soma = 0;
    for (int i = 0; i < 6; ++i) {
        const int p = c.at(i).digitValue() * (i % 2 == 0 ? 1 : 2);
        soma += p > 9 ? p - 9 : p;
    }
    return (10 - soma % 10) % 10 == c.at(6).digitValue();
}

// A GTIN of 8, 12, 13 or 14 digits with its modulo-10 check digit (weights 3 and 1 from the right).
bool gtinValido(const QString &gtin)
{
    const QString g = gtin.trimmed();
    if (soDigitos(g) != g || (g.size() != 8 && g.size() != 12 && g.size() != 13 && g.size() != 14)) return false;
    int soma = 0;
    for (qsizetype i = g.size() - 2, peso = 3; i >= 0; --i, peso = peso == 3 ? 1 : 3) soma += g.at(i).digitValue() * int(peso);
    return (10 - soma % 10) % 10 == g.at(g.size() - 1).digitValue();
}

bool gtinInformado(const QString &gtin) { return !gtin.trimmed().isEmpty() && gtin.trimmed() != "SEM GTIN"; }

// A decimal of the layout as an exact integer and its count of decimals; false when it is none.
bool decimalExato(const QString &texto, __int128 &valor, int &casas)
{
    const QString t = texto.trimmed();
    const qsizetype ponto = t.indexOf('.');
    const QString digitos = ponto < 0 ? t : t.left(ponto) + t.mid(ponto + 1);
    if (digitos.isEmpty() || soDigitos(digitos) != digitos || digitos.size() > 30) return false;
    valor = 0;
    for (QChar c : digitos) valor = valor * 10 + c.digitValue();
    casas = ponto < 0 ? 0 : int(t.size() - ponto - 1);
    return true;
}

// The item's product value against its commercial quantity times its unit value, beyond 0,01.
bool valorDoProdutoConfere(xmlNodePtr prod)
{
    __int128 q = 0, u = 0, v = 0;
    int cq = 0, cu = 0, cv = 0;
    if (!decimalExato(childText(prod, "qCom"), q, cq) || !decimalExato(childText(prod, "vUnCom"), u, cu) ||
        !decimalExato(childText(prod, "vProd"), v, cv))
        return true;   // the schema refuses what is no decimal
    const int casas = qMax(cq + cu, cv);
    __int128 produto = q * u, declarado = v, tolerancia = 1;
    for (int i = cq + cu; i < casas; ++i) produto *= 10;
    for (int i = cv; i < casas; ++i) declarado *= 10;
    for (int i = 2; i < casas; ++i) tolerancia *= 10;
    const __int128 diferenca = produto > declarado ? produto - declarado : declarado - produto;
    return diferenca <= tolerancia;
}

// The ICMS base of an item: the vBC of whichever ICMS group it carries.
qint64 baseIcmsDoItem(xmlNodePtr det)
{
    xmlNodePtr icms = child(child(det, "imposto"), "ICMS");
    for (xmlNodePtr g = icms ? icms->children : nullptr; g; g = g->next)
        if (g->type == XML_ELEMENT_NODE) return centavos(childText(g, "vBC"));
    return 0;
}

// The authority's rules on the note's content, in its order, on its own clock (received "now"):
// the numeric code (897), an issue time ahead of the receipt (703, five minutes' tolerance), an
// NFC-e in normal emission issued more than five minutes before (704), an NF-e issued more than
// 30 days before (228), the municipality of the taxable event and of the issuer (270-273), the
// issuer's CNPJ (207), an NF-e's recipient CPF (237), each item's GTIN (611) and product value
// (629), the totals against the items (531, 564), the note's total against its parts (610), and
// the payments: an NFC-e's "no payment" (899) or paid less than its total (865), the change (866,
// 869). 0 when the note passes.
int regraDoConteudo(xmlNodePtr inf, const QDateTime &agora)
{
    xmlNodePtr ide = child(inf, "ide");
    if (!codigoNumericoAceito(childText(ide, "cNF"), childText(ide, "nNF"))) return 897;
    const QDateTime referencia = agora.addSecs(300);
    const QDateTime emissao = QDateTime::fromString(childText(ide, "dhEmi"), Qt::ISODate);
    if (emissao.isValid() && emissao > referencia) return 703;
    const bool nfce = childText(ide, "mod") == "65";
    const QString tpEmis = childText(ide, "tpEmis");
    const bool online = tpEmis == "1" || tpEmis == "3" || tpEmis == "6" || tpEmis == "7";
    if (nfce && online && emissao.isValid() && emissao < referencia.addSecs(-600)) return 704;
    if (!nfce && emissao.isValid() && emissao.secsTo(referencia) > 30LL * 86400) return 228;

    xmlNodePtr emitente = child(inf, "emit");
    xmlNodePtr ender = child(emitente, "enderEmit");
    const int ufEmitente = codigoUF(childText(ender, "UF"));
    const QString cMunFG = childText(ide, "cMunFG");
    if (!municipioValido(cMunFG)) return 270;
    if (cMunFG.left(2).toInt() != ufEmitente) return 271;
    const QString cnpjEmitente = childText(emitente, "CNPJ");
    if (cnpjEmitente.isEmpty() ? !cpfValido(childText(emitente, "CPF")) : !cnpjValido(cnpjEmitente)) return 207;
    const QString cMun = childText(ender, "cMun");
    if (!municipioValido(cMun)) return 272;
    if (cMun.left(2).toInt() != ufEmitente) return 273;
    const QString cpfDestinatario = soDigitos(childText(child(inf, "dest"), "CPF"));
    if (!nfce && !cpfDestinatario.isEmpty() && cpfDestinatario.size() <= 11 && !cpfValido(cpfDestinatario)) return 237;

    qint64 produtos = 0, bases = 0;
    for (xmlNodePtr det : children(inf, "det")) {
        xmlNodePtr prod = child(det, "prod");
        const QString cEAN = childText(prod, "cEAN");
        if (gtinInformado(cEAN) && !gtinValido(cEAN)) return 611;
        if (!valorDoProdutoConfere(prod)) return 629;
        if (childText(prod, "indTot") == "1") {
            produtos += centavos(childText(prod, "vProd"));
            bases += baseIcmsDoItem(det);
        }
    }

    xmlNodePtr tot = child(child(inf, "total"), "ICMSTot");
    auto total = [&](const char *campo) { return centavos(childText(tot, campo)); };
    if (bases != total("vBC")) return 531;
    if (produtos != total("vProd")) return 564;
    const qint64 desonerado = total("vICMSDeson");
    const qint64 esperado = total("vProd") + total("vST") + total("vFCPST") + total("vFrete") + total("vSeg") +
                            total("vOutro") + total("vII") + total("vIPI") + total("vIPIDevol") +
                            centavos(childText(child(child(inf, "total"), "ISSQNtot"), "vServ")) - total("vDesc") -
                            desonerado;
    if (total("vNF") != esperado && total("vNF") != esperado + desonerado) return 610;
    const QString finNFe = childText(ide, "finNFe");
    if (finNFe == "1" || finNFe == "2") {
        xmlNodePtr pag = child(inf, "pag");
        qint64 pago = 0;
        bool semPagamento = false;
        for (xmlNodePtr det : children(pag, "detPag")) {
            pago += centavos(childText(det, "vPag"));
            semPagamento = semPagamento || childText(det, "tPag") == "90";
        }
        if (nfce && semPagamento) return 899;
        if (nfce && total("vNF") > pago) return 865;
        const qint64 troco = centavos(childText(pag, "vTroco"));
        if (troco == 0 && total("vNF") < pago) return 866;
        if (troco > 0 && total("vNF") != pago - troco) return 869;
    }
    return 0;
}

} // namespace

ResultadoNota autorizarNota(const XmlDoc &doc, xmlNodePtr nfe, const ContextoNota &ctx)
{
    ResultadoNota r;
    xmlNodePtr inf = child(nfe, "infNFe");
    xmlNodePtr ide = child(inf, "ide");
    const Chave chave = Chave::of(attr(inf, "Id"));
    r.chave = chave.digitos;
    r.prot.chNFe = chave.digitos;
    r.prot.tpAmb = ctx.tpAmbServico.isEmpty() ? childText(ide, "tpAmb") : ctx.tpAmbServico;
    r.prot.dhRecbto = ctx.relogio.dh();
    auto reject = [&](int cStat, const QString &extra = {}) {
        r.prot.cStat = cStat;
        r.prot.xMotivo = motivo(cStat) + extra;
        r.protXml = protNFe(r.prot);
        return r;
    };

    if (!chave.valid() || !attr(inf, "Id").startsWith("NFe")) return reject(502);
    if (chave.digitos.left(43) != chaveDosCampos(inf)) return reject(502);
    if (!chave.digitoOk) return reject(236);
    QString erro;
    if (ctx.schemas && ctx.schemas->ativo() && !ctx.schemas->validar(doc.doc(), nfe, "nfe_v4.00.xsd", &erro))
        return reject(225);
    if (!ctx.tpAmbServico.isEmpty() && childText(ide, "tpAmb") != ctx.tpAmbServico) return reject(252);
    if (!ctx.autoridade.isEmpty() && !autoridadeAtende(ctx.autoridade, chave.cUF)) return reject(226);
    if (ctx.modelo && chave.modelo != ctx.modelo)
        return reject(999, QString(" (modelo %1 no Web Service do modelo %2)").arg(chave.modelo).arg(ctx.modelo));
    // Checked on the note as a document of its own: inclusive canonical XML would otherwise take in
    // the namespaces the SOAP envelope declares around it.
    const auto propria = XmlDoc::parse(documentoProprio(nfe));
    const SignatureCheck sig = propria ? verifySignature(*propria, child(propria->root(), "infNFe")) : SignatureCheck{};
    if (!sig.ok) return reject(297);
    if (const int c = ctx.confianca.julgar(sig.certDer, ctx.relogio.agora())) return reject(c);
    r.prot.digVal = sig.digestValue;
    const QString emitCnpj = childText(child(inf, "emit"), "CNPJ");
    const QString certCnpj = certInfo(sig.certDer).cnpj;
    if (!emitCnpj.isEmpty() && certCnpj.left(8) != emitCnpj.left(8)) return reject(213);
    if (!ctx.csc.isEmpty() && chave.modelo == 65 && !hashQrCodeConfere(nfe, chave.digitos, ctx.csc)) return reject(464);
    if (const int regra = regraDoConteudo(inf, ctx.relogio.agora())) return reject(regra);

    if (auto antes = ctx.estado.registro("notas", chave.digitos)) {
        const int antigo = antes->value("cStat").toInt();
        return reject(denegado(antigo) ? 205 : 204, " [nRec:" + antes->value("nRec").toString() + "]");
    }
    const QList<QJsonObject> mesmoNumero = notasNaFaixa(ctx.estado, chave.cnpj, chave.modelo, chave.serie, chave.nNF, chave.nNF);
    if (!mesmoNumero.isEmpty())
        return reject(539, " [chNFe:" + mesmoNumero.first().value("chave").toString() + "][nRec:" +
                               mesmoNumero.first().value("nRec").toString() + "]");
    if (faixaInutilizada(ctx.estado, chave.cnpj, chave.modelo, chave.serie, chave.nNF, chave.nNF)) return reject(206);

    const int decisao = ctx.ctl.value("cstat", "100").toInt();
    r.prot.cStat = decisao;
    r.prot.xMotivo = motivoControlado(decisao, ctx.ctl);
    if (autorizado(decisao) || denegado(decisao)) {
        r.prot.nProt = ctx.estado.novoProtocolo(chave.cUF, ctx.relogio.agora().date().year());
        if (ctx.ctl.value("digval") == "wrong")
            r.prot.digVal = QByteArray::fromBase64(r.prot.digVal.toLatin1()).toHex().left(27).toBase64();
        r.registrada = true;
    } else {
        r.prot.digVal.clear();
    }
    r.protXml = protNFe(r.prot);
    if (r.registrada) {
        QJsonObject o{{"chave", chave.digitos}, {"cStat", decisao}, {"xMotivo", r.prot.xMotivo},
                      {"nProt", r.prot.nProt}, {"dhRecbto", r.prot.dhRecbto}, {"digVal", sig.digestValue},
                      {"tpAmb", r.prot.tpAmb}, {"nRec", ctx.nRec}, {"cnpj", chave.cnpj},
                      {"modelo", chave.modelo}, {"dhEmi", childText(ide, "dhEmi")}, {"serie", chave.serie}, {"nNF", double(chave.nNF)},
                      {"cancelada", false}, {"eventos", QJsonArray()}};
        ctx.estado.gravar("notas", chave.digitos, o);
        ctx.estado.gravarDocumento("notas", chave.digitos + "-nfe.xml", documentoProprio(nfe));
        ctx.estado.gravarDocumento("notas", chave.digitos + "-protNFe.xml", r.protXml);
    }
    return r;
}

QByteArray retConsSitNFe(const Estado &estado, const QString &chave, const QString &tpAmb, int cUF,
                         const QString &dhRecbto, const QMap<QString, QString> &ctl, int *cStatOut)
{
    int cStat = 217;
    QByteArray corpo;
    const auto nota = estado.registro("notas", chave);
    if (nota) {
        cStat = nota->value("cStat").toInt();
        corpo = estado.documento("notas", chave + "-protNFe.xml");
        if (nota->value("cancelada").toBool()) {
            cStat = 101;
            const QString evento = nota->value("cancelamento").toString();
            corpo += semDeclaracao(estado.documento("eventos", evento + ".xml"));
        }
    }
    if (ctl.contains("cstat")) cStat = ctl.value("cstat").toInt();
    if (cStatOut) *cStatOut = cStat;
    return QByteArray("<retConsSitNFe versao=\"4.00\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", tpAmb) +
           el("verAplic", kVerAplic) + el("cStat", QString::number(cStat)) +
           el("xMotivo", motivoControlado(cStat, ctl)) + el("cUF", QString::number(cUF)) + el("dhRecbto", dhRecbto) +
           el("chNFe", chave) + corpo + "</retConsSitNFe>";
}

QByteArray retConsStatServ(const QString &tpAmb, int cUF, const QString &dhRecbto,
                           const QMap<QString, QString> &ctl, int *cStatOut)
{
    const int cStat = ctl.value("cstat", "107").toInt();
    if (cStatOut) *cStatOut = cStat;
    QByteArray o = QByteArray("<retConsStatServ versao=\"4.00\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", tpAmb) +
                   el("verAplic", kVerAplic) + el("cStat", QString::number(cStat)) +
                   el("xMotivo", motivoControlado(cStat, ctl)) + el("cUF", QString::number(cUF)) +
                   el("dhRecbto", dhRecbto) + el("tMed", ctl.value("tmed", "1"));
    if (cStat != 107) o += el("dhRetorno", dhRecbto);
    o += el("xObs", ctl.value("xobs", "Ambiente de testes local")) + "</retConsStatServ>";
    return o;
}

} // namespace fsim
