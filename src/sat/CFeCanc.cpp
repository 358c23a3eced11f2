/*
 * Ties the fields of a cancellation to one cached XML text. The writer turns the fields into XML
 * and the result fills the cache, the reader clears and refills the fields, and saving uses the
 * cache before generating the full form. ClearSessao empties what belongs to one cancellation and
 * keeps infCFe, Emit and the configuration part of ide.
 */
#include "sat/CFeCanc.h"
#include "sat/CFeCancR.h"
#include "sat/CFeCancW.h"
#include "sat/CFeComum.h"

namespace fiscfecanc {

void Tide::ClearSessao()
{
    cNF = 0;
    nCFe = 0;
    TDataHoraCFe::Clear();
    cDV = 0;
    assinaturaQRCODE.clear();
}

void TCFeCanc::Clear()
{
    infCFe.Clear();
    ide.Clear();
    Emit.Clear();
    ClearSessao();
}

void TCFeCanc::ClearSessao()
{
    m_xmlOriginal.clear();
    NomeArquivo.clear();
    ide.ClearSessao();
    Dest = TDest();
    Total = TTotal();
    InfAdic.obsFisco.Clear();
    signature.Clear();
}

QByteArray TCFeCanc::AsXMLString()
{
    // A request left by GerarXML(true) also counts as filled and is returned as it is.
    return m_xmlOriginal.isEmpty() ? GerarXML(false) : m_xmlOriginal;
}

QByteArray TCFeCanc::GerarXML(bool ApenasTagsAplicacao)
{
    TCFeCancW w(*this);
    w.Gerador.Opcoes.RetirarAcentos = RetirarAcentos;
    w.Gerador.Opcoes.RetirarEspacos = RetirarEspacos;
    w.Gerador.Opcoes.IdentarXML = IdentarXML;
    w.Gerador.Opcoes.TamanhoIdentacao = TamanhoIdentacao;
    w.GerarXml(ApenasTagsAplicacao);
    m_xmlOriginal = fiscfe::BytesComDeclaracaoUTF8(w.Gerador.ArquivoFormatoXML);
    return m_xmlOriginal;
}

void TCFeCanc::SetXMLString(const QByteArray &AValue)
{
    // the reader clears the document first; an error keeps the last XML and file name
    const QByteArray xmlAntes = m_xmlOriginal;
    const QString nomeAntes = NomeArquivo;
    try {
        TCFeCancR r(*this);
        r.Leitor.Arquivo = fiscfe::TextoParaLeitura(AValue);
        r.LerXml();
    } catch (...) {
        m_xmlOriginal = xmlAntes;
        NomeArquivo = nomeAntes;
        throw;
    }
    m_xmlOriginal = AValue;
}

bool TCFeCanc::LoadFromFile(const QString &AFileName)
{
    SetXMLString(fiscfe::LerArquivoXML(AFileName));
    // Must follow SetXMLString, because the Clear run by the reader empties NomeArquivo on the
    // way.
    NomeArquivo = AFileName;
    return true;
}

bool TCFeCanc::SaveToFile(const QString &AFileName)
{
    fiscfe::GravarArquivoXML(AFileName, AsXMLString());
    NomeArquivo = AFileName;
    return true;
}

} // namespace fiscfecanc
