/*
 * Builds the payment text and QR code content from the note's data on each call, and keeps the
 * one-line and two-line modes from both being on.
 */
#include "fiscal_print/FxNFeDANFEClass.h"

#include "fiscal_xml/NFe.h"
#include "nfe/FxNFe.h"

namespace fimp {

QString TFxNFeDANFCEClass::ManterDescricaoPagamentos(const fis::TpagCollectionItem &aPagto) const
{
    QString bandeira, autorizacao;
    const bool cartao = aPagto.tPag == fpCartaoCredito || aPagto.tPag == fpCartaoDebito;
    // An integrated payment passes even with an empty cAut; the authorization part is then a bare
    // "- Aut: ".
    if (cartao && (aPagto.tpIntegra == tiPagIntegrado || !aPagto.cAut.isEmpty())) {
        bandeira = BandeiraCartaoToDescricao(aPagto.tBand);
        autorizacao = QStringLiteral("- Aut: ") + aPagto.cAut;
    }
    QString r;
    if (DescricaoPagamentos.testFlag(icaTipo))
        r = FormaPagamentoToDescricao(aPagto.tPag) + QLatin1Char(' ');
    // The space is added even without a brand, so a non-card payment with icaTipo and icaBandeira
    // ends in two spaces.
    if (DescricaoPagamentos.testFlag(icaBandeira))
        r += bandeira + QLatin1Char(' ');
    if (DescricaoPagamentos.testFlag(icaAutorizacao))
        r += autorizacao;
    return r;
}

QString TFxNFeDANFCEClass::DadosQRCode(const fis::TNFe &n) const
{
    // A stored code is returned untrimmed and needs no linked component.
    if (!n.infNFeSupl.qrCode.trimmed().isEmpty())
        return n.infNFeSupl.qrCode;
    if (!FxNFe())
        throw EFxNFeException(QStringLiteral("Componente FxNFe não atribuído"));
    const QString destinatario = !n.Dest.idEstrangeiro.isEmpty() ? n.Dest.idEstrangeiro : n.Dest.CNPJCPF;
    return FxNFe()->GetURLQRCode(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.ID, destinatario, n.Ide.dEmi, n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS,
                                 n.signature.DigestValue, n.infNFe.Versao());
}

void TFxNFeDANFCEClass::setImprimeEmUmaLinha(bool v)
{
    if (v == m_umaLinha)
        return;
    m_umaLinha = v;
    // Switching a mode off leaves the other unchanged, so both can be off.
    if (v)
        m_duasLinhas = false;
}

void TFxNFeDANFCEClass::setImprimeEmDuasLinhas(bool v)
{
    if (v == m_duasLinhas)
        return;
    m_duasLinhas = v;
    if (v)
        m_umaLinha = false;
}

} // namespace fimp
