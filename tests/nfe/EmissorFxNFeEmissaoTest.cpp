// A counter sale's NFC-e issued in process from end to end, in the order the counter drives it: a
// stock movement seeded on the real database, the emitter from the factory, the note assembled,
// read back, checked, sent to the stand-in authority (which checks schema, signature and the QR-code
// hash made with the shop's CSC), the outcome read as the sale reads it, the note filed, the
// movement finished and the note mailed to the SMTP stand-in.
#include "EmissorFxNFeTeste.h"
#include "CaixaDeEmailTeste.h"
#include "core/Connection.h"
#include "mail/FxMail.h"
#include "nfe/RaizXML.h"
#include "nfe/RegistrarEmissor.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "sale/MovimentacaoBlo.h"
#include <QSqlError>
#include <QSqlQuery>

using namespace emissorteste;

namespace {

using TColunas = QList<QPair<QString, QVariant>>;

class EmissorFxNFeEmissaoTest : public EmissorFxNFeFixture {
protected:
    void SetUp() override
    {
        EmissorFxNFeFixture::SetUp();
        if (HasFatalFailure()) return;
        TEmpresa &e = DadosEmpresa;
        e.RazaoSocial = "MERCADO BOM PRECO LTDA";
        e.CNPJ = "11.222.333/0001-81";
        e.IE = "110.042.490.114";
        e.CRT = 3;
        e.CodCidade = "3550308";
        e.Cidade = "SAO PAULO";
        e.Logradouro = "RUA DAS FLORES";
        e.Numero = "100";
        e.Bairro = "CENTRO";
        e.CEP = "01001-000";
        e.Tel = "(11) 3222-1000";
        inserir("aidfs", {{"idAidf", 1}, {"AIDF", "1"}, {"especie", "NFCE"}, {"serie", 1}});
        inserir("nat_op", {{"idNatOp", 1}, {"descricao", "VENDA DE MERCADORIA"}});
        inserir("ncm", {{"codNcm", "10063021"}, {"pNacional", 13.45}, {"pInternacional", 15.1}, {"pEstadual", 18},
                        {"pMunicipal", 0}});
        inserir("produtos", {{"idProduto", 1}, {"nome", "ARROZ TIPO 1 5KG"}, {"un", "UN"}, {"ncm", "10063021"},
                             {"codBarras", "7891234567895"}});
        inserir("tipo_pg", {{"codTipoPg", "DI"}, {"tPag", 1}});
    }

    void inserir(const QString &tabela, const TColunas &colunas)
    {
        QStringList nomes, marcas;
        for (const auto &c : colunas) {
            nomes << "`" + c.first + "`";
            marcas << "?";
        }
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.prepare("INSERT INTO " + tabela + " (" + nomes.join(",") + ") VALUES (" + marcas.join(",") + ")"));
        for (const auto &c : colunas) q.addBindValue(c.second);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // A saved counter sale of two bags of rice paid in cash, its NFC-e number n: stored at the
    // program clock's 14:58 (UTC), São Paulo's 11:58, two minutes before the authority's clock.
    void semearVenda(qint64 id, int n)
    {
        const QDate dia(2026, 12, 15);
        inserir("movimentacao", {{"idMovimentacao", id}, {"especie", "nfce"}, {"modoMov", "S"}, {"idAidf", 1}, {"serie", "1"},
                                 {"numNF", n}, {"dtEmissao", dia}, {"hrEmissao", QTime(14, 58, 0)}, {"dtMovimentacao", dia},
                                 {"hrMovimentacao", QTime(14, 58, 0)}, {"tpEmissao", "1"}, {"finNFe", 1}, {"idNatOp", 1},
                                 {"uf", "SP"}, {"codCidade", ""}, {"valICMSST", 0}, {"stMov", "A"}});
        semearLinhas(id);
    }
    // The movement's line and its receivable.
    void semearLinhas(qint64 id)
    {
        const QDate dia(2026, 12, 15);
        inserir("itens", {{"idMovimentacaoItem", id * 100 + 1}, {"idMovimentacao", id}, {"idItem", 1}, {"idProduto", 1},
                          {"codCfop", "5102"}, {"qtde", 2}, {"valUn", 25.9}, {"subTotal", 51.8}, {"cstICMS", "000"},
                          {"orig", 0}, {"bcICMS", 51.8}, {"pICMS", 18}, {"vICMS", 9.32}, {"cstIPI", "-1"},
                          {"cstPIS", "01"}, {"bcPIS", 51.8}, {"pPIS", 0.65}, {"vPIS", 0.34}, {"cstCOFINS", "01"},
                          {"bcCOFINS", 51.8}, {"pCOFINS", 3}, {"vCOFINS", 1.55}, {"tipo", "P"}});
        inserir("contas", {{"idConta", id * 10}, {"tpOrigem", "MOV"}, {"idOrigem", id}, {"tipo", "C"}, {"status", "A"},
                           {"valor", 51.8}, {"codTipoPg", "DI"}, {"dtVencimento", dia},
                           {"dtLancamento", QDateTime(dia, QTime(14, 58))}, {"historico", "Venda"}});
    }
    QString estadoDoMovimento(qint64 id)
    {
        QSqlQuery q(db.conexao().database());
        EXPECT_TRUE(q.prepare("SELECT stMov FROM movimentacao WHERE idMovimentacao = ?"));
        q.addBindValue(id);
        EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
        return q.value(0).toString();
    }
};

TEST_F(EmissorFxNFeEmissaoTest, ACounterSalesNoteIsIssuedFiledFinishedAndMailed)
{
    TCaixaDeEmail caixa;
    ASSERT_TRUE(caixa.iniciar());
    caixa.configurarLoja(db.conexao());
    const QString &cert = caixa.cert;
    TSmtpStandin &sink = caixa.sink;
    // The program's own registration: kind 0 and the document assembly.
    TEmissorNFeFactory::Registrar(0, nullptr);
    nfe::registrarEmissor();
    semearVenda(1, 501);

    // 1. the emitter the settings name
    IEmissorNFe *porta = EmissorNFe::GetEmissorNFe(TTipoVendaXML::toNFCe, db.conexao(), EmissorNFe::TTipoOperacao::toEmissao);
    ASSERT_TRUE(dynamic_cast<TEmissorFxNFe *>(porta));
    TEmissorFxNFe &e = emissor();
    // 2. the note assembled from the movement and saved
    TRaizXML raiz(db.conexao(), &e.GetFxNFe());
    raiz.Movimentacao = 1;
    ASSERT_TRUE(raiz.Salvar());
    const QString chave = raiz.ChaveNfe();
    ASSERT_EQ(chave.size(), 44);
    // 3., 4. read back and checked
    const TReturnBoolean lido = porta->LerArquivoXML(raiz.FileName());
    ASSERT_FALSE(lido.HasError) << lido.Mensage.toStdString();
    QString erros;
    ASSERT_TRUE(porta->ValidarRegrasdeNegocios(erros)) << erros.toStdString();
    // 5., 6. sent, synchronously as the counter asks; only an authorisation finishes the sale
    const TReturnBoolean enviado = porta->Enviar(1, false, true);
    const EmissorNFe::TDesfechoEnvio desfecho = EmissorNFe::ConferirEnvio(*porta, enviado);
    ASSERT_TRUE(desfecho.Autorizada) << desfecho.Mensage.toStdString();
    // São Paulo takes it by receipt; the stand-in checked the QR-code hash with the shop's CSC.
    EXPECT_EQ(servicos(), QStringList({"NFeAutorizacao4", "NFeRetAutorizacao4"}));
    EXPECT_EQ(e.GetFxNFe().NotasFiscais().GetItem(0).cStat(), 100);
    // 7. filed in its month folder, the movement finished and committed, the note mailed
    ASSERT_TRUE(porta->GravarXML(QString()));
    const QString arquivado = arquivoDaNota(e, chave);
    conferirArquivada(arquivado, "emissor-venda-nfeProc.xml");
    EXPECT_EQ(e.ArquivoNota(), arquivado);
    TMovimentacaoBlo(&db.conexao()).Finalizar(1);
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(estadoDoMovimento(1), "E");
    TEmissorNFe::Mail()->ArquivoCA = cert;
    TEmissorNFe::Mail()->TimeOutMs = 10000;
    const TReturnBoolean mail = porta->EnviarEmail(QString(), "cliente@loja.test");
    EXPECT_FALSE(mail.HasError) << mail.Mensage.toStdString();
    ASSERT_EQ(sink.mensagens().size(), 1);
    const QByteArray eml = dfetest::lerArquivo(sink.mensagens().at(0));
    EXPECT_TRUE(eml.contains(chave.toLatin1() + "-nfe.xml"));
}

// The access key the movement writer stores is the one the note goes out under: station 11 at
// 11:11:11 once gave the numeric code 11111111, which the authority refuses (897) and which the
// stored key kept for the whole month.
TEST_F(EmissorFxNFeEmissaoTest, TheKeyOfStationElevenAtElevenElevenElevenIsAuthorisedAsStored)
{
    // A minute after the sale, at the counter and at the authority.
    relogio.set(QDateTime(QDate(2026, 12, 15), QTime(14, 12), Qt::UTC));
    sim.reset();
    sim = iniciarSefazSim(dir, "2026-12-15T11:12:00-03:00");
    ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
    TEmissorFxNFe &e = emissor();
    config("MYSQL", "IDSERV", "11");
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec("UPDATE aidfs SET numFinal = 999 WHERE idAidf = 1")) << q.lastError().text().toStdString();
    TMovimentacaoBlo::SetEmpresa({DadosEmpresa.CodCidade, DadosEmpresa.CNPJ, DadosEmpresa.Ambiente, DadosEmpresa.CRT});
    TMovimentacaoBlo b(&db.conexao());
    b.Clear();
    b.SetTipo(TTipoNota::tnNFCe);
    b.SetModo(TModoMov::mmSaida);
    TMovimentacao &m = b.Registro();
    m.DtEmissao = QDate(2026, 12, 15);
    m.HrEmissao = QTime(14, 11, 11);   // the program clock's (UTC) time: São Paulo's 11:11:11
    const TReturnBoolean gravado = b.Gravar();
    TMovimentacaoBlo::SetEmpresa({});
    ASSERT_FALSE(gravado.HasError) << gravado.Mensage.toStdString();
    const QString guardada = m.ChaveNfe;
    ASSERT_TRUE(ValidarChaveAcesso(guardada)) << guardada.toStdString();
    EXPECT_TRUE(CodigoNumericoValido(CodigoNumericoDaChave(guardada), m.NumNf)) << guardada.toStdString();
    ASSERT_TRUE(q.prepare("UPDATE movimentacao SET idNatOp = 1, finNFe = 1, uf = 'SP', codCidade = '', valICMSST = 0"
                          " WHERE idMovimentacao = ?"));
    q.addBindValue(m.IdMovimentacao);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    semearLinhas(m.IdMovimentacao);

    TRaizXML raiz(db.conexao(), &e.GetFxNFe());
    raiz.Movimentacao = m.IdMovimentacao;
    ASSERT_TRUE(raiz.Salvar());
    EXPECT_EQ(raiz.ChaveNfe(), guardada);
    ASSERT_FALSE(e.LerArquivoXML(raiz.FileName()).HasError);
    QString erros;
    ASSERT_TRUE(e.ValidarRegrasdeNegocios(erros)) << erros.toStdString();
    const EmissorNFe::TDesfechoEnvio desfecho = EmissorNFe::ConferirEnvio(e, e.Enviar(1, false, true));
    ASSERT_TRUE(desfecho.Autorizada) << desfecho.Mensage.toStdString();
    EXPECT_EQ(e.GetFxNFe().NotasFiscais().GetItem(0).NumID(), guardada);
    ASSERT_FALSE(journal().isEmpty());
    EXPECT_TRUE(corpo(journal().first()).contains("Id=\"NFe" + guardada.toLatin1() + "\""));
    // Built again in the same month, the note keeps the stored key.
    ASSERT_TRUE(raiz.Salvar());
    EXPECT_EQ(raiz.ChaveNfe(), guardada);
}

} // namespace
