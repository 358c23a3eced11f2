#pragma once
#include "core/ClassErrors.h"
#include "core/ErrorReport.h"
#include <QDateTime>
#include <QString>
#include <functional>

class TConexao;

// What the emitters that hand their work to an outside program through files share: the status
// steps, the checks made before any file is written, the void identifier and the stamp, the wait
// on the program clock and the reading of what the program answers. Internal to nfe.
namespace trocaarquivos {

// The folder, one "/" and the name, whatever separators the folder ends with.
QString Juntar(QString pasta, const QString &nome);

// The folder exists (an empty setting is none).
bool PastaExiste(const QString &pasta);
// The folder and schema checks of a GetInstance; raises the first message whose folder is missing.
void ChecarPastas(const QList<QPair<QString, const char *>> &pastas, TConexao &conexao);

// The status window shows `legenda` for the scope and holds the operator's input; hidden on every
// way out.
class TPasso {
public:
    explicit TPasso(const QString &legenda);
    ~TPasso();
    TPasso(const TPasso &) = delete;
    TPasso &operator=(const TPasso &) = delete;
};
inline const QString kStatusServico = QStringLiteral("Verificando Status do servico...");
inline const QString kStatusEnviar = QStringLiteral("Enviando dados da NFe...");
inline const QString kStatusCancelar = QStringLiteral("Enviando cancelamento de NFe...");
inline const QString kStatusCCe = QStringLiteral("Enviando Carta de Correção...");
inline const QString kStatusInutilizar = QStringLiteral("Enviando pedido de Inutilização...");
inline const QString kStatusConsultar = QStringLiteral("Consultando NFe...");
inline const QString kStatusRecebendo = QStringLiteral("Recebendo dados da NFe...");

// Runs an operation; whatever it raises comes out as a plain error with the same text.
template <class F>
auto Executar(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        throw EMavoError(ErrorReport::textOf(std::current_exception()));
    }
}

// The checks before any request; the message of the first that fails, empty when all pass.
QString ChecarEnvio(int notas);
QString ChecarCancelamento(int notas, const QString &motivo);
QString ChecarCartaCorrecao(int notas, int nSeqEvento, const QString &texto);
QString ChecarInutilizacao(const QString &ACNPJ, const QString &AJustificativa, int AModelo, int ASerie,
                           int ANumeroInicial, int ANumeroFinal);
QString ChecarVerificacao(int notas);

// Date and time as year, month, day, "T", hours, minutes, seconds, without separators.
QString Carimbo(const QDateTime &agora);
// "ID", the state code, the year (two digits), the CNPJ's digits, the model, the series (3 digits),
// the first and the last number (9 digits each).
QString IdInutilizacao(const QString &cUF, const QDateTime &agora, const QString &cnpj, int modelo, int serie,
                       int numeroInicial, int numeroFinal);

// Tests `pronto` up to `limite` times, `intervaloMs` apart on the program clock, while device
// input is held; false when it never was.
bool Aguardar(int limite, int intervaloMs, const std::function<bool()> &pronto);

// Takes a request back from an outside program's folder after the wait: true when it was still
// there and is gone now, so the program never runs it; false when the program took it (or it
// cannot be removed) and may still carry it out.
bool Retirar(const QString &arquivo);

// An outside reply's text with its character references and the accent entities undone.
QString Decodificar(const QString &texto);
// A text file once it holds something (the program may have only just created it).
bool TextoPresente(const QString &arquivo);
// A text file the program writes in place counts as whole once it holds something and its size
// stayed the same from one check to the next.
class TTextoInteiro {
public:
    explicit TTextoInteiro(QString arquivo) : m_arquivo(std::move(arquivo)) {}
    bool operator()();

private:
    QString m_arquivo;
    qint64 m_tamanho = -1;
};

inline const QString kTempoEnviar = QStringLiteral("ERRO AO EMITIR NOTA: Tempo de resposta excedido.");
inline const QString kTempoCancelar = QStringLiteral("ERRO AO TENTAR CANCELAR: Tempo de resposta excedido.");
inline const QString kTempoCCe = QStringLiteral("ERRO AO TENTAR GERAR CARTA DE CORREÇÃO: Tempo de resposta excedido.");
inline const QString kTempoInutilizar = QStringLiteral("ERRO AO TENTAR INUTILIZAR SEQUÊNCIA: Tempo de resposta excedido.");
inline const QString kTempoVerificar = QStringLiteral("ERRO AO TENTAR VERIFICAR NFE: Tempo de resposta excedido.");
inline const QString kTempoServico = QStringLiteral("ERRO AO TENTAR CONSULTAR SERVIÇO: Tempo de resposta excedido.");

} // namespace trocaarquivos
