// A counter sale's NFC-e through the program's own parts: the in-process emitter at the stand-in
// tax authority, its DANFE on the stand-in receipt printer, its mail on the stand-in mail server.
// What the authority holds decides the sale: a note it authorised is never given back, whatever
// fails after its protocol; a note it may hold is filed as signed, the one text its protocol fits.
#include "AdmVendaBalcaoFixture.h"
#include "EmissorNoSimulador.h"
#include "CaixaDeEmailTeste.h"
#include "core/ErrorLog.h"
#include "core/Mensagens.h"
#include "mail/FxMail.h"
#include "nfe/EmissorNFe.h"
#include "nfe/EmissorNFeFactory.h"
#include "sale/EmissorNFe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QByteArray lerArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of the first element `nome` of a document.
QString campo(const QByteArray &xml, const char *nome)
{
    return QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(nome))).match(QString::fromUtf8(xml)).captured(1);
}

// The attachment `nome` of a filed message, decoded.
QByteArray anexo(const QByteArray &eml, const QString &nome)
{
    const qsizetype i = eml.indexOf("filename=\"" + nome.toUtf8() + "\"");
    if (i < 0) return {};
    const qsizetype corpo = eml.indexOf("\r\n\r\n", i);
    const qsizetype fim = eml.indexOf("\r\n--", corpo + 4);
    return corpo < 0 || fim < 0 ? QByteArray() : QByteArray::fromBase64(eml.mid(corpo + 4, fim - corpo - 4));
}

// A station issuing NFC-e of the shop in São Paulo (notes taken by receipt) or Ceará (answered at
// once), at the stand-in authority; every receipt printed unasked.
class NFCeDaVendaTest : public AdmVendaBalcaoTest {
protected:
    std::unique_ptr<TEmissorNoSimulador> emissor;

    void SetUp() override
    {
        AdmVendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        // The station's clock in the shop's time zone, as the note's time is written.
        clock.set(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::OffsetFromUTC, -3 * 3600));
        emissor = std::make_unique<TEmissorNoSimulador>(home, db.conexao());
        ASSERT_EQ(emissor->erro(), QString());
        loja("SP");
        // The sale's nature of operation, as the demo shop's.
        ASSERT_TRUE(db.runSql("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (1, 'VENDA AO CONSUMIDOR', 'S');"));
        config("NFCe", "natOp", "1");
        config("NFCe", "ativado", "True");
        TConfigIni::GetInstance().SetImpComprovante(true);
    }
    void TearDown() override
    {
        emissor.reset();
        AdmVendaBalcaoTest::TearDown();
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
    // A sale of rice at 8,00 paid in cash by F6, to the customer the code field takes (`cliente`,
    // "E15") or to nobody; `u` answers what it asks. Answers the key of its movement.
    QString vender(TScriptedUser &u, const QString &cliente = {})
    {
        TfrmVendaBalcao *w = abrir();
        if (!w) return {};
        w->TimerServico().stop();
        if (!cliente.isEmpty()) digitar(w, cliente);
        item(w, 10, "8");
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
        fechar(w);
        db.conexao().Rollback();
        return db.scalar("SELECT chaveNFe FROM movimentacao ORDER BY idMovimentacao DESC LIMIT 1");
    }
    // The committed state of the sale of the key: sale status and movement status.
    QString situacao(const QString &chave)
    {
        db.conexao().Rollback();
        return db.scalar(QStringLiteral("SELECT CONCAT(v.status, ' ', m.stMov) FROM vendas v JOIN movimentacao m ON m.idVenda = v.idVenda"
                                        " WHERE m.chaveNFe = '%1'")
                             .arg(chave));
    }
    // Where the emitter files the note of the key.
    static QString arquivoDaNota(const QString &chave)
    {
        TEmissorNFe *e = TEmissorNFe::Instancia();
        return e ? e->GetCaminhoPelaChave(TTipoXML::txNFe, chave, QString()).Value : QString();
    }
    // The filed note of the key: an nfeProc whose protocol is the stand-in's and fits its text.
    void conferirArquivada(const QString &chave)
    {
        const QByteArray xml = lerArquivo(arquivoDaNota(chave));
        ASSERT_TRUE(xml.contains("<nfeProc")) << xml.left(300).constData();
        const QJsonObject nota = emissor->nota(chave);
        EXPECT_EQ(campo(xml, "nProt"), nota.value("nProt").toString());
        EXPECT_EQ(campo(xml, "digVal"), campo(xml, "DigestValue"));
        EXPECT_EQ(campo(xml, "DigestValue"), nota.value("digVal").toString());
    }
    QString log() const { return QString::fromUtf8(lerArquivo(ArquivoLogErro())); }
};

// The authority answers at once (Ceará) and its protocol is attached; then the reply's copy cannot
// be written (a folder stands where it goes). The note is the authority's: the sale is finished as
// issued, filed with its protocol and never offered for cancellation; the failure is logged.
TEST_F(NFCeDaVendaTest, AnAuthorisationStandsWhenTheReplysCopyCannotBeWritten)
{
    loja("CE");
    ASSERT_TRUE(QDir().mkpath(DadosEmpresa.Retorno + QStringLiteral("1-pro-lot.xml")));
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    const QString chave = vender(u);
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(emissor->nota(chave).value("cStat").toInt(), 100);
    EXPECT_EQ(situacao(chave), QStringLiteral("F E"));
    conferirArquivada(chave);
    EXPECT_TRUE(log().contains(QStringLiteral("A NFC-e ") + chave + QStringLiteral(" foi autorizada, mas depois falhou: "))) << log().toStdString();
    EXPECT_TRUE(impresso().contains(emissor->nota(chave).value("nProt").toString())) << impresso().toStdString();
}

// The link drops after the authority decided and the look-up fails: the note stays pending with
// its number, and its signed text is filed by its key, where the next sale's send leaves it.
TEST_F(NFCeDaVendaTest, APendingNoteIsFiledAsSignedUnderItsKey)
{
    emissor->controle("autorizacao fault=close\nconsulta fault=http500\n");
    QString chave;
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes)
            .expectMessage(QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente."));
        chave = vender(u);
    }
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(situacao(chave), QStringLiteral("F M"));
    emissor->controle("");
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        const QString segunda = vender(u);
        EXPECT_EQ(situacao(segunda), QStringLiteral("F E"));
    }
    const QByteArray pendente = lerArquivo(arquivoDaNota(chave));
    ASSERT_TRUE(pendente.contains("<NFe")) << arquivoDaNota(chave).toStdString();
    EXPECT_FALSE(pendente.contains("<nfeProc"));
    EXPECT_EQ(campo(pendente, "DigestValue"), emissor->nota(chave).value("digVal").toString());
    EXPECT_EQ(log(), QString());
}

// A send that left without a definite answer is taken: the authority may still process it, so its
// situation answering 217 (its batch still in the queue, or not reached yet) gives nothing back. The
// sale stays finished with its note pending, never offered for cancellation; the authority
// authorises it later, and the next sale takes the next number, never the one it holds (539).
TEST_F(NFCeDaVendaTest, ASendWithoutADefiniteAnswerStaysPendingAndTheNextSaleTakesTheNextNumber)
{
    struct Caso {
        const char *nome;
        const char *uf;
        QByteArray controle;   // the stand-in's for the first sale
    };
    const Caso casos[] = {
        {"SP, the batch's receipt lost, not at the authority yet", "SP", "autorizacao fault=close\nconsulta cstat=217\n"},
        {"SP, the batch still in the authority's queue", "SP", "recibo polls=99\n"},
        {"CE, the reply lost, not at the authority yet", "CE", "autorizacao fault=close\nconsulta cstat=217\n"},
    };
    const QString pendente = QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        loja(c.uf);
        emissor->controle(c.controle);
        QString chave;
        {
            TScriptedUser u;
            u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes).expectMessage(QStringLiteral("Ocorreu um erro ao emitir NFCe"));
            chave = vender(u);
            for (const QString &m : u.messages()) EXPECT_FALSE(m.contains(QStringLiteral("Deseja cancelar a operação?"))) << m.toStdString();
            EXPECT_TRUE(u.messages().last().endsWith(pendente)) << u.messages().last().toStdString();
        }
        ASSERT_EQ(chave.size(), 44);
        EXPECT_EQ(situacao(chave), QStringLiteral("F M"));
        // The authority holds it, authorised as it decided.
        EXPECT_EQ(emissor->nota(chave).value("cStat").toInt(), 100);
        emissor->controle("");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        const QString proxima = vender(u);
        ASSERT_EQ(proxima.size(), 44);
        EXPECT_EQ(situacao(proxima), QStringLiteral("F E"));
        EXPECT_EQ(proxima.mid(25, 9).toInt(), chave.mid(25, 9).toInt() + 1) << proxima.toStdString();
        EXPECT_EQ(emissor->nota(proxima).value("cStat").toInt(), 100);
        EXPECT_EQ(situacao(chave), QStringLiteral("F M"));
    }
}

// The send's reply is lost and the look-up finds the note authorised, but its copy cannot be
// written (a folder stands where `<key>-sit.xml` goes): the authorisation counts, the sale is
// finished as issued and filed with its protocol, and the failure is logged.
class TPastaNaConsulta : public IProgressDisplay {
public:
    explicit TPastaNaConsulta(TTestDatabase &db) : m_db(db) {}
    void showStatus(const QString &, const QString &status) override
    {
        if (status != QStringLiteral("Consultando NFe...")) return;
        const QString chave = m_db.scalar("SELECT chaveNFe FROM movimentacao ORDER BY idMovimentacao DESC LIMIT 1");
        if (chave.size() == 44) QDir().mkpath(DadosEmpresa.Retorno + chave + QStringLiteral("-sit.xml"));
    }
    void closeStatus() override {}
    void showProgress(const QString &, const QString &, const QString &, int) override {}
    bool advanceProgress() override { return false; }
    void closeProgress() override {}

private:
    TTestDatabase &m_db;
};

TEST_F(NFCeDaVendaTest, ALookUpsAuthorisationStandsWhenItsCopyCannotBeWritten)
{
    loja("CE");
    emissor->controle("autorizacao fault=close\n");
    TPastaNaConsulta pasta(db);
    IProgressDisplay *antes = ProgressDisplay::instance();
    ProgressDisplay::install(&pasta);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    const QString chave = vender(u);
    ProgressDisplay::install(antes);
    ASSERT_EQ(chave.size(), 44);
    EXPECT_TRUE(QFileInfo(DadosEmpresa.Retorno + chave + QStringLiteral("-sit.xml")).isDir());
    EXPECT_EQ(situacao(chave), QStringLiteral("F E"));
    conferirArquivada(chave);
    EXPECT_TRUE(log().contains(QStringLiteral("A NFC-e ") + chave + QStringLiteral(" foi achada autorizada, mas depois falhou: ")))
        << log().toStdString();
}

// A customer with an e-mail: the DANFE printed and mailed is the authorised note with its protocol.
TEST_F(NFCeDaVendaTest, TheDANFEPrintedAndMailedCarriesTheAuthorisation)
{
    TCaixaDeEmail caixa;
    ASSERT_TRUE(caixa.iniciar());
    caixa.configurarLoja(db.conexao());
    ASSERT_NE(TEmissorNFe::Mail(), nullptr);
    TEmissorNFe::Mail()->ArquivoCA = caixa.cert;
    const TSmtpStandin &sink = caixa.sink;
    ASSERT_TRUE(db.runSql("UPDATE pessoas SET email = 'maria@cliente.test' WHERE idPessoa = 15;"));
    ASSERT_TRUE(db.conexao().Commit());
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    const QString chave = vender(u, QStringLiteral("E15"));
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(situacao(chave), QStringLiteral("F E"));
    const QString nProt = emissor->nota(chave).value("nProt").toString();
    ASSERT_FALSE(nProt.isEmpty());
    const QString danfe = impresso();
    EXPECT_TRUE(danfe.contains(nProt)) << danfe.toStdString();
    EXPECT_TRUE(danfe.contains(QStringLiteral("Data de Autorização"))) << danfe.toStdString();
    EXPECT_FALSE(danfe.contains(QStringLiteral("Via Empresa"))) << danfe.toStdString();
    ASSERT_EQ(sink.mensagens().size(), 1) << log().toStdString();
    const QByteArray xml = anexo(lerArquivo(sink.mensagens().at(0)), chave + QStringLiteral("-nfe.xml"));
    EXPECT_TRUE(xml.contains("<nfeProc")) << xml.left(300).constData();
    EXPECT_EQ(campo(xml, "nProt"), nProt);
    EXPECT_EQ(campo(xml, "digVal"), campo(xml, "DigestValue"));
    EXPECT_EQ(log(), QString());
}

// The transport's failures as the cashier reads them: the authority answering HTTP 500 to the send
// and to the look-up, and a folder where the request's copy goes. Each line of the box is checked
// (patterns where the line holds an address or a code); none is empty or in English.
TEST_F(NFCeDaVendaTest, TheTransportsFailuresAreShownInPortuguese)
{
    const QString copia = DadosEmpresa.Retorno + QStringLiteral("1-env-lot.xml");
    struct Caso {
        const char *nome;
        QByteArray controle;
        bool pasta;              // a folder where the request's copy goes
        QStringList linhas;      // each line of the box, as a pattern
        int resposta;
    };
    const auto literal = [](const QString &t) { return QRegularExpression::escape(t); };
    const Caso casos[] = {
        {"HTTP 500", "autorizacao fault=http500\nconsulta fault=http500\n", false,
         {literal(QStringLiteral("Ocorreu um erro ao emitir NFCe")), QStringLiteral("Erro Interno: \\d+"), literal(QStringLiteral("Erro HTTP: 500")),
          QStringLiteral("URL: https://127\\.0\\.0\\.1:\\d+/\\S+"), literal(QStringLiteral("O servidor respondeu HTTP 500")),
          literal(QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente."))},
         IUserInteraction::IdOk},
        {"a folder where the request's copy goes", "", true,
         {literal(QStringLiteral("Ocorreu um erro ao emitir NFCe")), literal(QStringLiteral("Erro ao salvar.")),
          literal(QStringLiteral("O caminho é uma pasta: ") + copia), literal(QStringLiteral("Deseja cancelar a operação?"))},
         IUserInteraction::IdYes},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        emissor->controle(c.controle);
        // The earlier sale left its copy there.
        if (c.pasta) ASSERT_TRUE((QFile::remove(copia) || !QFileInfo::exists(copia)) && QDir().mkpath(copia));
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes)
            .expectMessage(QStringLiteral("Ocorreu um erro ao emitir NFCe"), c.resposta);
        vender(u);
        const QStringList vistas = u.messages();
        ASSERT_EQ(vistas.size(), 2);
        const QStringList linhas = vistas[1].split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        ASSERT_EQ(linhas.size(), c.linhas.size()) << vistas[1].toStdString();
        for (qsizetype i = 0; i < linhas.size(); ++i)
            EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.linhas[i])).match(linhas[i]).hasMatch())
                << linhas[i].toStdString();
        if (c.pasta) QDir(copia).removeRecursively();
    }
}

} // namespace
