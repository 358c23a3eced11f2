#pragma once
#include "core/Currency.h"
#include "fiscal_print/FxDFeReport.h"
#include "fiscal_xml/Conversao.h"
#include "nfe/DANFEComponentes.h"

#include <QDateTime>
#include <QString>

class QObject;

namespace fis {
class TNFe;
}

namespace fimp {

enum TinfAdcProd { infNenhum, infDescricao, infSeparadamente };

// What every DANFE layout shares: the link to the NF-e component (kept both ways by the NF-e
// layer), the print settings, the entry points and the texts of item columns and additional
// information. An entry point a layout does not provide raises EFxNFeException
// "<name> não implementado em: <class>". The builders never raise: an item index outside the
// note's items gives an empty text. A layout is also the NF-e layer's component of its kind, which
// shares the NF-e interface as a virtual base.
class TFxDFeDANFeReport : public TFxDFeReport, public virtual IFxNFeDANFe {
public:
    TFxDFeDANFeReport() = default;

    // The layout's class name, as the refusals of missing entry points print it.
    virtual QString NomeClasse() const { return QStringLiteral("TFxDFeDANFeReport"); }

    // Links any component given as an object: one that is no NF-e component raises
    // "FxDANFE.NFE deve ser do tipo TFxNFe" and keeps the previous link.
    void setFxNFeComponente(QObject *componente);

    // A note's or event's moment (emission, authorisation, event, registration) as every layout
    // prints it: at the offset of the state `cUF` under the linked component's zone rule (the
    // process-wide one when none is linked), so the emission never prints after its authorisation.
    // One written without an offset (a wall clock of an old layout) prints as written.
    QDateTime NoEstado(const QDateTime &momento, int cUF) const;

    TfisTipoImpressao TipoDANFE() const override { return m_tipoDANFE; }
    void setCasasQuantidade(int casas, const QString &mascara) override { CasasDecimais.setQuantidade(casas, mascara); }
    void setCasasValorUnitario(int casas, const QString &mascara) override { CasasDecimais.setValorUnitario(casas, mascara); }
    virtual void setTipoDANFE(TfisTipoImpressao tipo) { m_tipoDANFE = tipo; }

    void ImprimirDANFE(fis::TNFe *nfe = nullptr) override;
    // Cancelada is true during the print and false afterwards, also when it fails.
    void ImprimirDANFECancelado(fis::TNFe *nfe = nullptr) override;
    virtual void ImprimirDANFEResumido(fis::TNFe *nfe = nullptr);
    void ImprimirDANFEPDF(fis::TNFe *nfe = nullptr) override;
    virtual void ImprimirDANFEResumidoPDF(fis::TNFe *nfe = nullptr);
    void ImprimirEVENTO(fis::TNFe *nfe = nullptr) override;
    virtual void ImprimirEVENTOPDF(fis::TNFe *nfe = nullptr);
    virtual void ImprimirINUTILIZACAO(fis::TNFe *nfe = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(fis::TNFe *nfe = nullptr);
    QString ArquivoPDF() const override { return TFxDFeReport::ArquivoPDF(); }

    // The folder under which the first loaded note's PDF goes, created by the NF-e component's
    // path builder; the folder given when no note is loaded.
    QString CalcularPathPDF(const QString &pasta) override;

    // Text builders: the exact texts the layouts print.
    virtual QString SeparadorDetalhamentos() const;
    virtual QString ManterCodigo(const QString &scEAN, const QString &scProd) const;
    virtual QString ManterNomeImpresso(const QString &sXNome, const QString &sXFant) const;
    virtual QString ManterUnidades(const QString &sUCom, const QString &sUTrib) const;
    virtual QString ManterQuantidades(double dQCom, double dQTrib = 0);
    virtual QString ManterValoresUnitarios(double dVCom, double dVTrib = 0);
    virtual QString ManterInfAdFisco(const fis::TNFe &nfe) const;
    virtual QString TrataDocumento(const QString &sCNPJCPF) const;
    virtual QString ManterinfAdProd(const fis::TNFe &nfe, int inItem) const;
    virtual QString ManterInfCompl(const fis::TNFe &nfe) const;
    virtual QString ManterInfContr(const fis::TNFe &nfe) const;
    virtual QString ManterObsFisco(const fis::TNFe &nfe) const;
    virtual QString ManterProcreferenciado(const fis::TNFe &nfe) const;
    virtual QString ManterVprod(double dVProd, double dvDesc) const;
    virtual QString ManterCst(TfisCRT dCRT, TfisCSOSNIcms dCSOSN, TfisCSTIcms dCST) const;
    virtual QString ManterdvTotTrib(double dvTotTrib) const;
    QString ManterXProd(const fis::TNFe &nfe, int inItem) const;

    bool QuebraLinhaEmDetalhamentos = true;
    bool ImprimeTotalLiquido = true;           // item totals net of the item discount
    TfisTributos ImprimeTributos = trbNormal;  // the NFC-e layouts' approximate taxes
    bool ExibeTotalTributosItem = false;
    TinfAdcProd ExibeInforAdicProduto = infDescricao;
    bool ImprimeCodigoEan = false;
    bool ImprimeInfContr = true;               // the taxpayer's observations
    bool ImprimeNomeFantasia = false;

    QString Protocolo;                         // a protocol the caller imposes on the print
    bool Cancelada = false;                    // true only while a cancelled note prints
    Currency vTribFed, vTribEst, vTribMun;     // approximate taxes, NFC-e layouts only
    QString FonteTributos, ChaveTributos;

protected:
    [[noreturn]] void naoImplementado(const QString &operacao) const;

private:
    TfisTipoImpressao m_tipoDANFE = tiRetrato;
};

} // namespace fimp
