// Band reports on a spooler printer: the private CUPS server's capture receives the job with its
// title and copies; the print dialog and the preview through their seam.
#include "fiscal_print/report/Impressao.h"
#include "RelatorioDeTeste.h"
#include "printers/SpoolerProvider.h"
#include "support/CupsPrivado.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fimp::rel;
using namespace fimp::rel::teste;

namespace {

// Answers the print dialog as told and draws the preview into a PDF, counting both.
class TDialogosRoteirizados : public IDialogosImpressao {
public:
    bool aceitar = true;
    int dialogos = 0, previas = 0;
    QString impressoraDoDialogo, pdfDaPrevia;
    bool escolherImpressora(QPrinter &p) override
    {
        ++dialogos;
        impressoraDoDialogo = p.printerName();
        return aceitar;
    }
    void visualizar(QPrinter &p, const std::function<void(QPrinter &)> &desenhar) override
    {
        ++previas;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdfDaPrevia);
        desenhar(p);
    }
};

class Impressao : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cups.ok()) << cups.erro().toStdString();
        DialogosImpressao::install(&dialogos);
    }
    void TearDown() override { DialogosImpressao::install(nullptr); }

    // Started before anything here asks for printers.
    TCupsPrivado &cups = TCupsPrivado::instancia();
    TDialogosRoteirizados dialogos;
    TCupom venda{QStringLiteral("CUPOM DE VENDA 101"), {QStringLiteral("ARROZ TIPO 1 5KG"), QStringLiteral("FEIJAO CARIOCA 1KG")}};
    TCupom tef{QStringLiteral("COMPROVANTE TEF 102"), {QStringLiteral("VISA CREDITO A VISTA")}};
};

QStringList paginasDoPdf(const QString &arquivo) { return executar(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")}).split(QLatin1Char('\f')); }

} // namespace

TEST_F(Impressao, RoloDeDoisRelatoriosChegaAFilaPadraoComTituloECopias)
{
    EXPECT_EQ(SpoolerProvider::instance().padrao(), TCupsPrivado::filaPadrao());
    TComposicao job;
    job.Relatorios = {&venda.r, &tef.r};
    job.Titulo = QStringLiteral("Venda 101 na impressora");
    venda.r.Impressao.Copias = 2;   // the first report's options print the job
    QString erro;
    ASSERT_TRUE(Imprimir(job, &erro)) << erro.toStdString();
    EXPECT_EQ(dialogos.dialogos, 0);

    const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(job.Titulo);
    ASSERT_TRUE(t) << "nenhum trabalho chegou à captura";
    EXPECT_EQ(t->fila, TCupsPrivado::filaPadrao());
    EXPECT_EQ(t->copias, 2);
    ASSERT_TRUE(t->documento.startsWith("%PDF"));
    TestEnv::keepDocument(QStringLiteral("fiscal_print"), QStringLiteral("impressao-cups-rolo-dois-relatorios.pdf"), t->documento);
    const QString info = executar(QStringLiteral("pdfinfo"), {cups.arquivoDocumento(*t)});
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           2"))) << info.toStdString();
    const QStringList p = paginasDoPdf(cups.arquivoDocumento(*t));
    ASSERT_GE(p.size(), 2);
    for (const char *s : {"CUPOM DE VENDA 101", "FEIJAO CARIOCA 1KG", "Pagina 1 de 1"})
        EXPECT_TRUE(p[0].contains(QString::fromLatin1(s))) << s << "\n" << p[0].toStdString();
    for (const char *s : {"VISA CREDITO A VISTA", "Pagina 1 de 1"})
        EXPECT_TRUE(p[1].contains(QString::fromLatin1(s))) << s << "\n" << p[1].toStdString();
}

// A named queue gets the job after the print dialog; a dialog given up on and a queue that does
// not exist print nothing, the latter with its reason.
TEST_F(Impressao, FilaPeloNomeDialogoEFilaInexistente)
{
    ASSERT_TRUE(cups.adicionarFila(QStringLiteral("Balcao2"))) << cups.erro().toStdString();
    TComposicao job;
    job.Relatorios = {&tef.r};
    tef.r.Impressao.Impressora = QStringLiteral("Balcao2");
    tef.r.Impressao.MostrarDialogo = true;

    dialogos.aceitar = false;
    job.Titulo = QStringLiteral("Desistiu no dialogo");
    QString erro = QStringLiteral("x");
    EXPECT_FALSE(Imprimir(job, &erro));
    EXPECT_EQ(erro, QString());
    EXPECT_EQ(dialogos.impressoraDoDialogo, QStringLiteral("Balcao2"));

    dialogos.aceitar = true;
    job.Titulo = QStringLiteral("Comprovante no Balcao2");
    ASSERT_TRUE(Imprimir(job, &erro)) << erro.toStdString();
    EXPECT_EQ(dialogos.dialogos, 2);
    const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(job.Titulo);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fila, QStringLiteral("Balcao2"));
    EXPECT_EQ(t->copias, 1);

    tef.r.Impressao.Impressora = QStringLiteral("NaoExiste");
    EXPECT_FALSE(Imprimir(job, &erro));
    EXPECT_EQ(erro, QStringLiteral("Impressora \"NaoExiste\" não encontrada."));
    // one queue prints in order: the job given up on would have come before the later one
    for (const TCupsPrivado::TTrabalho &j : cups.trabalhos())
        EXPECT_NE(j.titulo, QStringLiteral("Desistiu no dialogo"));
}

TEST_F(Impressao, PreviaDesenhaOTrabalhoSemDialogoDeImpressao)
{
    QTemporaryDir dir;
    dialogos.pdfDaPrevia = dir.filePath(QStringLiteral("previa.pdf"));
    TComposicao job;
    job.Relatorios = {&venda.r, &tef.r};
    Visualizar(job);
    EXPECT_EQ(dialogos.previas, 1);
    EXPECT_EQ(dialogos.dialogos, 0);
    const QStringList p = paginasDoPdf(dialogos.pdfDaPrevia);
    ASSERT_GE(p.size(), 2);
    EXPECT_TRUE(p[0].contains(QStringLiteral("ARROZ TIPO 1 5KG"))) << p[0].toStdString();
    EXPECT_TRUE(p[1].contains(QStringLiteral("COMPROVANTE TEF 102"))) << p[1].toStdString();
}
