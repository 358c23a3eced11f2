// A counter sale's CF-e on the stand-in device at the edges of its values and files: a unit price
// with a third decimal issued at the sale's total, and an authorised CF-e whose folder refused it
// cancelled from the copy kept apart.
#include "AdmVendaBalcaoFixture.h"
#include "SatNaEstacao.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "sat/SatDto.h"
#include "support/SatSimBiblioteca.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The text of the first element `nome` of a document.
QString campo(const QByteArray &xml, const char *nome)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(nome)));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// A CF-e station of the shop: the stand-in device activated and associated, the regular regime.
class CFeNaEstacaoTest : public AdmVendaBalcaoTest {
protected:
    TSatSimPasta dispositivo;
    QTemporaryDir xml;

    void SetUp() override
    {
        AdmVendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        fimp::registrarExtratos();
        DadosEmpresa.CNPJ = satteste::kEmitente;
        DadosEmpresa.IE = QStringLiteral("111111111111");
        satteste::configurar(home.file("sat.log"), xml.path());
        TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
        s.SetRegTrib(TRegimeTributario::rtNormal);
        s.SetEquipamentoSAT(1);
        TConfigIni::GetInstance().SetPreVisualizarCFeNFCe(false);
        satteste::preparar(true);
    }
    void TearDown() override
    {
        InstanciaSat.reset();
        TSat::DeleteInstance();
        AdmVendaBalcaoTest::TearDown();
    }
    // The device's journal lines of one function, as "function|code".
    QStringList diario(const char *funcao) const
    {
        QStringList r;
        for (const QString &l : QString::fromUtf8(dispositivo.ler("journal.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (l.section(QLatin1Char('|'), 1, 1) == QLatin1String(funcao)) r << l.section(QLatin1Char('|'), 1, 1) + QLatin1Char('|') + l.section(QLatin1Char('|'), 3, 3);
        return r;
    }
    // The last sale as committed: its status, its movement's, and the total of its items.
    QString venda()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT CONCAT(v.status, ' ', IFNULL(m.stMov, '-'), ' ', CAST(SUM(i.vTotal) AS DECIMAL(12, 2))) FROM vendas v"
                         " JOIN itens_vendas i ON i.idVenda = v.idVenda LEFT JOIN movimentacao m ON m.idVenda = v.idVenda"
                         " GROUP BY v.idVenda, m.idMovimentacao ORDER BY v.idVenda DESC LIMIT 1");
    }
};

} // namespace

// A unit price with a third decimal reaches the device with it, so that the device's product of
// quantity and unit price is the sale's: "3*10/10,01" was refused a cent above what was paid and
// "3*10/10,00" issued a cent below.
TEST_F(CFeNaEstacaoTest, AThirdDecimalOfTheUnitPriceReachesTheDeviceAndTheCFeTotalsTheSale)
{
    const QString F = VendaStatus::letra(TStatusVenda::svFinalizada);
    struct Caso {
        const char *entrada, *vUnCom, *total;
    };
    const Caso casos[] = {{"3*10/10,01", "3.337", "10.01"}, {"3*10/10,00", "3.333", "10.00"}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.entrada);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        w->TimerServico().stop();
        digitar(w, QString::fromLatin1(c.entrada));
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.seen().size(), 1) << u.messages().join('\n').toStdString();
        EXPECT_EQ(venda(), F + QStringLiteral(" E ") + QLatin1String(c.total));
        const QString chave = db.scalar("SELECT chaveNFe FROM movimentacao ORDER BY idMovimentacao DESC LIMIT 1");
        ASSERT_EQ(chave.size(), 44);
        const QByteArray cfe = dispositivo.ler("cfe/" + chave + ".xml");
        EXPECT_EQ(campo(cfe, "vUnCom"), QLatin1String(c.vUnCom)) << cfe.constData();
        EXPECT_EQ(campo(cfe, "vCFe"), QLatin1String(c.total));
        EXPECT_EQ(db.scalar("SELECT CONCAT(CAST(SUM(c.valor) AS DECIMAL(12, 2))) FROM contas c JOIN movimentacao m"
                            " ON c.tpOrigem = 'MOV' AND c.idOrigem = m.idMovimentacao WHERE m.idMovimentacao = (SELECT MAX(idMovimentacao) FROM movimentacao)"),
                  QLatin1String(c.total));
        fechar(w);
    }
    EXPECT_EQ(diario("EnviarDadosVenda"), (QStringList{QStringLiteral("EnviarDadosVenda|06000"), QStringLiteral("EnviarDadosVenda|06000")}));
}

// The device issued the CF-e, its Aut folder refused the file (a plain file stands in its place)
// and the server refused the finishing: the sale is held with its CF-e, whose XML waits in the data
// folder. F8 cancels it on the device from that copy, then the sale.
TEST_F(CFeNaEstacaoTest, AHeldCFeWhoseFolderRefusedItIsCancelledFromItsCopyKeptApart)
{
    QDir(xml.path() + QStringLiteral("/CF-e/Aut")).removeRecursively();
    QFile bloqueio(xml.path() + QStringLiteral("/CF-e/Aut"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_itens BEFORE INSERT ON itens FOR EACH ROW"
                          " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item da movimentacao recusado'; END//\nDELIMITER ;\n"));
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    w->TimerServico().stop();
    digitar(w, QStringLiteral("1*10"));
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    u.expectMessage(QStringLiteral("CF-e emitido, mas o XML não foi gravado em "));
    u.expectMessage(QStringLiteral("item da movimentacao recusado"));
    pagar();
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_itens"));
    const QString chave = w->Venda()->GetSAT()->Chave;
    ASSERT_EQ(chave.size(), 44);
    const QString guardado = home.file(QStringLiteral("SAT/xml-nao-gravado/")) + chave + QStringLiteral("-cfe.xml");
    ASSERT_TRUE(QFile::exists(guardado));
    EXPECT_TRUE(u.seen().value(1).text.endsWith(QStringLiteral("\rO XML ficou guardado em ") + guardado)) << u.seen().value(1).text.toStdString();

    TScriptedUser depois;
    depois.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdYes);
    tecla(w, Qt::Key_F8);
    EXPECT_TRUE(depois.allConsumed());
    EXPECT_EQ(depois.seen().size(), 1) << depois.messages().join('\n').toStdString();
    EXPECT_EQ(diario("CancelarUltimaVenda"), QStringList{QStringLiteral("CancelarUltimaVenda|07000")});
    EXPECT_EQ(diario("EnviarDadosVenda"), QStringList{QStringLiteral("EnviarDadosVenda|06000")});
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(status) FROM vendas"), VendaStatus::letra(TStatusVenda::svCancelada));
    EXPECT_EQ(db.scalar("SELECT CONCAT(status, ' ', chave) FROM vendas_cfe"), QStringLiteral("C ") + chave);
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
    fechar(w);
}
