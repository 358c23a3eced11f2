/*
 * Turns status codes and field values into the texts and XML pieces of a reply. A code becomes its
 * reason through motivo(), which motivoControlado() can alter for a test; the result goes into a
 * Protocolo, protNFe() writes that as XML, and nfeProc() joins it to the note. Reasons travel as
 * plain text and are escaped only when the XML is written. The functions keep no state beyond
 * constant tables built on first use.
 */
#include "Nfe.h"

#include "Xml.h"

namespace fsim {

// Looks the code up in a map that sorts itself by key, so the order of the entries below does not
// matter. An entry must exist for each code whose own reason should reach the reply.
QString motivo(int cStat)
{
    static const QMap<int, QString> t{
        {100, "Autorizado o uso da NF-e"},
        {101, "Cancelamento de NF-e homologado"},
        {102, "Inutilizacao de numero homologado"},
        {103, "Lote recebido com sucesso"},
        {104, "Lote processado"},
        {105, "Lote em processamento"},
        {106, "Lote nao localizado"},
        {107, "Servico em Operacao"},
        {108, "Servico Paralisado Momentaneamente (curto prazo)"},
        {109, "Servico Paralisado sem Previsao"},
        {110, "Uso Denegado"},
        {128, "Lote de Evento Processado"},
        {135, "Evento registrado e vinculado a NF-e"},
        {136, "Evento registrado, mas nao vinculado a NF-e"},
        {137, "Nenhum documento localizado para o Destinatario"},
        {138, "Documento localizado para o Destinatario"},
        {150, "Autorizado o uso da NF-e, autorizacao fora de prazo"},
        {155, "Cancelamento homologado fora de prazo"},
        {204, "Rejeicao: Duplicidade de NF-e"},
        {205, "Rejeicao: NF-e esta denegada na base de dados da SEFAZ"},
        {206, "Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ"},
        {207, "Rejeicao: CNPJ do emitente invalido"},
        {213, "Rejeicao: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital"},
        {214, "Rejeicao: Tamanho da mensagem excedeu o limite estabelecido"},
        {215, "Rejeicao: Falha no schema XML"},
        {217, "Rejeicao: NF-e nao consta na base de dados da SEFAZ"},
        {218, "Rejeicao: NF-e ja esta cancelada na base de dados da SEFAZ"},
        {222, "Rejeicao: Protocolo de Autorizacao de Uso difere do cadastrado"},
        {225, "Rejeicao: Falha no Schema XML da NFe"},
        {226, "Rejeicao: Codigo da UF do Emitente diverge da UF autorizadora"},
        {228, "Rejeicao: Data de Emissao muito atrasada"},
        {236, "Rejeicao: Chave de Acesso com digito verificador invalido"},
        {237, "Rejeicao: CPF do destinatario invalido"},
        {241, "Rejeicao: Um numero da faixa ja foi utilizado"},
        {252, "Rejeicao: Ambiente informado diverge do Ambiente de recebimento"},
        {256, "Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ"},
        {270, "Rejeicao: Codigo Municipio do Fato Gerador: digito invalido"},
        {271, "Rejeicao: Codigo Municipio do Fato Gerador: difere da UF do emitente"},
        {272, "Rejeicao: Codigo Municipio do Emitente: digito invalido"},
        {273, "Rejeicao: Codigo Municipio do Emitente: difere da UF do emitente"},
        {291, "Rejeicao: Certificado Assinatura Data Validade"},
        {293, "Rejeicao: Certificado Assinatura - erro Cadeia de Certificacao"},
        {297, "Rejeicao: Assinatura difere do calculado"},
        {464, "Rejeicao: Codigo de Hash no QR-Code difere do calculado"},
        {301, "Uso Denegado: Irregularidade fiscal do emitente"},
        {302, "Uso Denegado: Irregularidade fiscal do destinatario"},
        {303, "Uso Denegado: Destinatario nao habilitado a operar na UF"},
        {452, "Rejeicao: Solicitada resposta sincrona para Lote com mais de uma NF-e (indSinc=1)"},
        {489, "Rejeicao: CNPJ informado invalido (DV ou zeros)"},
        {490, "Rejeicao: CPF informado invalido (DV ou zeros)"},
        {494, "Rejeicao: Evento nao permitido neste Web Service"},
        {501, "Rejeicao: Prazo de cancelamento superior ao previsto na Legislacao"},
        {502, "Rejeicao: Erro na Chave de Acesso - Campo Id nao corresponde a concatenacao dos campos correspondentes"},
        {531, "Rejeicao: Total da BC ICMS difere do somatorio dos itens"},
        {539, "Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso"},
        {563, "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa de inutilizacao"},
        {564, "Rejeicao: Total do Produto / Servico difere do somatorio dos itens"},
        {572, "Rejeicao: Erro Atributo ID do evento nao corresponde a concatenacao dos campos (ID + tpEvento + chNFe + nSeqEvento)"},
        {573, "Rejeicao: Duplicidade de evento"},
        {574, "Rejeicao: O autor do evento diverge do emissor da NF-e"},
        {577, "Rejeicao: A data do evento nao pode ser menor que a data de emissao da NF-e"},
        {578, "Rejeicao: A data do evento nao pode ser maior que a data do processamento"},
        {593, "Rejeicao: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital"},
        {610, "Rejeicao: Total da NF difere do somatorio dos Valores compoe o valor Total da NF."},
        {611, "Rejeicao: GTIN (cEAN) invalido"},
        {629, "Rejeicao: Valor do Produto difere do produto Valor Unitario de Comercializacao e Quantidade Comercial"},
        {656, "Rejeicao: Consumo Indevido"},
        {703, "Rejeicao: Data-Hora de Emissao posterior ao horario de recebimento"},
        {704, "Rejeicao: NFC-e com Data-Hora de emissao atrasada"},
        {865, "Rejeicao: Total dos pagamentos menor que o total da nota"},
        {866, "Rejeicao: Ausencia de troco quando o valor dos pagamentos informados for maior que o total da nota"},
        {869, "Rejeicao: Valor do troco incorreto"},
        {897, "Rejeicao: Codigo numerico em formato invalido"},
        {899, "Rejeicao: Informado incorretamente o campo meio de pagamento"},
        {999, "Rejeicao: Erro nao catalogado"},
    };
    // A code without an entry gives an empty string, which motivoControlado() takes as the sign to
    // make up a generic reason.
    return t.value(cStat);
}

// Picks the text in steps: the table's reason or a generic one as the base, then the control
// entry's wish on top. "accents" and "entities" are reserved words that extend the base; other
// non-empty text replaces it whole, whatever the code.
QString motivoControlado(int cStat, const QMap<QString, QString> &ctl)
{
    const QString m = ctl.value("xmotivo");
    // For a code outside the table, such as 777, the base becomes "Rejeicao: codigo 777", so the
    // reason is never empty.
    const QString base = motivo(cStat).isEmpty() ? QString("Rejeicao: codigo %1").arg(cStat) : motivo(cStat);
    // A missing key and an empty value both read as empty here, so either one leaves the base
    // unchanged.
    if (m.isEmpty()) return base;
    if (m == "accents") return base + QString::fromUtf8(" - situação válida, operação concluída");
    // The characters stay raw on purpose: el() later writes them as "&amp; &lt;verificado&gt;".
    // Escaping them here as well would escape them twice.
    if (m == "entities") return base + " & <verificado>";
    return m;
}

// The match is exact and case-sensitive: "SP" gives 35, while "sp" or an empty text gives 0. No
// state has the code 0, so callers can use it as "unknown".
int codigoUF(const QString &sigla)
{
    static const QMap<QString, int> t{
        {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17}, {"MA", 21}, {"PI", 22},
        {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27}, {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32},
        {"RJ", 33}, {"SP", 35}, {"PR", 41}, {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};
    return t.value(sigla, 0);
}

// A code can fail both this test and denegado(): 155, a late cancellation, is neither an
// authorisation nor a denial. A new code of either kind must be added to its list by hand.
bool autorizado(int cStat) { return cStat == 100 || cStat == 150; }
bool denegado(int cStat) { return cStat == 110 || cStat == 301 || cStat == 302 || cStat == 303; }

// Builds the element by joining strings, in the fixed order the layout's schema expects, so fields
// must not be moved. The optional ones are left out when empty, since an empty element is not the
// same as an absent one; the others are written even when empty.
QByteArray protNFe(const Protocolo &p, const QString &versao)
{
    QByteArray o = "<protNFe versao=\"" + esc(versao) + "\"><infProt";
    // The Id attribute and the nProt element depend on the same test, so they appear or vanish
    // together. With nProt "135" the tag opens as <infProt Id="ID135">, the letters in front being
    // needed because an XML ID cannot start with a digit.
    if (!p.nProt.isEmpty()) o += " Id=\"ID" + esc(p.nProt) + "\"";
    o += ">" + el("tpAmb", p.tpAmb) + el("verAplic", p.verAplic) + el("chNFe", p.chNFe) + el("dhRecbto", p.dhRecbto);
    if (!p.nProt.isEmpty()) o += el("nProt", p.nProt);
    if (!p.digVal.isEmpty()) o += el("digVal", p.digVal);
    o += el("cStat", QString::number(p.cStat)) + el("xMotivo", p.xMotivo) + "</infProt></protNFe>";
    return o;
}

// Works on the bytes without parsing, so what follows the declaration keeps its exact form. That
// matters for a signed note, whose content must not be rewritten.
QByteArray semDeclaracao(const QByteArray &xml)
{
    QByteArray t = xml.trimmed();
    // The byte order mark has to go first, or the test for "<?xml" right below would not match.
    if (t.startsWith("\xEF\xBB\xBF")) t = t.mid(3);
    if (t.startsWith("<?xml")) {
        const qsizetype end = t.indexOf("?>");
        // Without a closing "?>" the bytes are returned with the broken declaration still in
        // front, and the trouble shows up when they are parsed.
        if (end >= 0) t = t.mid(end + 2).trimmed();
    }
    return t;
}

// Wraps both parts by joining bytes. Each goes through semDeclaracao() because an XML declaration
// is allowed only at the very start of a document, and the wrapper already writes its own. Neither
// part is checked to be well formed.
QByteArray nfeProc(const QByteArray &nfe, const QByteArray &prot, const QString &versao)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"" + esc(versao) + "\" xmlns=\"" + kNsNFe + "\">" +
           semDeclaracao(nfe) + semDeclaracao(prot) + "</nfeProc>";
}

} // namespace fsim
