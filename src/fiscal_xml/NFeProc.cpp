#include "fiscal_xml/NFeProc.h"

namespace fis {

namespace {
const QString kNamespaceNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// Where the NFe element of the NF-e namespace starts in a text, or -1. It declares the namespace
// itself, or inherits it from the element around it (the NFe of a filed nfeProc): the default
// namespace declared last before it must then be the NF-e one. Copied into the new nfeProc, which
// declares the same namespace, either keeps its meaning and its signature.
qsizetype inicioDoNFe(const QString &xml)
{
    for (qsizetype i = xml.indexOf(QLatin1String("<NFe")); i >= 0; i = xml.indexOf(QLatin1String("<NFe"), i + 4)) {
        const qsizetype depois = i + 4;
        if (depois >= xml.size())
            return -1;
        const QChar c = xml[depois];
        if (c != QLatin1Char('>') && c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r')
            && c != QLatin1Char('\n'))
            continue;   // another name, such as <NFeX
        const qsizetype fimTag = xml.indexOf(QLatin1Char('>'), depois);
        if (fimTag < 0)
            return -1;
        if (QStringView(xml).mid(depois, fimTag - depois).contains(QLatin1String("xmlns=")))
            return i;
        const qsizetype ultimo = QStringView(xml).left(i).lastIndexOf(QLatin1String("xmlns="));
        if (ultimo < 0)
            return -1;
        const QStringView valor = QStringView(xml).mid(ultimo + 6);
        const bool herdado = valor.startsWith(QLatin1Char('"') + kNamespaceNFe + QLatin1Char('"'))
                             || valor.startsWith(QLatin1Char('\'') + kNamespaceNFe + QLatin1Char('\''));
        return herdado ? i : -1;
    }
    return -1;
}
} // namespace

TProcNFe::TProcNFe() : m_gerador(std::make_unique<TGerador>()) {}

TProcNFe::TProcNFe(const TProcNFe &other) : m_gerador(std::make_unique<TGerador>())
{
    Assign(other);
}

TProcNFe &TProcNFe::operator=(const TProcNFe &other)
{
    Assign(other);
    return *this;
}

TProcNFe::~TProcNFe() = default;

void TProcNFe::Assign(const TProcNFe &s)
{
    if (this == &s)
        return;
    tpAmb = s.tpAmb;
    verAplic = s.verAplic;
    chNFe = s.chNFe;
    dhRecbto = s.dhRecbto;
    nProt = s.nProt;
    digVal = s.digVal;
    cStat = s.cStat;
    xMotivo = s.xMotivo;
    Versao = s.Versao;
    cMsg = s.cMsg;
    xMsg = s.xMsg;
    XML_NFe = s.XML_NFe;
    XML_prot = s.XML_prot;
}

bool TProcNFe::GerarXML()
{
    TGerador &g = *m_gerador;
    g.ListaDeAlertas.clear();

    const bool semNFe = XML_NFe.isEmpty();
    const bool semProt = XML_prot.isEmpty();
    if (semNFe && semProt) {
        g.wAlerta(QStringLiteral("XR04"), QStringLiteral("NFE"), QStringLiteral("NFE"),
                  QStringLiteral("Arquivo não encontrado"));
        g.wAlerta(QStringLiteral("XR01"), QStringLiteral("ID/NFE"), QStringLiteral("Numero da chave da NFe"),
                  QStringLiteral("Nenhum valor informado"));
        if (nProt.isEmpty())
            g.wAlerta(QStringLiteral("XR06"), QStringLiteral("RECIBO/SITUAÇÃO"), QStringLiteral("RECIBO/SITUAÇÃO"),
                      QStringLiteral("Arquivo não encontrado"));
        chNFe.clear();
    } else if (semNFe) {
        // Only the protocol: filing it would give an empty document as authorised.
        g.wAlerta(QStringLiteral("XR04"), QStringLiteral("NFE"), QStringLiteral("NFE"),
                  QStringLiteral("Arquivo não encontrado"));
    } else if (semProt) {
        g.wAlerta(QStringLiteral("XR06"), QStringLiteral("RECIBO/SITUAÇÃO"), QStringLiteral("RECIBO/SITUAÇÃO"),
                  QStringLiteral("Arquivo não encontrado"));
    }

    // The NFe element is copied byte for byte so that its signature stays valid.
    QString corpo;
    if (g.ListaDeAlertas.isEmpty()) {
        const qsizetype i = inicioDoNFe(XML_NFe);
        const QString fim = QStringLiteral("</NFe>");
        const qsizetype f = i < 0 ? -1 : XML_NFe.indexOf(fim, i);
        if (i < 0 || f < 0)
            g.wAlerta(QStringLiteral("XR04"), QStringLiteral("NFE"), QStringLiteral("NFE"),
                      QStringLiteral("Conteúdo inválido"));
        else
            corpo = XML_NFe.mid(i, f + fim.size() - i);
    }

    g.ArquivoFormatoXML.clear();
    if (!g.ListaDeAlertas.isEmpty())
        return false;

    g.wGrupo(QStringLiteral("?xml version=\"1.0\" encoding=\"UTF-8\"?"), QString(), false);
    g.wGrupo(QStringLiteral("nfeProc versao=\"") + Versao + QStringLiteral("\" xmlns=\"") + kNamespaceNFe
             + QLatin1Char('"'));
    g.wTexto(corpo);
    g.wTexto(XML_prot);
    g.wGrupo(QStringLiteral("/nfeProc"));
    return g.ListaDeAlertas.isEmpty();
}

} // namespace fis
