#pragma once
// A station whose NFC-e emitter is an outside program, UniNFe (file folders) or FxMonitor (command
// files), moved there from the in-process emitter at the stand-in authority: the note it filed is
// copied where the program keeps it, and the program's stand-in runs in-process on the authority's
// state, polling its folder every 200 ms of the program clock unless it is idle.
#include "EmissorNoSimulador.h"
#include "FxMonitorSim.h"
#include "UniNFeSim.h"
#include "DFeTestSupport.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "nfe/EmissorNFe.h"
#include "nfe/EmissorNFeFactory.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

class TEmissorArquivosNaEstacao {
public:
    enum class TPrograma { UniNFe, FxMonitor };
    bool parado = false;                 // the program not running: nothing is taken
    QMap<QString, QByteArray> pedidos;   // every request it took, by file name

    TEmissorArquivosNaEstacao(TPrograma programa, TTestHome &home, TConexao &conexao, TEmissorNoSimulador &autoridade,
                              TManualClock &relogio)
        : m_programa(programa), m_home(home), m_conexao(conexao), m_relogio(relogio), m_estado(autoridade.pastaEstado())
    {
    }
    ~TEmissorArquivosNaEstacao()
    {
        m_relogio.onAdvance = nullptr;
        if (m_mudou) DadosEmpresa = m_empresaAntes;
    }
    TEmissorArquivosNaEstacao(const TEmissorArquivosNaEstacao &) = delete;
    TEmissorArquivosNaEstacao &operator=(const TEmissorArquivosNaEstacao &) = delete;

    bool uniNFe() const { return m_programa == TPrograma::UniNFe; }
    QString pasta(const QString &p) const { return m_home.file((uniNFe() ? QStringLiteral("uni/") : QStringLiteral("fx/")) + p); }
    // Where the station writes its requests.
    QString entrada() const { return pasta(uniNFe() ? QStringLiteral("envio") : QStringLiteral("comandos")); }

    // The station switched to the program, the note of `chave` the in-process emitter filed copied
    // where the program keeps it. Empty when done, else why not.
    QString mudar(const QString &chave)
    {
        TEmissorNFe *antes = TEmissorNFe::Instancia();
        if (!antes) return QStringLiteral("sem emissor");
        const QString nota = antes->GetCaminhoPelaChave(EmissorNFe::TTipoXML::txNFe, chave, QString()).Value;
        if (!QFileInfo::exists(nota)) return QStringLiteral("nota não arquivada: ") + nota;
        TEmissorNFe::DeleteInstance();
        m_empresaAntes = DadosEmpresa;
        m_mudou = true;
        for (const char *p : {"envio", "enviadas", "erro", "retorno", "aguardando", "comandos", "respostas", "troca", "dfe"})
            if (!QDir().mkpath(pasta(QLatin1String(p)))) return QStringLiteral("pasta ") + QLatin1String(p);
        if (uniNFe()) {
            DadosEmpresa.Enviar = pasta(QStringLiteral("envio/"));
            DadosEmpresa.Enviadas = pasta(QStringLiteral("enviadas/"));
            DadosEmpresa.Recusadas = pasta(QStringLiteral("erro/"));
            DadosEmpresa.Retorno = pasta(QStringLiteral("retorno/"));
            DadosEmpresa.Aguardando = pasta(QStringLiteral("aguardando/"));
        } else {
            DadosEmpresa.Enviar = pasta(QStringLiteral("comandos/"));
            DadosEmpresa.Retorno = pasta(QStringLiteral("respostas/"));
            DadosEmpresa.Aguardando = pasta(QStringLiteral("troca/"));
            DadosEmpresa.Enviadas = pasta(QStringLiteral("enviadas/"));
        }
        SetConfig(QStringLiteral("NFe"), QStringLiteral("EmissorNFe"), uniNFe() ? QStringLiteral("1") : QStringLiteral("2"), m_conexao,
                  true);
        if (!m_conexao.Commit()) return m_conexao.lastErrorText();
        TEmissorNFe *uni = TEmissorNFeFactory::GetEmissorNFe(EmissorNFe::TTipoVendaXML::toNFCe, m_conexao,
                                                             EmissorNFe::TTipoOperacao::toEmissao);
        if (!uni) return QStringLiteral("emissor de arquivos não configurado");
        const QString destino = uni->GetCaminhoPelaChave(EmissorNFe::TTipoXML::txNFe, chave, QString()).Value;
        if (!QDir().mkpath(QFileInfo(destino).path()) || !QFile::copy(nota, destino)) return QStringLiteral("cópia ") + destino;
        m_estadoSim = std::make_unique<fsim::Estado>(m_estado);
        QString erro;
        if (!m_identidade.loadPem(dfetest::pki("client.pem"), dfetest::pki("client.key"), &erro)) return erro;
        if (!m_confianca.carregar(dfetest::pki("client-cas.pem"), &erro)) return erro;
        m_qr.idCsc = QStringLiteral("000001");
        m_qr.csc = QStringLiteral("CSC0123456789ABCDEF");
        m_relogio.onAdvance = [this](int ms) {
            m_agenda.avancar(ms);
            if (parado) return;
            m_desdeVarredura += ms;
            if (m_desdeVarredura < 200) return;
            m_desdeVarredura = 0;
            varrer();
        };
        return {};
    }
    // One poll of the stand-in, on the authority's clock (the station's at -03:00).
    void varrer()
    {
        for (const QFileInfo &i : QDir(entrada()).entryInfoList(QDir::Files)) {
            QFile f(i.filePath());
            if (f.open(QIODevice::ReadOnly)) pedidos[i.fileName()] = f.readAll();
        }
        fsim::Relogio agora;
        agora.fixar(Clock::now().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate));
        if (!uniNFe()) {
            FxMonitorSim sim({pasta(QStringLiteral("comandos")), pasta(QStringLiteral("respostas")), pasta(QStringLiteral("troca")),
                              pasta(QStringLiteral("enviadas"))},
                             *m_estadoSim, fsim::Controle(pasta(QStringLiteral("controle.txt"))), agora, m_identidade, m_confianca, m_qr,
                             {pasta(QStringLiteral("diario.jsonl")), pasta(QStringLiteral("dfe")), 35, QStringLiteral("1"),
                              TestEnv::schemaDir() + QStringLiteral("/nfe-4.00")});
            sim.entregar = [this](const fsim::Entrega &e) { m_entregas.entregar(e); };
            sim.varrer();
            m_agenda.avancar(0);
            return;
        }
        UniNFeSim sim({pasta(QStringLiteral("envio")), pasta(QStringLiteral("enviadas")), pasta(QStringLiteral("erro")),
                       pasta(QStringLiteral("retorno")), pasta(QStringLiteral("aguardando"))},
                      QStringLiteral("yyyymm"), *m_estadoSim, fsim::Controle(pasta(QStringLiteral("controle.txt"))),
                      pasta(QStringLiteral("diario.jsonl")), agora, m_identidade, m_confianca, m_qr,
                      TestEnv::schemaDir() + QStringLiteral("/nfe-4.00"));
        sim.entregar = [this](const fsim::Entrega &e) { m_entregas.entregar(e); };
        sim.varrer();
        m_agenda.avancar(0);
    }
    // The stand-in's control file (its failure switches).
    void controle(const QByteArray &texto) const
    {
        QFile f(pasta(QStringLiteral("controle.txt")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(texto);
    }
    // What is left in the program's folder of requests.
    QStringList deixados() const { return QDir(entrada()).entryList(QDir::Files); }
    // The cancellation requests the program took (its journal).
    int cancelamentosRecebidos() const
    {
        QFile f(pasta(QStringLiteral("diario.jsonl")));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        int n = 0;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (uniNFe() ? l.contains("-env-canc.xml\"") : l.toUpper().contains("NFE.CANCELARNFE")) ++n;
        return n;
    }
    // Where the program files the cancellation proof of the key.
    QString prova(const QString &chave) const
    {
        TEmissorNFe *e = TEmissorNFe::Instancia();
        return e ? e->GetCaminhoPelaChave(EmissorNFe::TTipoXML::txCancelamento, chave, QString()).Value : QString();
    }

private:
    TPrograma m_programa;
    TTestHome &m_home;
    TConexao &m_conexao;
    TManualClock &m_relogio;
    QString m_estado;
    std::unique_ptr<fsim::Estado> m_estadoSim;
    fsim::Identidade m_identidade;
    fsim::Confianca m_confianca;
    fsim::DadosQrCode m_qr;
    fsim::AgendaManual m_agenda;
    fsim::Entregador m_entregas{m_agenda};
    int m_desdeVarredura = 0;
    TEmpresa m_empresaAntes;
    bool m_mudou = false;
};
