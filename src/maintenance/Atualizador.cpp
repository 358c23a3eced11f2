/*
 * Asks an update service for a new archive, downloads it, checks its MD5, unpacks it and starts
 * the installer found inside. TAtualizador::Execute drives the path: Post fetches the service's
 * working address and then the ciphered answer, LerResposta opens that answer, TDownload fetches
 * the archive and IniciarInstalador hands over and asks the program to quit. Both kinds of
 * transfer wait in aguardar, which keeps the event loop running. fPasta, fArquivo and fMD5 carry
 * the state from step to step, so the private folder has to exist before the download, the
 * unpacking and the installer's start.
 */
#include "maintenance/Atualizador.h"
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/FileUtils.h"
#include "core/InstallSettings.h"
#include "core/MachineId.h"
#include "core/Mensagens.h"
#include "core/SettingsCipher.h"
#include "core/StringUtils.h"
#include "core/UpdateLock.h"
#include "core/VersionInfo.h"
#include "maintenance/UpdateArchive.h"
#include "BuildInfo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QHttpMultiPart>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCaption = QStringLiteral("Atualização");
constexpr int MB_ICONINFORMATION = 64;

// Process-wide replacements, shared by every TAtualizador. While one is empty the real thing is
// used: QNetworkInformation, QProcess::startDetached or the program's own folder.
std::function<bool()> g_online;
std::function<bool(const QString &, const QStringList &, const QString &, QString *)> g_iniciar;
QString g_pastaExecutavel;

// One step of a wait: the real time the event loop runs, and how far a test clock that did not
// move meanwhile is moved.
constexpr int kPassoRealMs = 10;
// With a clock that stands still, each real step of 10 ms counts as 1000 ms, so a time-out of
// 30000 ms ends after 30 steps, about 0.3 s of real time.
constexpr int kPassoMs = 1000;

void prepararRequisicao(QNetworkRequest &r)
{
    r.setRawHeader("Accept", "text/html, */*");
    r.setHeader(QNetworkRequest::UserAgentHeader,
                QStringLiteral("Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0"));
    // Redirects are followed, except from https down to plain http.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Waits for the reply with the event loop running, so windows keep painting. After `timeoutMs` on
// the program clock without a byte moving it gives up (aborts the reply) and returns false.
bool aguardar(QNetworkReply *reply, int timeoutMs)
{
    // Time of the last sign of life. The progress signals move it forward, so the limit applies to
    // silence and not to the length of the whole transfer.
    qint64 ultimo = Clock::elapsedMs();
    QEventLoop loop;
    QTimer passo;
    passo.setSingleShot(true);
    QObject::connect(&passo, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Both directions count as movement: a long upload is not cut off just because the answer has
    // not begun.
    const auto andou = [&ultimo](qint64, qint64) { ultimo = Clock::elapsedMs(); };
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, andou);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, andou);
    // True only means that the reply finished, perhaps with an error, so callers still have to
    // look at error(). The single-shot timer ends each pass of the loop; without it a silent reply
    // would never get back to the time-out test.
    while (!reply->isFinished()) {
        if (Clock::elapsedMs() - ultimo >= timeoutMs) {
            reply->abort();
            return false;
        }
        const qint64 antes = Clock::elapsedMs();
        QElapsedTimer real;
        real.start();
        passo.start(kPassoRealMs);
        loop.exec();
        // The clock is pushed only if it stood still through a full step. When finished ends the
        // loop early, real is still below 10 ms and no program time is added.
        if (Clock::elapsedMs() == antes && real.elapsed() >= kPassoRealMs) Clock::sleep(kPassoMs);
    }
    return true;
}

// Reads errno, so it has to be called before any other call that may change it.
QString textoErro() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A new folder of a unique name for the download and its files, made by us with mode 0700 and
// checked after creation: nobody else can have planted it or a link in it, nor swap the installer.
QString criarPastaPrivada()
{
    // mkdtemp replaces the six X in this very buffer, which is why it is a modifiable copy and is
    // read again below as the folder's path.
    QByteArray modelo = QFile::encodeName(AppPaths::tempDir() + QStringLiteral("/mavopdv-atualizacao-XXXXXX"));
    if (!::mkdtemp(modelo.data()))
        throw EMavoError(QStringLiteral("Não foi possível criar a pasta da atualização em %1: %2").arg(AppPaths::tempDir(), textoErro()));
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test instead of
    // passing for its target.
    struct stat st {};
    if (::lstat(modelo.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700)
        throw EMavoError(QStringLiteral("A pasta da atualização %1 não ficou reservada a este usuário.").arg(QFile::decodeName(modelo)));
    return QFile::decodeName(modelo);
}

// The installer made executable by its owner, without following a link.
void prepararInstalador(const QString &programa)
{
    // O_NOFOLLOW makes the open fail if the last part of the path is a link. The check and the
    // mode change then go through the descriptor, so the file examined is the file changed, even
    // if the name is replaced in between.
    const int fd = ::open(QFile::encodeName(programa).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0700) == 0;
    // Taken before close, which may overwrite errno.
    const QString erro = textoErro();
    if (fd >= 0) ::close(fd);
    if (!ok) throw EMavoError(QStringLiteral("Não foi possível preparar o instalador %1: %2").arg(programa, erro));
}

QString configTexto(TConexao &c, const QString &grupo, const QString &chave, const QString &padrao)
{
    return GetConfig(grupo, chave, padrao, c).toString();
}

// Text that is not a whole number falls back to padrao: " 2 " gives 2, while "abc" or an empty
// value gives the default.
int configInt(TConexao &c, const QString &grupo, const QString &chave, int padrao)
{
    bool ok = false;
    const int v = configTexto(c, grupo, chave, QString::number(padrao)).trimmed().toInt(&ok);
    return ok ? v : padrao;
}

// A small window over the main window while the archive comes down or is unpacked.
class JanelaProgresso {
public:
    // comBarra picks one of two looks: a bold, centred title above a bar for the download, or a
    // plain text line for the unpacking. Without the bar, barra() returns null.
    JanelaProgresso(const QString &titulo, bool comBarra, int altura)
    {
        // The label, layout and bar are children of this frame and are deleted with it, so the raw
        // pointers are valid as long as m_w is.
        m_w = std::make_unique<QFrame>(QApplication::activeWindow(), Qt::Dialog | Qt::FramelessWindowHint);
        m_w->resize(400, altura);
        auto *v = new QVBoxLayout(m_w.get());
        m_label = new QLabel(titulo, m_w.get());
        QFont f = m_label->font();
        f.setBold(comBarra);
        if (comBarra) f.setPointSize(12);
        m_label->setFont(f);
        m_label->setAlignment(comBarra ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
        v->addWidget(m_label, 1);
        if (comBarra) {
            m_barra = new QProgressBar(m_w.get());
            m_barra->setFixedHeight(30);
            v->addWidget(m_barra);
        }
        m_w->show();
    }
    QProgressBar *barra() const { return m_barra; }
    void texto(const QString &t)
    {
        m_label->setText(t);
        // Lets the new text be painted at once, since the caller goes on working without returning
        // to an event loop.
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<QFrame> m_w;   // closed on every path
    QLabel *m_label = nullptr;
    QProgressBar *m_barra = nullptr;
};

} // namespace

// Writes through QSaveFile, which keeps the data in a temporary file until commit, so a broken
// transfer never shows up under FileName. Failures of the transfer return false with the reason in
// Erro; only a missing URL or file name throws.
bool TDownload::Execute()
{
    if (URLDownload.isEmpty()) throw EMavoError(QStringLiteral("Informe a URL"));
    if (FileName.isEmpty()) throw EMavoError(QStringLiteral("Informe o arquivo de destino"));
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(URLDownload)};
    prepararRequisicao(req);
    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly)) {
        Erro = out.errorString();
        return false;
    }
    std::unique_ptr<QNetworkReply> reply(nam.get(req));
    // Each piece is written as it comes in, so the archive is not gathered in memory.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { out.write(reply->readAll()); });
    if (ProgressBar)
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, ProgressBar, [this](qint64 r, qint64 t) {
            // The total is -1 when the server does not tell the length; the bar's maximum is then
            // left as it was.
            if (t > 0) ProgressBar->setMaximum(int(t));
            ProgressBar->setValue(int(r));
        });
    if (!aguardar(reply.get(), TimeoutMs)) {
        Erro = QStringLiteral("O download parou de responder.");
        out.cancelWriting();
        return false;
    }
    // Picks up whatever is still buffered after the last readyRead.
    out.write(reply->readAll());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that the reply carries no HTTP status, as with a file: address, and is
    // accepted. Otherwise only 200 counts, so a partial answer such as 206 is refused.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && status != 200)) {
        Erro = reply->errorString();
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// Keeps only the address of the connection, which must outlive this object.
TAtualizador::TAtualizador(TConexao &conexao) : TAtualizador() { Conector = &conexao; }

// This path holds until Execute gets as far as a download; from then on fArquivo points into the
// private folder.
TAtualizador::TAtualizador()
{
    fArquivo = AppPaths::tempDir() + QStringLiteral("/Atualizador") + QString::fromLatin1(BuildInfo::COD) +
               QStringLiteral(".zlib");
}

void TAtualizador::SetVerificaOnline(std::function<bool()> f) { g_online = std::move(f); }
void TAtualizador::SetIniciarPrograma(std::function<bool(const QString &, const QStringList &, const QString &, QString *)> f)
{
    g_iniciar = std::move(f);
}
void TAtualizador::SetPastaExecutavel(const QString &pasta) { g_pastaExecutavel = pasta; }

// An unknown state, or no backend to ask, counts as online: the requests that follow then find
// out. Disconnected, Local and Site count as offline.
bool TAtualizador::Online()
{
    if (g_online) return g_online();
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        if (auto *ni = QNetworkInformation::instance())
            return ni->reachability() == QNetworkInformation::Reachability::Online ||
                   ni->reachability() == QNetworkInformation::Reachability::Unknown;
    return true;
}

// For example "/opt/minha loja" becomes "/opt/minha|loja".
QString TAtualizador::CodificarPasta(const QString &pasta)
{
    QString p = pasta;
    p.replace(QLatin1Char(' '), QLatin1Char('|')).replace(QLatin1Char(':'), QLatin1Char('^')).replace(QLatin1Char('\\'), QLatin1Char('~'));
    return p;
}

// alfabeto and chave count from 1 and must lie within alphabet 5, because at() does not check its
// index. With alfabeto 6 and chave 2 the prefix is the characters at indexes 5 and 1, which
// LerResposta turns back into 6 and 2.
QString TAtualizador::MontarToken(const QString &texto, int alfabeto, int chave)
{
    const QString a5 = AlfabetoCifra(5);
    const QString cifrado = Criptografar(texto, chave, alfabeto);
    return CodificarURL(QString(a5.at(alfabeto - 1)) + a5.at(chave - 1) + cifrado);
}

QString TAtualizador::LerResposta(const QString &resposta)
{
    const QString a5 = AlfabetoCifra(5);
    if (resposta.size() < 2) throw EMavoError(QStringLiteral("Resposta inválida do serviço de atualização."));
    // indexOf gives -1 for a character outside the alphabet, so the sum is 0 and the test below
    // rejects it.
    const int alfabeto = int(a5.indexOf(resposta.at(0))) + 1;
    const int chave = int(a5.indexOf(resposta.at(1))) + 1;
    if (alfabeto < 1 || chave < 1) throw EMavoError(QStringLiteral("Resposta inválida do serviço de atualização."));
    return Descriptografar(resposta.mid(2), chave, alfabeto);
}

// Tries up to TentativasHttp times and returns the first body that is not empty, or an empty
// string when no try brings one. With the defaults, a silent service takes 3 x 30000 ms on the
// program clock.
QString TAtualizador::Post(const QString &url, const QString &campo, const QString &valor)
{
    QNetworkAccessManager nam;
    for (int tentativa = 0; tentativa < TentativasHttp; ++tentativa) {
        QNetworkRequest req{QUrl(url)};
        prepararRequisicao(req);
        // Built anew for each try, because the previous one is deleted together with its reply.
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart parte;
        parte.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(campo));
        parte.setBody(valor.toUtf8());
        multi->append(parte);
        std::unique_ptr<QNetworkReply> reply(nam.post(req, multi));
        // The parts must live until the transfer ends, so the reply becomes their owner.
        multi->setParent(reply.get());
        if (aguardar(reply.get(), TimeoutHttpMs) && reply->error() == QNetworkReply::NoError) {
            const QString corpo = QString::fromUtf8(reply->readAll());
            if (!corpo.isEmpty()) return corpo;
        }
    }
    return {};
}

// The test for an empty fPasta matters: QDir with an empty path means the current folder, and that
// would be deleted. Clearing the member makes a second call do nothing.
void TAtualizador::removerPasta()
{
    // Ours and closed to others; a link in it is removed, never followed.
    if (!fPasta.isEmpty()) QDir(fPasta).removeRecursively();
    fPasta.clear();
}

// Needs the archive already unpacked in fPasta. A failed start throws, so that Execute's catch
// undoes the lock and removes the folder.
void TAtualizador::IniciarInstalador()
{
    const QString programa = fPasta + QStringLiteral("/Atualizador");
    prepararInstalador(programa);
    const TConexao::Params p = Conector ? Conector->params() : TConexao::Params{};
    const QString pastaExe = g_pastaExecutavel.isEmpty() ? QCoreApplication::applicationDirPath() : g_pastaExecutavel;
    const QStringList args = {p.host, QString::number(p.port), p.database, p.user, p.password, p.database,
                              QString::number(ChaveConfig()), CodificarPasta(pastaExe)};
    QString erro;
    bool iniciou = false;
    if (g_iniciar) {
        iniciou = g_iniciar(programa, args, fPasta, &erro);
    } else {
        qint64 pid = 0;
        // Detached, because the installer has to go on after this program has quit. Its working
        // folder is fPasta, which is therefore left in place on success.
        iniciou = QProcess::startDetached(programa, args, fPasta, &pid);
        if (!iniciou) erro = QStringLiteral("Não foi possível iniciar ") + programa;
    }
    // Without the installer nobody would ever lift the lock.
    if (!iniciou) throw EMavoError(erro);
    UserInteraction::instance().requestQuit();
}

// Needs Conector and CNPJ set beforehand. A check skipped for its date or for being offline
// returns the default saSemAtualizacao without a message, while errors come out as EMavoError.
TRetornoAtualizacao TAtualizador::Execute(TTipoAtualizador tipo)
{
    TRetornoAtualizacao r;
    TConfigIni &cfg = TConfigIni::GetInstance();
    // Only the automatic check is limited to once a day. The date is stored at the very end, so an
    // unreachable service, a corrupt archive or an exception leaves the next automatic check free
    // to run on the same day.
    if (tipo == TTipoAtualizador::Automatica && cfg.UltChecAtualizacao() == Clock::today()) return r;
    if (!Online()) return r;
    try {
        const QString texto = CNPJ + QLatin1Char('!') + QString::fromLatin1(BuildInfo::COD) + QLatin1Char('!') +
                              GetFileVersion(ExecutavelPrograma());
        // The upper bound is excluded: alfabeto is 5 to 8 and chave, below, 1 to 5.
        const int alfabeto = QRandomGenerator::global()->bounded(5, 9);
        const int chave = QRandomGenerator::global()->bounded(1, 6);
        const QString token = MontarToken(texto, alfabeto, chave);

        const QString padrao = InstallSettings::urlAtualizacao().isEmpty() ? QString()
                                                                            : InstallSettings::urlAtualizacao() + QStringLiteral("services.php");
        const QString url = configTexto(*Conector, QStringLiteral("InfoGeral"), QStringLiteral("url"), padrao);
        const QString endereco = Post(url, QStringLiteral("serv"), QStringLiteral("atualizar"));
        // An empty string from failed tries also ends here, and the day is not marked as checked.
        if (!endereco.contains(QStringLiteral(".com"))) {
            r.Mensagem = QStringLiteral("Não foi possível verificar se o sistema tem atualizações disponíveis.");
            MsgBox(r.Mensagem, kCaption, MB_ICONINFORMATION);
            return r;
        }
        const QString resposta = Post(endereco.trimmed(), QStringLiteral("line"), token);
        if (resposta.isEmpty()) {
            r.Mensagem = QStringLiteral("Esta versão do sistema não possui atualizações disponíveis.");
            MsgBox(r.Mensagem, kCaption, MB_ICONINFORMATION);
        } else {
            const QString conteudo = LerResposta(resposta.trimmed());
            // The first 32 characters are the MD5 in hexadecimal; everything after them is the
            // archive's address.
            fMD5 = conteudo.left(32);
            const QString enderecoArquivo = conteudo.mid(32).trimmed();

            // Names and sizes come from the download: everything stays in a private folder of ours.
            fPasta = criarPastaPrivada();
            fArquivo = fPasta + QStringLiteral("/Atualizador") + QString::fromLatin1(BuildInfo::COD) + QStringLiteral(".zlib");
            {
                // The block closes the window before the checksum test and its message box, and
                // also when the download throws.
                JanelaProgresso janela(QStringLiteral("Download em andamento"), true, 200);
                TDownload d;
                d.URLDownload = enderecoArquivo;
                d.FileName = fArquivo;
                d.ProgressBar = janela.barra();
                d.TimeoutMs = TimeoutHttpMs;
                if (!d.Execute()) throw EMavoError(QStringLiteral("Falha no download da atualização.\r") + d.Erro);
            }
            // Compared in upper case, since the service and MD5Arquivo may write the hexadecimal
            // letters differently.
            if (MD5Arquivo(fArquivo).toUpper() != fMD5.toUpper()) {
                r.Situacao = TSituacaoAtualizacao::saAtualizacaoPendente;
                r.Mensagem = QStringLiteral("O arquivo de atualização está corrompido.");
                removerPasta();
                MsgBox(r.Mensagem, kCaption, MB_ICONINFORMATION);
                return r;
            }
            {
                JanelaProgresso janela(QString(), false, 80);
                UpdateArchive::Descompactar(fArquivo, fPasta, [&janela](int i, int n) {
                    janela.texto(QStringLiteral("Descompactando: %1 de %2").arg(i).arg(n));
                });
            }
            const int qtdeServ = configInt(*Conector, QStringLiteral("MYSQL"), QStringLiteral("QTDESERV"), 1);
            const int idServ = configInt(*Conector, QStringLiteral("MYSQL"), QStringLiteral("IDSERV"), 1);
            const int versaoBD = configInt(*Conector, QStringLiteral("MYSQL"), QStringLiteral("VERSAO_BD"), 0);
            const QString versaoAtual = configTexto(*Conector, QString::fromLatin1(BuildInfo::COD),
                                                    QStringLiteral("VersaoAtual"), QStringLiteral("0.0.0.0"));
            // For example, idServ 2 with qtdeServ 3 is secondary, but idServ 2 with qtdeServ 1 is
            // not. A secondary one skips the lock below and still runs the installer.
            const bool secundario = idServ != 1 && qtdeServ > 1;
            if (!secundario && versaoBD <= VersaoBD) {
                const int cmp = CompararVersao(versaoAtual, GetFileVersion(ExecutavelPrograma()));
                if (cmp == 0 || cmp == 2) {
                    // The lock outlasts this object: after a good start it is left for the
                    // installer to lift, and after a failure the catch below lifts it through a
                    // new object.
                    TTravaAtualizacao trava(*Conector);
                    trava.BloquearBanco();
                    trava.DerrubarConexoes();
                }
            }
            r.Situacao = TSituacaoAtualizacao::saAtualizando;
            r.Mensagem = QStringLiteral("Fazendo download.");
            IniciarInstalador();
        }
        cfg.SetUltChecAtualizacao(Clock::today());
        return r;
    } catch (const std::exception &e) {
        // Tried whichever step failed, even before any lock was set. An error here is dropped, so
        // that the folder is still removed and the first error is the one reported.
        try {
            if (Conector) TTravaAtualizacao(*Conector).LiberaConexoes();
        } catch (const std::exception &) {
        }
        removerPasta();
        // EMavoError has its text in message(); for other exceptions what() is read as UTF-8.
        const auto *m = dynamic_cast<const EMavoError *>(&e);
        throw EMavoError(QStringLiteral("TAtualizador.Execute: \r") + (m ? m->message() : QString::fromUtf8(e.what())));
    }
}
