#include "EmissorNoSimulador.h"

#include "EmissorFxNFeTeste.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "nfe/EmissorNFeFactory.h"
#include "nfe/RegistrarEmissor.h"

// dir is declared before sim and so destroyed after it: the process ends before its folder is
// removed. conexao is borrowed and must outlive this object.
struct TEmissorNoSimulador::Dados {
    QTemporaryDir dir;
    std::unique_ptr<simtest::Processo> sim;
    TConexao *conexao = nullptr;
    int porta = 0;
};

TEmissorNoSimulador::TEmissorNoSimulador(TTestHome &home, TConexao &conexao) : d(std::make_unique<Dados>())
{
    d->conexao = &conexao;
    emissorteste::lojaDeTeste(home);
    emissorteste::configurarEmissorFx(conexao);
    if (!conexao.Commit()) {
        m_erro = conexao.lastErrorText();
        return;
    }
    // The DANFEs are made once per process, by its first emitter.
    fimp::registrarExtratos();
    nfe::registrarEmissor();
    d->sim = emissorteste::iniciarSefazSim(d->dir, Clock::now().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate));
    if (!d->sim->iniciado()) {
        m_erro = QString::fromUtf8(d->sim->saida());
        return;
    }
    // Kept because retomar needs the number once the process that chose it is gone.
    d->porta = d->sim->porta();
    TEmissorNFe *e = TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFCe, conexao, EmissorNFe::TTipoOperacao::toEmissao);
    if (!e) {
        m_erro = QStringLiteral("emissor não configurado");
        return;
    }
    emissorteste::apontarParaSim(*e, d->dir);
}

TEmissorNoSimulador::~TEmissorNoSimulador()
{
    // The emitter instance and the registrations are process-wide, so they are cleared here or the
    // next test would meet them.
    d->sim.reset();
    TEmissorNFe::DeleteInstance();
    for (int tipo : {0, 1, 2}) TEmissorNFeFactory::Registrar(tipo, nullptr);
    TEmissorNFe::RegistrarGeradorXML({});
    EmissorNFe::Registrar({});
}

QString TEmissorNoSimulador::autorizarNFCe(int numero)
{
    TEmissorNFe *e = TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFCe, *d->conexao, EmissorNFe::TTipoOperacao::toEmissao);
    if (!e) {
        m_erro = QStringLiteral("emissor não configurado");
        return {};
    }
    TFxNFe &fx = e->GetFxNFe();
    fx.NotasFiscais().Clear();
    NotaFiscal &nota = fx.NotasFiscais().Add();
    nfeteste::preencherNotaBase(nota.NFe(), 65);
    // Issued now, in the shop's wall time (-03:00) as the fixture's other times: the authority refuses
    // an NFC-e issued more than five minutes before.
    const QDateTime agora = Clock::now().toOffsetFromUtc(-3 * 3600);
    // Keeps the wall-clock digits and drops the offset: 15:00 UTC becomes 12:00 at -03:00 and is
    // stored as 12:00 marked UTC.
    nota.NFe().Ide.dEmi = QDateTime(agora.date(), agora.time(), Qt::UTC);
    nota.NFe().Ide.nNF = numero;
    // Number 7 gives 10203047, so the code differs from note to note.
    nota.NFe().Ide.cNF = 10203040 + numero;
    const TReturnBoolean enviado = e->Enviar(1, false, true);
    if (enviado.HasError) {
        m_erro = enviado.Mensage;
        return {};
    }
    if (!e->GravarXML(QString())) {
        m_erro = QStringLiteral("nota não gravada");
        return {};
    }
    // nota is a reference into the list, so the key is copied out before Clear.
    const QString chave = nota.NumID();
    fx.NotasFiscais().Clear();
    return chave;
}

void TEmissorNoSimulador::controle(const QByteArray &texto) { dfetest::gravarArquivo(d->dir.filePath("controle.txt"), texto); }

int TEmissorNoSimulador::eventosRecebidos() const
{
    int n = 0;
    for (const QByteArray &l : dfetest::lerArquivo(d->dir.filePath("journal.txt")).split('\n'))
        if (l.contains("NFeRecepcaoEvento4")) ++n;
    return n;
}

int TEmissorNoSimulador::eventosRegistrados(const QString &chave) const
{
    return int(QDir(d->dir.filePath("estado/eventos")).entryList({chave + "_110111_*.json"}, QDir::Files).size());
}

QJsonObject TEmissorNoSimulador::nota(const QString &chave) const
{
    // Text that does not parse as a JSON object, empty text included, comes out as an empty
    // object.
    return QJsonDocument::fromJson(dfetest::lerArquivo(d->dir.filePath("estado/notas/" + chave + ".json"))).object();
}

QString TEmissorNoSimulador::provaCancelamento(const QString &chave) const
{
    TEmissorNFe *e = TEmissorNFe::Instancia();
    return e ? e->GetCaminhoPelaChave(TTipoXML::txCancelamento, chave, QString()).Value : QString();
}

void TEmissorNoSimulador::conferirProva(const QString &arquivo) { dfetest::conferirProcEvento(arquivo); }

QString TEmissorNoSimulador::pastaEstado() const { return d->dir.filePath("estado"); }

// Only the process goes; the folder stays in d, which lets retomar resume from the same state.
void TEmissorNoSimulador::parar() { d->sim.reset(); }

bool TEmissorNoSimulador::retomar()
{
    // The new process is built before the assignment releases the old one, so parar must come
    // first or the old one may still hold the port. With the port unchanged, the emitter is not
    // pointed again.
    d->sim = std::make_unique<simtest::Processo>(
        SEFAZ_SIM, dfetest::argumentosSefazSim(d->dir, Clock::now().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate)) +
                       QStringList{"--csc", "CSC0123456789ABCDEF", "--port", QString::number(d->porta)});
    if (d->sim->iniciado()) return true;
    m_erro = QString::fromUtf8(d->sim->saida());
    return false;
}

bool TEmissorNoSimulador::reiniciarEmissor()
{
    // Dropped first, so that the factory call below cannot return the object in use.
    TEmissorNFe::DeleteInstance();
    TEmissorNFe *e = TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFCe, *d->conexao, EmissorNFe::TTipoOperacao::toEmissao);
    if (!e) {
        m_erro = QStringLiteral("emissor não configurado");
        return false;
    }
    emissorteste::apontarParaSim(*e, d->dir);
    return true;
}
