/*
 * Forwards SAT commands to a shared library bound symbol by symbol at run time; a base model
 * without a library answers with empty replies. LoadDLLFunctions must have succeeded before a
 * command method runs, since the commands call straight through the bound pointers. A command
 * first copies the session number and, where it needs one, the activation code on the calling
 * thread, then hands a lambda to chamarSemTravar, which returns a copy of the reply.
 * UnLoadDLLFunctions closes the library and clears the pointers, so that the next load binds them
 * afresh.
 */
#include "sat/FxSATClass.h"

#include "core/DeviceWait.h"
#include "sat/FxSAT.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <dlfcn.h>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// While a library call runs no window may close: the reply would have nobody to go to.
class TBloqueiaFechar : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Returning true stops the event before the window sees it, and ignore() marks the close
        // as refused, so the window stays open. Other events pass through untouched.
        if (e->type() == QEvent::Close) {
            e->ignore();
            return true;
        }
        return false;
    }
};

// Runs the library call on a worker thread; the calling (GUI) thread pumps paint and timer
// events, no user input, until it returns. There is no time-out of ours: a sale may be in
// progress inside the device, and the library bounds its own calls.
QByteArray chamarSemTravar(const std::function<const char *()> &chamada)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, or away from its thread, there are no events to pump from
    // here: the call runs directly and blocks its caller, and an exception propagates by itself.
    if (!app || QThread::currentThread() != app->thread()) {
        const char *r = chamada();
        return r ? QByteArray(r) : QByteArray();
    }
    // The worker reaches these locals by reference, so they must outlive it: nothing may return
    // from here before the join.
    std::mutex m;
    std::condition_variable cv;
    bool fim = false;
    QByteArray resposta;
    std::exception_ptr erro;
    // An exception leaving the thread's own function would end the program through std::terminate,
    // so it is kept in erro and raised again on the calling thread.
    std::thread t([&] {
        try {
            const char *r = chamada();
            resposta = r ? QByteArray(r) : QByteArray();   // the library's buffer lives until its next call
        } catch (...) {
            erro = std::current_exception();
        }
        // Setting fim under the mutex pairs with the predicate of wait_for: the notification
        // cannot slip in between its test and its sleep, and whoever sees fim also sees resposta
        // and erro complete.
        std::lock_guard<std::mutex> l(m);
        fim = true;
        cv.notify_one();
    });
    {
        DeviceWait::TDeviceWaitGuard espera;
        TBloqueiaFechar filtro;
        app->installEventFilter(&filtro);
        for (;;) {
            // Pumped before the lock is taken, so a slow repaint does not hold up the worker when
            // it wants to report its end.
            DeviceWait::pump();
            std::unique_lock<std::mutex> l(m);
            // Waits 10 ms at most before pumping again; a notification cuts the wait short. A call
            // of 2 seconds thus gives at most about 200 rounds of events.
            if (cv.wait_for(l, std::chrono::milliseconds(10), [&] { return fim; }))
                break;
        }
        app->removeEventFilter(&filtro);
    }
    // Destroying a std::thread that is still joinable would end the program, so the join comes
    // before the rethrow below.
    t.join();
    if (erro)
        std::rethrow_exception(erro);
    return resposta;
}

} // namespace

// ---- the base model --------------------------------------------------------------------------

TFxSATClass::TFxSATClass(TFxSAT *dono)
    : fpSAT(dono ? *dono : throw EFxSATErro(QStringLiteral("Essa Classe deve ser instanciada por TFxSAT")))
{
}

TFxSATClass::~TFxSATClass() = default;

// The base model is never initialised (the component refuses satNenhum): nothing to carry out.
QByteArray TFxSATClass::AssociarAssinatura(const QByteArray &, const QByteArray &) { return {}; }
QByteArray TFxSATClass::AtivarSAT(int, const QByteArray &, int) { return {}; }
QByteArray TFxSATClass::AtualizarSoftwareSAT() { return {}; }
QByteArray TFxSATClass::BloquearSAT() { return {}; }
QByteArray TFxSATClass::CancelarUltimaVenda(const QByteArray &, const QByteArray &) { return {}; }
QByteArray TFxSATClass::ComunicarCertificadoICPBRASIL(const QByteArray &) { return {}; }
QByteArray TFxSATClass::ConfigurarInterfaceDeRede(const QByteArray &) { return {}; }
QByteArray TFxSATClass::ConsultarNumeroSessao(int) { return {}; }
QByteArray TFxSATClass::ConsultarSAT() { return {}; }
QByteArray TFxSATClass::ConsultarStatusOperacional() { return {}; }
QByteArray TFxSATClass::DesbloquearSAT() { return {}; }
QByteArray TFxSATClass::EnviarDadosVenda(const QByteArray &) { return {}; }
QByteArray TFxSATClass::ExtrairLogs() { return {}; }
QByteArray TFxSATClass::TesteFimAFim(const QByteArray &) { return {}; }
QByteArray TFxSATClass::TrocarCodigoDeAtivacao(const QByteArray &, int, const QByteArray &) { return {}; }

// ---- the device maker's library --------------------------------------------------------------

TFxSATDinamico::TFxSATDinamico(TFxSAT *dono, const QString &nome) : TFxSATClass(dono) { m_modeloStr = nome; }

// A virtual call in a destructor runs this class's own version, so an override in a derived class
// would not be reached from here.
TFxSATDinamico::~TFxSATDinamico() { UnLoadDLLFunctions(); }

// Binds the fifteen functions or throws at the first one that fails; those bound before it stay
// bound and the library stays open. Calling it again is cheap, because FunctionDetect skips what
// is already bound.
void TFxSATDinamico::LoadDLLFunctions()
{
    // The cast lets one routine fill pointers of different signatures. Nothing checks a signature
    // against the library, so the types declared in the header must match what it exports.
    auto bind = [this](const char *nome, auto &ponteiro) { FunctionDetect(nome, reinterpret_cast<void **>(&ponteiro)); };
    bind("AssociarAssinatura", fAssociarAssinatura);
    bind("AtivarSAT", fAtivarSAT);
    bind("AtualizarSoftwareSAT", fAtualizarSoftwareSAT);
    bind("BloquearSAT", fBloquearSAT);
    bind("CancelarUltimaVenda", fCancelarUltimaVenda);
    bind("ComunicarCertificadoICPBRASIL", fComunicarCertificadoICPBRASIL);
    bind("ConfigurarInterfaceDeRede", fConfigurarInterfaceDeRede);
    bind("ConsultarNumeroSessao", fConsultarNumeroSessao);
    bind("ConsultarSAT", fConsultarSAT);
    bind("ConsultarStatusOperacional", fConsultarStatusOperacional);
    bind("DesbloquearSAT", fDesbloquearSAT);
    bind("EnviarDadosVenda", fEnviarDadosVenda);
    bind("ExtrairLogs", fExtrairLogs);
    bind("TesteFimAFim", fTesteFimAFim);
    bind("TrocarCodigoDeAtivacao", fTrocarCodigoDeAtivacao);
}

// The pointers are cleared along with the handle: they would point into unmapped code, and
// FunctionDetect, which leaves a non-null pointer alone, would not bind them again.
void TFxSATDinamico::UnLoadDLLFunctions()
{
    if (m_lib)
        dlclose(m_lib);
    m_lib = nullptr;
    fAssociarAssinatura = nullptr;
    fAtivarSAT = nullptr;
    fAtualizarSoftwareSAT = nullptr;
    fBloquearSAT = nullptr;
    fCancelarUltimaVenda = nullptr;
    fComunicarCertificadoICPBRASIL = nullptr;
    fConfigurarInterfaceDeRede = nullptr;
    fConsultarNumeroSessao = nullptr;
    fConsultarSAT = nullptr;
    fConsultarStatusOperacional = nullptr;
    fDesbloquearSAT = nullptr;
    fEnviarDadosVenda = nullptr;
    fExtrairLogs = nullptr;
    fTesteFimAFim = nullptr;
    fTrocarCodigoDeAtivacao = nullptr;
}

// The first call opens the library and the later ones share its handle. A changed NomeDLL
// therefore takes effect only after UnLoadDLLFunctions.
void TFxSATDinamico::FunctionDetect(const char *nome, void **ponteiro)
{
    if (*ponteiro)
        return;
    const QString biblioteca = fpSAT.NomeDLL();
    // a name with a folder is that file; a bare name is left to the system's library search
    const bool comPasta = biblioteca.contains(QLatin1Char('/'));
    if (comPasta && !QFileInfo::exists(biblioteca))
        throw EFxSATErro(QStringLiteral("Arquivo não encontrado: ") + biblioteca);
    // RTLD_NOW resolves the library's undefined symbols while loading, so a missing dependency
    // shows up here and not in the middle of a sale. RTLD_LOCAL keeps its symbols out of the
    // lookup for libraries loaded later.
    if (!m_lib)
        m_lib = dlopen(QFile::encodeName(biblioteca).constData(), RTLD_NOW | RTLD_LOCAL);
    // The handle is tested first because dlsym takes a null handle as the default search scope and
    // could find a function of that name elsewhere. A library that did not open and a function it
    // lacks end in the same error.
    void *f = m_lib ? dlsym(m_lib, nome) : nullptr;
    if (!f) {
        *ponteiro = nullptr;
        throw EFxSATErro(QStringLiteral("Erro ao carregar a função: %1 na Biblioteca: %2").arg(QString::fromLatin1(nome), biblioteca));
    }
    *ponteiro = f;
}

QByteArray TFxSATDinamico::codigo() const { return fpSAT.codigoDeAtivacao().toUtf8(); }
int TFxSATDinamico::sessao() const { return fpSAT.numeroSessao(); }

// The copies s and c, like the caller's arguments, stay alive until chamarSemTravar returns, so
// the char pointers given to the library hold for the whole call. The component is read before the
// worker starts, not from it.
QByteArray TFxSATDinamico::AssociarAssinatura(const QByteArray &CNPJvalue, const QByteArray &assinaturaCNPJs)
{
    const int s = sessao();
    const QByteArray c = codigo();
    return chamarSemTravar([&] { return fAssociarAssinatura(s, c.constData(), CNPJvalue.constData(), assinaturaCNPJs.constData()); });
}

QByteArray TFxSATDinamico::AtivarSAT(int subComando, const QByteArray &CNPJ, int cUF)
{
    const int s = sessao();
    const QByteArray c = codigo();
    return chamarSemTravar([&] { return fAtivarSAT(s, subComando, c.constData(), CNPJ.constData(), cUF); });
}

// Writes a method whose library function takes only session and code: for BloquearSAT, f##Nome
// becomes fBloquearSAT. The names in the list below must therefore match both the method and the
// pointer field.
#define MAVO_SAT_SO_CODIGO(Nome)                                                       \
    QByteArray TFxSATDinamico::Nome()                                                  \
    {                                                                                  \
        const int s = sessao();                                                        \
        const QByteArray c = codigo();                                                 \
        return chamarSemTravar([&] { return f##Nome(s, c.constData()); });             \
    }
MAVO_SAT_SO_CODIGO(AtualizarSoftwareSAT)
MAVO_SAT_SO_CODIGO(BloquearSAT)
MAVO_SAT_SO_CODIGO(DesbloquearSAT)
MAVO_SAT_SO_CODIGO(ConsultarStatusOperacional)
MAVO_SAT_SO_CODIGO(ExtrairLogs)
#undef MAVO_SAT_SO_CODIGO

#define MAVO_SAT_CODIGO_E_TEXTO(Nome)                                                  \
    QByteArray TFxSATDinamico::Nome(const QByteArray &texto)                           \
    {                                                                                  \
        const int s = sessao();                                                        \
        const QByteArray c = codigo();                                                 \
        return chamarSemTravar([&] { return f##Nome(s, c.constData(), texto.constData()); }); \
    }
MAVO_SAT_CODIGO_E_TEXTO(ComunicarCertificadoICPBRASIL)
MAVO_SAT_CODIGO_E_TEXTO(ConfigurarInterfaceDeRede)
MAVO_SAT_CODIGO_E_TEXTO(EnviarDadosVenda)
MAVO_SAT_CODIGO_E_TEXTO(TesteFimAFim)
#undef MAVO_SAT_CODIGO_E_TEXTO

QByteArray TFxSATDinamico::CancelarUltimaVenda(const QByteArray &chave, const QByteArray &dadosCancelamento)
{
    const int s = sessao();
    const QByteArray c = codigo();
    return chamarSemTravar([&] { return fCancelarUltimaVenda(s, c.constData(), chave.constData(), dadosCancelamento.constData()); });
}

// Two session numbers travel here: s belongs to this query itself, cNumeroDeSessao is the session
// being asked about.
QByteArray TFxSATDinamico::ConsultarNumeroSessao(int cNumeroDeSessao)
{
    const int s = sessao();
    const QByteArray c = codigo();
    return chamarSemTravar([&] { return fConsultarNumeroSessao(s, c.constData(), cNumeroDeSessao); });
}

// The one command here that sends no activation code.
QByteArray TFxSATDinamico::ConsultarSAT()
{
    const int s = sessao();
    return chamarSemTravar([&] { return fConsultarSAT(s); });
}

QByteArray TFxSATDinamico::TrocarCodigoDeAtivacao(const QByteArray &codigoDeAtivacaoOuEmergencia, int opcao,
                                                  const QByteArray &novoCodigo)
{
    const int s = sessao();
    // An empty first argument means the component's current code. The new code is passed twice
    // below because the library's function takes two arguments for it, so a comparison of typed
    // codes has to happen before this call.
    const QByteArray c = codigoDeAtivacaoOuEmergencia.isEmpty() ? codigo() : codigoDeAtivacaoOuEmergencia;
    return chamarSemTravar([&] { return fTrocarCodigoDeAtivacao(s, c.constData(), opcao, novoCodigo.constData(), novoCodigo.constData()); });
}
