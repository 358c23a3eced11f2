#pragma once
#include <QDateTime>
#include <QLibrary>
#include <QString>

// The SiTef client library, loaded at run time from PathDLL and the configured file name, with its
// ten entry points bound by name in a fixed order. Every method loads the library first when it is
// not loaded. Texts go to the library as zero-terminated Windows-1252 strings; an empty text is an
// empty string, except where a method says it goes as a null pointer. Statuses come back unchanged.
class TFxTEFCliSiTefAPI {
public:
    explicit TFxTEFCliSiTefAPI(const QString &nomeArquivo);   // the library's file name
    ~TFxTEFCliSiTefAPI() { DescarregarCliSiTef(); }
    TFxTEFCliSiTefAPI(const TFxTEFCliSiTefAPI &) = delete;
    TFxTEFCliSiTefAPI &operator=(const TFxTEFCliSiTefAPI &) = delete;

    QString PathDLL() const { return m_pathDLL; }
    void SetPathDLL(const QString &v) { m_pathDLL = v; }
    // PathDLL, a separator when it lacks one, and the file name; the name alone (the system's
    // library search) for an empty PathDLL.
    QString ArquivoBiblioteca() const;

    bool Inicializada() const { return m_inicializada; }
    void SetInicializada(bool v);
    // Binds the entry points in order; the first that fails raises EFxTEFErro
    // "Erro ao carregar a função:<name> de: <file>", those bound before it stay bound.
    void CarregarCliSiTef();
    void DescarregarCliSiTef();

    int ConfiguraIntSiTefInterativo(const QString &enderecoIP, const QString &codigoLoja, const QString &numeroTerminal,
                                    short configuraResultado, const QString &parametrosAdicionais);
    int IniciaFuncaoSiTefInterativo(int modalidade, const QString &valor, const QString &numeroCuponFiscal,
                                    const QString &dataFiscal, const QString &horario, const QString &operador,
                                    const QString &restricoes);
    // The library writes the next command, field type and limits, and up to tamMaxBuffer bytes of text.
    int ContinuaFuncaoSiTefInterativo(short &proximoComando, int &tipoCampo, short &tamanhoMinimo, short &tamanhoMaximo,
                                      char *buffer, int tamMaxBuffer, int continuaNavegacao);
    void FinalizaFuncaoSiTefInterativo(short confirma, const QString &cupomFiscal, const QString &dataFiscal,
                                       const QString &horaFiscal, const QString &paramAdic);
    int DefineMensagemPermanentePinPad(const QString &mensagem);
    int ObtemQuantidadeTransacoesPendentes(const QDateTime &data, const QString &cupomFiscal);   // empty text: null
    // The receive buffer is BufferTamanho bytes; dadosRx gets the first `result` bytes, trailing blanks removed.
    int EnviaRecebeSiTefDireto(short redeDestino, short funcaoSiTef, short offsetCartao, const QString &dadosTx,
                               QString &dadosRx, short &codigoResposta, short tempoEsperaRx, const QString &cupomFiscal,
                               bool confirmar, const QString &operador);
    int ValidaCampoCodigoEmBarras(const QString &dados, short &tipo);
    bool VerificaPresencaPinPad();   // true only for the library's 1
    // A document typed at the PIN pad: 1 CPF, 2 CNPJ, 3 mobile number; other types give nothing.
    QString ObtemDadoPinPadDiretoEx(int tipoDocumento, const QString &chaveAcesso, const QString &identificador);

    // The text of a buffer the library wrote, up to its first zero byte and never beyond its
    // `tamanho` bytes (a library may fill it to its end).
    static QString TextoDoBuffer(const char *buffer, int tamanho);
    static QString TraduzirErro(int sts);
    // The text of a configuration result the manager refuses, empty for the others.
    static QString TextoResultadoConfiguracao(int resultado);
    static QString PromptDocumento(int tipoDocumento);

    static constexpr int BufferTamanho = 20001;
    static constexpr int AreaPinPad = 23;

private:
    enum Entrada {
        eConfiguraIntSiTefInterativoEx, eIniciaFuncaoSiTefInterativo, eContinuaFuncaoSiTefInterativo,
        eFinalizaFuncaoSiTefInterativo, eEscreveMensagemPermanentePinPad, eObtemQuantidadeTransacoesPendentes,
        eValidaCampoCodigoEmBarras, eEnviaRecebeSiTefDireto, eVerificaPresencaPinPad, eObtemDadoPinPadDiretoEx, eTotal
    };
    void carregarFuncao(Entrada e);
    template <typename F> F fn(Entrada e)
    {
        CarregarCliSiTef();
        return reinterpret_cast<F>(m_entradas[e]);
    }

    QString m_nomeArquivo;
    QString m_pathDLL;
    bool m_inicializada = false;
    QLibrary m_lib;
    QFunctionPointer m_entradas[eTotal] = {};
};
