#pragma once
// The emitter's shared part under test: a back-end of the tests' own that answers each exchange
// from a script, a shop in São Paulo with its folders in a temporary data folder, the settings on
// a real test database, a manual clock and scripted prompts; DANFE components that record what
// they are asked, registered as the program registers the real ones.
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "nfe/EmissorNFe.h"
#include "nfe/DANFEComponentes.h"
#include "nfe/EmissorNFeFactory.h"
#include "nfe/FxNFe.h"
#include "printers/FxPosPrinter.h"
#include <QPainter>
#include <QPdfWriter>
#include "support/EmissorNFeDeTeste.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace emissorteste {

// What the recording DANFEs were asked, in order.
inline QStringList &pedidos()
{
    static QStringList p;
    return p;
}

inline QString chaveDaNota(fis::TNFe *nfe, TFxNFe *fx)
{
    if (nfe) return nfe->infNFe.ID.mid(3);
    return fx && fx->NotasFiscais().Count() ? fx->NotasFiscais().GetItem(0).NumID() : QStringLiteral("?");
}

class TRLGravador : public TFxNFeDANFeRL {
public:
    void ImprimirDANFE(fis::TNFe *nfe) override { pedidos() << "A4 " + chaveDaNota(nfe, FxNFe()) + " logo=" + Logo; }
    void ImprimirDANFECancelado(fis::TNFe *) override { pedidos() << "A4 cancelada"; }
    void ImprimirDANFEPDF(fis::TNFe *nfe) override
    {
        // A real PDF, so the mail test can read the key back with pdftotext.
        m_pdf = AppPaths::tempDir() + QStringLiteral("/") + chaveDaNota(nfe, FxNFe()) + QStringLiteral("-nfe.pdf");
        QPdfWriter w(m_pdf);
        QPainter p(&w);
        p.drawText(QPointF(200, 400), QStringLiteral("DANFE ") + chaveDaNota(nfe, FxNFe()));
        p.end();
        pedidos() << "A4 PDF";
    }
    QString ArquivoPDF() const override { return m_pdf; }
    void ImprimirEVENTO(fis::TNFe *) override { pedidos() << "A4 evento " + FxNFe()->EventoNFe().Evento[0].InfEvento.chNFe; }
    TfisTipoImpressao TipoDANFE() const override { return tiRetrato; }
    void setCasasQuantidade(int, const QString &) override {}
    void setCasasValorUnitario(int, const QString &) override {}

private:
    QString m_pdf;
};

class TFortesGravador : public TFxNFeDANFCeFortes {
public:
    void ImprimirDANFE(fis::TNFe *) override { pedidos() << "relatorio " + Impressora + " logo=" + Logo; }
    void ImprimirDANFECancelado(fis::TNFe *) override { pedidos() << "relatorio cancelada " + Impressora; }
    void ImprimirDANFEPDF(fis::TNFe *) override { pedidos() << "relatorio PDF"; }
    QString ArquivoPDF() const override { return {}; }
    void ImprimirEVENTO(fis::TNFe *) override { pedidos() << "relatorio evento"; }
    TfisTipoImpressao TipoDANFE() const override { return tiNFCe; }
    void setCasasQuantidade(int, const QString &) override {}
    void setCasasValorUnitario(int, const QString &) override {}
    void setImprimeTributos(TfisTributos) override {}
    void setImprimeLogoLateral(bool) override {}
    void setImprimeQRCodeLateral(bool) override {}
    void setSistema(const QString &) override {}
    void setvTroco(const Currency &) override {}
    void setLarguraBobina(int) override {}
    void setMostraPreview(bool) override {}
    void setImpressora(const QString &impressora) override { Impressora = impressora; }
    void setLogo(const QString &arquivo) override { Logo = arquivo; }

    QString Impressora, Logo;
};

// Prints one line through the printer it was handed, so the bytes reach the stand-in.
class TESCPOSGravador : public TFxNFeDANFeESCPOS {
public:
    void ImprimirDANFE(fis::TNFe *nfe) override
    {
        pedidos() << QStringLiteral("escpos linhas=%1").arg(PosPrinter ? PosPrinter->LinhasEntreCupons : -1);
        if (!PosPrinter) throw EMavoError(QStringLiteral("Componente PosPrinter não associado"));
        PosPrinter->Imprimir(QStringLiteral("DANFE NFC-e ") + chaveDaNota(nfe, FxNFe()), true);
    }
    void ImprimirDANFECancelado(fis::TNFe *) override { pedidos() << "escpos cancelada"; }
    void ImprimirDANFEPDF(fis::TNFe *) override {}
    QString ArquivoPDF() const override { return {}; }
    void ImprimirEVENTO(fis::TNFe *) override { pedidos() << "escpos evento"; }
    TfisTipoImpressao TipoDANFE() const override { return tiNFCe; }
    void setCasasQuantidade(int, const QString &) override {}
    void setCasasValorUnitario(int, const QString &) override {}
    void setImprimeTributos(TfisTributos) override {}
    void setImprimeLogoLateral(bool) override {}
    void setImprimeQRCodeLateral(bool) override {}
    void setSistema(const QString &) override {}
    void setvTroco(const Currency &) override {}
    void setPosPrinter(TFxPosPrinter *impressora) override { PosPrinter = impressora; }

    TFxPosPrinter *PosPrinter = nullptr;
};

// The shop of the emitter tests: the shared shop in homologation, under its own name.
inline TEmpresa lojaDeTeste(TTestHome &home)
{
    const TEmpresa antes = lojaDeTeste(home, 2);
    DadosEmpresa.RazaoSocial = QStringLiteral("Mercadinho Mavo Ltda");
    return antes;
}

class EmissorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_DB(db);
        TConfigIni::DeleteInstance();
        Clock::install(&relogio);
        SetConexaoDados(&db.conexao());
        empresaAntes = lojaDeTeste(home);
        // The DANFE components are made once per process, by the first emitter of the run.
        DANFEs::RegistrarRL([] { return std::make_unique<TRLGravador>(); });
        DANFEs::RegistrarFortes([] { return std::make_unique<TFortesGravador>(); });
        DANFEs::RegistrarESCPOS([] { return std::make_unique<TESCPOSGravador>(); });
        TEmissorNFeFactory::Registrar(0, &TEmissorTeste::GetInstance);
        TEmissorNFeFactory::Registrar(1, &TEmissorTeste::GetInstance);
    }
    void TearDown() override
    {
        TEmissorNFe::DeleteInstance();
        TEmissorNFeFactory::Registrar(0, nullptr);
        TEmissorNFeFactory::Registrar(1, nullptr);
        DANFEs::RegistrarRL(nullptr);
        DANFEs::RegistrarFortes(nullptr);
        DANFEs::RegistrarESCPOS(nullptr);
        DadosEmpresa = empresaAntes;
        SetConexaoDados(nullptr);
        Clock::install(nullptr);
        TConfigIni::DeleteInstance();
    }
    void config(const char *grupo, const char *chave, const QVariant &valor)
    {
        SetConfig(QLatin1String(grupo), QLatin1String(chave), valor, db.conexao(), true);
    }
    TEmissorNFe *obter(TTipoVendaXML tipo = TTipoVendaXML::toNFCe, EmissorNFe::TTipoOperacao op = EmissorNFe::TTipoOperacao::toEmissao)
    {
        return TEmissorNFeFactory::GetEmissorNFe(tipo, db.conexao(), op);
    }
    // A file with the given bytes, its folders made.
    void arquivo(const QString &caminho, const QByteArray &dados = "<x/>")
    {
        QDir().mkpath(QFileInfo(caminho).path());
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
        f.write(dados);
    }

    TTestDatabase db;
    TTestHome home;
    TManualClock relogio{QDateTime(QDate(2025, 9, 10), QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600)};
    TEmpresa empresaAntes;
};

} // namespace emissorteste
