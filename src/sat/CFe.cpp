/*
 * Ties the fields of a CF-e to one cached XML text. GerarXML and a successful SetXMLString replace
 * the cache; AsXMLString returns it when filled and otherwise generates the full form. Fields
 * changed after that reach AsXMLString and SaveToFile only once GerarXML runs again or the cache
 * is cleared.
 */
#include "sat/CFe.h"
#include "sat/CFeComum.h"
#include "sat/CFeR.h"
#include "sat/CFeW.h"

namespace fiscfe {

void Tide::ClearSessao()
{
    cNF = 0;
    nCFe = 0;
    // Named with its class because Tide has its own Clear, which would also wipe cUF, CNPJ and
    // signAC.
    TDataHoraCFe::Clear();
    cDV = 0;
    assinaturaQRCODE.clear();
}

TCFe::TCFe()
{
    Clear();
}

void TCFe::Clear()
{
    infCFe.Clear();
    ide.Clear();
    Emit.Clear();
    ClearSessao();
}

void TCFe::ClearSessao()
{
    m_xmlOriginal.clear();
    NomeArquivo.clear();
    ide.ClearSessao();
    Dest.Clear();
    Entrega.Clear();
    Det.Clear();
    Total.Clear();
    Pagto.Clear();
    InfAdic.Clear();
    obsFisco.Clear();
    signature.Clear();
}

QByteArray TCFe::AsXMLString()
{
    return m_xmlOriginal.isEmpty() ? GerarXML(false) : m_xmlOriginal;
}

QByteArray TCFe::GerarXML(bool ApenasTagsAplicacao)
{
    TCFeW w(*this);
    w.Gerador.Opcoes.RetirarAcentos = RetirarAcentos;
    w.Gerador.Opcoes.RetirarEspacos = RetirarEspacos;
    w.Gerador.Opcoes.IdentarXML = IdentarXML;
    w.Gerador.Opcoes.TamanhoIdentacao = TamanhoIdentacao;
    w.Opcoes.AjustarTagNro = AjustarTagNro;
    w.GerarXml(ApenasTagsAplicacao);
    m_xmlOriginal = BytesComDeclaracaoUTF8(w.Gerador.ArquivoFormatoXML);
    return m_xmlOriginal;
}

void TCFe::SetXMLString(const QByteArray &AValue)
{
    // a reader error leaves the fields as far as it got, but the last XML and file name as they were
    const QByteArray xmlAntes = m_xmlOriginal;
    const QString nomeAntes = NomeArquivo;
    try {
        TCFeR r(*this);
        r.Leitor.Arquivo = TextoParaLeitura(AValue);
        r.LerXml();
    } catch (...) {
        m_xmlOriginal = xmlAntes;
        NomeArquivo = nomeAntes;
        throw;
    }
    // Keeps the bytes as received, not regenerated ones, so saving later writes the same document.
    m_xmlOriginal = AValue;
}

bool TCFe::LoadFromFile(const QString &AFileName)
{
    const QByteArray bytes = LerArquivoXML(AFileName);
    SetXMLString(bytes);
    // Reached only when reading and parsing raised nothing, so a failed load keeps the old name.
    NomeArquivo = AFileName;
    return true;
}

bool TCFe::SaveToFile(const QString &AFileName)
{
    GravarArquivoXML(AFileName, AsXMLString());
    NomeArquivo = AFileName;
    return true;
}

} // namespace fiscfe
