// The demo shop as a sale meets it: the seed of db/seed.d/ loaded into a throw-away database, the
// station set up by the routine tools/run-demo.sh uses, then the shop's documents and barcodes, the
// counter's product lookup, the closing's payment types and accounts, the emitter, and the NFC-e
// of the shop's products as the sale's movement writer stores them, signed and checked.
#include "EstacaoDemo.h"

#include "access/ControleAcesso.h"
#include "app/InstalarSchemas.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/DocumentChecks.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/InstallSettings.h"
#include "counter/Estoque.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "fiscal_xml/NFeTestSupport.h"
#include "nfe/EmissorNFeFactory.h"
#include "nfe/RegistrarEmissor.h"
#include "nfe/FxNFe.h"
#include "nfe/NotasFiscais.h"
#include "sale/FormaPgtoTipoPg.h"
#include "sale/ItemVendaDto.h"
#include "sale/VendaFormaPgtoDto.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "sale/VendaFormaPgtoBlo.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QStringList arquivosDaSemente()
{
    QStringList r;
    const QDir d(TestEnv::sourceDir() + QStringLiteral("/db/seed.d"));
    for (const QString &f : d.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) r << d.filePath(f);
    return r << TestEnv::sourceDir() + QStringLiteral("/db/seed.sql");
}

QString pki(const char *arquivo) { return TestEnv::binaryDir() + QStringLiteral("/testpki/") + QLatin1String(arquivo); }

class LojaDemo : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db{arquivosDaSemente()};
    TScriptedUser usuario;

    void SetUp() override
    {
        ASSERT_DB(db);
        // The station as run-demo.sh sets it up, on this database.
        demo::CriarSegredosInstalacao();
        demo::ApontarBanco(db.params());
        demo::TEstacao e;
        e.certificado = pki("client.p12");
        e.senhaCertificado = QStringLiteral("1234");
        e.cadeiaCA = pki("ca.pem");
        e.impressora = QStringLiteral("127.0.0.1:9");
        ASSERT_NO_THROW(demo::ConfigurarEstacao(e, db.conexao()));
        // What start-up and the login set for the counter and the sale.
        InstalarSchemasNFe();
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM estoque")) && q.next());
        bMultiEstoque = q.value(0).toInt() > 1;
        IdCaixaEstacao = 1;
        TMovimentacaoBlo::SetEmpresa({DadosEmpresa.CodCidade, DadosEmpresa.CNPJ, DadosEmpresa.Ambiente, DadosEmpresa.CRT});
        TMovimentacaoBlo::SetOperadorLogado(QStringLiteral("1"));
        TVenda::SetEstacao({1, QStringLiteral("1"), QStringLiteral("DEMONSTRACAO"), bMultiEstoque, true});
        fimp::registrarExtratos();
        nfe::registrarEmissor();
    }
    void TearDown() override
    {
        TEmissorNFe::DeleteInstance();
        for (int tipo : {0, 1, 2}) TEmissorNFeFactory::Registrar(tipo, nullptr);
        TEmissorNFe::RegistrarGeradorXML({});
        EmissorNFe::Registrar({});
        TEstoque::DeleteInstance();
        TVenda::SetEstacao({});
        TMovimentacaoBlo::SetEmpresa({});
        TMovimentacaoBlo::SetOperadorLogado(QString());
        bMultiEstoque = false;
        DadosEmpresa = TEmpresa();
        SetConexaoDados(nullptr);
        TConfigIni::DeleteInstance();
    }

    TEstoque &estoque() { return TEstoque::GetInstance(nullptr, db.conexao()); }

    // A counter sale of one unit of each product at its retail price paid in cash, saved by the
    // sale controller with its NFC-e movement (uncommitted), as the counter's F6 saves it; answers
    // the movement's id, 0 on a refusal.
    qint64 venderNFCe(const QList<qint64> &produtos)
    {
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        Currency total;
        for (qint64 id : produtos) {
            QSqlQuery q(db.conexao().database());
            q.prepare(QStringLiteral("SELECT nome, un, valVenda FROM produtos WHERE idProduto = ?"));
            q.addBindValue(id);
            if (!q.exec() || !q.next()) {
                ADD_FAILURE() << "produto " << id;
                return 0;
            }
            auto i = std::make_unique<TItemVendaDto>();
            i->IdProduto = id;
            i->Nome = q.value(0).toString();
            i->Un = q.value(1).toString();
            i->Tipo = QStringLiteral("P");
            i->IdEstoque = 1;
            i->Qtde = Currency(1);
            i->ValUn = Currency::parse(q.value(2).toString());
            total += i->ValUn;
            if (const TReturnInteger r = venda.AddItem(std::move(i)); r.HasError) {
                ADD_FAILURE() << r.Mensage.toStdString();
                return 0;
            }
        }
        auto pagamento = std::make_shared<TFormaPgtoDto>();
        pagamento->CodTipoPg = QStringLiteral("01");
        pagamento->SetTipoNFCe(TTipoNFCe::Dinheiro);
        pagamento->Valor = total;
        pagamento->Tipo = TTipoFormaPgto::Entrada;
        auto lista = std::make_shared<TListaFormaPgto>();
        lista->Add(pagamento);
        venda.SetPagamento(lista);
        if (const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe); r.HasError) {
            ADD_FAILURE() << r.Mensage.toStdString();
            return 0;
        }
        return venda.GetIdMovimentacao();
    }

    // The movement's NFC-e as the counter builds it through the emitter: assembled, read back,
    // checked against the local rejection rules, signed and validated against its schema.
    // Answers what failed, empty when the note passed; the signed text goes to `assinado`.
    QString emitirNota(qint64 movimento, QByteArray *assinado = nullptr)
    {
        TEmissorNFe *e = emissor();
        if (!e) return QStringLiteral("sem emissor");
        const TReturnString xml = e->GerarXMLMovimentacao(movimento);
        if (xml.HasError) return xml.Mensage;
        const TReturnBoolean lido = e->LerArquivoXML(xml.Value);
        if (lido.HasError) return lido.Mensage;
        QString erros;
        if (!e->ValidarRegrasdeNegocios(erros)) return erros;
        TNotasFiscais &notas = e->GetFxNFe().NotasFiscais();
        try {
            notas.Assinar();
            notas.Validar();
        } catch (...) {
            return ErrorReport::textOf(std::current_exception());
        }
        if (assinado) *assinado = notas[0].XMLAssinado();
        return QString();
    }
    TEmissorNFe *emissor()
    {
        return TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFCe, db.conexao(), EmissorNFe::TTipoOperacao::toEmissao);
    }
};

} // namespace

TEST_F(LojaDemo, DocumentosCodigosDeBarrasECESTPassamNasConferencias)
{
    // The shop and the people: CNPJ or CPF, state registration of their state, IBGE city.
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT 'empresa', cnpj, ie, uf, codCidade FROM empresa UNION ALL"
                                      " SELECT p.razaoSocial, p.cpfCnpj, p.rgIe, c.uf, p.codCidade FROM pessoas p"
                                      " LEFT JOIN cidades c ON c.codCidade = p.codCidade")));
    int pessoas = 0;
    while (q.next()) {
        SCOPED_TRACE(q.value(0).toString().toStdString());
        const QString doc = q.value(1).toString(), ie = q.value(2).toString();
        EXPECT_TRUE(doc.size() == 14 ? CNPJValido(doc) : CPFValido(doc)) << doc.toStdString();
        if (ie != QLatin1String("ISENTO")) {
            EXPECT_TRUE(IEValida(ie, q.value(3).toString())) << ie.toStdString();
        }
        EXPECT_TRUE(ValidarCodigoMunicipio(q.value(4).toInt()));
        ++pessoas;
    }
    EXPECT_GT(pessoas, 5);
    // Every barcode a GTIN with its check digit and an assigned prefix; a product under tax
    // substitution carries its CEST.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT idProduto, codBarras, cstICMS, cest FROM produtos WHERE codBarras IS NOT NULL UNION ALL"
                                      " SELECT idProduto, codBarras, NULL, NULL FROM produtos_barras")));
    while (q.next()) {
        SCOPED_TRACE(q.value(0).toLongLong());
        EXPECT_TRUE(ValidarGTIN(q.value(1).toString()) && ValidarPrefixoGTIN(q.value(1).toString())) << q.value(1).toString().toStdString();
        if (q.value(2).toString() == QLatin1String("60")) {
            EXPECT_EQ(q.value(3).toString().size(), 7);
        }
    }
}

TEST_F(LojaDemo, OArquivoDeSegredosESoDoDono)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(InstallSettings::arquivo()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The demo checks its access rows with a secret of its own: the seed's logins and rights hold
// after every set-up, a row forged with the built-in secret grants nothing.
TEST_F(LojaDemo, OsAcessosDaDemonstracaoUsamOSegredoDaEstacao)
{
    const QString segredo = InstallSettings::value(QStringLiteral("SegredoAcesso"));
    EXPECT_GE(segredo.size(), 20);
    EXPECT_NE(segredo.toUtf8(), TControleAcesso::defaultCheckSecret());
    TOperador forjado;
    forjado.nome = forjado.login = QStringLiteral("forjado");
    forjado.master = true;
    TControleAcesso(db.conexao(), TControleAcesso::defaultCheckSecret(), QString()).Gravar(forjado, QStringLiteral("forjada"));
    ASSERT_TRUE(db.conexao().Commit());
    for (int setup = 0; setup < 2; ++setup) {
        SCOPED_TRACE(setup);
        TControleAcesso acesso(db.conexao(), TControleAcesso::segredoDaEstacao(), QStringLiteral("DEMO"));
        ASSERT_EQ(acesso.Login(QStringLiteral("demo"), QStringLiteral("demo")), TControleAcesso::Resultado::Ok);
        EXPECT_TRUE(acesso.UsuarioMaster());
        acesso.Logoff();
        ASSERT_EQ(acesso.Login(QStringLiteral("caixa"), QStringLiteral("caixa")), TControleAcesso::Resultado::Ok);
        EXPECT_TRUE(acesso.TemDireito(QStringLiteral("frmVendaBalcao"), QStringLiteral("AberturadeCaixa1")));
        EXPECT_FALSE(acesso.TemDireito(QStringLiteral("frmPrincipal"), QStringLiteral("Backup1")));
        acesso.Logoff();
        EXPECT_EQ(acesso.Login(QStringLiteral("forjado"), QStringLiteral("forjada")), TControleAcesso::Resultado::Recusado);
        EXPECT_EQ(acesso.Erro(), QStringLiteral("Usuário ou senha inválidos."));
        // The next run sets the station up again on the same database and file.
        demo::CriarSegredosInstalacao();
        demo::TEstacao e;
        e.impressora = QStringLiteral("127.0.0.1:9");
        ASSERT_NO_THROW(demo::ConfigurarEstacao(e, db.conexao()));
    }
}

TEST_F(LojaDemo, ProdutoPeloCodigoDeBarrasComPrecoEEstoque)
{
    // Stock of location 1 as the shop's purchase brought it in (the lookup reckons it from the movements).
    const struct {
        const char *nome;
        const char *codigo;
        qint64 produto;
        const char *preco;
        const char *estoque;
    } casos[] = {
        {"EAN-13 of the product", "7896543000019", 1, "17.9", "37"},
        {"a barcode of an earlier packaging", "7891000000014", 1, "17.9", "37"},
        {"the product's code", "40", 40, "5.49", "110"},
        {"a product sold by weight, by its code", "102", 102, "6.99", "79"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const std::unique_ptr<TProdutoDto> p = estoque().GetSaida(QString::fromLatin1(c.codigo));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->ID, c.produto);
        ASSERT_EQ(p->ListaPrecos().Count(), 1);
        EXPECT_EQ(p->ListaPrecos()[0]->Valor(), Currency::parse(QString::fromLatin1(c.preco)));
        EXPECT_EQ(p->Estoque, Currency::parse(QString::fromLatin1(c.estoque)));
    }
    EXPECT_TRUE(usuario.seen().isEmpty()) << usuario.messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(LojaDemo, OFechamentoEncontraTiposDePagamentoContasECaixaENumeracao)
{
    // One payment type for each kind the shop takes, with its NFC-e code.
    QSet<int> tipos;
    const auto lista = TFormaPgtoBlo(&db.conexao()).GetListaFormaPgto();
    for (const auto &l : *lista) tipos << int(l->TipoNFCe());
    for (int t : {1, 3, 4, 5, 10, 17}) EXPECT_TRUE(tipos.contains(t)) << "tPag " << t;

    // Each account setting the closing, the register and the card postings read names an account.
    for (const char *chave : {"codContasCaixaVenda", "codContasCaixaTaxaCartao", "codContaCaixaEstorno", "codContasCaixaSuprimento",
                              "codContasCaixaSangria", "codContasCaixaDespesa", "codContasCaixaBatEntrada", "codContasCaixaBatSaida"}) {
        SCOPED_TRACE(chave);
        const QString conta = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QLatin1String(chave), QString(), db.conexao()));
        ASSERT_FALSE(conta.isEmpty());
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM contas_caixa WHERE codContasCaixa = '%1'").arg(conta)), "1");
    }
    // The station's register and the central one supplies and withdrawals go through.
    const QString central = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("idCaixaSuprimentoSangria"), QString(), db.conexao()));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM caixas WHERE idCaixa IN (%1, %2)").arg(TConfigIni::GetInstance().IdCaixa()).arg(central)), "2");
    // A numbering range with room for each document the shop issues.
    for (const char *especie : {"NFCe", "NFe", "CFe"}) {
        SCOPED_TRACE(especie);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM aidfs WHERE especie = '%1' AND COALESCE(ultimoNumero, 0) < numFinal")
                                .arg(QLatin1String(especie))),
                  "1");
    }
}

TEST_F(LojaDemo, OEmissorEmProcessoEObtidoNumBancoNovo)
{
    TEmissorNFe *e = emissor();
    ASSERT_TRUE(e);
    EXPECT_TRUE(usuario.seen().isEmpty()) << usuario.messages().join(QLatin1Char('|')).toStdString();
    // The schemas the program installs into the data folder, the shop's certificate kept protected.
    EXPECT_EQ(ConfigTexto(GetConfig(QStringLiteral("NFe"), QStringLiteral("pastaSchemas"), QString(), db.conexao())),
              AppPaths::file(QStringLiteral("Schemas")) + QLatin1Char('/'));
    EXPECT_NE(ConfigTexto(GetConfig(QStringLiteral("NFe"), QStringLiteral("SenhaCertificado"), QString(), db.conexao())),
              QStringLiteral("1234"));
}

TEST_F(LojaDemo, UmaVendaDeProdutosDeCST00E40ViraUmaNFCeAssinadaEValida)
{
    // The seed keeps the back office's two digits, as the movement writer copies them.
    const qint64 cafe = 1;
    const QString cst40 = db.scalar(QStringLiteral("SELECT MIN(idProduto) FROM produtos WHERE cstICMS = '40'"));
    ASSERT_FALSE(cst40.isEmpty());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT cstICMS FROM produtos WHERE idProduto = %1").arg(cafe)), "00");
    const qint64 movimento = venderNFCe({cafe, cst40.toLongLong()});
    ASSERT_GT(movimento, 0);
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(cstICMS, '/', orig) ORDER BY idItem) FROM itens WHERE idMovimentacao = %1")
                            .arg(movimento)),
              "00/0,40/0");
    QByteArray assinado;
    ASSERT_EQ(emitirNota(movimento, &assinado), QString());
    const QString xml = QString::fromUtf8(assinado);
    EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:det/n:imposto/n:ICMS/*/n:CST")), (QStringList{"00", "40"}));
    EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:det/n:imposto/n:ICMS/*/n:orig")), (QStringList{"0", "0"}));
    EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:ide/n:mod")), QStringList{"65"});
    // The outside checkers: the official schema and the signature.
    const QString arquivo = nfeteste::pastaTemporaria() + QStringLiteral("/nfce-cst-00-40.xml");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(assinado) == assinado.size());
    f.close();
    const nfeteste::TResultadoProcesso lint = nfeteste::executar(
        QStringLiteral(MAVOPDV_XMLLINT), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                                          nfeteste::pastaSchemas() + QStringLiteral("/nfe_v4.00.xsd"), arquivo});
    EXPECT_EQ(lint.codigo, 0) << lint.erros.toStdString();
    const nfeteste::TResultadoProcesso assinatura = nfeteste::executar(
        QStringLiteral(MAVOPDV_XMLSEC1), {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), pki("ca.pem"), QStringLiteral("--untrusted-pem"),
                                          pki("issuing-ca.pem"), QStringLiteral("--id-attr:Id"),
                                          QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe"), arquivo});
    EXPECT_EQ(assinatura.codigo, 0) << assinatura.erros.toStdString();
}

TEST_F(LojaDemo, CadaProdutoSozinhoNumaNFCePassaNasRegrasDeRejeicao)
{
    // Each goods product of the shop, alone in a sale saved by the movement writer; the service
    // goes to the service document, never to the NFC-e.
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT p.idProduto, p.nome FROM produtos p JOIN grupo_produtos g ON g.idGrupoProduto = p.idgrupoProduto"
                                      " WHERE p.status = 'A' AND g.Tipo = 'P' ORDER BY p.idProduto")));
    QList<QPair<qint64, QString>> produtos;
    while (q.next()) produtos.append({q.value(0).toLongLong(), q.value(1).toString()});
    EXPECT_GT(produtos.size(), 150);
    for (const auto &[id, nome] : produtos) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(id).arg(nome).toStdString());
        const qint64 movimento = venderNFCe({id});
        ASSERT_GT(movimento, 0);
        EXPECT_EQ(emitirNota(movimento), QString());
        db.conexao().Rollback();
    }
}

// The demo's database is the shop's own for as long as it is kept: its server, started as
// run-demo.sh starts it, writes every commit to disk and through the doublewrite buffer, so a
// crash of the machine loses no sale; the tests' servers keep their faster settings.
TEST(ServidorDemo, IniciadoComoODaDemonstracaoGuardaCadaCommitNoDisco)
{
    TPrivateServer demo({QStringLiteral("--seed")});
    ASSERT_TRUE(demo.ok());
    const std::unique_ptr<TTestDatabase> banco = demo.database();
    ASSERT_DB(*banco);
    EXPECT_EQ(banco->scalar(QStringLiteral("SELECT @@innodb_flush_log_at_trx_commit")), QStringLiteral("1"));
    EXPECT_EQ(banco->scalar(QStringLiteral("SELECT @@innodb_doublewrite")), QStringLiteral("1"));
    // The demo's database, seeded.
    EXPECT_EQ(banco->scalar(QStringLiteral("SELECT COUNT(*) > 100 FROM mavopdv.produtos")), QStringLiteral("1"));

    TTestDatabase teste;
    ASSERT_DB(teste);
    EXPECT_EQ(teste.scalar(QStringLiteral("SELECT @@innodb_flush_log_at_trx_commit")), QStringLiteral("2"));
    EXPECT_EQ(teste.scalar(QStringLiteral("SELECT @@innodb_doublewrite")), QStringLiteral("0"));
}

// At 02:30 UTC on the 1st the station's clock is still the last evening of the month in São
// Paulo: the sale keeps the machine's time, its key takes São Paulo's year and month, and so does
// the note, which writes the emission at São Paulo's offset and keeps the sale's key.
TEST_F(LojaDemo, UmaVendaAs0230UTCDoDiaPrimeiroTemOMesAnteriorNaChaveENaEmissao)
{
    TManualClock relogio(QDateTime(QDate(2027, 1, 1), QTime(2, 30), Qt::UTC));
    struct TRelogio {
        explicit TRelogio(IClock &r) { Clock::install(&r); }
        ~TRelogio() { Clock::install(nullptr); }
    } instalado(relogio);
    const qint64 movimento = venderNFCe({1});
    ASSERT_GT(movimento, 0);
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT(dtEmissao, ' ', hrEmissao) FROM movimentacao WHERE idMovimentacao = %1").arg(movimento)),
              "2027-01-01 02:30:00");
    const QString chave = db.scalar(QStringLiteral("SELECT chaveNFe FROM movimentacao WHERE idMovimentacao = %1").arg(movimento));
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(chave.mid(2, 4), "2612");
    QByteArray assinado;
    ASSERT_EQ(emitirNota(movimento, &assinado), QString());
    const QString xml = QString::fromUtf8(assinado);
    EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:ide/n:dhEmi")), QStringList{"2026-12-31T23:30:00-03:00"});
    EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:infNFe/@Id")), QStringList{QStringLiteral("NFe") + chave});
}
