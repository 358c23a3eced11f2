#pragma once
// The counter station of the matrix (BalcaoMatriz.h) paying by card through the real card clients
// over their stand-in libraries: DPOS (kind 0) or SiTef (kind 1), the libraries' scenario, journal
// and state files in the test's data folder, the receipts in a folder of it. The card client starts
// as the program starts it (TTEFFactory::GetTTEF), with the committed sales asked about a pending
// payment through the station's own link. A station can be killed at a point of the card road:
// from then on nothing reaches the library, and the program's card files are put back as they were
// at the kill when the station starts again.
#include "BalcaoMatriz.h"

#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/InstallSettings.h"
#include "sale/PagamentosTEFVenda.h"
#include "support/ScriptedUser.h"
#include "tef/DPOS.h"
#include "tef/SiTef.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

// Where a station dies on the card road.
enum class TMorte {
    Nenhuma,
    DepoisDaCobranca,      // the library approved the charge; the sale not yet committed
    AntesDaConfirmacao,    // the sale committed; the confirmation not yet sent
    DepoisDaConfirmacao,   // the confirmation reached the library; the program's files not yet rewritten
};

// The program's own card files (the pending list, the SiTef backup folder), as bytes by path.
class TArquivosCartao {
public:
    static QStringList caminhos()
    {
        QStringList r{AppPaths::file(QStringLiteral("ListaTransacoesEfetuadas.ini"))};
        QDirIterator it(AppPaths::dataDir() + QStringLiteral("/TEF"), QDir::Files);
        while (it.hasNext()) r << it.next();
        return r;
    }
    void copiar()
    {
        m_arquivos.clear();
        for (const QString &c : caminhos()) {
            QFile f(c);
            if (f.open(QIODevice::ReadOnly)) m_arquivos.insert(c, f.readAll());
        }
    }
    // The files as copied, the later ones gone.
    void repor() const
    {
        for (const QString &c : caminhos()) QFile::remove(c);
        QDir().mkpath(AppPaths::dataDir() + QStringLiteral("/TEF"));
        for (auto it = m_arquivos.cbegin(); it != m_arquivos.cend(); ++it) {
            QFile f(it.key());
            if (f.open(QIODevice::WriteOnly)) f.write(it.value());
        }
    }

private:
    QMap<QString, QByteArray> m_arquivos;
};

// The card client of a program that dies at `morte`: every call goes to the real client until
// then; at the death the program's card files are copied (before a confirmation that reaches the
// library, so they never say it), and from then on nothing reaches the library.
class TClienteMortal : public ATEF {
public:
    TClienteMortal(std::shared_ptr<ATEF> real, TMorte morte, TArquivosCartao &arquivos)
        : m_real(std::move(real)), m_morte(morte), m_arquivos(arquivos)
    {
    }
    bool morto = false;

    bool InicializaDia() override { return morto || m_real->InicializaDia(); }
    bool FinalizaDia() override { return morto || m_real->FinalizaDia(); }
    TListaTransacoesEfetuadas &GetTransacoesEfetuadas() override { return m_real->GetTransacoesEfetuadas(); }
    void SetValor(Currency valor) override { m_real->SetValor(valor); }
    bool EfetuaTransacao(const TTransacao &t) override
    {
        if (morto) return false;
        m_real->fPanelOperador = fPanelOperador;
        m_real->fMensagemOperador = fMensagemOperador;
        m_real->fPanelCliente = fPanelCliente;
        m_real->fMensagemCliente = fMensagemCliente;
        m_real->fBotaoCancelar = fBotaoCancelar;
        const bool feita = m_real->EfetuaTransacao(t);
        if (feita && m_morte == TMorte::DepoisDaCobranca) morrer();
        return feita;
    }
    bool Confirmacao(TTipoTransacao tipo, const QString &numeroControle) override
    {
        if (morto) return true;
        if (m_morte == TMorte::AntesDaConfirmacao) {
            morrer();
            return true;
        }
        if (m_morte == TMorte::DepoisDaConfirmacao) {
            m_arquivos.copiar();
            const bool r = m_real->Confirmacao(tipo, numeroControle);
            morto = true;
            return r;
        }
        return m_real->Confirmacao(tipo, numeroControle);
    }
    bool FinalizaTransacao() override { return morto || m_real->FinalizaTransacao(); }
    bool CancelarOperacao() override { return !morto && m_real->CancelarOperacao(); }
    Currency GetDesconto() override { return m_real->GetDesconto(); }
    TDadosNFCe GetDadosNFCe() override { return m_real->GetDadosNFCe(); }
    QString NumControle() override { return m_real->NumControle(); }
    bool CancelamentoPagamento(const QString &n) override { return !morto && m_real->CancelamentoPagamento(n); }
    bool TransacaoResumoVendas(const QString &n) override { return !morto && m_real->TransacaoResumoVendas(n); }
    bool ConsultaParcelas(const QString &n) override { return !morto && m_real->ConsultaParcelas(n); }
    bool ReimpressaoCupom() override { return !morto && m_real->ReimpressaoCupom(); }
    bool IdentificacaoAutomacaoComercial(const QString &a, const QString &b) override
    {
        return morto || m_real->IdentificacaoAutomacaoComercial(a, b);
    }
    bool TransacaoResgatePremio(const QString &a, const QString &b) override { return !morto && m_real->TransacaoResgatePremio(a, b); }
    QStringList GetImpressao(const QString &n) override { return m_real->GetImpressao(n); }
    bool AguardandoPinpad() override { return !morto && m_real->AguardandoPinpad(); }

protected:
    QString GetComprovante() override { return {}; }

private:
    void morrer()
    {
        m_arquivos.copiar();
        morto = true;
    }
    std::shared_ptr<ATEF> m_real;
    TMorte m_morte;
    TArquivosCartao &m_arquivos;
};

class TCartaoMatriz : public TBalcaoMatriz {
public:
    using TBalcaoMatriz::home;
    bool sitef = false;
    bool bancoMudo = false;   // the next start asks the sales on a link that never answers
    TArquivosCartao arquivosNaMorte;

    ~TCartaoMatriz() override
    {
        if (!m_iniciadoCartao) return;
        InstanciaTEF.reset();
        IPagamentosTEF::Registrar(nullptr);
        TTEFFactory::Registrar(0, {});
        TTEFFactory::Registrar(1, {});
        InstallSettings::reset();
        qunsetenv("MAVO_STANDIN_SCRIPT");
        qunsetenv("MAVO_STANDIN_JOURNAL");
    }

    // A station without fiscal document whose card client is SiTef (`comSitef`) or DPOS, started.
    bool Iniciar(bool comSitef)
    {
        sitef = comSitef;
        if (!TBalcaoMatriz::Iniciar("")) return false;
        m_iniciadoCartao = true;
        if (!db.runSql("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('03', 'CARTAO CREDITO', 'N', '3');"))
            return false;
        config("TEF", "CodigoLoja", "12345678");
        if (!db.conexao().Commit()) return false;
        qputenv("MAVO_STANDIN_SCRIPT", home.file(QStringLiteral("cenario.txt")).toLocal8Bit());
        qputenv("MAVO_STANDIN_JOURNAL", home.file(QStringLiteral("diario.txt")).toLocal8Bit());
        QDir().mkpath(cupons());
        TTEF &cfg = TConfigIni::GetInstance().TEF();
        cfg.SetAtivarTEF(true);
        cfg.SetBibliotecaDPOS(QStringLiteral(DPOS_STANDIN_LIB));
        cfg.SetCaminhoCupom(cupons());
        cfg.SetPDV(1);
        cfg.SetBibliotecaSiTef(QStringLiteral(CLISITEF_STANDIN_LIB));
        cfg.SetNumeroTerminal(QStringLiteral("SE000042"));
        cfg.SetTipo(sitef ? 1 : 0);
        TfrmOperacaoCartao::setManualTimer(true);
        QFile ini(home.file(QStringLiteral("instalacao.ini")));
        if (!ini.open(QIODevice::WriteOnly)) return false;
        ini.write("[Instalacao]\nCNPJSoftwareHouse=11222333000181\nRazaoSocialSoftwareHouse=Mavo Sistemas\n");
        ini.close();
        InstallSettings::reset();
        DadosEmpresa.CNPJ = QStringLiteral("12345678000195");
        TTEFFactory::Registrar(0, [] { return std::make_shared<TDPOS>(); });
        TTEFFactory::Registrar(1, [this] { return std::make_shared<TSITEF>(*via); });
        cenario({});
        return iniciarCliente();
    }

    // The card client started as the program starts it, the committed sales asked through the
    // station's link; a station that will die at `morte` gets it wrapped.
    bool iniciarCliente(TMorte morte = TMorte::Nenhuma)
    {
        IPagamentosTEF::Registrar(std::make_shared<TPagamentosTEFVenda>(bancoMudo ? m_mudo : *via));
        std::shared_ptr<ATEF> tef;
        try {
            tef = TTEFFactory::GetTTEF();
        } catch (...) {
            ADD_FAILURE() << ErrorReport::textOf(std::current_exception()).toStdString();
            return false;
        }
        if (!tef) {
            ADD_FAILURE() << "no card client";
            return false;
        }
        InstanciaTEF = morte == TMorte::Nenhuma ? tef : std::make_shared<TClienteMortal>(tef, morte, arquivosNaMorte);
        return true;
    }
    void morrerEm(TMorte morte) { InstanciaTEF = std::make_shared<TClienteMortal>(InstanciaTEF, morte, arquivosNaMorte); }
    TClienteMortal *mortal() const { return dynamic_cast<TClienteMortal *>(InstanciaTEF.get()); }

    // The station killed and started again: the dead client is left as a killed process leaves it
    // (nothing of it runs again), its files as they were at the kill; the card client starts anew.
    bool reiniciarComCartao()
    {
        const bool morto = mortal() != nullptr;
        new std::shared_ptr<ATEF>(InstanciaTEF);   // a killed program runs no destructor
        if (morto) arquivosNaMorte.repor();
        InstanciaTEF.reset();
        if (!reiniciar()) return false;
        return iniciarCliente();
    }

    // The scenario of the library: DPOS numbers its first charge 000123, SiTef approves NSU
    // 000000333333 and keeps its approved transactions in a state file until they are finished.
    void cenario(const QByteArray &extra)
    {
        QFile f(home.file(QStringLiteral("cenario.txt")));
        if (!f.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "no scenario";
            return;
        }
        if (sitef)
            f.write("estado.arquivo=" + home.file(QStringLiteral("sitef-estado.txt")).toLocal8Bit() +
                    "\npasso.1=0|134|0|0|000000333333\npasso.2=0|121|0|0|CLIENTE 333333\npasso.3=0|122|0|0|LOJA 333333\n" + extra);
        else f.write("controle=123\npasta=" + cupons().toLocal8Bit() + "\npdv=1\n" + extra);
    }
    QString cupons() const { return home.file(QStringLiteral("cupons")); }
    // The first charge's control number as the sale records it, and its NSU as the start-up tells it.
    QString controle() const { return sitef ? QStringLiteral("333333") : QStringLiteral("000123"); }
    QString nsu() const { return sitef ? QStringLiteral("000000333333") : QStringLiteral("000123"); }
    // The control number of the last charge the library made.
    QString ultimoControle() const
    {
        if (sitef) return controle();
        QString c;
        for (const QString &l : diario(QStringLiteral("TransacaoCartaoCreditoCompleta")))
            if (!l.contains(QStringLiteral("-> 11"))) c = l.section(QLatin1Char(' '), -1);
        return c;
    }
    // The journal's lines that begin with `inicio`.
    QStringList diario(const QString &inicio = {}) const
    {
        QFile f(home.file(QStringLiteral("diario.txt")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList r;
        for (const QString &l : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (l.startsWith(inicio)) r << l;
        return r;
    }
    // What the library holds: charges approved, confirmed, undone.
    int cobrancas() const
    {
        if (sitef) return int(diario(QStringLiteral("Fim 0")).size());
        int n = 0;
        for (const QString &l : diario(QStringLiteral("TransacaoCartaoCreditoCompleta")))
            if (!l.contains(QStringLiteral("-> 11"))) ++n;
        return n;
    }
    int confirmadas() const
    {
        if (sitef) return int(diario(QStringLiteral("Confirmada ")).size());
        return int(diario(QStringLiteral("ConfirmaCartaoCredito")).filter(QStringLiteral("-> 0")).size());
    }
    int desfeitas() const { return int(diario(QStringLiteral("Desfeita ")).size()); }
    // Charges neither confirmed nor undone (SiTef: its state file's lines; DPOS: its open ones).
    int abertas() const
    {
        QFile f(sitef ? home.file(QStringLiteral("sitef-estado.txt")) : home.file(QStringLiteral("cenario.txt.abertas")));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return int(QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }
    // The committed card rows of sales not cancelled: "03 <control>" each.
    QString contasCartao()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT_WS(' ', c.codTipoPg, c.NumeroControle) ORDER BY c.idConta SEPARATOR ' | '), '')"
                         " FROM contas c WHERE c.codTipoPg = '03' AND IFNULL(c.status, '') <> 'C'");
    }
    QString ultimaVenda() { return db.scalar("SELECT IFNULL(MAX(idVenda), 0) FROM vendas"); }

    // The closing dialog paid all on the credit line (F2; the cash line emptied), its TEF dialog
    // answered OK (`noTef` instead, when given); a dialog left open after it is closed.
    static void pagarNoCredito(std::function<void(QDialog &)> noTef = {})
    {
        quandoFechar([noTef](TfrmFinalizaVendaBalcao *d) {
            const QString total = d->findChild<TEditEx *>(QStringLiteral("edtFormaPg1"))->text();
            preencher(d, "edtFormaPg1", QStringLiteral("0"));
            preencher(d, "edtFormaPg2", total);
            cartoes::TRespondeCartoes cartoes({[noTef](QDialog &tef) {
                if (noTef) noTef(tef);
                else cartoes::tefOk()(tef);
                if (tef.isVisible()) tef.done(QDialog::Rejected);
            }});
            d->BtnPagarClick();
            if (d->isVisible()) d->done(QDialog::Rejected);
        });
    }
    // One rice rung up and F6, paid on the credit card; every box answered (yes to "Deseja
    // pagar?"), their texts returned.
    // `esperadas`: boxes after it answered as given.
    QStringList venderNoCartao(std::function<void(QDialog &)> noTef = {}, const QList<QPair<QString, int>> &esperadas = {})
    {
        if (w->Venda()->GetDados()->Itens.Count() == 0) digitar(w, QStringLiteral("1*10"));
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        for (const auto &e : esperadas) u.expectMessage(e.first, e.second);
        pagarNoCredito(std::move(noTef));
        tecla(w, Qt::Key_F6);
        return u.messages();
    }

private:
    bool m_iniciadoCartao = false;
    TConexao m_mudo;   // never opened
};
