/*
 * Holds the steps shared by exchanges that pass files through folders: checking the folders and
 * the request, building names and identifiers, waiting for an answer and taking a file back. The
 * Checar functions for requests answer the operator's text, where an empty string means the
 * request may go on, while ChecarPastas raises instead. Aguardar repeats a condition such as
 * TTextoInteiro until it holds or the tries run out.
 */
#include "nfe/EmissorTrocaArquivos.h"

#include "core/ConfigTable.h"
#include "core/DeviceWait.h"
#include "fiscal_xml/TextoXML.h"
#include "nfe/EmissorNFeUnidade.h"
#include "nfe/XmlUTF8.h"
#include <QFile>
#include <QFileInfo>

namespace trocaarquivos {

// Trailing slashes are dropped first, so "C:/envio//" and "a.txt" give "C:/envio/a.txt".
QString Juntar(QString pasta, const QString &nome)
{
    while (pasta.endsWith(QLatin1Char('/'))) pasta.chop(1);
    return pasta + QLatin1Char('/') + nome;
}

bool PastaExiste(const QString &pasta) { return !pasta.isEmpty() && QFileInfo(pasta).isDir(); }

// The first folder missing, in the caller's order, raises with its own text; the schema folder
// from the settings is tested last.
void ChecarPastas(const QList<QPair<QString, const char *>> &pastas, TConexao &conexao)
{
    for (const auto &p : pastas)
        if (!PastaExiste(p.first)) throw EMavoError(QString::fromUtf8(p.second));
    if (!PastaExiste(ConfigTexto(GetConfig(QStringLiteral("NFe"), QStringLiteral("pastaSchemas"), QString(), conexao))))
        throw EMavoError(QStringLiteral("Informe a pasta dos schemas da NFe."));
}

// The caption lasts for the object's scope, so an early return or an exception hides the status
// window too.
TPasso::TPasso(const QString &legenda) { emissornfe::MostrarLegenda(legenda); }
TPasso::~TPasso() { emissornfe::MostrarLegenda(QString()); }

QString ChecarEnvio(int notas) { return notas < 1 ? QStringLiteral("Adicione no mínimo uma NF-e") : QString(); }

QString ChecarCancelamento(int notas, const QString &motivo)
{
    if (notas != 1) return QStringLiteral("Informe uma NFe para cancelamento");
    // Both limits are inclusive and blanks count: 15 characters pass, 14 do not.
    if (motivo.size() < 15 || motivo.size() > 1000)
        return QStringLiteral("O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres e no máximo 1000 caracteres.");
    return {};
}

QString ChecarCartaCorrecao(int notas, int nSeqEvento, const QString &texto)
{
    if (notas != 1) return QStringLiteral("Informe uma NFe para carta de correção");
    if (nSeqEvento < 1) return QStringLiteral("O número seguencial de evento deve ser maior ou igual a um.");
    if (texto.size() < 15 || texto.size() > 1000) return QStringLiteral("O texto deve conter no mínimo 15 e no máximo 1000 caracteres.");
    return {};
}

QString ChecarInutilizacao(const QString &ACNPJ, const QString &AJustificativa, int AModelo, int ASerie, int ANumeroInicial,
                           int ANumeroFinal)
{
    // The order decides which text is shown when several fields are wrong. Series 0 is accepted,
    // number 0 is not.
    const QList<QPair<bool, const char *>> checagens = {
        {ACNPJ.isEmpty(), "Informe o CNPJ."},           {AJustificativa.isEmpty(), "Informe a Justificativa."},
        {AModelo < 55, "Informe o Modelo."},           {ASerie < 0, "Informe a Série."},
        {ANumeroInicial < 1, "Informe o número inicial."}, {ANumeroFinal < 1, "Informe o número final."}};
    for (const auto &c : checagens)
        if (c.first) return QString::fromUtf8(c.second);
    return {};
}

QString ChecarVerificacao(int notas) { return notas != 1 ? QStringLiteral("Informe uma NFe para verificar") : QString(); }

// The quoted T is literal and the hours run to 23: 5 March 2024, 14:07:09 gives 20240305T140709.
QString Carimbo(const QDateTime &agora) { return agora.toString(QStringLiteral("yyyyMMdd'T'hhmmss")); }

// Series 1 and numbers 10 to 12 end the identifier as 001000000010000000012. Padding only widens,
// so a longer number is not cut and would lengthen the result.
QString IdInutilizacao(const QString &cUF, const QDateTime &agora, const QString &cnpj, int modelo, int serie,
                       int numeroInicial, int numeroFinal)
{
    auto zeros = [](int n, int largura) { return QStringLiteral("%1").arg(n, largura, 10, QLatin1Char('0')); };
    return QStringLiteral("ID") + cUF + agora.toString(QStringLiteral("yy")) + cnpj + QString::number(modelo) + zeros(serie, 3) +
           zeros(numeroInicial, 9) + zeros(numeroFinal, 9);
}

// Tests before it sleeps and does not sleep after the last try: a limit of 3 at 500 ms means three
// tests and two pauses. A limit of 0 still tests once.
bool Aguardar(int limite, int intervaloMs, const std::function<bool()> &pronto)
{
    DeviceWait::TDeviceWaitGuard espera;
    for (int n = 1;; ++n) {
        if (pronto()) return true;
        if (n >= limite) return false;
        DeviceWait::sleep(intervaloMs);
    }
}

QString Decodificar(const QString &texto) { return DecodificarTextoXML(nfexml::DecodificarEntidadesAcentos(texto)); }

// True only when this call removed the file; an absent file and a failed removal both answer
// false.
bool Retirar(const QString &arquivo) { return QFileInfo::exists(arquivo) && QFile::remove(arquivo); }

bool TextoPresente(const QString &arquivo)
{
    const QFileInfo i(arquivo);
    return i.isFile() && i.isReadable() && i.size() > 0;
}

// A file counts as complete when two calls in a row see the same size above zero, so one still
// being written is not read half done. Sizes of 800, 1200 and 1200 answer true at the last call. A
// file that vanishes or is empty resets the size to 0 and the comparison starts over, so the same
// object must be used across the calls.
bool TTextoInteiro::operator()()
{
    const qint64 tamanho = TextoPresente(m_arquivo) ? QFileInfo(m_arquivo).size() : 0;
    const bool inteiro = tamanho > 0 && tamanho == m_tamanho;
    m_tamanho = tamanho;
    return inteiro;
}

} // namespace trocaarquivos
