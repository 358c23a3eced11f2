/*
 * Supplies the values an event derives instead of storing: its organ code, its kind's code and
 * description, and the default condition-of-use text. The batch writer asks for them while it
 * builds infEvento and detEvento, so the fields they rest on, tpEvento and chNFe above all, must
 * be set before that.
 */
#include "nfe/EventoNFe.h"

// Built on the first call and kept for the program's life, so the returned reference stays valid.
// The pieces join into one line; each but the last ends in a space to keep words apart.
const QString &TDetEvento::CondicaoDeUsoCCe()
{
    static const QString texto = QStringLiteral(
        "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de "
        "1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o "
        "erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de "
        "calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de "
        "dados cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.");
    return texto;
}

// The default comes in only through this call. A new record holds an empty text until someone
// calls the setter, if only with an empty string.
void TDetEvento::setxCondUso(const QString &valor)
{
    m_xCondUso = valor.isEmpty() ? CondicaoDeUsoCCe() : valor;
}

int TInfEvento::cOrgao() const
{
    if (m_cOrgao != 0)
        return m_cOrgao;
    // Accepts ASCII digits only, which the subtraction of '0' below relies on.
    auto digito = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // The length is tested first, so a short or empty key is never indexed. The key is not
    // stripped here: one that starts with letters gives 0.
    if (chNFe.size() < 2 || !digito(chNFe[0]) || !digito(chNFe[1]))
        return 0;
    // A key starting with 35 gives 3 * 10 + 5 = 35.
    return (chNFe[0].unicode() - '0') * 10 + (chNFe[1].unicode() - '0');
}

QString TInfEvento::TipoEvento() const
{
    return TpEventoToStr(tpEvento);
}

// Some kinds share a text, as both EPEC kinds do, so a description cannot be turned back into its
// kind. The texts are written without accents.
QString TInfEvento::DescEvento() const
{
    switch (tpEvento) {
    case teCCe: return QStringLiteral("Carta de Correcao");
    case teCancelamento: return QStringLiteral("Cancelamento");
    case teManifDestConfirmacao: return QStringLiteral("Confirmacao da Operacao");
    case teManifDestCiencia: return QStringLiteral("Ciencia da Operacao");
    case teManifDestDesconhecimento: return QStringLiteral("Desconhecimento da Operacao");
    case teManifDestOperNaoRealizada: return QStringLiteral("Operacao nao Realizada");
    case teEncerramento: return QStringLiteral("Encerramento");
    case teEPEC:
    case teEPECNFe: return QStringLiteral("EPEC");
    case teInclusaoCondutor: return QStringLiteral("Inclusao Condutor");
    case teMultiModal: return QStringLiteral("Registro Multimodal");
    case teRegistroPassagem: return QStringLiteral("Registro de Passagem");
    case teRegistroPassagemBRId: return QStringLiteral("Registro de Passagem BRId");
    case teRegistroCTe: return QStringLiteral("CT-e Autorizado para NF-e");
    case teRegistroPassagemNFeCancelado: return QStringLiteral("Registro de Passagem para NF-e Cancelado");
    case teRegistroPassagemNFeRFID: return QStringLiteral("Registro de Passagem para NF-e RFID");
    case teCTeCancelado: return QStringLiteral("CT-e Cancelado");
    case teMDFeCancelado:
    case teMDFeCancelado2: return QStringLiteral("MDF-e Cancelado");
    case teVistoriaSuframa: return QStringLiteral("Vistoria SUFRAMA");
    case tePedProrrog1:
    case tePedProrrog2: return QStringLiteral("Pedido de Prorrogacao");
    case teCanPedProrrog1:
    case teCanPedProrrog2: return QStringLiteral("Cancelamento de Pedido de Prorrogacao");
    case teEventoFiscoPP1:
    case teEventoFiscoPP2:
    case teEventoFiscoCPP1:
    case teEventoFiscoCPP2: return QStringLiteral("Evento Fisco");
    case teRegistroPassagemNFe: return QStringLiteral("Registro de Passagem NF-e");
    case teConfInternalizacao: return QStringLiteral("Confirmacao de Internalizacao da Mercadoria na SUFRAMA");
    case teCTeAutorizado: return QStringLiteral("CT-e Autorizado");
    case teMDFeAutorizado:
    case teMDFeAutorizado2: return QStringLiteral("MDF-e Autorizado");
    case teCancSubst: return QStringLiteral("Cancelamento por substituicao");
    case teComprEntrega: return QStringLiteral("Comprovante de Entrega do CT-e");
    // The empty text still reaches the writer, which passes it to descEvento with a minimum length
    // of 4.
    default: return QString();
    }
}
