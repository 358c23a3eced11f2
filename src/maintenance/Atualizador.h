#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class TConexao;
class QProgressBar;

enum class TTipoAtualizador { Manual, Automatica };
enum class TSituacaoAtualizacao { saSemAtualizacao, saAtualizacaoPendente, saAtualizando, saAtualizacaoConcluida };

struct TRetornoAtualizacao {
    TSituacaoAtualizacao Situacao = TSituacaoAtualizacao::saSemAtualizacao;
    QString Mensagem;
};

// Downloads one address into a file, driving a progress bar, with the event loop running.
class TDownload {
public:
    QString URLDownload;
    QString FileName;
    QProgressBar *ProgressBar = nullptr;
    int TimeoutMs = 30000;     // no data for this long (program clock) ends the download
    // True when the whole file arrived; raises "Informe a URL" / "Informe o arquivo de destino".
    bool Execute();
    QString Erro;
};

// The program's self-update from the update service.
class TAtualizador {
public:
    TAtualizador();
    explicit TAtualizador(TConexao &conexao);

    TConexao *Conector = nullptr;
    int VersaoBD = 0;
    // The company's CNPJ of the request token (the company record's, without punctuation).
    QString CNPJ;

    TRetornoAtualizacao Execute(TTipoAtualizador tipo);

    QString ArquivoAtualizacao() const { return fArquivo; }

    // Seams: whether the machine is online, how the installer starts, the folder it updates.
    static void SetVerificaOnline(std::function<bool()> f);
    static void SetIniciarPrograma(std::function<bool(const QString &programa, const QStringList &args,
                                                      const QString &pasta, QString *erro)> f);
    static void SetPastaExecutavel(const QString &pasta);
    static bool Online();
    // The folder argument of the installer: " " -> "|", ":" -> "^", "\" -> "~".
    static QString CodificarPasta(const QString &pasta);
    // Request token: two choice characters from alphabet 5, then the ciphered text, percent-encoded.
    static QString MontarToken(const QString &texto, int alfabeto, int chave);
    // The answer: the choice from its first two characters, then the deciphered rest.
    static QString LerResposta(const QString &resposta);

    int TentativasHttp = 3;
    int TimeoutHttpMs = 30000;   // per attempt, on the program clock (core/Clock.h)

private:
    QString Post(const QString &url, const QString &campo, const QString &valor);
    void IniciarInstalador();
    void removerPasta();

    QString fArquivo;       // the downloaded archive
    QString fPasta;         // a new folder of ours (0700) for the archive and its files
    QString fMD5;
};
