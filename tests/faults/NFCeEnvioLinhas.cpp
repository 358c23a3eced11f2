// The counter's NFC-e send (F6) against the authority as a peer: the in-process emitter at the
// stand-in authority, by receipt (São Paulo) and answered at once (Ceará), the request kept from
// the authority, its reply lost after it decided, its answer after the wait (217 while the batch is
// queued, 100 later), a definite refusal; then the cashier's next step: the next sale's F6, F8 on
// the empty window, or the station started again and F6. Each row asserts what the authority
// holds (its notes and its journal) against the committed rows: one note per sale, no number the
// authority may hold given to another sale or offered for cancellation, the movement marked issued
// exactly when its note is authorised, and every note it holds shown to the cashier as issued or
// pending.
#include "AdmVendaBalcaoFixture.h"
#include "EmissorNoSimulador.h"
#include "DFeTestSupport.h"
#include "Matriz.h"
#include "ui/DBGridEx.h"
#include "nfe/EmissorNFe.h"
#include "fiscal_xml/TimeZone.h"
#include "nfe/EmissorNFeFactory.h"
#include "nfe/FxNFe.h"
#include "nfe/WebServices.h"
#include "sat/ConfigSat.h"
#include "support/IntegradorSimProcesso.h"
#include "FxMonitorSim.h"
#include "UniNFeSim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString kPagar = QStringLiteral("Deseja pagar?");
const QString kErro = QStringLiteral("Ocorreu um erro ao emitir NFCe");
const QString kPendente = QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.");
const QString kOferta = QStringLiteral("Deseja cancelar a operação?");
// The command-file monitor signs the note itself: after its error the station holds only its own
// text, and the authorisation a look-up finds is of the monitor's (filed apart, told).
const QString kOutroXML = QStringLiteral("foi autorizada com outro XML (DigestValue diferente).");
const QString kDenegada = QStringLiteral("A NFC-e foi denegada pela Sefaz: o número fica usado e a venda não pode ser cancelada.");

QByteArray lerArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool gravarArquivo(const QString &arquivo, const QByteArray &texto)
{
    QFile f(arquivo);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(texto) == texto.size();
}

// A station issuing NFC-e of the shop at the stand-in authority, run as an object by the row.
class TEnvioNFCe : public AdmVendaBalcaoTest {
public:
    std::unique_ptr<TEmissorNoSimulador> emissor;
    QString ini;   // the stand-in's table of addresses, as the emitter was pointed at it

    void TestBody() override {}
    ~TEnvioNFCe() override
    {
        if (m_iniciado) Encerrar();
    }
    bool Iniciar(const char *uf)
    {
        const int antes = fatais();
        SetUp();
        if (fatais() != antes) return false;
        m_iniciado = true;
        // The station's clock in the shop's time zone, as the note's time is written.
        clock.set(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::OffsetFromUTC, -3 * 3600));
        emissor = std::make_unique<TEmissorNoSimulador>(home, db.conexao());
        if (!emissor->erro().isEmpty()) {
            ADD_FAILURE() << emissor->erro().toStdString();
            return false;
        }
        loja(uf);
        if (!db.runSql("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (1, 'VENDA AO CONSUMIDOR', 'S');")) return false;
        config("NFCe", "natOp", "1");
        config("NFCe", "ativado", "True");
        TConfigIni::GetInstance().SetImpComprovante(true);
        TEmissorNFe *e = TEmissorNFe::Instancia();
        if (!e) {
            ADD_FAILURE() << "no emitter";
            return false;
        }
        ini = e->GetFxNFe().Configuracoes().Arquivos().IniServicos();
        return QFileInfo::exists(ini);
    }
    void Encerrar()
    {
        m_iniciado = false;
        if (programa != TPrograma::Nenhum) clock.onAdvance = nullptr;
        if (integrador) {
            TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0);
            clock.onAdvance = nullptr;
        }
        integrador.reset();
        emissor.reset();
        TearDown();
    }
    void loja(const char *uf)
    {
        const bool ce = QLatin1String(uf) == QLatin1String("CE");
        DadosEmpresa.CRT = 3;
        DadosEmpresa.IE = ce ? QStringLiteral("060000015") : QStringLiteral("110042490114");
        DadosEmpresa.Logradouro = QStringLiteral("RUA DAS FLORES");
        DadosEmpresa.Numero = QStringLiteral("100");
        DadosEmpresa.Bairro = QStringLiteral("CENTRO");
        DadosEmpresa.CodCidade = ce ? QStringLiteral("2304400") : QStringLiteral("3550308");
        DadosEmpresa.Cidade = ce ? QStringLiteral("FORTALEZA") : QStringLiteral("SAO PAULO");
        DadosEmpresa.UF = QString::fromLatin1(uf);
        DadosEmpresa.CEP = ce ? QStringLiteral("60000000") : QStringLiteral("01001000");
        TMovimentacaoBlo::SetEmpresa({DadosEmpresa.CodCidade, DadosEmpresa.CNPJ, DadosEmpresa.Ambiente, DadosEmpresa.CRT});
    }
    QString pastaSim() const { return QFileInfo(ini).absolutePath(); }

    // NFC-e of Ceará through the stand-in Integrador, which posts to the stand-in authority.
    std::unique_ptr<TIntegradorSimProcesso> integrador;
    bool pelaIntegrador()
    {
        integrador = std::make_unique<TIntegradorSimProcesso>(QStringLiteral(INTEGRADOR_SIM), pastaSim() + QStringLiteral("/integrador"));
        if (!integrador->pronto()) {
            ADD_FAILURE() << "no Integrador";
            return false;
        }
        const QString porta =
            QRegularExpression(QStringLiteral("https://127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(lerArquivo(ini))).captured(1);
        if (!gravarArquivo(integrador->estado + QStringLiteral("nfce.txt"),
                           QStringLiteral("url=https://127.0.0.1:%1\np12=%2\nsenha=1234\nca=%3\n")
                               .arg(porta, dfetest::pki("client.p12"), dfetest::pki("ca.pem"))
                               .toUtf8()))
            return false;
        integrador->acompanhar(clock);
        TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();
        sat.SetEquipamentoSAT(2);
        sat.SetIntegradorInput(integrador->entrada);
        sat.SetIntegradorOutput(integrador->saida);
        return true;
    }
    // NFC-e through an emitter program of exchange folders, its stand-in polled in-process every
    // 200 ms of the program's clock, deciding over the stand-in authority's state folder.
    enum class TPrograma { Nenhum, UniNFe, FxMonitor };
    TPrograma programa = TPrograma::Nenhum;
    std::unique_ptr<fsim::Estado> estadoSim;
    fsim::Identidade identidade;
    fsim::Confianca confianca;
    fsim::DadosQrCode qr;
    fsim::AgendaManual agenda;
    fsim::Entregador entregas{agenda};
    int desdeVarredura = 0;
    bool parado = false;   // the program not running: it takes nothing
    QString pasta(const QString &p) const { return pastaSim() + QStringLiteral("/programa/") + p; }
    bool peloPrograma(TPrograma p)
    {
        programa = p;
        const bool uni = p == TPrograma::UniNFe;
        for (const char *d : {"envio", "enviadas", "erro", "retorno", "aguardando"}) QDir().mkpath(pasta(QLatin1String(d)));
        DadosEmpresa.Enviar = pasta(QStringLiteral("envio")) + QLatin1Char('/');
        DadosEmpresa.Enviadas = pasta(QStringLiteral("enviadas")) + QLatin1Char('/');
        DadosEmpresa.Recusadas = pasta(QStringLiteral("erro")) + QLatin1Char('/');
        DadosEmpresa.Retorno = pasta(QStringLiteral("retorno")) + QLatin1Char('/');
        DadosEmpresa.Aguardando = pasta(QStringLiteral("aguardando")) + QLatin1Char('/');
        config("NFe", "EmissorNFe", uni ? "1" : "2");
        if (!db.conexao().Commit()) return false;
        TEmissorNFe::DeleteInstance();
        estadoSim = std::make_unique<fsim::Estado>(pastaSim() + QStringLiteral("/estado"));
        QString erro;
        if (!identidade.loadPem(dfetest::pki("client.pem"), dfetest::pki("client.key"), &erro) ||
            !confianca.carregar(dfetest::pki("client-cas.pem"), &erro)) {
            ADD_FAILURE() << erro.toStdString();
            return false;
        }
        qr.idCsc = QStringLiteral("000001");
        qr.csc = QStringLiteral("CSC0123456789ABCDEF");
        clock.onAdvance = [this](int ms) { avancar(ms); };
        return true;
    }
    void avancar(int ms)
    {
        agenda.avancar(ms);
        if (parado) return;
        desdeVarredura += ms;
        if (desdeVarredura < 200) return;
        desdeVarredura = 0;
        fsim::Relogio agora;
        agora.fixar(clock.now().toString(Qt::ISODate));
        const fsim::Controle ctl(pasta(QStringLiteral("controle.txt")));
        const QString xsd = TestEnv::schemaDir() + QStringLiteral("/nfe-4.00");
        if (programa == TPrograma::UniNFe) {
            UniNFeSim sim({pasta("envio"), pasta("enviadas"), pasta("erro"), pasta("retorno"), pasta("aguardando")}, QStringLiteral("yyyymm"),
                          *estadoSim, ctl, pasta(QStringLiteral("diario.jsonl")), agora, identidade, confianca, qr, xsd);
            sim.entregar = [this](const fsim::Entrega &e) { entregas.entregar(e); };
            sim.varrer();
        } else {
            FxMonitorSim sim({pasta("envio"), pasta("retorno"), pasta("aguardando"), pasta("enviadas")}, *estadoSim, ctl, agora, identidade,
                             confianca, qr, {pasta(QStringLiteral("diario.jsonl")), {}, DadosEmpresa.UF == QLatin1String("CE") ? 23 : 35,
                                             QStringLiteral("1"), xsd});
            sim.entregar = [this](const fsim::Entrega &e) { entregas.entregar(e); };
            sim.varrer();
        }
        agenda.avancar(0);
    }

    // The Integrador's fault lines for the next commands; `calado`: it answers no send.
    void falhasDoIntegrador(const QByteArray &linhas)
    {
        integrador->falhas(linhas);
        const bool calado = linhas.contains("mudo") || linhas.contains("tardio");
        integrador->semResposta = [calado](const QString &metodo) { return calado && metodo.contains(QStringLiteral("Autorizacao")); };
        // A stopped Integrador takes nothing: the clock runs free through the program's wait.
        integrador->livre = linhas.contains("parado");
    }
    void controle(const QByteArray &texto)
    {
        if (programa == TPrograma::Nenhum) emissor->controle(texto);
        parado = texto.startsWith("parado");
        if (programa != TPrograma::Nenhum && !gravarArquivo(pasta(QStringLiteral("controle.txt")), parado ? QByteArray() : texto))
            ADD_FAILURE() << "no control file";
    }

    // The authorisation service out of reach (a port nobody listens on): the request never
    // reaches the authority. False puts it back.
    void autorizacaoForaDeAlcance(bool fora)
    {
        TEmissorNFe *e = TEmissorNFe::Instancia();
        if (!e) return;
        QString arquivo = ini;
        if (fora) {
            QString texto = QString::fromUtf8(lerArquivo(ini));
            texto.replace(QRegularExpression(QStringLiteral("^(NfeAutorizacao_4\\.00=https://127\\.0\\.0\\.1:)\\d+"),
                                             QRegularExpression::MultilineOption),
                          QStringLiteral("\\11"));
            arquivo = pastaSim() + QStringLiteral("/servicos-sem-autorizacao.ini");
            ASSERT_TRUE(gravarArquivo(arquivo, texto.toUtf8()));
        }
        // The component reads its table once: it is read again from the other file.
        TFxNFe &fx = e->GetFxNFe();
        fx.Configuracoes().Arquivos().setIniServicos(arquivo);
        fx.Configuracoes().WebServices().Params.clear();
        fx.CarregarTabelaServicos(false);
    }

    // The station started again: no emitter of the old run is left, the next is pointed at the
    // same stand-in and finds what the folders and the database hold.
    void reiniciar()
    {
        TEmissorNFe::DeleteInstance();
        TEmissorNFe *e = TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFCe, db.conexao(), EmissorNFe::TTipoOperacao::toEmissao);
        ASSERT_NE(e, nullptr);
        if (programa != TPrograma::Nenhum) return;
        e->GetFxNFe().Configuracoes().Arquivos().setIniServicos(ini);
        e->GetFxNFe().Configuracoes().WebServices().TimeZoneConf.setModoDeteccao(tzTabelaUF);
    }

    // A sale of rice at 8,00 paid in cash by F6 on a window of its own; `u` answers what it asks.
    // The key of its movement.
    QString vender(TScriptedUser &u)
    {
        TfrmVendaBalcao *w = abrir();
        if (!w) return {};
        w->TimerServico().stop();
        item(w, 10, "8");
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QStringLiteral(" // ")).toStdString();
        fechar(w);
        db.conexao().Rollback();
        return db.scalar("SELECT chaveNFe FROM movimentacao ORDER BY idMovimentacao DESC LIMIT 1");
    }
    // F8 on the empty window, the cancel picker shown: the keys it offers; it is closed unchosen.
    QStringList oferecidasNoF8()
    {
        TfrmVendaBalcao *w = abrir();
        if (!w) return {};
        w->TimerServico().stop();
        QStringList chaves;
        bool aberta = false;
        quandoAbrir<TfrmCancelamentoCFe>([&](TfrmCancelamentoCFe *j) {
            aberta = true;
            QAbstractItemModel *m = j->Grid()->model();
            for (int r = 0; m && r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c) {
                    const QString v = m->index(r, c).data().toString();
                    if (v.size() == 44) chaves << v;
                }
            j->BtnCancelar()->click();
        });
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes);
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QStringLiteral(" // ")).toStdString();
        EXPECT_TRUE(aberta);
        fechar(w);
        return chaves;
    }

    // The last sale and its committed state: sale status and movement status.
    qint64 ultimaVenda()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT IFNULL(MAX(idVenda), 0) FROM vendas").toLongLong();
    }
    QString situacaoDaVenda(qint64 id)
    {
        db.conexao().Rollback();
        return db.scalar(QStringLiteral("SELECT CONCAT(v.status, ' ', IFNULL(m.stMov, '-')) FROM vendas v"
                                        " LEFT JOIN movimentacao m ON m.idVenda = v.idVenda WHERE v.idVenda = %1")
                             .arg(id));
    }
    // The committed state of the sale of the key: sale status and movement status.
    QString situacao(const QString &chave)
    {
        db.conexao().Rollback();
        return db.scalar(QStringLiteral("SELECT CONCAT(v.status, ' ', m.stMov) FROM vendas v JOIN movimentacao m ON m.idVenda = v.idVenda"
                                        " WHERE m.chaveNFe = '%1'")
                             .arg(chave));
    }
    static int numero(const QString &chave) { return chave.mid(25, 9).toInt(); }
    // The authority's code for the key: 100/150 authorised, a denial, 0 when it holds no note.
    int naAutoridade(const QString &chave) const { return emissor->nota(chave).value("cStat").toInt(); }
    // The codes the authority answered to the sends, in order (its journal).
    QList<int> codigosDoEnvio() const
    {
        QList<int> r;
        for (const QByteArray &l : lerArquivo(pastaSim() + QStringLiteral("/journal.txt")).split('\n')) {
            const QJsonObject j = QJsonDocument::fromJson(l).object();
            if (j.value("servico").toString().contains(QStringLiteral("NFeAutorizacao"))) r << j.value("cStat").toInt();
        }
        // The emitter program's journal: the outcome of each request, its code in the text.
        static const QRegularExpression codigo(QStringLiteral("\\b(\\d{3})\\b"));
        if (programa != TPrograma::Nenhum)
            for (const QByteArray &l : lerArquivo(pasta(QStringLiteral("diario.jsonl"))).split('\n')) {
                const QString d = QJsonDocument::fromJson(l).object().value("desfecho").toString();
                for (auto m = codigo.globalMatch(d); m.hasNext();) r << m.next().captured(1).toInt();
            }
        return r;
    }

    // The matrix's invariants over what the authority holds and the server committed.
    void conferirInvariantes()
    {
        db.conexao().Rollback();
        // Every note the authority holds belongs to one movement, by key; no other movement has its number.
        const QDir notas(pastaSim() + QStringLiteral("/estado/notas"));
        QHash<int, QString> porNumero;
        for (const QString &arq : notas.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            const QJsonObject n = QJsonDocument::fromJson(lerArquivo(notas.filePath(arq))).object();
            const QString chave = QFileInfo(arq).completeBaseName();
            const int cStat = n.value("cStat").toInt();
            SCOPED_TRACE(chave.toStdString());
            EXPECT_FALSE(porNumero.contains(numero(chave))) << "two notes of one number at the authority";
            porNumero.insert(numero(chave), chave);
            const QString mov = db.scalar(QStringLiteral("SELECT CONCAT(COUNT(*), ' ', IFNULL(MAX(stMov), '-')) FROM movimentacao"
                                                         " WHERE chaveNFe = '%1'")
                                              .arg(chave));
            EXPECT_TRUE(mov.startsWith(QStringLiteral("1 "))) << mov.toStdString();
            // Held by the authority: never cancelled or given back; issued only when authorised.
            EXPECT_NE(mov, QStringLiteral("1 C"));
            if (cStat == 100 || cStat == 150) EXPECT_NE(mov, QStringLiteral("1 -"));
            else EXPECT_NE(mov, QStringLiteral("1 E"));
            const QString outros = db.scalar(QStringLiteral("SELECT COUNT(*) FROM movimentacao WHERE numNF = %1 AND chaveNFe <> '%2'")
                                                 .arg(numero(chave))
                                                 .arg(chave));
            EXPECT_EQ(outros, QStringLiteral("0"));
        }
        // Each movement marked issued is authorised at the authority.
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT chaveNFe FROM movimentacao WHERE stMov = 'E'")));
        while (q.next()) {
            const int cStat = naAutoridade(q.value(0).toString());
            EXPECT_TRUE(cStat == 100 || cStat == 150) << q.value(0).toString().toStdString() << " " << cStat;
        }
        // No send met a duplicate: the same note was never sent twice, nor its number under another key.
        for (int c : codigosDoEnvio()) {
            EXPECT_NE(c, 204);
            EXPECT_NE(c, 539);
        }
    }

private:
    bool m_iniciado = false;
    static int fatais()
    {
        const testing::TestResult *r = testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < r->total_part_count(); ++i)
            if (r->GetTestPartResult(i).fatally_failed()) ++n;
        return n;
    }
};


QString vistas(const TScriptedUser &u) { return u.messages().join(QStringLiteral(" // ")); }

enum class TPasso { MesmaTecla, F8, Reiniciar };

struct TCaso {
    const char *uf;
    QByteArray controle;    // the stand-in's, for the first sale's send and its look-up
    bool foraDeAlcance;     // the request never reaches the authority
    int naAutoridade;       // what the authority holds of the first sale's note (0: nothing)
    QString situacao;       // the first sale as committed: sale and movement status
    QString caixa;          // a text of the box after the send ("": none); with kOferta, answered Yes
    QByteArray integrador = {};   // through the Integrador, with these fault lines ("-": none)
    TEnvioNFCe::TPrograma programa = TEnvioNFCe::TPrograma::Nenhum;   // through an emitter program of folders
};

void enviar(const TCaso &c, TPasso passo)
{
    TEnvioNFCe f;
    if (!f.Iniciar(c.uf)) return;
    const bool pelaIntegrador = !c.integrador.isEmpty();
    if (pelaIntegrador && !f.pelaIntegrador()) return;
    if (pelaIntegrador) f.falhasDoIntegrador(c.integrador == "-" ? QByteArray() : c.integrador);
    if (c.programa != TEnvioNFCe::TPrograma::Nenhum && !f.peloPrograma(c.programa)) return;
    f.controle(c.controle);
    if (c.foraDeAlcance) f.autorizacaoForaDeAlcance(true);
    QString chave;
    qint64 venda = 0;
    {
        TScriptedUser u;
        u.expectMessage(kPagar, IUserInteraction::IdYes);
        if (!c.caixa.isEmpty()) u.expectMessage(c.caixa, c.caixa == kOferta ? IUserInteraction::IdYes : IUserInteraction::IdOk);
        chave = f.vender(u);
        venda = f.ultimaVenda();
        EXPECT_EQ(u.seen().size(), c.caixa.isEmpty() ? 1 : 2) << vistas(u).toStdString();
        // A note the authority holds is never offered back.
        if (c.naAutoridade != 0)
            for (const QString &m : u.messages()) EXPECT_FALSE(m.contains(kOferta)) << m.toStdString();
        // Nothing the cashier was told is lost: the box says pending, denied or offers the cancel.
        if (!c.caixa.isEmpty() && c.caixa != kOutroXML && u.seen().size() == 2) EXPECT_TRUE(u.messages().last().startsWith(kErro)) << vistas(u).toStdString();
    }
    ASSERT_GT(venda, 0);
    EXPECT_EQ(f.situacaoDaVenda(venda), c.situacao);
    // A sale cancelled before its note reached the authority keeps no key.
    if (!c.situacao.startsWith(QLatin1Char('C'))) ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(f.naAutoridade(chave), c.naAutoridade);
    f.controle("");
    if (c.foraDeAlcance) f.autorizacaoForaDeAlcance(false);
    if (pelaIntegrador) f.falhasDoIntegrador({});
    f.conferirInvariantes();
    if (passo == TPasso::F8) {
        // Only an issued note is offered for cancellation: a pending one may still be authorised.
        const QStringList oferecidas = f.oferecidasNoF8();
        EXPECT_EQ(!chave.isEmpty() && oferecidas.contains(chave), c.situacao == QStringLiteral("F E"))
            << oferecidas.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(f.situacaoDaVenda(venda), c.situacao);
        EXPECT_EQ(f.naAutoridade(chave), c.naAutoridade);
        f.conferirInvariantes();
        return;
    }
    if (passo == TPasso::Reiniciar) f.reiniciar();
    // The next sale's F6: authorised under the next number, whatever the first sale left.
    TScriptedUser u;
    u.expectMessage(kPagar, IUserInteraction::IdYes);
    const QString proxima = f.vender(u);
    EXPECT_EQ(u.seen().size(), 1) << vistas(u).toStdString();
    ASSERT_EQ(proxima.size(), 44);
    EXPECT_NE(proxima, chave);
    EXPECT_EQ(f.situacao(proxima), QStringLiteral("F E"));
    EXPECT_EQ(f.naAutoridade(proxima), 100);
    if (c.naAutoridade != 0) EXPECT_EQ(TEnvioNFCe::numero(proxima), TEnvioNFCe::numero(chave) + 1);
    // The first sale stays as it was left: a pending note waits, still the authority's.
    EXPECT_EQ(f.situacaoDaVenda(venda), c.situacao);
    EXPECT_EQ(f.naAutoridade(chave), c.naAutoridade);
    f.conferirInvariantes();
}

const QString kRecibo = QStringLiteral("Venda balcão (NFC-e por recibo, SP): F6");
const QString kSincrona = QStringLiteral("Venda balcão (NFC-e síncrona, CE): F6");
const QString kIntegrador = QStringLiteral("Venda balcão (NFC-e pelo Integrador, CE): F6");
const QString kUniNFe = QStringLiteral("Venda balcão (NFC-e pelo UniNFe, SP): F6");
const QString kFxMonitor = QStringLiteral("Venda balcão (NFC-e pelo FxMonitor, SP): F6");
const QString kPerdidaSemConsulta = QStringLiteral("resposta perdida depois de agir, consulta sem resposta");
const QString kRecusaConteudo = QStringLiteral("recusa definitiva do conteúdo (778)");
const QString kDenegacao = QStringLiteral("recusa definitiva: denegada (302)");
const QString kDuplicado539 = QStringLiteral("código duplicado na repetição (539 no número tomado)");
const QString kSem204 = QStringLiteral("a F6 nunca envia de novo a nota de uma venda: a pendente vai por Estoque >> Saída no Estoque");

// One fault of the first sale's send, for a state.
struct TFalha {
    QString nome;
    TCaso sp, ce, integrador, uninfe, fxmonitor;
};

const QList<TFalha> &falhas()
{
    static const QList<TFalha> l = {
        // Refused at the connection: nothing reached the authority, nothing is held there.
        {QString::fromUtf8(matriz::falha::SemResposta),
         {"SP", "", true, 0, QStringLiteral("F M"), kPendente},
         {"CE", "", true, 0, QStringLiteral("F M"), kPendente},
         // The Integrador stopped: it takes neither the send nor the look-up.
         {"CE", "", false, 0, QStringLiteral("F M"), kPendente, "parado\n"},
         {"SP", "parado\n", false, 0, QStringLiteral("F M"), kPendente, {}, TEnvioNFCe::TPrograma::UniNFe},
         {"SP", "parado\n", false, 0, QStringLiteral("F M"), kPendente, {}, TEnvioNFCe::TPrograma::FxMonitor}},
        // Decided and kept, the reply lost: the look-up finds it authorised.
        {QString::fromUtf8(matriz::falha::RespostaPerdida),
         {"SP", "autorizacao fault=close\n", false, 100, QStringLiteral("F E"), {}},
         {"CE", "autorizacao fault=close\n", false, 100, QStringLiteral("F E"), {}},
         // It posted the note, then answered its own error.
         {"CE", "", false, 100, QStringLiteral("F E"), {}, "nfce_erro\n"},
         {"SP", "envio erro-tardio=\"Falha de comunicacao com a Sefaz\"\n", false, 100, QStringLiteral("F E"), {}, {}, TEnvioNFCe::TPrograma::UniNFe},
         {"SP", "nfe.enviarnfe erro-tardio=\"Falha de comunicacao com a Sefaz\"\n", false, 100, QStringLiteral("F E"), kOutroXML, {}, TEnvioNFCe::TPrograma::FxMonitor}},
        {kPerdidaSemConsulta,
         {"SP", "autorizacao fault=close\nconsulta fault=http500\n", false, 100, QStringLiteral("F M"), kPendente},
         {"CE", "autorizacao fault=close\nconsulta fault=http500\n", false, 100, QStringLiteral("F M"), kPendente},
         {"CE", "consulta fault=http500\n", false, 100, QStringLiteral("F M"), kPendente, "nfce_erro\n"},
         {"SP", "envio erro-tardio=\"Falha\"\nsituacao mudo\n", false, 100, QStringLiteral("F M"), kPendente, {}, TEnvioNFCe::TPrograma::UniNFe},
         {"SP", "nfe.enviarnfe erro-tardio=\"Falha\"\nnfe.consultarnfe mudo\n", false, 100, QStringLiteral("F M"), kPendente, {}, TEnvioNFCe::TPrograma::FxMonitor}},
        // The batch still queued through the wait (105, the look-up 217), authorised by then.
        {QString::fromUtf8(matriz::falha::Atrasada),
         {"SP", "recibo polls=99\n", false, 100, QStringLiteral("F M"), kPendente},
         {"CE", "autorizacao sync=103\nrecibo polls=99\n", false, 100, QStringLiteral("F M"), kPendente},
         // It answers nothing through the wait and sends the note once it answered the look-up (217).
         // The folder programs decide at once and answer late: the look-up finds the note authorised.
         {"CE", "", false, 100, QStringLiteral("F M"), kPendente, "tardio\n"},
         {"SP", "envio atraso=600\n", false, 100, QStringLiteral("F E"), {}, {}, TEnvioNFCe::TPrograma::UniNFe},
         {"SP", "nfe.enviarnfe atraso=600\n", false, 100, QStringLiteral("F E"), kOutroXML, {}, TEnvioNFCe::TPrograma::FxMonitor}},
        {kDenegacao,
         {"SP", "autorizacao cstat=302\n", false, 302, QStringLiteral("F M"), kDenegada},
         {"CE", "autorizacao cstat=302\n", false, 302, QStringLiteral("F M"), kDenegada},
         {"CE", "autorizacao cstat=302\n", false, 302, QStringLiteral("F M"), kDenegada, "-"},
         {"SP", "envio cstat=302\n", false, 302, QStringLiteral("F M"), kDenegada, {}, TEnvioNFCe::TPrograma::UniNFe},
         {"SP", "nfe.enviarnfe cstat=302\n", false, 302, QStringLiteral("F M"), kDenegada, {}, TEnvioNFCe::TPrograma::FxMonitor}},
        // Refused for its content: nothing held, the cancel is offered and taken.
        {kRecusaConteudo,
         {"SP", "autorizacao cstat=778\n", false, 0, QStringLiteral("C C"), kOferta},
         {"CE", "autorizacao cstat=778\n", false, 0, QStringLiteral("C C"), kOferta},
         {"CE", "autorizacao cstat=778\n", false, 0, QStringLiteral("C C"), kOferta, "-"},
         {"SP", "envio cstat=778\n", false, 0, QStringLiteral("C C"), kOferta, {}, TEnvioNFCe::TPrograma::UniNFe},
         {"SP", "nfe.enviarnfe cstat=778\n", false, 0, QStringLiteral("C C"), kOferta, {}, TEnvioNFCe::TPrograma::FxMonitor}},
        // Authorised, its reply lost and the look-up told 217: a number given back would meet 539.
        {kDuplicado539,
         {"SP", "autorizacao fault=close\nconsulta cstat=217\n", false, 100, QStringLiteral("F M"), kPendente},
         {"CE", "autorizacao fault=close\nconsulta cstat=217\n", false, 100, QStringLiteral("F M"), kPendente},
         {"CE", "consulta cstat=217\n", false, 100, QStringLiteral("F M"), kPendente, "nfce_erro\n"},
         {"SP", "envio erro-tardio=\"Falha\"\nsituacao cstat=217\n", false, 100, QStringLiteral("F M"), kPendente, {}, TEnvioNFCe::TPrograma::UniNFe},
         {"SP", "nfe.enviarnfe erro-tardio=\"Falha\"\nnfe.consultarnfe cstat=217\n", false, 100, QStringLiteral("F M"), kPendente, {}, TEnvioNFCe::TPrograma::FxMonitor}},
    };
    return l;
}

std::vector<matriz::TLinha> linhasDoEnvio()
{
    std::vector<matriz::TLinha> r;
    const std::pair<TPasso, const char *> passos[] = {
        {TPasso::MesmaTecla, matriz::passo::MesmaTecla}, {TPasso::F8, matriz::passo::F8}, {TPasso::Reiniciar, matriz::passo::ReiniciarMesmaTecla}};
    for (int i = 0; i < falhas().size(); ++i)
        for (const auto &[passo, nome] : passos) {
            r.push_back({kRecibo, matriz::par::Autoridade, falhas()[i].nome, nome, [i, passo = passo] { enviar(falhas()[i].sp, passo); }});
            r.push_back({kSincrona, matriz::par::Autoridade, falhas()[i].nome, nome, [i, passo = passo] { enviar(falhas()[i].ce, passo); }});
            r.push_back({kIntegrador, matriz::par::Integrador, falhas()[i].nome, nome,
                         [i, passo = passo] { enviar(falhas()[i].integrador, passo); }});
            r.push_back({kUniNFe, matriz::par::UniNFe, falhas()[i].nome, nome, [i, passo = passo] { enviar(falhas()[i].uninfe, passo); }});
            r.push_back({kFxMonitor, matriz::par::FxMonitor, falhas()[i].nome, nome,
                         [i, passo = passo] { enviar(falhas()[i].fxmonitor, passo); }});
        }
    for (const auto &[caminho, par] : {std::pair{kRecibo, matriz::par::Autoridade}, std::pair{kSincrona, matriz::par::Autoridade},
                                       std::pair{kIntegrador, matriz::par::Integrador}, std::pair{kUniNFe, matriz::par::UniNFe},
                                       std::pair{kFxMonitor, matriz::par::FxMonitor}})
        r.push_back({caminho, par, QStringLiteral("código duplicado na repetição (204)"), matriz::passo::MesmaTecla, {}, kSem204});
    return r;
}

// Each row registered alone: the registry takes a list written out, the rows here are a product.
const bool registradas = [] {
    static std::vector<std::unique_ptr<matriz::TRegistro>> registros;
    for (const matriz::TLinha &l : linhasDoEnvio()) registros.push_back(std::make_unique<matriz::TRegistro>(std::initializer_list<matriz::TLinha>{l}));
    return true;
}();

} // namespace
