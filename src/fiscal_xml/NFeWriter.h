#pragma once
// Writes an NF-e / NFC-e document model as the XML of the layouts 2.00 to 4.00. Content
// problems never raise: each becomes an alert of Gerador().ListaDeAlertas and writing goes on.
#include "fiscal_xml/Gerador.h"
#include "fiscal_xml/NFe.h"

#include <QString>
#include <memory>

namespace fis {

class TNFeW {
public:
    // Options of the NF-e writer (not the generator's options of the same name).
    class TGeradorOpcoes {
    public:
        bool NormatizarMunicipios = false;
        QString PathArquivoMunicipios;
        TfisTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
        bool CamposFatObrigatorios = true;
        TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
        bool GerarTagIPIparaNaoTributado() const { return true; }
        // Simultaneous text output: kept for callers that switch it off; it changes nothing.
        bool GerarTXTSimultaneamente = false;
    };

    explicit TNFeW(TNFe *nfe);
    ~TNFeW();
    TNFeW(const TNFeW &) = delete;
    TNFeW &operator=(const TNFeW &) = delete;

    TGerador &Gerador() { return *m_gerador; }
    const TGerador &Gerador() const { return *m_gerador; }
    TNFe *NFe;
    TGeradorOpcoes &Opcoes() { return m_opcoes; }
    int IdCSRT = 0;
    QString CSRT;

    // The digits of infNFe.ID followed by "-nfe.xml".
    QString ObterNomeArquivo() const;
    // Builds the whole document; true when no alert was raised. A note read from a document
    // (infNFe.IDLido) keeps its key: another key built from its fields is an alert, and a QR code
    // made for another key than the one written is an alert and no infNFeSupl.
    bool GerarXml();

private:
    // frame and identification
    void GerarInfNFe();
    void GerarIde();
    void GerarNFref();
    void GerarRefNFe(int i);
    void GerarRefNF(int i);
    void GerarRefNFP(int i);
    void GerarRefCTe(int i);
    void GerarRefECF(int i);
    void GerarInfNFeSupl();
    void GerarProtNFe();
    QString dataHoraComFuso(const QDateTime &dt) const;
    // parties
    void GerarEmit();
    void GerarEnderEmit();
    void GerarAvulsa();
    void GerarDest();
    void GerarEnderDest(QString &UF);
    void GerarRetirada();
    void GerarEntrega();
    void GerarAutXML();
    void AjustarMunicipioUF(int &cMun, QString &xMun, QString &UF, int cPais) const;
    // items
    void GerarDet();
    void GerarProd(int i);
    void GerarNVE(int i);
    void GerarDI(int i);
    void GerarAdi(int i, int j);
    void GerarDetExport(int i);
    void GerarRastro(int i);
    void GerarVeicProd(int i);
    void GerarMed(int i);
    void GerarArma(int i);
    void GerarComb(int i);
    void GerarCIDE(int i);
    void GerarEncerrante(int i);
    void GerarICMSComb(int i);
    void GerarICMSInter(int i);
    void GerarICMSCons(int i);
    void GerarImposto(int i);
    void GerarICMS(int i);
    void GerarICMSUFDest(int i);
    void GerarIPI(int i);
    void GerarII(int i);
    void GerarPIS(int i);
    void GerarPISST(int i);
    void GerarCOFINS(int i);
    void GerarCOFINSST(int i);
    void GerarISSQN(int i);
    void GerarImpostoDevol(int i);
    // totals, transport, billing and payment
    void GerarTotal();
    void GerarICMSTot();
    void GerarISSQNtot();
    void GerarRetTrib();
    void GerarTransp();
    void GerarTransporta();
    void GerarRetTransp();
    void GerarVeicTransp();
    void GerarReboque();
    void GerarVol();
    void GerarLacres(int i);
    void GerarCobr();
    void GerarFat();
    void GerarDup();
    void GerarPag();
    // closing groups
    void GerarInfAdic();
    void GerarObsCont();
    void GerarObsFisco();
    void GerarProcRef();
    void GerarExporta();
    void GerarCompra();
    void GerarCana();
    void GerarForDia();
    void GerarDeduc();
    void GerarInfRespTec();

    // shorthands over the generator
    void campo(TfisTipoCampo tipo, const QString &id, const QString &tag, int min, int max, int occ,
               const TFisVariant &valor, const QString &descricao, bool parse = true, const QString &atributo = QString());
    void grupo(const QString &tag, const QString &id = QString());
    void alerta(const QString &id, const QString &tag, const QString &descricao, const QString &msg);
    void alertaOcorrencias(const QString &id, const QString &tag, const QString &descricao, int maximo);

    std::unique_ptr<TGerador> m_gerador;
    TGeradorOpcoes m_opcoes;
    bool FUsar_tcDe4 = false;
    QString FVersao;
    QString FChaveNFe;
};

// True unless the text has exactly 6 characters and is not "ISENTO".
bool CProdANVISAValido(const QString &s);

} // namespace fis
