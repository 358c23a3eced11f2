#pragma once
// The fiscal Integrador's folder exchange: a command is written as an XML file into the input
// folder and its reply is looked for in the output folder until the time-out. One exchange at a
// time per component; the wait counts on the program clock and lets windows paint
// (DeviceWait) but takes no user input, and a second exchange asked meanwhile (a timer) fails
// at once. Failures raise EIntegradorException (component) or EComandoIntegradorException
// (file exchange), each logged first.
#include "core/ClassErrors.h"
#include "fiscal_xml/Gerador.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class EIntegradorException : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EIntegradorException"); }
};

class EComandoIntegradorException : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EComandoIntegradorException"); }
};

// The reply envelope: Identificador/Valor and IntegradorResposta/Codigo and Valor.
class TIntegradorResposta {
public:
    int Identificador = 0;
    QString Codigo;
    QString Valor;
    void Clear() { *this = TIntegradorResposta(); }
    void LerResposta(const QString &texto);
};

// Writes the command envelope on a given writer: root, Identificador, Componente, Metodo and,
// with AdicionarParametros, Parametros.
class TMetodo {
public:
    explicit TMetodo(TGerador &g) : m_g(g) {}
    bool AdicionarParametros = true;
    void GerarMetodo(int Valor, const QString &Componente, const QString &Metodo);
    void FinalizarMetodo();

private:
    TGerador &m_g;
};

// One Parametro element; ParseTextoXML false writes the value unfiltered.
class TParametro {
public:
    explicit TParametro(TGerador &g) : m_g(g) {}
    void GerarParametro(const QString &Nome, const TFisVariant &Valor, bool ParseTextoXML = true,
                        TfisTipoCampo Tipo = tcStr);

private:
    TGerador &m_g;
};

// A writer set for envelopes: one line, no declaration, short empty elements.
void PrepararGeradorEnvelope(TGerador &g);
// The envelope text for a log: secret parameter values (activation codes, validator key) and the
// network XML's codes and passwords as asterisks.
QString MascararEnvelope(const QString &envelope);
// The device's network XML for a log: the contents of codigo, senha and proxy_senha as asterisks.
QString MascararXMLRede(const QString &xml);

class TFxIntegrador;

// The file work of one exchange.
class TComandoIntegrador {
public:
    explicit TComandoIntegrador(TFxIntegrador &dono);

    QString PastaInput, PastaOutput, PastaBackup;   // folders end with a path delimiter
    int Timeout = 30;                               // seconds
    QString Erro;                                   // the Erro element of the last reply
    bool ErroTimeout = false;
    bool ComandoTomado = false;                     // timed out after the Integrador took the command
    QString Resposta;                               // whole text of the last reply file
    TIntegradorResposta IntegradorResposta;

    void Clear();
    // Writes Comando as <input>/<nome in lower case>-<session>.xml (through ".tmp") and waits
    // for the reply; TimeOutComando below 1 takes Timeout, and any wait is at least 25 s.
    QString EnviaComando(int numeroSessao, const QString &Nome, int TimeOutComando, const QByteArray &Comando);
    // The reply of that session in the output folder (deleted when taken), or empty.
    QString AguardaArqResposta(int numeroSessao);

private:
    QString gravarComando(const QString &base, const QByteArray &comando);
    [[noreturn]] void falhar(const QString &mensagem);
    TFxIntegrador &m_dono;
};

class TEnviarPagamento;
class TVerificarStatusValidador;
class TStatusPagamento;
class TRespostaFiscal;
class TRespostaPagamento;
class TRespostaVerificarStatusValidador;
class TRespostaStatusPagamento;
class TRetornoRespostaFiscal;

// A QObject so that the components linked to it (the NF-e web services) notice when it is freed.
class TFxIntegrador : public QObject {
public:
    TFxIntegrador();
    TFxIntegrador(const TFxIntegrador &) = delete;
    TFxIntegrador &operator=(const TFxIntegrador &) = delete;

    QString PastaInput() const { return m_comando.PastaInput; }
    void SetPastaInput(const QString &pasta);
    QString PastaOutput() const { return m_comando.PastaOutput; }
    void SetPastaOutput(const QString &pasta);
    QString PastaBackup() const { return m_comando.PastaBackup; }
    void SetPastaBackup(const QString &pasta) { m_comando.PastaBackup = pasta; }
    int Timeout() const { return m_comando.Timeout; }
    void SetTimeout(int segundos) { m_comando.Timeout = segundos; }

    QString ArqLOG;   // own log file; empty: none
    std::function<void(const QString &ALogLine, bool &Tratado)> OnGravarLog;
    std::function<void(int &NumeroSessao)> OnGetNumeroSessao;
    // Deletes a command file the Integrador has not taken in 5 s, before it is written again;
    // true when this call deleted it (the file system's delete unless a test stands in).
    std::function<bool(const QString &Arquivo)> OnApagarComando;

    QString NomeComponente;
    QString NomeMetodo;
    QStringList Parametros;   // "name=value" lines, in envelope order
    // Sets a parameter's value; an empty value removes it.
    void SetParametro(const QString &nome, const QString &valor);

    int NumeroSessao() const { return m_numeroSessao; }
    const QStringList &Respostas() const { return m_respostas; }
    QString UltimaResposta() const { return m_comando.Resposta; }
    QString ErroResposta() const { return m_comando.Erro; }
    bool ErroTimeout() const { return m_comando.ErroTimeout; }
    // The last exchange timed out with its command taken by the Integrador, which may still carry it out.
    bool ComandoTomado() const { return m_comando.ComandoTomado; }
    TComandoIntegrador &ComandoIntegrador() { return m_comando; }
    bool AguardandoResposta() const { return m_aguardando; }

    // Session number 0, names and parameters emptied.
    void Clear();
    // "H" + the name in homologation.
    void SetNomeMetodo(const QString &nome, bool homologacao);
    // A random 0..999998, which the handler may replace (0 or below keeps the drawn one).
    int GerarNumeroSessao();
    // One exchange of NomeComponente / NomeMetodo / Parametros; the reply text, split into Respostas.
    QString Enviar(bool AdicionarNumeroSessao = true);

    // The card-payment validator's exchanges; the reply belongs to the caller.
    std::unique_ptr<TRespostaPagamento> EnviarPagamento(TEnviarPagamento &pedido);
    std::unique_ptr<TRespostaVerificarStatusValidador> VerificarStatusValidador(TVerificarStatusValidador &pedido);
    std::unique_ptr<TRespostaStatusPagamento> EnviarStatusPagamento(TStatusPagamento &pedido);
    std::unique_ptr<TRetornoRespostaFiscal> RespostaFiscal(TRespostaFiscal &pedido);

    void DoLog(const QString &linha);

private:
    friend class TComandoIntegrador;
    [[noreturn]] void falhar(const QString &mensagem);
    // Runs one file exchange with the busy mark set; raises when one is already waiting.
    QString trocar(int sessao, const QString &nome, const QByteArray &comando);
    template <class R, class P>
    std::unique_ptr<R> trocarVFPe(P &pedido, const QString &metodo);

    TComandoIntegrador m_comando;
    int m_numeroSessao = 0;
    QStringList m_respostas;
    bool m_aguardando = false;
    int m_sessaoAguardada = 0;
};
