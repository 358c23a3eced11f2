/*
 * Turns sale or cancellation data in XML into the signed document a SAT device would issue, or
 * into a rejection code and message. The input is parsed with libxml2, amounts are handled as
 * scaled integers, and the output is written as text by TEscritor in the order of the calls. The
 * checks throw TFalha, which the two issuing functions catch and copy into the rejection. In both,
 * the key, time stamp, total and consumer document must be set before the QR-code text is signed,
 * and that signature goes into ide before the whole document is signed. Re-laying the attributes
 * comes last.
 */
#include "SatSimCFe.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace satsim {

namespace {

struct LiberaDoc { void operator()(xmlDoc *p) const { xmlFreeDoc(p); } };
using Doc = std::unique_ptr<xmlDoc, LiberaDoc>;

// Entities stay unexpanded and no DTD or network resource is ever fetched.
Doc lerXml(const std::string &texto)
{
    // Blank input returns null without reaching the parser, the same result as malformed XML, so
    // callers test only for null.
    if (aparar(texto).empty())
        return nullptr;
    Doc d(xmlReadMemory(texto.data(), int(texto.size()), nullptr, nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // A document that carries a DOCTYPE is refused outright; the unique_ptr frees the tree on this
    // return.
    if (d && d->intSubset)
        return nullptr;
    return d;
}

// The name is without any namespace prefix, and the pointer belongs to the node, so it is valid
// only while its document lives.
const char *nomeDe(const xmlNode *n) { return reinterpret_cast<const char *>(n->name); }

// Finds the first match among direct children, never deeper, and takes a null parent. Optional
// groups can thus be read through without a test at each level.
xmlNode *filho(xmlNode *pai, const char *nome)
{
    for (xmlNode *n = pai ? pai->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::strcmp(nomeDe(n), nome) == 0)
            return n;
    return nullptr;
}

std::vector<xmlNode *> filhos(xmlNode *pai, const char *nome)
{
    std::vector<xmlNode *> r;
    for (xmlNode *n = pai ? pai->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::strcmp(nomeDe(n), nome) == 0)
            r.push_back(n);
    return r;
}

// First element child whatever its name (the inner group of ICMS, PIS, COFINS).
xmlNode *primeiroFilho(xmlNode *pai)
{
    for (xmlNode *n = pai ? pai->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            return n;
    return nullptr;
}

// Gathers the text of the node and what lies under it. libxml2 hands over an allocated copy, which
// is freed here after being copied into the string.
std::string conteudo(xmlNode *n)
{
    if (!n)
        return {};
    xmlChar *c = xmlNodeGetContent(n);
    std::string r = c ? reinterpret_cast<const char *>(c) : "";
    xmlFree(c);
    return aparar(r);
}

// A missing element and an empty one both give an empty string here; use tem() where the
// difference matters.
std::string campo(xmlNode *pai, const char *nome) { return conteudo(filho(pai, nome)); }
bool tem(xmlNode *pai, const char *nome) { return filho(pai, nome) != nullptr; }

std::string atributo(xmlNode *n, const char *nome)
{
    if (!n)
        return {};
    xmlChar *v = xmlGetProp(n, reinterpret_cast<const xmlChar *>(nome));
    std::string r = v ? reinterpret_cast<const char *>(v) : "";
    xmlFree(v);
    return r;
}

// Works in one pass, so the & of an entity it has just added is not escaped again. The apostrophe
// can stay as it is because abrir() puts attribute values in double quotes.
std::string escaparXml(const std::string &s)
{
    std::string r;
    for (char c : s) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        default: r += c;
        }
    }
    return r;
}

// The device's own small writer: elements in the order called, texts escaped.
// Indented (a device that writes its documents so): every tag on a line of its own, three blanks
// a level, starting `nivel` levels in.
class TEscritor {
public:
    // `nivel` lets a fragment be written by a separate writer and joined later: one that starts at
    // 2 indents as if already inside CFe and infCFe. The caller must pair abrir and fechar, as tag
    // names are not checked.
    explicit TEscritor(bool indentado = false, int nivel = 0) : m_indentado(indentado), m_nivel(nivel) {}
    void abrir(const std::string &tag, const std::vector<std::pair<std::string, std::string>> &atributos = {})
    {
        quebra();
        m_s += "<" + tag;
        for (const auto &[n, v] : atributos)
            m_s += " " + n + "=\"" + escaparXml(v) + "\"";
        m_s += ">";
        ++m_nivel;
    }
    void fechar(const std::string &tag)
    {
        // The level drops before the line break, so the closing tag lines up with its opening tag.
        --m_nivel;
        quebra();
        m_s += "</" + tag + ">";
    }
    void campo(const std::string &tag, const std::string &valor)
    {
        quebra();
        // The element is written even without a value, as <tag/>; opcional() is the variant that
        // leaves it out.
        if (valor.empty())
            m_s += "<" + tag + "/>";
        else
            m_s += "<" + tag + ">" + escaparXml(valor) + "</" + tag + ">";
    }
    // Only when the value is not empty.
    void opcional(const std::string &tag, const std::string &valor)
    {
        if (!valor.empty())
            campo(tag, valor);
    }
    const std::string &texto() const { return m_s; }

private:
    void quebra()
    {
        // Only the first tag of a writer starting at level 0 gets no break, so a document does not
        // begin with a blank line. A fragment starting at level 2 does get one, which separates it
        // from the text it is appended to.
        if (m_indentado && !(m_s.empty() && m_nivel == 0))
            m_s += "\n" + std::string(size_t(3 * m_nivel), ' ');
    }
    bool m_indentado;
    int m_nivel;
    std::string m_s;
};

// Each attribute of a start tag on a line of its own, one level deeper than its tag (the signed
// document is written by libxml2, which puts them on the tag's line).
std::string atributosEmLinhas(const std::string &xml)
{
    // Copies the text while tracking whether it is inside a start tag (`emTag`) and inside a
    // quoted value (`aspa`). Quoted text is copied as it stands, so a blank or > in a value
    // changes nothing. This may run after signing because canonical XML ignores the whitespace
    // between attributes; whitespace between elements would count and is left alone.
    std::string r;
    r.reserve(xml.size() + xml.size() / 8);
    // An index into `r`, not into `xml`, since the two drift apart as breaks are added. Breaks
    // inserted between attributes do not move it, so later tags on the same source line take their
    // indentation from that line's start.
    size_t inicioLinha = 0;
    bool emTag = false;
    char aspa = 0;
    std::string recuo;
    for (size_t i = 0; i < xml.size(); ++i) {
        const char c = xml[i];
        if (aspa) {
            if (c == aspa)
                aspa = 0;
        } else if (emTag) {
            if (c == '"' || c == '\'')
                aspa = c;
            else if (c == '>')
                emTag = false;
            else if (c == ' ' && i + 1 < xml.size() && xml[i + 1] != '/' && xml[i + 1] != '>') {
                r += "\n" + recuo;
                continue;
            }
        } else if (c == '<' && i + 1 < xml.size() && xml[i + 1] != '/' && xml[i + 1] != '?' && xml[i + 1] != '!') {
            emTag = true;
            size_t n = inicioLinha;
            while (n < r.size() && r[n] == ' ')
                ++n;
            // The blanks that begin the current line plus one level: a tag indented by 3 gets its
            // attributes at 6.
            recuo = std::string(n - inicioLinha + 3, ' ');
        }
        if (c == '\n')
            inicioLinha = r.size() + 1;
        r += c;
    }
    return r;
}

// Thrown by the checks and helpers below and caught at the end of emitirVenda and
// emitirCancelamento, where it becomes the rejection's code and message.
struct TFalha {
    std::string codigo;
    std::string mensagem;
};

// A decimal field of the sale data; absent gives 0, a text that is not a number fails.
int64_t decimal(xmlNode *pai, const char *nome, int casas, const std::string &onde)
{
    // The result is an integer scaled by `casas`: 12.34 read with 2 places is 1234. Amounts with 2
    // places are therefore in cents.
    const std::string t = campo(pai, nome);
    if (t.empty())
        return 0;
    int64_t v = 0;
    // Negative values are rejected as well, so callers need not check the sign.
    if (!lerDecimal(t, casas, v) || v < 0)
        throw TFalha{"1201", "Rejeição: valor inválido em " + onde + "/" + nome + " [" + t + "]"};
    return v;
}

std::string d2(int64_t v) { return decimalTexto(v, 2); }
std::string d4(int64_t v) { return decimalTexto(v, 4); }

// Copies the CNPJ or CPF child of a party, as given.
// What a SAT signs for the QR code of a sale or a cancellation: the 44-digit key, the time stamp
// (dEmi and hEmi), vCFe as written and the consumer's CNPJ or CPF (empty without one), joined by "|".
std::string textoQRCode(const TDocumentoEmitido &doc)
{
    // The four fields must already be filled in. Without a consumer document the text ends in "|".
    return doc.chave + "|" + doc.timeStamp + "|" + doc.vCFe + "|" + doc.docDestinatario;
}

// CNPJ wins when both are present. With neither, or with a null `parte`, nothing is written and
// `doc` keeps the value it came with.
void documentoParte(TEscritor &w, xmlNode *parte, std::string &doc)
{
    if (tem(parte, "CNPJ")) {
        doc = campo(parte, "CNPJ");
        w.campo("CNPJ", doc);
    } else if (tem(parte, "CPF")) {
        doc = campo(parte, "CPF");
        w.campo("CPF", doc);
    }
}

// Name and address come from the configured `loja` map, not from the sale data. A key missing from
// the map gives an empty element for campo() and no element for opcional().
void enderecoEmitente(TEscritor &w, const std::map<std::string, std::string> &loja)
{
    auto v = [&](const char *k) {
        auto it = loja.find(k);
        return it == loja.end() ? std::string() : it->second;
    };
    w.campo("xNome", v("xNome"));
    w.opcional("xFant", v("xFant"));
    w.abrir("enderEmit");
    w.campo("xLgr", v("xLgr"));
    w.campo("nro", v("nro"));
    w.opcional("xCpl", v("xCpl"));
    w.campo("xBairro", v("xBairro"));
    w.campo("xMun", v("xMun"));
    w.campo("CEP", v("CEP"));
    w.fechar("enderEmit");
}

// What the first pass over the items reads and the second pass writes. `det` points into the
// parsed sale, so that document must outlive the items.
struct TItem {
    xmlNode *det = nullptr;
    std::string nItem;
    bool servico = false;
    // Set when indRegra is "T": vProd is then cut to cents instead of rounded.
    bool truncar = false;
    int64_t qCom = 0, vUnCom = 0;    // 4 and 3 places
    // All in cents. ratear() fills vRatDesc and vRatAcr, and vItem is worked out only after that.
    int64_t vProd = 0, vDesc = 0, vOutro = 0, vRatDesc = 0, vRatAcr = 0, vItem = 0;
};

// Splits `total` over the items by their weights; the last item takes what rounding left.
void ratear(std::vector<TItem> &itens, int64_t total, int64_t TItem::*destino)
{
    // With nothing to share, the destination field keeps its initial 0.
    if (total <= 0 || itens.empty())
        return;
    // 128 bits, because total times weight is formed before the division and could exceed 64 bits.
    __int128 soma = 0;
    for (const TItem &i : itens)
        soma += i.vProd - i.vDesc + i.vOutro;
    int64_t dado = 0;
    for (size_t k = 0; k < itens.size(); ++k) {
        TItem &i = itens[k];
        // The last item gets the remainder, so the shares add up to `total` exactly: 1.00 over
        // three items of equal weight gives 0.33, 0.33 and 0.34. If the weights sum to zero or
        // less there is no proportion to use, and the first item takes the whole amount.
        if (k + 1 == itens.size() || soma <= 0) {
            i.*destino = total - dado;
            dado = total;
            if (soma <= 0)
                break;
        } else {
            i.*destino = dividirArredondado(__int128(total) * (i.vProd - i.vDesc + i.vOutro), soma);
            dado += i.*destino;
        }
    }
}

// Sums in cents. Items taxed by ISSQN go to the second row, the others to the first, matching the
// ISSQNtot and ICMSTot groups of the output.
struct TTotais {
    int64_t vICMS = 0, vProd = 0, vDesc = 0, vPIS = 0, vCOFINS = 0, vPISST = 0, vCOFINSST = 0, vOutro = 0;
    int64_t issBC = 0, vISS = 0, issPIS = 0, issCOFINS = 0, issPISST = 0, issCOFINSST = 0;
};

// PIS or COFINS group of one item: its value from the base and rate or from quantity and rate.
int64_t contribuicao(TEscritor &w, xmlNode *grupo, const std::string &nome, const std::string &onde)
{
    // nome is "PIS" or "COFINS"; rate element pPIS / pCOFINS, value vPIS / vCOFINS
    xmlNode *g = primeiroFilho(grupo);
    // The group is mandatory for each item, goods or service, unlike the ST group below.
    if (!g)
        throw TFalha{"1220", "Rejeição: grupo " + nome + " ausente em " + onde};
    const std::string gn = nomeDe(g);
    const std::string p = "p" + nome, vv = "v" + nome;
    const std::string cst = campo(g, "CST");
    w.abrir(nome);
    w.abrir(gn);
    w.campo("CST", cst);
    int64_t valor = 0;
    // The fields present decide the method, not the group's name: an Aliq group that has qBCProd
    // is calculated by quantity.
    const bool quantidade = tem(g, "qBCProd") || tem(g, "vAliqProd");
    if (gn == nome + "NT" || gn == nome + "SN") {
        // no value
    } else if (gn == nome + "Aliq" || gn == nome + "Qtde" || gn == nome + "Outr") {
        if (quantidade) {
            const int64_t q = decimal(g, "qBCProd", 4, onde), a = decimal(g, "vAliqProd", 4, onde);
            // Two factors with 4 places each give 8, and dropping 6 leaves cents: 2.0000 x 0.1500
            // is 20000 x 1500 = 30000000, which becomes 30, or 0.30.
            valor = multiplicar(q, a, 6);
            w.campo("qBCProd", d4(q));
            w.campo("vAliqProd", d4(a));
        } else {
            const int64_t bc = decimal(g, "vBC", 2, onde), pp = decimal(g, p.c_str(), 4, onde);
            // The rate counts as a fraction, not a percentage: a base of 100.00 with 0.0165 is
            // 10000 x 165 / 10000 = 165, or 1.65.
            valor = multiplicar(bc, pp, 4);
            w.campo("vBC", d2(bc));
            w.campo(p, d4(pp));
        }
        w.campo(vv, d2(valor));
    } else {
        throw TFalha{"1221", "Rejeição: grupo " + gn + " desconhecido em " + onde};
    }
    w.fechar(gn);
    w.fechar(nome);
    return valor;
}

// Same arithmetic as contribuicao(), but the fields sit directly in the group and the group is
// optional: without it nothing is written and the value is 0.
int64_t contribuicaoST(TEscritor &w, xmlNode *g, const std::string &nome, const std::string &onde)
{
    if (!g)
        return 0;
    const std::string base = nome.substr(0, nome.size() - 2);   // PIS / COFINS
    const std::string p = "p" + base, vv = "v" + base;
    w.abrir(nome);
    int64_t valor = 0;
    if (tem(g, "qBCProd") || tem(g, "vAliqProd")) {
        const int64_t q = decimal(g, "qBCProd", 4, onde), a = decimal(g, "vAliqProd", 4, onde);
        valor = multiplicar(q, a, 6);
        w.campo("qBCProd", d4(q));
        w.campo("vAliqProd", d4(a));
    } else {
        const int64_t bc = decimal(g, "vBC", 2, onde), pp = decimal(g, p.c_str(), 4, onde);
        valor = multiplicar(bc, pp, 4);
        w.campo("vBC", d2(bc));
        w.campo(p, d4(pp));
    }
    w.campo(vv, d2(valor));
    w.fechar(nome);
    return valor;
}

// An element that is present but empty counts as missing.
std::string obrigatorio(xmlNode *pai, const char *nome, const std::string &onde)
{
    const std::string v = campo(pai, nome);
    if (v.empty())
        throw TFalha{"1202", "Rejeição: campo obrigatório ausente em " + onde + "/" + nome};
    return v;
}

// One generator for the whole process, seeded on first use and returned by reference so that its
// state advances from call to call.
std::mt19937 &gerador()
{
    static std::mt19937 g(std::random_device{}());
    return g;
}

} // namespace

// `raiz` may be null, and it is written only when the result is true.
bool xmlBemFormado(const std::string &texto, std::string *raiz)
{
    Doc d = lerXml(texto);
    if (!d || !xmlDocGetRootElement(d.get()))
        return false;
    if (raiz)
        *raiz = nomeDe(xmlDocGetRootElement(d.get()));
    return true;
}

// Modulo 11 check digit, with weights 2 to 9 repeating from the rightmost digit. For "123" the sum
// is 3x2 + 2x3 + 1x4 = 16, the remainder is 5 and the digit is 6. The input must hold digits only.
int digitoVerificador(const std::string &d)
{
    int soma = 0, peso = 2;
    for (size_t i = d.size(); i > 0; --i) {
        soma += (d[i - 1] - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    return resto < 2 ? 0 : 11 - resto;
}

std::string montarChave(int cUF, const TMomento &m, const std::string &cnpj, const std::string &serie, long nCFe,
                        int cNF)
{
    // The widths 2 + 4 + 14 + 2 + 9 + 6 + 6 make 43 digits, and the check digit is the 44th;
    // callers rely on this when they take cDV from position 43. The leading "0" lets std::stoll
    // accept a text with no digits, which then counts as zero.
    const std::string base = zeros(cUF, 2) + formatar(m, "%y%m") + zeros(std::stoll("0" + somenteDigitos(cnpj)), 14)
                             + "59" + zeros(std::stoll("0" + somenteDigitos(serie)), 9) + zeros(nCFe, 6) + zeros(cNF, 6);
    return base + std::to_string(digitoVerificador(base));
}

// Reads and checks the whole sale first, then calculates and writes it. On false, `rej` holds the
// reason and `doc` may already be partly filled, so it must not be used. With `teste` the document
// number is 0.
bool emitirVenda(const std::string &dados, const TContexto &ctx, TAssinador &assinador, TDocumentoEmitido &doc,
                 TRejeicao &rej, bool teste)
{
    // The first code stands for any failure of this call; the catch block replaces only the error
    // code and the message.
    rej = TRejeicao{teste ? "09010" : "06010", "0000", ""};
    try {
        Doc d = lerXml(dados);
        xmlNode *raiz = d ? xmlDocGetRootElement(d.get()) : nullptr;
        if (!raiz || std::strcmp(nomeDe(raiz), "CFe") != 0 || !filho(raiz, "infCFe"))
            throw TFalha{"1999", "Rejeição: dados de venda ausentes ou mal formados"};
        xmlNode *inf = filho(raiz, "infCFe");
        xmlNode *ide = filho(inf, "ide"), *emit = filho(inf, "emit"), *dest = filho(inf, "dest");
        xmlNode *entrega = filho(inf, "entrega"), *total = filho(inf, "total"), *pgto = filho(inf, "pgto");
        xmlNode *infAdic = filho(inf, "infAdic");
        if (!ide || !emit || !total || !pgto)
            throw TFalha{"1999", "Rejeição: dados de venda sem ide, emit, total ou pgto"};
        std::string versao = atributo(inf, "versaoDadosEnt");
        int64_t v = 0;
        if (!lerDecimal(versao, 2, v))
            throw TFalha{"1010", "Rejeição: versão dos dados de venda inválida [" + versao + "]"};
        versao = decimalTexto(v, 2);
        // Punctuation in the sale's CNPJ is ignored for the comparison. The document later carries
        // the value from the context.
        if (somenteDigitos(campo(emit, "CNPJ")) != ctx.cnpjEmitente)
            throw TFalha{"1221", "Rejeição: CNPJ do emitente difere do CNPJ do contribuinte ativado"};

        // This first pass only collects and checks. The subtotal discount and surcharge are shared
        // by the weights of all items, so no vItem can be known until the pass is complete.
        std::vector<TItem> itens;
        for (xmlNode *det : filhos(inf, "det")) {
            TItem i;
            i.det = det;
            i.nItem = atributo(det, "nItem");
            const std::string onde = "det[" + i.nItem + "]";
            if (!todosDigitos(i.nItem))
                throw TFalha{"1300", "Rejeição: número de item inválido [" + i.nItem + "]"};
            xmlNode *prod = filho(det, "prod"), *imp = filho(det, "imposto");
            if (!prod || !imp)
                throw TFalha{"1301", "Rejeição: item " + i.nItem + " sem prod ou imposto"};
            // Called only for the exception it throws on a missing field; the texts are read again
            // when the item is written.
            obrigatorio(prod, "cProd", onde);
            obrigatorio(prod, "xProd", onde);
            obrigatorio(prod, "CFOP", onde);
            obrigatorio(prod, "uCom", onde);
            i.qCom = decimal(prod, "qCom", 4, onde);
            i.vUnCom = decimal(prod, "vUnCom", 3, onde);
            if (i.qCom <= 0)
                throw TFalha{"1302", "Rejeição: quantidade do item " + i.nItem + " inválida"};
            i.truncar = campo(prod, "indRegra") == "T";
            // Places 4 + 3 - 5 leave cents. For 1.5000 x 3.333 the product is 49995000: cut it
            // gives 4.99, rounded 5.00.
            i.vProd = multiplicar(i.qCom, i.vUnCom, 5, i.truncar);
            i.vDesc = decimal(prod, "vDesc", 2, onde);
            i.vOutro = decimal(prod, "vOutro", 2, onde);
            xmlNode *iss = filho(imp, "ISSQN");
            // An ISSQN group alone does not make a service: without a positive number in cNatOp
            // the item is handled as goods and needs a valid ICMS group.
            i.servico = iss && std::atoi(campo(iss, "cNatOp").c_str()) > 0;
            itens.push_back(i);
        }
        if (itens.empty())
            throw TFalha{"1400", "Rejeição: CF-e sem item"};
        if (itens.size() > 500)
            throw TFalha{"1401", "Rejeição: mais de 500 itens"};

        xmlNode *descAcr = filho(total, "DescAcrEntr");
        const int64_t vDescSubtot = decimal(descAcr, "vDescSubtot", 2, "DescAcrEntr");
        const int64_t vAcresSubtot = decimal(descAcr, "vAcresSubtot", 2, "DescAcrEntr");
        // Both calls weigh items by vProd - vDesc + vOutro, which neither call changes, so their
        // order does not affect the result.
        ratear(itens, vDescSubtot, &TItem::vRatDesc);
        ratear(itens, vAcresSubtot, &TItem::vRatAcr);

        const std::vector<xmlNode *> mps = filhos(pgto, "MP");
        if (mps.empty())
            throw TFalha{"1500", "Rejeição: CF-e sem meio de pagamento"};
        // Summed here but compared with the total only after the item loop, when vCFe is known.
        int64_t pago = 0;
        for (xmlNode *mp : mps) {
            if (campo(mp, "cMP").empty())
                throw TFalha{"1501", "Rejeição: meio de pagamento sem código"};
            pago += decimal(mp, "vMP", 2, "MP");
        }

        // ---- the authorised document
        const int cNF = int(gerador()() % 1000000);
        doc.chave = montarChave(ctx.cUF, ctx.momento, ctx.cnpjEmitente, ctx.nserieSAT, teste ? 0 : ctx.nCFe, cNF);
        doc.timeStamp = formatar(ctx.momento, "%Y%m%d%H%M%S");

        // Items get a writer of their own because they come after ide in the document, while ide
        // holds the QR-code signature, which needs the total that this loop adds up.
        TEscritor itensW(ctx.indentado, 2);
        TTotais t;
        int64_t vCFe = 0;
        for (TItem &i : itens) {
            const std::string onde = "det[" + i.nItem + "]";
            xmlNode *prod = filho(i.det, "prod"), *imp = filho(i.det, "imposto");
            // For example 10.00 - 1.00 + 0.50 with a 0.33 share of the discount gives 9.17. Taxes
            // and the document total are based on this value.
            i.vItem = i.vProd - i.vDesc + i.vOutro - i.vRatDesc + i.vRatAcr;
            vCFe += i.vItem;
            itensW.abrir("det", {{"nItem", i.nItem}});
            itensW.abrir("prod");
            itensW.campo("cProd", campo(prod, "cProd"));
            itensW.opcional("cEAN", campo(prod, "cEAN"));
            itensW.campo("xProd", campo(prod, "xProd"));
            itensW.opcional("NCM", campo(prod, "NCM"));
            itensW.opcional("CEST", campo(prod, "CEST"));
            itensW.campo("CFOP", campo(prod, "CFOP"));
            itensW.campo("uCom", campo(prod, "uCom"));
            itensW.campo("qCom", d4(i.qCom));
            std::string un = decimalTexto(i.vUnCom, 3);
            // A rounded item shows two places when the third is zero, so 2.500 becomes 2.50; a
            // truncated one keeps all three.
            if (!i.truncar && un.back() == '0')
                un.pop_back();
            itensW.campo("vUnCom", un);
            itensW.campo("vProd", d2(i.vProd));
            itensW.campo("indRegra", i.truncar ? "T" : "A");
            // Written whenever the sale has the element, even as 0.00, while the shares further
            // down appear only when above zero.
            if (tem(prod, "vDesc"))
                itensW.campo("vDesc", d2(i.vDesc));
            if (tem(prod, "vOutro"))
                itensW.campo("vOutro", d2(i.vOutro));
            itensW.campo("vItem", d2(i.vItem));
            if (i.vRatDesc > 0)
                itensW.campo("vRatDesc", d2(i.vRatDesc));
            if (i.vRatAcr > 0)
                itensW.campo("vRatAcr", d2(i.vRatAcr));
            for (xmlNode *obs : filhos(prod, "obsFiscoDet")) {
                itensW.abrir("obsFiscoDet", {{"xCampoDet", atributo(obs, "xCampoDet")}});
                itensW.campo("xTextoDet", campo(obs, "xTextoDet"));
                itensW.fechar("obsFiscoDet");
            }
            itensW.fechar("prod");

            itensW.abrir("imposto");
            itensW.opcional("vItem12741", campo(imp, "vItem12741"));
            int64_t vPIS = 0, vCOFINS = 0, vPISST = 0, vCOFINSST = 0;
            if (i.servico) {
                xmlNode *iss = filho(imp, "ISSQN");
                const int64_t deduc = decimal(iss, "vDeducISSQN", 2, onde);
                const int64_t aliq = decimal(iss, "vAliq", 2, onde);
                // The deduction lowers the tax base only; vItem and the document total keep the
                // full amount.
                const int64_t bc = i.vItem - deduc;
                // Here the rate is a percentage with 2 places: 100.00 at 5.00 is 10000 x 500 /
                // 10000 = 500, or 5.00. pICMS below works the same way, unlike the fractional PIS
                // and COFINS rates.
                const int64_t vISS = multiplicar(bc, aliq, 4);
                itensW.abrir("ISSQN");
                itensW.campo("vDeducISSQN", d2(deduc));
                itensW.campo("vBC", d2(bc));
                itensW.campo("vAliq", d2(aliq));
                itensW.campo("vISSQN", d2(vISS));
                itensW.opcional("cMunFG", campo(iss, "cMunFG"));
                itensW.opcional("cListServ", campo(iss, "cListServ"));
                itensW.opcional("cServTribMun", campo(iss, "cServTribMun"));
                itensW.campo("cNatOp", campo(iss, "cNatOp"));
                itensW.campo("indIncFisc", campo(iss, "indIncFisc"));
                itensW.fechar("ISSQN");
                t.issBC += bc;
                t.vISS += vISS;
            } else {
                xmlNode *g = primeiroFilho(filho(imp, "ICMS"));
                const std::string gn = g ? nomeDe(g) : "";
                if (gn != "ICMS00" && gn != "ICMS40" && gn != "ICMSSN102" && gn != "ICMSSN900")
                    throw TFalha{"1600", "Rejeição: grupo de ICMS inválido no item " + i.nItem};
                itensW.abrir("ICMS");
                itensW.abrir(gn);
                itensW.campo("Orig", campo(g, "Orig"));
                if (gn == "ICMS00" || gn == "ICMS40")
                    itensW.campo("CST", campo(g, "CST"));
                else
                    itensW.campo("CSOSN", campo(g, "CSOSN"));
                // The other two accepted groups carry no rate and add nothing to the vICMS total.
                if (gn == "ICMS00" || gn == "ICMSSN900") {
                    const int64_t p = decimal(g, "pICMS", 2, onde);
                    const int64_t vICMS = multiplicar(i.vItem, p, 4);
                    itensW.campo("pICMS", d2(p));
                    itensW.campo("vICMS", d2(vICMS));
                    t.vICMS += vICMS;
                }
                itensW.fechar(gn);
                itensW.fechar("ICMS");
            }
            // Each of these four calls writes its group as well as returning the value, so their
            // order is the order of the elements in the document.
            vPIS = contribuicao(itensW, filho(imp, "PIS"), "PIS", onde);
            vPISST = contribuicaoST(itensW, filho(imp, "PISST"), "PISST", onde);
            vCOFINS = contribuicao(itensW, filho(imp, "COFINS"), "COFINS", onde);
            vCOFINSST = contribuicaoST(itensW, filho(imp, "COFINSST"), "COFINSST", onde);
            itensW.fechar("imposto");
            itensW.opcional("infAdProd", campo(i.det, "infAdProd"));
            itensW.fechar("det");
            // A service's vProd, vDesc and vOutro enter no total of their own, but its vItem is
            // already counted in vCFe.
            if (i.servico) {
                t.issPIS += vPIS; t.issCOFINS += vCOFINS; t.issPISST += vPISST; t.issCOFINSST += vCOFINSST;
            } else {
                t.vProd += i.vProd; t.vDesc += i.vDesc; t.vOutro += i.vOutro;
                t.vPIS += vPIS; t.vCOFINS += vCOFINS; t.vPISST += vPISST; t.vCOFINSST += vCOFINSST;
            }
        }
        // Because of this check the change written in vTroco cannot be negative.
        if (pago < vCFe)
            throw TFalha{"1502", "Rejeição: valor dos pagamentos (" + d2(pago) + ") inferior ao total do CF-e (" + d2(vCFe) + ")"};

        // One item with an ICMSSN group is enough to write cRegTrib as 1; otherwise it is 3. The
        // sale's own value is not consulted.
        bool simples = false;
        for (const TItem &i : itens) {
            xmlNode *g = primeiroFilho(filho(filho(i.det, "imposto"), "ICMS"));
            if (g && std::strncmp(nomeDe(g), "ICMSSN", 6) == 0)
                simples = true;
        }

        TEscritor w(ctx.indentado);
        // Must precede textoQRCode(), which reads it from `doc`.
        doc.vCFe = d2(vCFe);
        w.abrir("CFe");
        w.abrir("infCFe", {{"versao", versao}, {"versaoDadosEnt", versao}, {"versaoSB", ctx.versaoSB},
                           {"Id", "CFe" + doc.chave}});
        std::string docDest;
        {
            // A throwaway writer: the consumer's document is needed for the QR code now, but its
            // element belongs in dest, further down, where it is written again.
            TEscritor tmp;
            documentoParte(tmp, dest, docDest);
        }
        doc.docDestinatario = docDest;
        std::string erro;
        doc.assinaturaQRCODE = assinador.assinarTexto(textoQRCode(doc), erro);
        if (doc.assinaturaQRCODE.empty())
            throw TFalha{"1999", "Erro interno do equipamento: " + erro};
        w.abrir("ide");
        w.campo("cUF", zeros(ctx.cUF, 2));
        w.campo("cNF", zeros(cNF, 6));
        w.campo("mod", "59");
        w.campo("nserieSAT", ctx.nserieSAT);
        w.campo("nCFe", zeros(teste ? 0 : ctx.nCFe, 6));
        w.campo("dEmi", formatar(ctx.momento, "%Y%m%d"));
        w.campo("hEmi", formatar(ctx.momento, "%H%M%S"));
        w.campo("cDV", doc.chave.substr(43));
        w.campo("tpAmb", ctx.tpAmb);
        w.campo("CNPJ", campo(ide, "CNPJ"));
        w.campo("signAC", campo(ide, "signAC"));
        w.campo("assinaturaQRCODE", doc.assinaturaQRCODE);
        w.campo("numeroCaixa", campo(ide, "numeroCaixa"));
        w.fechar("ide");

        w.abrir("emit");
        w.campo("CNPJ", ctx.cnpjEmitente);
        enderecoEmitente(w, ctx.loja);
        w.campo("IE", campo(emit, "IE"));
        w.opcional("IM", campo(emit, "IM"));
        w.campo("cRegTrib", simples ? "1" : "3");
        w.opcional("cRegTribISSQN", campo(emit, "cRegTribISSQN"));
        // An absent or empty indRatISSQN is written as N.
        w.campo("indRatISSQN", campo(emit, "indRatISSQN").empty() ? "N" : campo(emit, "indRatISSQN"));
        w.fechar("emit");

        // The group is written even when the sale has no dest; the null node then reads as empty
        // fields and the element stays empty.
        w.abrir("dest");
        documentoParte(w, dest, docDest);
        w.opcional("xNome", campo(dest, "xNome"));
        w.fechar("dest");
        if (entrega) {
            w.abrir("entrega");
            for (const char *n : {"xLgr", "nro", "xCpl", "xBairro", "xMun", "UF"})
                w.opcional(n, campo(entrega, n));
            w.fechar("entrega");
        }
        std::string s = w.texto() + itensW.texto();

        // Starts two levels in, and at its end closes infCFe and CFe, which `w` opened. The text
        // is complete only once `w`, `itensW` and `tw` are joined in that order.
        TEscritor tw(ctx.indentado, 2);
        tw.abrir("total");
        tw.abrir("ICMSTot");
        tw.campo("vICMS", d2(t.vICMS));
        tw.campo("vProd", d2(t.vProd));
        tw.campo("vDesc", d2(t.vDesc));
        tw.campo("vPIS", d2(t.vPIS));
        tw.campo("vCOFINS", d2(t.vCOFINS));
        tw.campo("vPISST", d2(t.vPISST));
        tw.campo("vCOFINSST", d2(t.vCOFINSST));
        tw.campo("vOutro", d2(t.vOutro));
        tw.fechar("ICMSTot");
        tw.campo("vCFe", doc.vCFe);
        // Left out for a sale without service amounts.
        if (t.issBC || t.vISS) {
            tw.abrir("ISSQNtot");
            tw.campo("vBC", d2(t.issBC));
            tw.campo("vISS", d2(t.vISS));
            tw.campo("vPIS", d2(t.issPIS));
            tw.campo("vCOFINS", d2(t.issCOFINS));
            tw.campo("vPISST", d2(t.issPISST));
            tw.campo("vCOFINSST", d2(t.issCOFINSST));
            tw.fechar("ISSQNtot");
        }
        if (vDescSubtot > 0 || vAcresSubtot > 0) {
            tw.abrir("DescAcrEntr");
            if (vDescSubtot > 0)
                tw.campo("vDescSubtot", d2(vDescSubtot));
            if (vAcresSubtot > 0)
                tw.campo("vAcresSubtot", d2(vAcresSubtot));
            tw.fechar("DescAcrEntr");
        }
        const std::string lei = campo(total, "vCFeLei12741");
        tw.campo("vCFeLei12741", lei.empty() ? "0.00" : lei);
        tw.fechar("total");
        tw.abrir("pgto");
        for (xmlNode *mp : mps) {
            tw.abrir("MP");
            tw.campo("cMP", campo(mp, "cMP"));
            // This read can't fail any more, as the same field was checked when `pago` was summed.
            tw.campo("vMP", d2(decimal(mp, "vMP", 2, "MP")));
            tw.opcional("cAdmC", campo(mp, "cAdmC"));
            tw.fechar("MP");
        }
        tw.campo("vTroco", d2(pago - vCFe));
        tw.fechar("pgto");
        if (infAdic) {
            tw.abrir("infAdic");
            tw.opcional("infCpl", campo(infAdic, "infCpl"));
            tw.fechar("infAdic");
        }
        tw.fechar("infCFe");
        tw.fechar("CFe");
        s += tw.texto();

        // The id must equal the Id attribute given to infCFe above, since the signature's
        // Reference points to it.
        doc.xml = assinador.assinarDocumento(s, "CFe" + doc.chave, erro);
        if (doc.xml.empty())
            throw TFalha{"1999", "Erro interno do equipamento: " + erro};
        // Only after signing: the signer parses and dumps the tree again, which would put the
        // attributes back on one line.
        if (ctx.indentado)
            doc.xml = atributosEmLinhas(doc.xml);
        return true;
    } catch (const TFalha &f) {
        rej.codigoErro = f.codigo;
        rej.mensagem = f.mensagem;
        return false;
    }
}

// Issues a cancellation with a key, number and time of its own. The total, the consumer and the
// issuer's CNPJ come from the original sale, while `dados` supplies the CNPJ, signAC and
// numeroCaixa of ide. On false, `doc` may be partly filled.
bool emitirCancelamento(const std::string &dados, const std::string &chave, const std::string &cfeOriginal,
                        const TContexto &ctx, TAssinador &assinador, TDocumentoEmitido &doc, TRejeicao &rej)
{
    rej = TRejeicao{"07007", "0000", ""};
    try {
        Doc d = lerXml(dados);
        xmlNode *raiz = d ? xmlDocGetRootElement(d.get()) : nullptr;
        if (!raiz || std::strcmp(nomeDe(raiz), "CFeCanc") != 0 || !filho(raiz, "infCFe"))
            throw TFalha{"1999", "Rejeição: dados do cancelamento ausentes ou mal formados"};
        xmlNode *inf = filho(raiz, "infCFe");
        xmlNode *ide = filho(inf, "ide");
        // The key inside the request must match the one passed beside it, so a request can't
        // cancel another sale than the one asked for.
        if (atributo(inf, "chCanc") != chave)
            throw TFalha{"1412", "Rejeição: chave do CF-e a cancelar difere da chave informada"};
        if (!ide)
            throw TFalha{"1999", "Rejeição: dados do cancelamento sem ide"};

        // `o` must stay in scope until the end, as the nodes taken from it are read while the new
        // document is written.
        Doc o = lerXml(cfeOriginal);
        xmlNode *oinf = o ? filho(xmlDocGetRootElement(o.get()), "infCFe") : nullptr;
        if (!oinf)
            throw TFalha{"1999", "Erro interno do equipamento: CF-e a cancelar ilegível"};
        xmlNode *oide = filho(oinf, "ide"), *oemit = filho(oinf, "emit"), *odest = filho(oinf, "dest");
        xmlNode *ototal = filho(oinf, "total");

        const int cNF = int(gerador()() % 1000000);
        doc.chave = montarChave(ctx.cUF, ctx.momento, ctx.cnpjEmitente, ctx.nserieSAT, ctx.nCFe, cNF);
        doc.timeStamp = formatar(ctx.momento, "%Y%m%d%H%M%S");
        // Copied as text, so the QR code and the total show the amount exactly as the original
        // sale wrote it.
        doc.vCFe = campo(ototal, "vCFe");
        {
            TEscritor tmp;
            documentoParte(tmp, odest, doc.docDestinatario);
        }
        std::string erro;
        doc.assinaturaQRCODE = assinador.assinarTexto(textoQRCode(doc), erro);
        if (doc.assinaturaQRCODE.empty())
            throw TFalha{"1999", "Erro interno do equipamento: " + erro};

        TEscritor w(ctx.indentado);
        w.abrir("CFeCanc");
        w.abrir("infCFe", {{"versao", atributo(oinf, "versao")}, {"Id", "CFe" + doc.chave}, {"chCanc", chave}});
        // These two, directly under infCFe, are the date and time of the original sale; the pair
        // inside ide is the moment of the cancellation.
        w.campo("dEmi", campo(oide, "dEmi"));
        w.campo("hEmi", campo(oide, "hEmi"));
        w.abrir("ide");
        w.campo("cUF", zeros(ctx.cUF, 2));
        w.campo("cNF", zeros(cNF, 6));
        w.campo("mod", "59");
        w.campo("nserieSAT", ctx.nserieSAT);
        w.campo("nCFe", zeros(ctx.nCFe, 6));
        w.campo("dEmi", formatar(ctx.momento, "%Y%m%d"));
        w.campo("hEmi", formatar(ctx.momento, "%H%M%S"));
        w.campo("cDV", doc.chave.substr(43));
        w.campo("CNPJ", campo(ide, "CNPJ"));
        w.campo("signAC", campo(ide, "signAC"));
        w.campo("assinaturaQRCODE", doc.assinaturaQRCODE);
        w.campo("numeroCaixa", campo(ide, "numeroCaixa"));
        w.fechar("ide");
        w.abrir("emit");
        // The CNPJ and registrations are those of the original sale, but the name and address come
        // from the current configuration.
        w.campo("CNPJ", campo(oemit, "CNPJ"));
        enderecoEmitente(w, ctx.loja);
        w.campo("IE", campo(oemit, "IE"));
        w.opcional("IM", campo(oemit, "IM"));
        w.fechar("emit");
        w.abrir("dest");
        // The consumer's document was already stored in `doc` for the QR code, so the second copy
        // is dropped.
        std::string ignorado;
        documentoParte(w, odest, ignorado);
        w.fechar("dest");
        w.abrir("total");
        w.campo("vCFe", doc.vCFe);
        w.fechar("total");
        w.fechar("infCFe");
        w.fechar("CFeCanc");
        doc.xml = assinador.assinarDocumento(w.texto(), "CFe" + doc.chave, erro);
        if (doc.xml.empty())
            throw TFalha{"1999", "Erro interno do equipamento: " + erro};
        // As for a sale, this must follow signing and touches only whitespace inside start tags,
        // which the digest does not cover.
        if (ctx.indentado)
            doc.xml = atributosEmLinhas(doc.xml);
        return true;
    } catch (const TFalha &f) {
        rej.codigoErro = f.codigo;
        rej.mensagem = f.mensagem;
        return false;
    }
}

} // namespace satsim
