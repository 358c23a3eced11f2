#pragma once
#include "fiscal_print/FxNFeDANFeRL.h"

#include <QString>
#include <vector>

namespace fimp {

// The portrait A4 DANFE: the receipt stub and the header with the DANFE and key boxes on every
// page (the stub on page 1 only), the blocks from recipient to transport on page 1, the item lines
// filling every page, the rest of a long complementary text after the last item, and the ISSQN and
// additional-information blocks at the foot of page 1. Built for one note by Preparar.
class TfrlDANFeRLRetrato : public TfrlDANFeRL {
public:
    TfrlDANFeRLRetrato() = default;

    // The tags of the controls, as the font rules pick them.
    enum TTag { tagNenhuma = 0, tagRotulo = 10, tagInfAd = 20, tagTitulo = 30, tagDado = 703, tagPortal = 704, tagItem = 705 };

protected:
    void Preparar() override;

private:
    struct TMarcado {
        rel::TControle *controle;
        int tag;
    };
    // A text control of `tag` in designed size (points, Arial).
    template <class T>
    T &texto(rel::TBanda &b, const QRectF &area, int tag, int pontos, bool negrito, const QString &valor = QString());
    void moldura(rel::TBanda &b, const QRectF &area);
    rel::TControle &fundo(rel::TBanda &b, const QRectF &area, const QColor &cor);
    void linhaV(rel::TBanda &b, double x, double y, double h);
    // From a field's line to its value, report pixels: two of paper beyond the line's half pixel,
    // and half a pixel for the smoothing of both edges.
    static constexpr double kRecuoValor = 3;
    // A boxed field: frame, caption at its top, value on its bottom line.
    rel::TRotulo *campo(rel::TBanda &b, double x, double y, double w, double h, const QString &rotulo,
                        Qt::Alignment alinhamento = Qt::AlignLeft);
    rel::TRotulo &titulo(rel::TBanda &b, double y, const QString &texto);

    // The bands in printing order.
    void MontarCanhoto();
    void MontarCanhotoBarra();
    void MontarDivisao();
    void MontarEmitente();
    void EmitenteELogo();
    void MontarDestinatario();
    void MontarLocal(bool entrega);
    void MontarFatura();
    void MontarDuplicatas();
    void MontarPagamentos();
    void MontarImposto();
    void MontarTransporte();
    void MontarAvisos();
    void MontarCabecalhoItens();
    void MontarItens();
    void MontarContinuacao();
    void MontarISSQN();
    void MontarDadosAdicionais();

    void AplicarFontes();
    // A left-aligned data field as a PDF needs it (fpAuxDiferencaPDF).
    void Estreitar(rel::TControle &c) const;
    void MarcasDeSituacao();
    void DadosDoCabecalho();
    void DadosAdicionais();
    void ColunasDosItens();
    void AjustarLegendasDosItens();   // after the fonts: each caption inside its box
    void PreencherItem(rel::TBanda &b, int item);
    void PosicionarMarcaDagua(int pagina);

    double W = 740;            // designed width of every band
    double m_altLinha = 30;    // AltLinhaComun
    double m_altItem = 12;
    int m_pagina = 0;          // the page whose header printed last
    int m_item = 0;            // FNumItem
    QString FRecebemoDe;
    std::vector<TMarcado> m_marcados;

    rel::TBanda *rlbReciboHeader = nullptr, *rlbReciboHeaderBarra = nullptr, *rlbDivisaoRecibo = nullptr;
    rel::TBanda *rlbEmitente = nullptr, *rlbDestinatario = nullptr, *rlbRetirada = nullptr, *rlbEntrega = nullptr;
    rel::TBanda *rlbFaturaReal = nullptr, *rlbFatura = nullptr, *rlbPagamentoReal = nullptr, *rlbImposto = nullptr, *rlbTransp = nullptr;
    rel::TBanda *rlbCanceladaDenegada = nullptr, *rlbAvisoContingencia = nullptr, *rlbCabecalhoItens = nullptr, *rlbItens = nullptr;
    rel::TBanda *rlbContinuacaoInformacoesComplementares = nullptr, *rlbISSQN = nullptr, *rlbDadosAdicionais = nullptr;

    rel::TImagem *rliLogo = nullptr, *rliMarcaDagua1 = nullptr;
    rel::TMemo *rlmEmitente = nullptr, *rlmEndereco = nullptr, *rllChave = nullptr;
    rel::TRotulo *rllXmotivo = nullptr, *rllNumNF0 = nullptr, *rllSERIE = nullptr, *rllEntradaSaida = nullptr;
    rel::TCodigoBarras128C *rlbCodigoBarras = nullptr, *rlbCodigoBarrasFS = nullptr;
    std::vector<rel::TRotulo *> rllConsulta;   // the three portal texts
    rel::TRotulo *rllDadosVariaveis3_Descricao = nullptr, *rllDadosVariaveis3 = nullptr;
    rel::TRotulo *rllNatOperacao = nullptr, *rllInscricaoEstadual = nullptr, *rllInscrEstSubst = nullptr, *rllCNPJ = nullptr;
    rel::TRotulo *rllCanceladaDenegada = nullptr, *rllContingencia = nullptr, *rllContingencia2 = nullptr;
    rel::TRotulo *rllTituloItens = nullptr;
    rel::TMemo *rlmDadosAdicionais = nullptr, *rlmContinuacao = nullptr;
    rel::TMoldura *rlsContinuacao = nullptr;
    rel::TRotulo *rllHomologacao = nullptr, *rllSistema = nullptr, *rllUsuario = nullptr;

    // The stub: its caption, summary and the captions that move up without it.
    rel::TMemo *rllRecebemosDe = nullptr;
    rel::TRotulo *rllResumo = nullptr;
    std::vector<rel::TRotulo *> m_rotulosAssinatura;
    std::vector<rel::TControle *> m_preImpressos;   // left out on pre-printed forms

    // The item line's controls, filled for each item.
    struct TColunaItem {
        rel::TMemo *texto = nullptr;
        double x = 0, w = 0;
    };
    std::vector<TColunaItem> m_colunasItem;
    std::vector<rel::TLinha *> m_divisoresItem;
    std::vector<rel::TRotulo *> m_legendasItens;   // fitted to their boxes once the fonts are set
    rel::TLinha *m_linhaItem = nullptr;
    rel::TMemo *m_infAdItem = nullptr;
    rel::TControle *m_fundoItem = nullptr;
    bool m_colunaDesconto = true;
    bool m_totalLiquido = true;    // ImprimeTotalLiquido for this print
    double m_topoItensPagina1 = 0, m_topoRodapePagina1 = 0;
};

template <class T>
T &TfrlDANFeRLRetrato::texto(rel::TBanda &b, const QRectF &area, int tag, int pontos, bool negrito, const QString &valor)
{
    T &t = b.adicionar<T>(area);
    t.Texto = valor;
    t.Fonte = QFont(QStringLiteral("Arial"));
    t.Fonte.setPointSize(pontos);
    t.Fonte.setBold(negrito);
    m_marcados.push_back(TMarcado{&t, tag});
    return t;
}

// The DANFE's own formats: 99999-999, where a CEP of five digits or fewer is a prefix filled with
// zeros; a phone grouped by its digit count once leading zeros are dropped (nothing for none).
QString FormatarCEPDANFE(int cep);
QString FormatarFoneDANFE(const QString &fone);

} // namespace fimp
