// The emitter's operations that face the user: the DANFE on the station's printer, the external
// DANFE program, mail with the DANFE and the status window of the NF-e component.
#include "nfe/EmissorNFe.h"

#include "core/AppPaths.h"
#include "core/Connection.h"
#include "core/ConfigIni.h"
#include "core/DataModule.h"
#include "core/DocumentChecks.h"
#include "core/EventoEntrada.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "nfe/EmissorNFeUnidade.h"
#include "nfe/ImpostosItem.h"
#include "printers/FxPosPrinter.h"
#include "printers/MiniImpressoraFactory.h"
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <optional>

using emissornfe::TUnidade;
using emissornfe::unidade;

namespace {

enum { kNota, kCancelado, kCCe };

// The picture under the program's folder when logos are loaded and it exists, else none.
QString logo(bool carregar, const char *arquivo)
{
    const QString caminho = AppPaths::file(QLatin1String(arquivo));
    return carregar && QFileInfo(caminho).isFile() ? caminho : QString();
}

bool ehESCPOS(int fabricante)
{
    return fabricante == impBematechPOS || fabricante == impEpsonPOS || fabricante == impDarumaPOS ||
           fabricante == impElginPOS || fabricante == impTancaPOS;
}

// While the status window shows, the operator's input goes nowhere: the window is modal for the
// whole application, and the paint events still run.
class TBloqueioEntrada : public QObject {
public:
    bool eventFilter(QObject *alvo, QEvent *e) override
    {
        return (EventoDeEntrada(e->type()) || e->type() == QEvent::Close) && alvo->isWidgetType();
    }
};

QPointer<TBloqueioEntrada> &bloqueio()
{
    static QPointer<TBloqueioEntrada> b;
    return b;
}

QString legenda(TStatusFxNFe status)
{
    switch (status) {
    case stNFeStatusServico: return QStringLiteral("Verificando Status do servico...");
    case stNFeRecepcao: return QStringLiteral("Enviando dados da NFe...");
    case stNFeRetRecepcao: return QStringLiteral("Recebendo dados da NFe...");
    case stNFeConsulta: return QStringLiteral("Consultando NFe...");
    case stNFeCancelamento: return QStringLiteral("Enviando cancelamento de NFe...");
    case stNFeInutilizacao: return QStringLiteral("Enviando pedido de Inutilização...");
    case stNFeRecibo: return QStringLiteral("Consultando Recibo de Lote...");
    case stNFeCadastro: return QStringLiteral("Consultando Cadastro...");
    case stNFeEmail: return QStringLiteral("Enviando Email...");
    case stNFeCCe: return QStringLiteral("Enviando Carta de Correção...");
    case stNFeEvento: return QStringLiteral("Enviando Evento...");
    default: return {};
    }
}

void mostrarStatus(TStatusFxNFe status)
{
    if (status == stIdle)
        emissornfe::MostrarLegenda(QString());
    else if (const QString texto = legenda(status); !texto.isEmpty())
        emissornfe::MostrarLegenda(texto);
    else
        QCoreApplication::processEvents();
}

} // namespace

void emissornfe::MostrarLegenda(const QString &texto)
{
    if (texto.isEmpty()) {
        FecharStatus();
        // The waits held the operator's input (keys, clicks) rather than dropping it: it is let
        // through now, into the filter, so none of it reaches the windows once the filter goes.
        if (bloqueio() && qApp) QCoreApplication::processEvents();
        delete bloqueio().data();
    } else {
        ExibirStatus(QString(), texto);
        if (!bloqueio() && qApp) {
            bloqueio() = new TBloqueioEntrada;
            qApp->installEventFilter(bloqueio());
        }
    }
    QCoreApplication::processEvents();
}

void emissornfe::StatusMudou()
{
    TUnidade &u = unidade();
    if (!u.fxNFe) return;
    const TStatusFxNFe status = u.fxNFe->Status();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread())
        mostrarStatus(status);
    else
        QMetaObject::invokeMethod(app, [status] { mostrarStatus(status); }, Qt::QueuedConnection);
}

void TEmissorNFe::FxNFeStatusChange() { emissornfe::StatusMudou(); }

// ---- printing

namespace {
// The open-file dialog for a document that is not loaded; false when cancelled or unreadable.
bool selecionar(const QString &titulo, const QString &extensao, const QString &filtro,
                const std::function<TReturnBoolean(const QString &)> &ler)
{
    TDialogoArquivo &d = TDM1::GetInstance().OpenDialog;
    d.Title = titulo;
    d.DefaultExt = extensao;
    d.Filter = filtro;
    const QString arquivo = d.ExecuteOpen();
    if (arquivo.isEmpty()) return false;
    const TReturnBoolean r = ler(arquivo);
    if (r.HasError) MsgBox(r.Mensage, QStringLiteral("DANFE"), 64);
    return !r.HasError;
}

// The change given on the sale of the note with this key, as its movement keeps it; none when the
// note has no movement here (a file chosen by hand) or the row cannot be read, so the DANFE still
// prints.
Currency trocoDaNota(TConexao *conexao, const QString &chave)
{
    if (!conexao || chave.size() != 44) return Currency();
    QSqlQuery q(conexao->database());
    q.prepare(QStringLiteral("SELECT troco FROM movimentacao WHERE chaveNFe = ? ORDER BY idMovimentacao DESC LIMIT 1"));
    q.addBindValue(chave);
    if (!q.exec() || !q.next() || q.value(0).isNull()) return Currency();
    return DinheiroDaColuna(q.value(0));
}
}

bool TEmissorNFe::SelecionarXMLNota()
{
    if (GetFxNFe().NotasFiscais().Count() > 0) return true;
    MsgBox(QStringLiteral("O arquivo XML não foi encontrado.\rPor favor localize o arquivo manualmente."), QStringLiteral("DANFE"), 64);
    return selecionar(QStringLiteral("Selecione a NFE"), QStringLiteral("*-nfe.XML"),
                      QStringLiteral("Arquivos NFE (*-nfe.XML)|*-nfe.XML|Arquivos XML (*.XML)|*.XML|Todos os Arquivos (*.*)|*.*"),
                      [this](const QString &f) { return LerArquivoXML(f); });
}

bool TEmissorNFe::SelecionarXMLEvento()
{
    if (GetFxNFe().EventoNFe().Evento.Count() > 0) return true;
    return selecionar(QStringLiteral("Selecione o Evento"), QStringLiteral("*.XML"),
                      QStringLiteral("Arquivos XML (*.XML)|*.XML|Todos os Arquivos (*.*)|*.*"),
                      [this](const QString &f) { return LerArquivoEvento(f); });
}

void TEmissorNFe::imprimirCom(int documento)
{
    TUnidade &u = unidade();
    std::unique_ptr<AMiniImpressora> driver;
    // Declared after the driver, so the DANFE lets go of its printer before the driver frees it.
    std::optional<TPosPrinterEmprestada> emprestada;
    try {
        TConfigIni &ini = TConfigIni::GetInstance();
        if (ini.NFE().UsarUniDANFE()) {
            ImprimirUniDANFE(documento == kNota ? u.arquivoNota : u.arquivoEvento);
            return;
        }
        TOperacao operacao;
        TFxNFe &fx = GetFxNFe();
        IFxNFeDANFe *danfe = nullptr;
        if (fx.Configuracoes().Geral().ModeloDF() == moNFe) {
            if (u.rl) u.rl->Logo = logo(bCarregarLogo, "Imagens/logoprn.bmp");
            danfe = u.rl.get();
        } else {
            const int fabricante = ini.MiniImpressora().Fabricante();
            if (fabricante == impSpooler || fabricante == impElginSpooler) {
                if (u.fortes) {
                    u.fortes->setImpressora(ini.MiniImpressora().Impressora());
                    u.fortes->setLogo(logo(bCarregarLogo, "Imagens/logoMini.bmp"));
                }
                danfe = u.fortes.get();
            } else if (ehESCPOS(fabricante)) {
                driver = TMiniImpressoraFactory::GetAMiniImpressora();
                TFxPosPrinter *pos = driver ? driver->GetFxPosPrinter() : nullptr;
                if (pos) pos->LinhasEntreCupons = 4;
                if (u.escpos && pos) emprestada.emplace(*u.escpos, *pos);
                danfe = u.escpos.get();
            } else {
                return;   // no receipt printer, or one driven by its own library: no DANFE
            }
        }
        // A kind nobody registered leaves the component without DANFE, which the print reports.
        fx.setDANFE(danfe);
        const bool pronto = SelecionarXMLNota() && (documento == kNota || SelecionarXMLEvento());
        if (pronto) {
            // The note carries net receivables only: the change is its movement's, after the
            // issue and on every reprint alike.
            const Currency troco = documento == kNota ? trocoDaNota(u.conexao, fx.NotasFiscais().GetItem(0).NumID()) : Currency();
            if (u.fortes) u.fortes->setvTroco(troco);
            if (u.escpos) u.escpos->setvTroco(troco);
            if (documento == kNota)
                fx.NotasFiscais().Imprimir();
            else if (documento == kCancelado)
                fx.NotasFiscais().ImprimirCancelado();
            else
                fx.ImprimirEvento();
        }
    } catch (...) {
        MsgBox(QStringLiteral("Erro ao imprimir, por favor verifique a impressora."), QStringLiteral("NFe"), 16);
    }
}

void TEmissorNFe::Imprimir() { imprimirCom(kNota); }
void TEmissorNFe::ImprimirCancelado() { imprimirCom(kCancelado); }
void TEmissorNFe::ImprimirCCE() { imprimirCom(kCCe); }

void TEmissorNFe::ImprimirUniDANFE(const QString &arquivo)
{
    const QString programa = TConfigIni::GetInstance().NFE().CaminhoUniDANFE();
    if (programa.isEmpty() || arquivo.isEmpty() || !QFileInfo(programa).isFile() || !QFileInfo(arquivo).isFile()) return;
    // One argument, never through a shell: blanks and quotes in the path stay the path's.
    const QStringList argumentos{QStringLiteral("a=") + arquivo};
    TUnidade &u = unidade();
    if (u.iniciarPrograma)
        u.iniciarPrograma(programa, argumentos);
    else
        QProcess::startDetached(programa, argumentos);
}

void TEmissorNFe::RegistrarIniciarPrograma(TIniciarPrograma iniciar) { unidade().iniciarPrograma = std::move(iniciar); }

// ---- mail

TReturnBoolean TEmissorNFe::EnviarEmail(const QString &xml, const QString &email)
{
    TReturnBoolean r;
    TUnidade &u = unidade();
    TFxNFe &fx = GetFxNFe();
    if (fx.Configuracoes().Geral().ModeloDF() == moNFe) {
        if (u.rl) u.rl->Logo = logo(bCarregarLogo, "Imagens/logoprn.bmp");
        fx.setDANFE(u.rl.get());
    } else {
        if (u.fortes) u.fortes->setLogo(logo(bCarregarLogo, "Imagens/logoprn.bmp"));
        fx.setDANFE(u.fortes.get());
    }
    if (!xml.isEmpty()) {
        const TReturnBoolean lido = LerArquivoXML(xml);
        if (lido.HasError) return lido;
    } else if (fx.NotasFiscais().Count() == 0) {
        r.Mensage = QStringLiteral("Informe a xml.");
        return r;
    }
    r.Clear();
    if (email.isEmpty()) {
        r.Mensage = QStringLiteral("Informe o Email.");
        return r;
    }
    if (!EmailValido(email, false)) {
        r.Mensage = QStringLiteral("Email inválido.");
        return r;
    }
    const TFxMail &m = *u.mail;
    if (m.Host.isEmpty() || m.Port <= 0 || m.Username.isEmpty() || m.Password.isEmpty() || m.From.isEmpty() ||
        m.FromName.isEmpty()) {
        r.Mensage = QStringLiteral("Dados do servidor de email inválido.");
        return r;
    }
    NotaFiscal &nota = fx.NotasFiscais().GetItem(0);
    const QString numero = QString::number(nota.NFe().Ide.nNF);
    const QString corpo = QStringLiteral("Segue em anexo a nota fiscal eletrônica NF: ") + numero +
                          QStringLiteral(" Chave de Acesso: ") + nota.NumID();
    const QString assunto = DadosEmpresa.RazaoSocial + QStringLiteral(" - Nota Fiscal NF: ") + numero;
    {
        TOperacao operacao;
        nota.EnviarEmail(email, assunto, corpo, true);
    }
    r.HasError = false;
    r.Value = true;
    return r;
}
