#pragma once
#include "core/Currency.h"
#include "fiscal_print/FxDFeDANFeReport.h"
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/ConversaoNFe.h"

#include <QFlags>

namespace fimp {

enum TDetVeiculo {
    dv_tpOp, dv_chassi, dv_cCor, dv_xCor, dv_pot, dv_cilin, dv_pesoL, dv_pesoB, dv_nSerie, dv_tpComb, dv_nMotor, dv_CMT,
    dv_dist, dv_anoMod, dv_anoFab, dv_tpPint, dv_tpVeic, dv_espVeic, dv_VIN, dv_condVeic, dv_cMod, dv_cCorDENATRAN,
    dv_lota, dv_tpRest
};
enum TDetMedicamento { dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC };
enum TDetArmamento { da_tpArma, da_nSerie, da_nCano, da_descr };
enum TDetCombustivel { dc_cProdANP, dc_CODIF, dc_qTemp, dc_UFCons, dc_CIDE, dc_qBCProd, dc_vAliqProd, dc_vCIDE };
enum TDetRastro { dr_nLote, dr_qLote, dr_dFab, dr_dVal, dr_cAgreg };

// A set of one of the enumerations above, one bit per member in enumeration order.
template <class E>
class TConjunto {
public:
    constexpr TConjunto() = default;
    constexpr TConjunto(std::initializer_list<E> membros)
    {
        for (E m : membros)
            m_bits |= quint32(1) << int(m);
    }
    static constexpr TConjunto todos(E ultimo)
    {
        TConjunto c;
        c.m_bits = (quint32(2) << int(ultimo)) - 1;
        return c;
    }
    constexpr bool contem(E m) const { return (m_bits >> int(m)) & 1; }
    constexpr bool vazio() const { return m_bits == 0; }
    constexpr quint32 bits() const { return m_bits; }
    void incluir(E m) { m_bits |= quint32(1) << int(m); }
    void excluir(E m) { m_bits &= ~(quint32(1) << int(m)); }
    constexpr bool operator==(const TConjunto &) const = default;

private:
    quint32 m_bits = 0;
};

using TDetVeiculos = TConjunto<TDetVeiculo>;
using TDetMedicamentos = TConjunto<TDetMedicamento>;
using TDetArmamentos = TConjunto<TDetArmamento>;
using TDetCombustiveis = TConjunto<TDetCombustivel>;
using TDetRastros = TConjunto<TDetRastro>;

// The settings of the A4 DANFE of an NF-e and the texts it prints for an item's specific details
// (vehicle, medicine, arm, fuel, lot), its approximate taxes and the box of complementary
// information. The builders never raise: missing groups and zero values leave their lines out,
// an item index outside the note gives an empty text.
class TFxNFeDANFEClass : public TFxDFeDANFeReport {
public:
    TFxNFeDANFEClass() = default;

    QString NomeClasse() const override { return QStringLiteral("TFxNFeDANFEClass"); }

    // The base text, then the approximate taxes and (with ImprimeDetalhamentoEspecifico) the
    // vehicle, medicine, lot, arm and fuel details.
    QString ManterinfAdProd(const fis::TNFe &nfe, int inItem) const override;

    virtual QString ManterVeiculos(const fis::TNFe &nfe, int inItem) const;
    virtual QString ManterMedicamentos(const fis::TNFe &nfe, int inItem) const;
    virtual QString ManterArma(const fis::TNFe &nfe, int inItem) const;
    virtual QString ManterCombustivel(const fis::TNFe &nfe, int inItem) const;
    virtual QString ManterRastro(const fis::TNFe &nfe, int inItem) const;
    // The discount, or with ImprimeDescPorPercentual its percentage of the item's gross value.
    virtual double ManterVDesc(double dvDesc, double dVUnCom, double dQCom) const;
    virtual QString ManterDocreferenciados(const fis::TNFe &nfe) const;
    virtual QString ManterContingencia(const fis::TNFe &nfe) const;
    virtual double ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF) const;
    virtual QString ManterValAprox(const fis::TNFe &nfe, int inItem) const;

    // Whether the item discount column shows for a note of this total discount.
    bool ManterColunaDesconto(double valor) const;
    QString ManterProtocolo(const fis::TNFe &nfe) const;
    QString ManterSuframa(const fis::TNFe &nfe) const;
    QString ManterPagamentos(const fis::TNFe &nfe) const;
    // Everything of the complementary-information box, ";" turned into line breaks.
    QString ManterInformacoesDadosAdicionais(const fis::TNFe &nfe) const;

    TfisPercentualTributos TributosPercentual() const { return m_tributosPercentual; }
    // Anything but ptPersonalizado also clears the custom percentage.
    void setTributosPercentual(TfisPercentualTributos v);
    double TributosPercentualPersonalizado() const { return m_percentualPersonalizado; }
    // Kept only while TributosPercentual is ptPersonalizado; 0 otherwise.
    void setTributosPercentualPersonalizado(double v);

    TImprimirUnidQtdeValor ImprimeValor = iuComercial;
    bool ImprimeDescPorPercentual = false;
    bool ImprimeDetalhamentoEspecifico = true;
    TfisImprimeDescAcrescItem ImprimeDescAcrescItem = idaiSempre;
    TPosRecibo PosCanhoto = prCabecalho;
    TPosReciboLayout PosCanhotoLayout = prlPadrao;
    bool ExibeResumoCanhoto = true;
    QString TextoResumoCanhoto;
    bool ExibeCampoFatura = true;
    bool ExibeDadosISSQN = false;
    bool ExibeDadosDocReferenciados = true;
    TDetVeiculos DetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab};
    TDetMedicamentos DetMedicamentos = TDetMedicamentos::todos(dm_vPMC);
    TDetArmamentos DetArmamentos = TDetArmamentos::todos(da_descr);
    TDetCombustiveis DetCombustiveis = TDetCombustiveis::todos(dc_vCIDE);
    TDetRastros DetRastros = TDetRastros::todos(dr_cAgreg);
    bool ExpandirDadosAdicionaisAuto = false;
    TfisInformacoesDePagamento ExibeCampoDePagamento = eipNunca;
    // FormularioContinuo (of the base) means pre-printed forms here: the fixed captions are left
    // out and A4 pages keep their height.

private:
    TfisPercentualTributos m_tributosPercentual = ptValorProdutos;
    double m_percentualPersonalizado = 0;
};

} // namespace fimp
