// A counter sale's CF-e from the window to the paper: the sale's own data (a weighed item, the
// remark lines of the sale, the approximate taxes of its items) issued by the SAT back-end on the
// stand-in device and cancelled there, each extract printed on the stand-in receipt printer or as
// a report on the private print queue; the device's QR-code signatures checked with OpenSSL and
// read back from what was printed.
#include "AdmVendaBalcaoFixture.h"
#include "SatNaEstacao.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "fiscal_print/report/Impressao.h"
#include "support/CupsPrivado.h"
#include "support/SatSimBiblioteca.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

QString executar(const QString &programa, const QStringList &args)
{
    QProcess p;
    p.start(programa, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << programa.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << programa.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the first element `nome` of a document.
QString campo(const QByteArray &xml, const char *nome)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(nome)));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// What the QR code of a filed CF-e (sale or cancellation) must read: key, time stamp, total,
// consumer and the device's signature, and the text that signature is over.
struct TQRCode {
    QString assinado, texto;
};
TQRCode qrDoArquivo(const QByteArray &xml)
{
    const QString id = QRegularExpression(QStringLiteral("<infCFe [^>]*Id=\"CFe(\\d{44})\"")).match(QString::fromUtf8(xml)).captured(1);
    // The document of the consumer sits in dest; the issuer's CNPJ comes first in ide and emit.
    const QString dest = QRegularExpression(QStringLiteral("<dest>(?:<CNPJ>(\\d+)</CNPJ>|<CPF>(\\d+)</CPF>)?"))
                             .match(QString::fromUtf8(xml))
                             .capturedTexts()
                             .mid(1)
                             .join(QString());
    const QByteArray ide = xml.mid(xml.indexOf("<ide>"));
    TQRCode q;
    q.assinado = id + QLatin1Char('|') + campo(ide, "dEmi") + campo(ide, "hEmi") + QLatin1Char('|') + campo(xml, "vCFe") + QLatin1Char('|') + dest;
    q.texto = q.assinado + QLatin1Char('|') + campo(ide, "assinaturaQRCODE");
    return q;
}

// Whether the device's signature of the QR code verifies, RSA-SHA256, with the key of the
// certificate in the document's own signature.
bool assinaturaConfere(const QByteArray &xml)
{
    const QByteArray der = QByteArray::fromBase64(campo(xml, "X509Certificate").toLatin1());
    const QByteArray assinatura = QByteArray::fromBase64(campo(xml.mid(xml.indexOf("<ide>")), "assinaturaQRCODE").toLatin1());
    const QByteArray texto = qrDoArquivo(xml).assinado.toUtf8();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *cert = d2i_X509(nullptr, &p, der.size());
    if (!cert) return false;
    EVP_PKEY *chave = X509_get_pubkey(cert);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const bool ok = chave && ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, chave) == 1
                    && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(assinatura.constData()), size_t(assinatura.size()),
                                        reinterpret_cast<const unsigned char *>(texto.constData()), size_t(texto.size()))
                           == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(chave);
    X509_free(cert);
    return ok;
}

// The report's print dialog answered OK; no preview.
struct TDialogoOk : fimp::rel::IDialogosImpressao {
    bool escolherImpressora(QPrinter &) override { return true; }
    void visualizar(QPrinter &, const std::function<void(QPrinter &)> &) override { ADD_FAILURE() << "preview"; }
};

enum TSaida { naBobina, noRelatorio };

// A CF-e station of the shop: the stand-in device activated and associated, the extract for the
// station's receipt printer, an approximate tax of 14 % on the rice.
class CFeDaVendaTest : public AdmVendaBalcaoTest {
protected:
    TSatSimPasta dispositivo;
    QTemporaryDir xml;
    TDialogoOk dialogo;
    bool ativado = false;   // the device, activated and associated once

    void SetUp() override
    {
        AdmVendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        fimp::registrarExtratos();
        fimp::rel::DialogosImpressao::install(&dialogo);
        DadosEmpresa.CNPJ = satteste::kEmitente;
        DadosEmpresa.IE = QStringLiteral("111111111111");
        ASSERT_TRUE(db.runSql("INSERT INTO ncm (codNcm, pNacional, pEstadual, pMunicipal) VALUES ('10063021', 14, 0, 0);"));
        ASSERT_TRUE(db.conexao().Commit());
        satteste::configurar(home.file("sat.log"), xml.path());
        TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
        s.SetRegTrib(TRegimeTributario::rtNormal);
        s.SetEquipamentoSAT(1);
        TConfigIni::GetInstance().SetPreVisualizarCFeNFCe(false);
    }
    void TearDown() override
    {
        InstanciaSat.reset();
        TSat::DeleteInstance();
        fimp::rel::DialogosImpressao::install(nullptr);
        AdmVendaBalcaoTest::TearDown();
    }
    // The SAT interface as the program prepares it; its extract follows the receipt-printer kind.
    void iniciarSat(TSaida impressao)
    {
        TMiniImpressora &mini = TConfigIni::GetInstance().MiniImpressora();
        if (impressao == noRelatorio) {
            ASSERT_TRUE(TCupsPrivado::instancia().ok()) << TCupsPrivado::instancia().erro().toStdString();
            mini.SetFabricante(impSpooler);
            mini.SetImpressora(TCupsPrivado::filaPadrao());
        }
        satteste::preparar(!ativado);
        ativado = true;
    }
    static void arroz(TfrmVendaBalcao *w, const char *qtde, const char *valUn)
    {
        auto i = std::make_unique<TItemVendaDto>();
        i->IdProduto = 10;
        i->Nome = QStringLiteral("ARROZ");
        i->Un = QStringLiteral("KG");
        i->Tipo = QStringLiteral("P");
        i->IdEstoque = 1;
        i->Qtde = C(qtde);
        i->ValUn = C(valUn);
        w->AdicionarItem(std::move(i));
    }
    // A sale finished by F6 and paid in cash: 1,234 of rice at 39,90 and three of 2,40, to a
    // walk-in customer with a CPF or to nobody. Answers the key of its CF-e.
    QString vender(bool consumidor)
    {
        TfrmVendaBalcao *w = abrir();
        if (!w) return {};
        w->TimerServico().stop();
        arroz(w, "1.234", "39.90");
        for (int i = 0; i < 3; ++i) arroz(w, "1", "2.40");
        if (consumidor) {
            w->BloquearCliente(false);
            filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("JOSE"));
            filho<TEditEx>(w, "edtCpfCnpj")->setText(QStringLiteral("52998224725"));
        }
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        pagar();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        fechar(w);
        db.conexao().Rollback();
        return db.scalar(QStringLiteral("SELECT chaveNFe FROM movimentacao WHERE tpNota = 'CFe' ORDER BY idMovimentacao DESC LIMIT 1"));
    }
    // The last CF-e cancelled from the window (F8); the station prints every receipt unasked.
    void cancelar()
    {
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        w->TimerServico().stop();
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes);
        quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { j->BtnOk()->click(); });
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        fechar(w);
    }
    // A filed CF-e: "Aut" or "Canc", this month's folder.
    QByteArray arquivado(const char *tipo, const QString &chave) const
    {
        QFile f(xml.path() + QStringLiteral("/CF-e/") + QLatin1String(tipo) + QLatin1Char('/') + Clock::now().toString(QStringLiteral("yyyyMM"))
                + QLatin1Char('/') + chave + QStringLiteral("-cfe.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The key of the cancellation filed for the sale's key.
    QString chaveDoCancelamento(const QString &chave) const
    {
        return QRegularExpression(QStringLiteral("Id=\"CFe(\\d{44})\"")).match(QString::fromUtf8(arquivado("Canc", chave))).captured(1);
    }
    // The printed job of a report, as a PDF file, with the codes an outside reader finds on it.
    static QString pdfDoTrabalho(const QString &titulo, QString *codigos)
    {
        TCupsPrivado &cups = TCupsPrivado::instancia();
        const std::optional<TCupsPrivado::TTrabalho> t = cups.aguardarTrabalho(titulo);
        if (!t) {
            ADD_FAILURE() << "no print job " << titulo.toStdString();
            return {};
        }
        const QString pdf = cups.arquivoDocumento(*t);
        const QString png = pdf + QStringLiteral("-p1");
        executar(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-singlefile"), pdf, png});
        // The report's codes carry the byte order mark of UTF-8 before their text.
        *codigos = executar(QStringLiteral(MAVOPDV_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), png + QStringLiteral(".png")})
                       .remove(QChar(0xFEFF));
        return pdf;
    }
    static QString titulo(const char *prefixo, const QString &chave)
    {
        QStringList g;
        for (int i = 0; i < chave.size(); i += 4) g << chave.mid(i, 4);
        return QLatin1String(prefixo) + g.join(QLatin1Char('_'));
    }
};

} // namespace

// What the sale data carries to the device, as the device took it: the remark lines of the sale
// apart, the weighed quantity with its three decimals, the tax total as the sum of the items'.
TEST_F(CFeDaVendaTest, TheSaleDataKeepsItsRemarkLinesItsWeighedQuantityAndItsTaxTotal)
{
    iniciarSat(naBobina);
    const QString chave = vender(true);
    ASSERT_EQ(chave.size(), 44);
    const QByteArray cfe = dispositivo.ler("cfe/" + chave + ".xml");
    ASSERT_FALSE(cfe.isEmpty());
    EXPECT_EQ(campo(cfe, "infCpl"), QStringLiteral("Caixa: 1;Operador: %1 %2;Cliente: JOSE").arg(Operador::IdOperador(), Operador::NomeOperador()));
    // 14 % of 2,40 is 0,336 each: three items of 0,34 are 1,02.
    Currency itens;
    const QRegularExpression lei(QStringLiteral("<vItem12741>([0-9.]+)</vItem12741>"));
    int n = 0;
    for (auto it = lei.globalMatch(QString::fromUtf8(cfe)); it.hasNext(); ++n) itens += Currency::parse(it.next().captured(1));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(campo(cfe, "vCFeLei12741"), itens.toString(2)) << cfe.constData();
    EXPECT_EQ(itens, C("7.91"));   // 6,89 of the rice by weight

    // The extract on the receipt printer: each remark line on its own, the quantity as sold.
    impressora->sync();
    const QStringList linhas = impressora->textLines();
    EXPECT_TRUE(linhas.contains(QStringLiteral("Caixa: 1"))) << linhas.join('\n').toStdString();
    EXPECT_TRUE(linhas.contains(QStringLiteral("Cliente: JOSE"))) << linhas.join('\n').toStdString();
    EXPECT_TRUE(linhas.join('\n').contains(QRegularExpression(QStringLiteral("\\b1,234\\b")))) << linhas.join('\n').toStdString();
}

// Each document the device signs carries a QR-code signature over key|time|total|consumer made
// with the key of its certificate, and each extract's QR code reads that text and signature.
TEST_F(CFeDaVendaTest, EachQRCodeSignatureVerifiesAndThePrintedCodesReadTheFiledDocuments)
{
    for (TSaida impressao : {naBobina, noRelatorio}) {
        iniciarSat(impressao);
        for (bool consumidor : {false, true}) {
            SCOPED_TRACE((impressao == naBobina ? "receipt printer, " : "report, ") + std::string(consumidor ? "a consumer" : "no consumer"));
            impressora->sync();
            const qsizetype qrAntes = impressora->events(QStringLiteral("qr")).size();
            const QString chave = vender(consumidor);
            ASSERT_EQ(chave.size(), 44);
            cancelar();
            const QString chaveCanc = chaveDoCancelamento(chave);
            ASSERT_EQ(chaveCanc.size(), 44);
            const QByteArray venda = arquivado("Aut", chave), canc = arquivado("Canc", chave);
            EXPECT_TRUE(assinaturaConfere(venda)) << venda.constData();
            EXPECT_TRUE(assinaturaConfere(canc)) << canc.constData();
            EXPECT_EQ(qrDoArquivo(venda).assinado.section(QLatin1Char('|'), 3), consumidor ? QStringLiteral("52998224725") : QString());
            // The sale's extract, then the cancellation's with the sale's code and its own.
            const QStringList esperados = {qrDoArquivo(venda).texto, qrDoArquivo(venda).texto, qrDoArquivo(canc).texto};
            if (impressao == naBobina) {
                impressora->sync();
                QStringList lidos;
                for (const QJsonObject &e : impressora->events(QStringLiteral("qr")).mid(qrAntes)) lidos << e.value(QStringLiteral("data")).toString();
                EXPECT_EQ(lidos, esperados);
                continue;
            }
            QString codigos;
            const QString pdf = pdfDoTrabalho(titulo("CFe-", chave), &codigos);
            EXPECT_TRUE(codigos.split(QLatin1Char('\n')).contains(esperados[0])) << codigos.toStdString();
            // The weighed quantity as sold.
            EXPECT_TRUE(executar(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("1,234"))) << pdf.toStdString();
            pdfDoTrabalho(titulo("CFeCan-", chaveCanc), &codigos);
            for (const QString &q : esperados.mid(1))
                EXPECT_TRUE(codigos.split(QLatin1Char('\n')).contains(q)) << codigos.toStdString();
        }
    }
}
