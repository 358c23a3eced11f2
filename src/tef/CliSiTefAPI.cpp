/*
 * Lends Qt code the C entry points of a payment client library. Each wrapper copies its texts to
 * Windows-1252, asks fn for the address it needs and calls it through the signature it declares in
 * F. fn goes through CarregarCliSiTef, so the first call loads the file and binds the whole table,
 * and later ones find it ready. Binding state lives in m_lib, m_entradas and m_inicializada, which
 * loading and unloading must keep in step. The static functions touch no library: they build
 * prompts, read buffers and turn statuses into messages.
 */
#include "tef/CliSiTefAPI.h"
#include "core/Clock.h"
#include "core/Windows1252.h"
#include "tef/TEFErros.h"

namespace {
// The order must be that of the enum Entrada, because carregarFuncao uses one index for both the
// name and the address. The static_assert in CarregarCliSiTef checks the count only: two swapped
// names would still compile, and each would be called through the other's signature.
const char *const kNomes[] = {"ConfiguraIntSiTefInterativoEx",  "IniciaFuncaoSiTefInterativo",
                              "ContinuaFuncaoSiTefInterativo",  "FinalizaFuncaoSiTefInterativo",
                              "EscreveMensagemPermanentePinPad", "ObtemQuantidadeTransacoesPendentes",
                              "ValidaCampoCodigoEmBarras",      "EnviaRecebeSiTefDireto",
                              "VerificaPresencaPinPad",         "ObtemDadoPinPadDiretoEx"};

// A zero-terminated Windows-1252 copy of a text that lives for the call.
struct TTexto {
    // Owns the bytes, so a pointer from p() or ouNulo() is valid only while this object lives. The
    // non-const data() detaches the array, so the library gets memory that no other QByteArray
    // shares.
    explicit TTexto(const QString &t) : b(TextoParaCP1252(t)) {}
    char *p() { return b.data(); }                          // "" for an empty text
    char *ouNulo() { return b.isEmpty() ? nullptr : b.data(); }
    QByteArray b;
};

// Removes blanks at the end only. Leading ones stay, since ObtemDadoPinPadDiretoEx afterwards cuts
// by position.
QString semBrancosFinais(QString s)
{
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}
}

TFxTEFCliSiTefAPI::TFxTEFCliSiTefAPI(const QString &nomeArquivo) : m_nomeArquivo(nomeArquivo) {}

QString TFxTEFCliSiTefAPI::ArquivoBiblioteca() const
{
    // Only '/' counts as a closing separator: "/opt/tef" and "/opt/tef/" lead to the same file.
    if (m_pathDLL.isEmpty()) return m_nomeArquivo;
    return m_pathDLL.endsWith(QLatin1Char('/')) ? m_pathDLL + m_nomeArquivo : m_pathDLL + QLatin1Char('/') + m_nomeArquivo;
}

void TFxTEFCliSiTefAPI::SetInicializada(bool v)
{
    // Compares with the flag, not with the library: after a binding that failed half way the flag
    // is still false, so SetInicializada(false) returns here, while a direct DescarregarCliSiTef
    // does release the library.
    if (v == m_inicializada) return;
    if (v) CarregarCliSiTef();
    else DescarregarCliSiTef();
}

void TFxTEFCliSiTefAPI::carregarFuncao(Entrada e)
{
    // An address bound earlier is kept, so a new attempt after a failure goes on from the missing
    // entry.
    if (m_entradas[e]) return;
    // The path is read only while nothing is loaded; a SetPathDLL made later counts from the next
    // load after DescarregarCliSiTef.
    if (!m_lib.isLoaded()) {
        m_lib.setFileName(ArquivoBiblioteca());
        m_lib.load();
    }
    // A file that does not load and a name it lacks both leave the address null and end in the
    // same exception. When the file is the problem, the message names the first entry point.
    if (m_lib.isLoaded()) m_entradas[e] = m_lib.resolve(kNomes[e]);
    if (!m_entradas[e])
        throw EFxTEFErro(QStringLiteral("Erro ao carregar a função:%1 de: %2").arg(QLatin1String(kNomes[e]), ArquivoBiblioteca()));
}

void TFxTEFCliSiTefAPI::CarregarCliSiTef()
{
    // fn comes here before each library call, so the bound case has to be cheap.
    if (m_inicializada) return;
    static_assert(sizeof kNomes / sizeof *kNomes == eTotal);
    for (int i = 0; i < eTotal; ++i) carregarFuncao(Entrada(i));
    // Set only when the whole table is bound; an exception in the loop leaves it false and the
    // next call tries again.
    m_inicializada = true;
}

void TFxTEFCliSiTefAPI::DescarregarCliSiTef()
{
    // Both are tested because a failed binding can leave the library loaded with the flag still
    // false.
    if (!m_inicializada && !m_lib.isLoaded()) return;
    // The addresses point into the library and die with it. One left here would be skipped by
    // carregarFuncao after a reload and then called.
    for (auto &e : m_entradas) e = nullptr;
    if (m_lib.isLoaded()) m_lib.unload();
    m_inicializada = false;
}

int TFxTEFCliSiTefAPI::ConfiguraIntSiTefInterativo(const QString &enderecoIP, const QString &codigoLoja,
                                                   const QString &numeroTerminal, short configuraResultado,
                                                   const QString &parametrosAdicionais)
{
    using F = int (*)(char *, char *, char *, short, char *);
    TTexto ip(enderecoIP), loja(codigoLoja), terminal(numeroTerminal), adicionais(parametrosAdicionais);
    return fn<F>(eConfiguraIntSiTefInterativoEx)(ip.p(), loja.p(), terminal.p(), configuraResultado, adicionais.p());
}

int TFxTEFCliSiTefAPI::IniciaFuncaoSiTefInterativo(int modalidade, const QString &valor, const QString &numeroCuponFiscal,
                                                   const QString &dataFiscal, const QString &horario,
                                                   const QString &operador, const QString &restricoes)
{
    using F = int (*)(int, char *, char *, char *, char *, char *, char *);
    TTexto v(valor), cupom(numeroCuponFiscal), data(dataFiscal), hora(horario), op(operador), r(restricoes);
    return fn<F>(eIniciaFuncaoSiTefInterativo)(modalidade, v.p(), cupom.p(), data.p(), hora.p(), op.p(), r.p());
}

// The references go on as pointers, so the library reads and writes the caller's own variables.
// The buffer goes as raw bytes without conversion; TextoDoBuffer turns its content into text.
// tamMaxBuffer must not exceed the real size of the buffer.
int TFxTEFCliSiTefAPI::ContinuaFuncaoSiTefInterativo(short &proximoComando, int &tipoCampo, short &tamanhoMinimo,
                                                     short &tamanhoMaximo, char *buffer, int tamMaxBuffer,
                                                     int continuaNavegacao)
{
    using F = int (*)(short *, int *, short *, short *, char *, int, int);
    return fn<F>(eContinuaFuncaoSiTefInterativo)(&proximoComando, &tipoCampo, &tamanhoMinimo, &tamanhoMaximo, buffer,
                                                 tamMaxBuffer, continuaNavegacao);
}

// No status comes back to the caller.
void TFxTEFCliSiTefAPI::FinalizaFuncaoSiTefInterativo(short confirma, const QString &cupomFiscal, const QString &dataFiscal,
                                                      const QString &horaFiscal, const QString &paramAdic)
{
    using F = int (*)(short, char *, char *, char *, char *);
    TTexto cupom(cupomFiscal), data(dataFiscal), hora(horaFiscal), adic(paramAdic);
    fn<F>(eFinalizaFuncaoSiTefInterativo)(confirma, cupom.p(), data.p(), hora.p(), adic.p());
}

int TFxTEFCliSiTefAPI::DefineMensagemPermanentePinPad(const QString &mensagem)
{
    using F = int (*)(char *);
    TTexto m(mensagem);
    return fn<F>(eEscreveMensagemPermanentePinPad)(m.p());
}

int TFxTEFCliSiTefAPI::ObtemQuantidadeTransacoesPendentes(const QDateTime &data, const QString &cupomFiscal)
{
    using F = int (*)(char *, char *);
    // 9 March 2024 goes as "20240309". An invalid date formats to an empty text and so reaches the
    // library as a null pointer.
    TTexto d(data.toString(QStringLiteral("yyyyMMdd"))), cupom(cupomFiscal);
    return fn<F>(eObtemQuantidadeTransacoesPendentes)(d.ouNulo(), cupom.ouNulo());
}

int TFxTEFCliSiTefAPI::EnviaRecebeSiTefDireto(short redeDestino, short funcaoSiTef, short offsetCartao,
                                              const QString &dadosTx, QString &dadosRx, short &codigoResposta,
                                              short tempoEsperaRx, const QString &cupomFiscal, bool confirmar,
                                              const QString &operador)
{
    using F = int (*)(short, short, short, char *, short, char *, short, short *, short, char *, char *, char *, char *, short);
    TTexto tx(dadosTx), cupom(cupomFiscal), op(operador);
    TTexto data(Clock::now().toString(QStringLiteral("yyyyMMdd"))), hora(Clock::now().toString(QStringLiteral("HHmmss")));
    // The size goes to the library as a short: 20001 fits, but a BufferTamanho above 32767 would
    // not.
    QByteArray rx(BufferTamanho, '\0');
    // The length sent counts the closing zero: 10 characters give 11, and an empty text gives a
    // null pointer with length 1. A result of zero or less empties dadosRx, so no earlier answer
    // stays in it.
    const int r = fn<F>(eEnviaRecebeSiTefDireto)(redeDestino, funcaoSiTef, offsetCartao, tx.ouNulo(), short(tx.b.size() + 1),
                                                 rx.data(), short(BufferTamanho), &codigoResposta, tempoEsperaRx,
                                                 cupom.ouNulo(), data.p(), hora.p(), op.p(), short(confirmar ? 1 : 0));
    // The result counts the bytes received; never more than the buffer holds.
    dadosRx = r > 0 ? semBrancosFinais(CP1252ParaTexto(rx.left(qMin(r, BufferTamanho)))) : QString();
    return r;
}

int TFxTEFCliSiTefAPI::ValidaCampoCodigoEmBarras(const QString &dados, short &tipo)
{
    using F = int (*)(char *, short *);
    TTexto d(dados);
    return fn<F>(eValidaCampoCodigoEmBarras)(d.ouNulo(), &tipo);
}

bool TFxTEFCliSiTefAPI::VerificaPresencaPinPad()
{
    using F = int (*)();
    return fn<F>(eVerificaPresencaPinPad)() == 1;
}

QString TFxTEFCliSiTefAPI::PromptDocumento(int tipoDocumento)
{
    // The prompts go to the library as they stand, padding blanks included. CNPJ is asked in two
    // parts, 8 and 6 digits, which is why its answer is cut differently in
    // ObtemDadoPinPadDiretoEx.
    switch (tipoDocumento) {
    case 1: return QStringLiteral("011111DIGITE O CPF                    CONFIRME O CPF  |xxx.xxx.xxx-xx  ");
    case 2:
        return QStringLiteral("020808CNPJ Entre os 8 digitos iniciais Confirma os 8 ?|xx.xxx.xxx/     "
                              "0606CNPJ Entre os 6 digitos finais  Confirma os 6 ? |xxxx-xx         ");
    case 3: return QStringLiteral("011111NUMERO CELULAR                  CONFIRME NUMERO |(xx) xxxxx-xxxx  ");
    default: return {};
    }
}

QString TFxTEFCliSiTefAPI::ObtemDadoPinPadDiretoEx(int tipoDocumento, const QString &chaveAcesso, const QString &identificador)
{
    const QString prompt = PromptDocumento(tipoDocumento);
    // An unknown type ends here, before fn would load the library.
    if (prompt.isEmpty()) return {};
    using F = int (*)(char *, char *, char *, char *);
    TTexto chave(chaveAcesso), id(identificador), p(prompt);
    char area[AreaPinPad] = {};
    // Any status but 0 gives the same empty text as an unknown type; the caller cannot tell them
    // apart.
    if (fn<F>(eObtemDadoPinPadDiretoEx)(chave.p(), id.p(), p.p(), area) != 0) return {};
    // The area may be filled to its end: read no further than it.
    QString dado = semBrancosFinais(TextoDoBuffer(area, AreaPinPad)).mid(4, tipoDocumento == 2 ? 19 : 14);
    // Takes out the two characters between the parts: after the first four are skipped,
    // "12345678", two characters and "000195" become "12345678000195".
    if (tipoDocumento == 2) dado.remove(8, 2);
    return dado;
}

QString TFxTEFCliSiTefAPI::TextoDoBuffer(const char *buffer, int tamanho)
{
    // tamanho must not be negative: as a size_t it would become huge and lift the limit.
    return CP1252ParaTexto(QByteArray(buffer, qsizetype(qstrnlen(buffer, size_t(tamanho)))));
}

QString TFxTEFCliSiTefAPI::TraduzirErro(int sts)
{
    // -5 has an empty text on purpose of the table, while an unlisted negative such as -7 gives
    // the internal error with its number. Zero falls in the default too and reads as a refusal, so
    // this is for failed statuses only.
    switch (sts) {
    case -1: return QStringLiteral("Módulo não inicializado");
    case -2: return QStringLiteral("Operação cancelada pelo operador");
    case -3: return QStringLiteral("Fornecido um código de função inválido");
    case -4: return QStringLiteral("Falta de memória para rodar a função");
    case -5: return {};
    case -6: return QStringLiteral("Operação cancelada pelo usuário");
    case -40: return QStringLiteral("Transação negada pelo SiTef");
    case -43: return QStringLiteral("Falha no pinpad");
    case -50: return QStringLiteral("Transação não segura");
    case -100: return QStringLiteral("Result interno do módulo");
    default:
        return sts < 0 ? QStringLiteral("Erros detectados internamente pela rotina (%1)").arg(sts)
                       : QStringLiteral("Negada pelo autorizador (%1)").arg(sts);
    }
}

QString TFxTEFCliSiTefAPI::TextoResultadoConfiguracao(int resultado)
{
    // Unlisted results, such as 0, 4 or 9, give an empty text.
    switch (resultado) {
    case 1: return QStringLiteral("Endereço IP inválido ou não resolvido");
    case 2: return QStringLiteral("Código da loja inválido");
    case 3: return QStringLiteral("Código de terminal inválido");
    case 6: return QStringLiteral("Erro na inicialização do TCP/IP");
    case 7: return QStringLiteral("Falta de memória");
    case 8: return QStringLiteral("Não encontrou a CliSiTef ou ela está com problemas");
    case 10:
        return QStringLiteral("Erro de acesso na pasta CliSiTef (possível falta de permissão para escrita) \r\n"
                              "ou o PinPad não está devidamente configurado no arquivo CliSiTef.ini \r\n"
                              "ou parâmetros IdLoja e IdTerminal inválidos");
    case 11: return QStringLiteral("Dados inválidos passados pela automação.");
    case 12: return QStringLiteral("Modo seguro não ativo (possível falta de configuração no servidor SiTef do arquivo .cha).");
    case 13: return QStringLiteral("Caminho da DLL inválido (o caminho completo das bibliotecas está muito grande).");
    default: return {};
    }
}
