/*
 * Writes an INI table that directs the tax authorities' services to local addresses. escreverIni()
 * joins one section per model, authority and environment, each built by secao() from the two key
 * lists, and saves the text in one step. A section holds either full addresses or a single
 * reference to another section. The paths have the form that SefazSim::atender() takes apart, so
 * the two must change together.
 */
#include "IniServicos.h"

#include <QSaveFile>
#include <QStringList>

namespace {

// The service name must match an entry of tabela() in Servicos.cpp, letter case included, or the
// request is answered with 404.
struct Chave {
    const char *nome;       // key in the table
    const char *servico;    // path segment
};

const QList<Chave> kV4{{"NfeStatusServico", "NFeStatusServico4"},   {"NfeAutorizacao", "NFeAutorizacao4"},
                       {"NfeRetAutorizacao", "NFeRetAutorizacao4"}, {"NfeConsultaProtocolo", "NFeConsultaProtocolo4"},
                       {"NfeInutilizacao", "NFeInutilizacao4"},     {"RecepcaoEvento", "NFeRecepcaoEvento4"}};
const QList<Chave> kV310{{"NfeStatusServico", "NfeStatusServico2"},   {"NfeAutorizacao", "NfeAutorizacao"},
                         {"NfeRetAutorizacao", "NfeRetAutorizacao"}, {"NfeConsultaProtocolo", "NfeConsulta2"},
                         {"NfeInutilizacao", "NfeInutilizacao2"},     {"RecepcaoEvento", "RecepcaoEvento"}};

// For NFe, SP and H it starts [NFe_SP_H] and writes NfeStatusServico_4.00= followed by
// base/ws/SP/H/NFeStatusServico4.
QString secao(const QString &modelo, const QString &aut, const QString &amb, const QString &base, bool com310,
              const QString &usar = {})
{
    QString s = "[" + modelo + "_" + aut + "_" + amb + "]\n";
    // A referring section holds nothing else. The environment is appended here, so RS in H gives
    // Usar=NFe_SVRS_H and cannot lead to the P addresses.
    if (!usar.isEmpty()) return s + "Usar=" + usar + "_" + amb + "\n\n";
    // Each model has its own paths, as each has its own services at the authority.
    const QString raiz = base + (modelo == "NFCe" ? "/ws-nfce/" : "/ws/") + aut + "/" + amb + "/";
    for (const Chave &c : kV4) s += QString(c.nome) + "_4.00=" + raiz + c.servico + "\n";
    if (com310)
        for (const Chave &c : kV310) s += QString(c.nome) + "_3.10=" + raiz + c.servico + "\n";
    if (aut == "AN") s += "NFeDistribuicaoDFe_1.01=" + raiz + "NFeDistribuicaoDFe\n";
    if (modelo == "NFCe") {
        // This key leads to the ordinary event service, so such an event is handled like the
        // others.
        if (aut == "SP") s += "EventoEPEC_4.00=" + raiz + "NFeRecepcaoEvento4\n";
        // The consumer pages lie outside the web service paths and have no service segment.
        const QString q = base + "/nfce/" + aut + "/" + amb;
        s += "URL-QRCode=" + q + "/qrcode\nURL-QRCode_2.00=" + q + "/qrcode2\n";
        s += "URL-ConsultaNFCe=" + q + "/consulta\nURL-ConsultaNFCe_2.00=" + q + "/consulta2\n";
    }
    return s + "\n";
}

} // namespace

bool escreverIni(const QString &arquivo, const QString &base1, const QString &base2)
{
    QString t = "; Tabela de enderecos dos servicos apontando para o substituto local da SEFAZ\n\n";
    for (const QString amb : {"H", "P"}) {
        t += secao("NFe", "SP", amb, base1, false);
        t += secao("NFCe", "SP", amb, base1, false);
        t += secao("NFe", "BA", amb, base1, false);
        t += secao("NFCe", "BA", amb, base1, false);
        // Only CE asks for the 3.10 keys, so it is the one to use for the older services.
        t += secao("NFe", "CE", amb, base1, true);
        t += secao("NFCe", "CE", amb, base1, true);
        t += secao("NFe", "RS", amb, base1, false, "NFe_SVRS");
        t += secao("NFCe", "RS", amb, base1, false, "NFCe_SVRS");
        // The shared authority sits on the second base, so requests to it arrive at another local
        // address.
        t += secao("NFe", "SVRS", amb, base2, false);
        t += secao("NFCe", "SVRS", amb, base2, false);
        t += secao("NFe", "AN", amb, base1, false);
        t += secao("NFe", "SVC-AN", amb, base1, false);
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write returns false and leaves an earlier table whole.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(t.toUtf8());
    return f.commit();
}
