/*
 * Holds the setters and folder rules that tie an NF-e configuration to its document model.
 * AplicarModelo goes through setModeloDF, then derives the rejection tag, layout and QR-code
 * version, so those fields follow the model only when it is called. The path methods hand GetPath
 * a base folder, a literal name and the issuer's data. The two factory overrides supply the NF-e
 * groups that the typed accessors Geral() and Arquivos() cast to.
 */
#include "nfe/ConfiguracoesNFe.h"
#include <QDir>

void TGeralConfNFe::setModeloDF(TfisModeloDF m)
{
    // Both forms of the model change together; any value but moNFCe gives code 55.
    m_modelo = m;
    m_modeloCodigo = m == moNFCe ? 65 : 55;
}

void TGeralConfNFe::AplicarModelo(TfisModeloDF m, const QString &uf, int versaoNFe)
{
    setModeloDF(m);
    ForcarGerarTagRejeicao938 = m == moNFe ? fgtSempre : fgtNunca;
    if (m == moNFCe && uf.trimmed().toUpper() == QLatin1String("CE") && versaoNFe == 0) {
        VersaoDF = ve310;
        VersaoQRCode = veqr100;
    } else {
        VersaoDF = ve400;
        VersaoQRCode = veqr200;
    }
}

void TGeralConfNFe::setIdCSC(const QString &id)
{
    if (id == m_idCSC)
        return;
    // Read as a whole number (a long run of digits too), then six characters.
    const QString t = id.trimmed();
    bool digitos = !t.isEmpty();
    // Only plain ASCII digits count, so digits of other scripts take the conversion path below.
    for (const QChar c : t)
        digitos = digitos && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    QString numero = QStringLiteral("0");
    if (digitos) {
        numero = t;
        while (numero.size() > 1 && numero.startsWith(QLatin1Char('0')))
            numero.remove(0, 1);
    } else {
        bool ok = false;
        // Reached by signed text, for instance: "+5" becomes "5", while "-5" leaves "0".
        const qint64 n = t.toLongLong(&ok);
        if (ok && n >= 0)
            numero = QString::number(n);
    }
    // Padding never shortens, so the cut is separate: "12" gives "000012" and "12345678" gives
    // "123456".
    m_idCSC = numero.rightJustified(6, QLatin1Char('0')).left(6);
}

void TGeralConfNFe::setCSC(const QString &csc)
{
    if (csc != m_csc)
        m_csc = csc.trimmed();
}

QString TArquivosConfNFe::GetPathNFe(const QDateTime &data, const QString &cnpj, const QString &ie, int modelo)
{
    QString nome;
    switch (modelo) {
    case 0:
        nome = m_conf.Owner() ? m_conf.Owner()->GetNomeModeloDFe() : QStringLiteral("NFe");
        break;
    case 55:
        nome = QStringLiteral("NFe");
        break;
    case 65:
        nome = QStringLiteral("NFCe");
        break;
    default:
        break;
    }
    return GetPath(PathNFe, nome, cnpj, ie, data, nome);
}

QString TArquivosConfNFe::GetPathEvento(TfisTpEvento tipoEvento, const QString &cnpj, const QString &ie,
                                        const QDateTime &data)
{
    QString caminho = GetPath(PathEvento, QStringLiteral("Evento"), cnpj, ie, data);
    if (AdicionarLiteral) {
        if (!caminho.endsWith(QLatin1Char('/')))
            caminho += QLatin1Char('/');
        // The event-type folder is added after GetPath has answered, so it has to be created here.
        caminho += TpEventoToNome(tipoEvento);
        QDir().mkpath(caminho);
    }
    return caminho;
}

QString TArquivosConfNFe::GetPathInu(const QString &cnpj, const QString &ie)
{
    return GetPath(PathInu, QStringLiteral("Inu"), cnpj, ie);
}

TConfiguracoesNFe::TConfiguracoesNFe(QObject *owner) : TConfiguracoes(owner)
{
    WebServices().ResourceName = QStringLiteral("FxNFeServicos");
}

std::unique_ptr<TGeralConf> TConfiguracoesNFe::CreateGeralConf() { return std::make_unique<TGeralConfNFe>(*this); }

std::unique_ptr<TArquivosConf> TConfiguracoesNFe::CreateArquivosConf()
{
    return std::make_unique<TArquivosConfNFe>(*this);
}
