// The emitter's shared part: the factory, the configuration of the shared NF-e component from the
// company and the settings table, files found and filed by access key, the reads and writes that
// the sale relies on, and the refusal to reconfigure while an operation runs.
#include "EmissorNFeTeste.h"
#include "NotasFixture.h"
#include "TokenTeste.h"
#include "core/InstallSettings.h"
#include "core/SecretStore.h"
#include "fiscal_xml/NFeWriter.h"
#include "mail/FxMail.h"
#include "nfe/FxNFe.h"
#include "nfe/RegistrarEmissor.h"
#include <QCoreApplication>
#include <QTimer>

using namespace emissorteste;

namespace {

// Puts together a 44-character key: state 2, year and month 4, CNPJ 14, model 2, then 21 for
// series, number, emission type and code, and 1 for the check digit. The month stands at positions
// 2 to 5, so chaveDe("2507") is a key of July 2025. The last digit is a fixed 0 and not
// calculated, which is enough for looking up paths.
QString chaveDe(const QString &aamm, const QString &modelo = QStringLiteral("65"))
{
    return QStringLiteral("35") + aamm + QStringLiteral("11222333000181") + modelo + QStringLiteral("001000000042100000042") +
           QStringLiteral("0");
}

class EmissorNFeTest : public EmissorFixture {
protected:
    // Goes through the existing instance, so obter() must have succeeded first.
    TFxNFe &fx() { return TEmissorNFe::Instancia()->GetFxNFe(); }
    // A realistic NFC-e of March 2024 written as a file of the temporary folder.
    QString notaEmArquivo(fis::TNFe &nota)
    {
        notasteste::preencherNFCe(nota);
        const QByteArray xml = notasteste::assinada(nota);
        const QString caminho = home.tempPath() + QStringLiteral("/") + nota.infNFe.ID.mid(3) + QStringLiteral("-nfe.xml");
        arquivo(caminho, xml);
        return caminho;
    }
};

// One setting chooses the back-end. The rows written stay from case to case, so the case without a
// row has to run first. An earlier case has already made an emitter when "2" is tried, and that
// object must not be handed out for a kind nobody registered.
TEST_F(EmissorNFeTest, FactoryFollowsTheSettingAndShowsWhatStopsIt)
{
    struct Caso {
        const char *nome;
        const char *valor;   // nullptr: no row
        bool emissor;
        QString caixa;
    };
    const QList<Caso> casos = {
        {"no row: the folder-exchange kind", nullptr, true, {}},
        {"in process", "0", true, {}},
        {"a kind nobody registered", "2", false, {}},
        {"an unknown kind", "3", false, {}},
        {"not a number", "x", false, QStringLiteral("'x' não é um valor inteiro válido")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.valor) config("NFe", "EmissorNFe", QString::fromLatin1(c.valor));
        TScriptedUser usuario;
        if (!c.caixa.isEmpty()) usuario.expectMessage(c.caixa);
        TEmissorNFe *e = obter();
        // Unregistered kinds give null without a message, while a value that is no number gives
        // null and shows the conversion error. This is why caixa is empty for "2" and "3".
        EXPECT_EQ(e != nullptr, c.emissor);
        EXPECT_TRUE(usuario.allConsumed());
        if (!c.caixa.isEmpty()) {
            ASSERT_EQ(usuario.seen().size(), 1);
            EXPECT_EQ(usuario.seen()[0].caption, "Emissor NFe");
            EXPECT_EQ(usuario.seen()[0].flags, 64);
        }
    }
    // The first back-end's object serves every later call.
    config("NFe", "EmissorNFe", "0");
    TEmissorNFe *primeiro = obter();
    config("NFe", "EmissorNFe", "1");
    EXPECT_EQ(obter(), primeiro);
    EXPECT_EQ(TEmissorNFe::Conexao(), &db.conexao());
    EXPECT_TRUE(primeiro->bCarregarLogo);
}

TEST_F(EmissorNFeTest, ConstructionAndDestructionOutsideTheSingletonAreRefused)
{
    // Gives the text of the EMavoError, or an empty string when nothing was thrown, so a call that
    // is wrongly allowed fails the comparison. Other exceptions pass through and fail the test.
    auto texto = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const EMavoError &e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(texto([] { TEmissorNFe::Create(); }), "Para obter uma instancia de TEmissorNFe invoque o método GetIntance");
    TEmissorNFe *e = obter();
    ASSERT_TRUE(e);
    // The refusal leaves the object alive; DeleteInstance() below is the call that frees it and
    // resets the instance to null.
    EXPECT_EQ(texto([e] { e->Destroy(); }), "Não é possível destruir um objeto singleton");
    TEmissorNFe::DeleteInstance();
    EXPECT_EQ(TEmissorNFe::Instancia(), nullptr);
    TEmissorNFe::DeleteInstance();   // nothing left to free
}

// Goes through the table twice. The first pass runs with none of these rows written and compares
// with padrao; the second writes them, configures again and compares with presente. The mail port,
// for one, reads 587 and then 2525, so a setting that is never read shows up in the second pass.
TEST_F(EmissorNFeTest, EverySettingReachesTheComponentOrItsDefault)
{
    struct Linha {
        const char *grupo, *chave;
        QString valor;                                  // written for the second pass
        std::function<QString()> ler;
        QString padrao, presente;
    };
    // Brings numbers, enumerators and booleans to one text form, so that the rows can share a
    // type. A boolean becomes 0 or 1, which is why "False" is expected back as "0".
    auto num = [](auto v) { return QString::number(qlonglong(v)); };
    // The readers below capture this pointer by reference and see its value at the time they run.
    // It is null while the table is built, so they may be called only after it is set in the loop.
    TConfiguracoesNFe *c = nullptr;
    const QList<Linha> linhas = {
        {"Email", "ServidorSMTP", "smtp.loja.test", [] { return TEmissorNFe::Mail()->Host; }, "", "smtp.loja.test"},
        {"Email", "PortaEmail", "2525", [&] { return num(TEmissorNFe::Mail()->Port); }, "587", "2525"},
        {"Email", "UsuarioEmail", "loja", [] { return TEmissorNFe::Mail()->Username; }, "", "loja"},
        {"Email", "SenhaEmail", ProtegerSegredo("s3nha", TEscopoSegredo::Loja), [] { return TEmissorNFe::Mail()->Password; }, "",
         "s3nha"},
        {"Email", "EmailRemetente", "nfe@loja.test", [] { return TEmissorNFe::Mail()->From; }, InstallSettings::emailRemetente(),
         "nfe@loja.test"},
        {"Email", "NomeRemetente", "Loja Mavo", [] { return TEmissorNFe::Mail()->FromName; }, "Digite o Remetente", "Loja Mavo"},
        {"NFe", "AjustarAguardarEmissao", "False", [&] { return num(c->WebServices().AjustaAguardaConsultaRet); }, "1", "0"},
        {"NFe", "AguardarEmissao", "1500", [&] { return num(c->WebServices().AguardarConsultaRet); }, "1000", "1500"},
        {"NFe", "TentativaEmissao", "4", [&] { return num(c->WebServices().Tentativas()); }, "5", "4"},
        {"NFe", "IntervaloEmissao", "1500", [&] { return num(c->WebServices().IntervaloTentativas()); }, "1000", "1500"},
        {"NFe", "TimeOut", "30000", [&] { return num(c->WebServices().TimeOut()); }, "15000", "30000"},
        {"NFe", "pastaSchemas", "/opt/esquemas/", [&] { return c->Arquivos().PathSchemas(); }, home.path() + "/Schemas/",
         "/opt/esquemas/"},
        {"InfoGeral", "tpEmissao", "9", [&] { return num(c->Geral().FormaEmissao); }, num(teNormal), num(teOffLine)},
        {"NFe", "SSLType", "6", [&] { return num(c->WebServices().SSLType()); }, num(LT_TLSv1_2), num(LT_TLSv1_3)},
        {"NFe", "ModuloPKCS11", dfetest::kModulo, [&] { return c->Certificados().ModuloPKCS11(); }, "", dfetest::kModulo},
        {"NFe", "ArquivoCAs", dfetest::pki("ca.pem"), [&] { return c->Certificados().ArquivoCAs(); }, "", dfetest::pki("ca.pem")},
    };
    for (int passo = 0; passo < 2; ++passo) {
        if (passo == 1)
            for (const Linha &l : linhas) config(l.grupo, l.chave, l.valor);
        ASSERT_TRUE(obter());
        // Taken after obter(), because the component is reached through the instance that obter()
        // makes.
        c = &fx().Configuracoes();
        for (const Linha &l : linhas) {
            SCOPED_TRACE(QString("%1/%2 %3").arg(l.grupo, l.chave, passo ? "present" : "absent").toStdString());
            EXPECT_EQ(l.ler(), passo ? l.presente : l.padrao);
        }
    }
    // What the step always sets.
    EXPECT_EQ(c->WebServices().UF(), "SP");
    EXPECT_EQ(c->WebServices().Ambiente, taHomologacao);
    EXPECT_FALSE(c->WebServices().Visualizar);
    EXPECT_FALSE(c->Arquivos().Salvar);
    EXPECT_TRUE(c->Arquivos().SepararPorMes());
    EXPECT_TRUE(c->Arquivos().SepararPorCNPJ);
    EXPECT_TRUE(c->Arquivos().SepararPorModelo);
    EXPECT_EQ(c->Arquivos().PathNFe, home.file("Enviadas/"));
    EXPECT_EQ(c->Arquivos().PathSalvar(), home.file("Retorno/"));
    EXPECT_EQ(c->Geral().IdCSC(), "000001");
    EXPECT_EQ(c->Geral().CSC(), "CSC0123456789ABCDEF");
    EXPECT_EQ(c->Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    EXPECT_TRUE(c->Geral().Salvar);
    EXPECT_FALSE(TEmissorNFe::Mail()->SetSSL);
    // Configuring for mail turns off the saving that configuring for emission turned on. c still
    // points at the right object because the same component is configured again.
    ASSERT_TRUE(obter(TTipoVendaXML::toNFe, EmissorNFe::TTipoOperacao::toEnvioEmail));
    EXPECT_FALSE(c->Geral().Salvar);
}

TEST_F(EmissorNFeTest, ModelAndLayoutFollowTheKindAskedFor)
{
    ASSERT_TRUE(obter(TTipoVendaXML::toNFCe));
    // The reference stays good across the calls below, since each of them reconfigures the same
    // component. A value left over from the previous model would therefore show here.
    TGeralConfNFe &g = fx().Configuracoes().Geral();
    EXPECT_EQ(g.ModeloDFCodigo(), 65);
    EXPECT_EQ(g.ForcarGerarTagRejeicao938, fgtNunca);
    EXPECT_EQ(g.VersaoQRCode, veqr200);
    ASSERT_TRUE(obter(TTipoVendaXML::toNFe));
    EXPECT_EQ(g.ModeloDFCodigo(), 55);
    EXPECT_EQ(g.VersaoDF, ve400);
    EXPECT_EQ(g.ForcarGerarTagRejeicao938, fgtSempre);

    // Ceará's older NFC-e layout, on request only.
    DadosEmpresa.UF = QStringLiteral("ce");
    config("NFe", "VersaoNFe", "0");
    ASSERT_TRUE(obter(TTipoVendaXML::toNFCe));
    EXPECT_EQ(fx().Configuracoes().WebServices().UF(), "CE");
    EXPECT_EQ(g.VersaoDF, ve310);
    EXPECT_EQ(g.VersaoQRCode, veqr100);
    // The old layout belongs to the NFC-e alone. With the same state and the same "0" in the
    // setting, an NF-e still gets 4.00.
    ASSERT_TRUE(obter(TTipoVendaXML::toNFe));
    EXPECT_EQ(g.VersaoDF, ve400);
    config("NFe", "VersaoNFe", "1");
    ASSERT_TRUE(obter(TTipoVendaXML::toNFCe));
    EXPECT_EQ(g.VersaoDF, ve400);
    EXPECT_EQ(g.VersaoQRCode, veqr200);
}

// Each case spoils one field of the global company data and expects its message and no emitter.
// The environment is tried with 0 and 3 and the regime with 0 and 4, values at either end of the
// codes.
TEST_F(EmissorNFeTest, CompanyErrorsStopBeforeAnythingIsConfigured)
{
    ASSERT_TRUE(obter());
    struct Caso {
        const char *nome;
        std::function<void(TEmpresa &)> mudar;
        QString texto;
    };
    const QList<Caso> casos = {
        {"no state", [](TEmpresa &e) { e.UF.clear(); }, "Informe a UF (sigla do estado) do destinatário."},
        {"unknown state", [](TEmpresa &e) { e.UF = "XX"; }, "Informe a UF (sigla do estado) do destinatário."},
        {"environment 0", [](TEmpresa &e) { e.Ambiente = 0; }, "Informe o tipo do ambiente."},
        {"environment 3", [](TEmpresa &e) { e.Ambiente = 3; }, "Informe o tipo do ambiente."},
        {"regime 0", [](TEmpresa &e) { e.CRT = 0; }, "Informe o regime tributário."},
        {"regime 4", [](TEmpresa &e) { e.CRT = 4; }, "Informe o regime tributário."},
    };
    // Written after the first successful configuration and never picked up by it. If a refused
    // call got as far as the mail settings, Host would change to this name; it must stay empty.
    config("Email", "ServidorSMTP", "novo.loja.test");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The company data are global, so a copy is put back at the end of each round; otherwise a
        // case would also meet the error of the one before.
        const TEmpresa antes = DadosEmpresa;
        c.mudar(DadosEmpresa);
        TScriptedUser usuario;
        usuario.expectMessage(c.texto);
        EXPECT_EQ(obter(), nullptr);
        EXPECT_TRUE(usuario.allConsumed());
        EXPECT_EQ(TEmissorNFe::Mail()->Host, "");
        DadosEmpresa = antes;
    }
}

TEST_F(EmissorNFeTest, CertificateFileOrTokenAndUnloadedEachTime)
{
    // The scripted user answers in place of the token dialogs and is a local object, so it is
    // registered by address here and removed at the end. Sessions are closed on both sides,
    // because a token still logged in would not ask for the PIN.
    dfetest::prepararToken();
    dfetest::TInteracaoRoteirizada usuario;
    dfe::RegistrarInteracaoToken(&usuario);
    dfetest::sairDosTokens();

    // 0: a PKCS#12 file whose password is kept protected.
    config("NFe", "TipoCertificado", "0");
    config("NFe", "CaminhoCertificado", dfetest::pki("client.p12"));
    config("NFe", "SenhaCertificado", ProtegerSegredo("1234", TEscopoSegredo::Loja));
    ASSERT_TRUE(obter());
    TDFeSSL &ssl = fx().SSL();
    EXPECT_EQ(fx().Configuracoes().Geral().SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(ssl.ArquivoPFX(), dfetest::pki("client.p12"));
    EXPECT_EQ(ssl.Senha(), "1234");
    // Loads the certificate so that the next obter() has something to unload. Without this step
    // the check that follows would pass even if nothing were unloaded.
    ssl.CarregarCertificado();
    EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");
    ASSERT_TRUE(obter());
    EXPECT_FALSE(ssl.CertificadoLido());

    // 1: the certificate on the token, by serial number; file and password emptied.
    config("NFe", "TipoCertificado", "1");
    config("NFe", "ModuloPKCS11", dfetest::kModulo);
    // Written in lower case to show that the serial number is brought to the spelling of
    // kSerieClient.
    config("NFe", "numeroSerieCertificado", dfetest::kSerieClient.toLower());
    ASSERT_TRUE(obter());
    EXPECT_EQ(fx().Configuracoes().Geral().SSLCryptLib(), cryWinCrypt);
    // The rows with the file and its password are still in the settings, so empty values here come
    // from the choice of the token and not from missing rows.
    EXPECT_EQ(ssl.ArquivoPFX(), "");
    EXPECT_EQ(ssl.Senha(), "");
    EXPECT_EQ(ssl.NumeroSerie(), dfetest::kSerieClient);
    usuario.pins = {QByteArray("1234")};
    ssl.CarregarCertificado();
    EXPECT_TRUE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");

    // The choice on the token gives the serial number and leaves nothing loaded.
    usuario.escolha = 0;
    ASSERT_TRUE(obter(TTipoVendaXML::toNFe, EmissorNFe::TTipoOperacao::toEnvioEmail));
    const TReturnString escolhido = TEmissorNFe::Instancia()->SelecionarCertificado();
    EXPECT_FALSE(escolhido.HasError);
    EXPECT_FALSE(escolhido.Value.isEmpty());
    EXPECT_TRUE(usuario.linhas.size() >= 1);
    EXPECT_EQ(escolhido.Value, usuario.linhas.value(0).NumeroSerie);
    EXPECT_FALSE(ssl.CertificadoLido());

    dfetest::sairDosTokens();
    dfe::RegistrarInteracaoToken(nullptr);
}

// The search starts in the month of the key and goes on month by month until today. For a key of
// July filed in August, 202507 is tried first and 202508 gives the file. When nothing is found,
// the path in the key's own month is returned without an error. The rows hold only while today is
// in August or September 2025.
TEST_F(EmissorNFeTest, PathsByKeyLookInLaterMonthsUpToToday)
{
    ASSERT_TRUE(obter());
    TEmissorNFe &e = *TEmissorNFe::Instancia();
    const QString base = home.file("Enviadas/11222333000181/NFCe/");
    const QString julho = chaveDe("2507");
    struct Caso {
        const char *nome;
        TTipoXML tipo;
        QString chave;
        QString arquivoNoDisco;   // created first; empty: none
        QString esperado;
        QString erro;
    };
    // Files made by one case stay for the next ones. The case without a file must come before the
    // July note is put in August, and the October case uses the correction letter, whose suffix
    // does not match that note.
    const QList<Caso> casos = {
        {"43 characters", TTipoXML::txNFe, julho.left(43), {}, {}, "A chave deve conter 44 caracteres"},
        {"the key's month, no file", TTipoXML::txNFe, julho, {}, base + "202507/" + julho + "-nfe.xml", {}},
        {"cancellation", TTipoXML::txCancelamento, julho, {}, base + "202507/" + julho + "-eve-canc.xml", {}},
        {"correction letter", TTipoXML::txCCe, julho, {}, base + "202507/" + julho + "-eve-cce.xml", {}},
        {"filed the month after", TTipoXML::txNFe, julho, base + "202508/" + julho + "-nfe.xml",
         base + "202508/" + julho + "-nfe.xml", {}},
        {"the key's own month first", TTipoXML::txNFe, chaveDe("2508"), base + "202508/" + chaveDe("2508") + "-nfe.xml",
         base + "202508/" + chaveDe("2508") + "-nfe.xml", {}},
        {"a month after today is not looked at", TTipoXML::txCCe, julho, base + "202510/" + julho + "-eve-cce.xml",
         base + "202507/" + julho + "-eve-cce.xml", {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (!c.arquivoNoDisco.isEmpty()) arquivo(c.arquivoNoDisco);
        const TReturnString r = e.GetCaminhoPelaChave(c.tipo, c.chave, QString());
        EXPECT_EQ(r.HasError, !c.erro.isEmpty());
        EXPECT_EQ(r.Value, c.esperado);
        // A successful result still carries the text "Erro desconhecido", so callers must go by
        // HasError and not by whether there is a message.
        EXPECT_EQ(r.Mensage, c.erro.isEmpty() ? QString("Erro desconhecido") : c.erro);
        // Folders are stored with a slash at the end, so joining with another one would double it.
        EXPECT_FALSE(r.Value.contains("//"));
    }
    ASSERT_TRUE(obter(TTipoVendaXML::toNFe));
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txNFe, chaveDe("2507", "55"), QString()).Value,
              home.file("Enviadas/11222333000181/NFe/202507/") + chaveDe("2507", "55") + "-nfe.xml");
    // The length is also checked when loading by key, so a short key is refused with the same
    // message and no file is looked for.
    const TReturnBoolean semChave = e.CarregarPelaChave(TTipoXML::txNFe, "123", QString());
    EXPECT_TRUE(semChave.HasError);
    EXPECT_EQ(semChave.Mensage, "A chave deve conter 44 caracteres");
}

TEST_F(EmissorNFeTest, ReadingNotesAndEventsRemembersTheFileOrSaysWhy)
{
    relogio.set(notasteste::kAgora);
    ASSERT_TRUE(obter());
    TEmissorNFe &e = *TEmissorNFe::Instancia();
    EXPECT_EQ(e.GetXML().Mensage, "Xml não carregada.");
    fis::TNFe nota;
    const QString valido = notaEmArquivo(nota);
    const QString quebrado = home.file("quebrado-nfe.xml");
    arquivo(quebrado, "<nfeProc><NFe><infNFe Id=\"x\"></NFe>");
    const QString eventoValido = home.file("evento.xml");
    // The Id of an event is the letters ID, the event type, the key of the note and a two-digit
    // sequence: 2 + 6 + 44 + 2 = 54 characters. The same type, key and sequence are repeated in
    // the elements inside.
    arquivo(eventoValido, "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
                          "<infEvento Id=\"ID110111" + nota.infNFe.ID.mid(3).toLatin1() + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
                          "<CNPJ>11222333000181</CNPJ><chNFe>" + nota.infNFe.ID.mid(3).toLatin1() + "</chNFe>"
                          "<dhEvento>2024-03-16T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
                          "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
                          "<nProt>135240000000051</nProt><xJust>Venda desfeita pelo cliente</xJust></detEvento></infEvento>"
                          "</evento></procEventoNFe>");
    struct Caso {
        const char *nome;
        bool evento;
        QString arquivo;
        bool erro;
        QString mensagem;
    };
    // The failing reads come before the good one of the same sort, so that an empty remembered
    // path and a count of 0 are what the failure left. A note and an event are remembered
    // separately, and reading one does not disturb the other.
    const QList<Caso> casos = {
        {"note missing", false, home.file("nada-nfe.xml"), true, "Arquivo não encontrado."},
        {"note broken", false, quebrado, true, "Arquivo não é válido."},
        {"note", false, valido, false, "Erro desconhecido"},
        {"event missing", true, home.file("nada.xml"), true, "Arquivo não encontrado."},
        {"event", true, eventoValido, false, "Erro desconhecido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const TReturnBoolean r = c.evento ? e.LerArquivoEvento(c.arquivo) : e.LerArquivoXML(c.arquivo);
        EXPECT_EQ(r.HasError, c.erro);
        EXPECT_EQ(r.Value, !c.erro);
        EXPECT_EQ(r.Mensage, c.mensagem);
        EXPECT_EQ(c.evento ? e.ArquivoEvento() : e.ArquivoNota(), c.erro ? QString() : c.arquivo);
        EXPECT_EQ(c.evento ? fx().EventoNFe().Evento.Count() : fx().NotasFiscais().Count(), c.erro ? 0 : 1);
    }
    // Compared by its end, so that text placed before the note, such as an XML declaration, makes
    // no difference.
    EXPECT_TRUE(e.GetXML().Value.toUtf8().endsWith(dfetest::lerArquivo(valido)));
    QString erros;
    // Works on the note that the loop loaded, which the later event cases left in the component.
    EXPECT_TRUE(e.ValidarRegrasdeNegocios(erros)) << erros.toStdString();
    // A new configuration forgets both files.
    ASSERT_TRUE(obter());
    EXPECT_EQ(e.ArquivoNota(), "");
    EXPECT_EQ(e.ArquivoEvento(), "");
}

TEST_F(EmissorNFeTest, NotesAreFiledInTheMonthWrittenAndEventsInTheNotesMonth)
{
    // The note was built in March and is filed on the first of April.
    relogio.set(QDateTime(QDate(2024, 4, 1), QTime(0, 5), Qt::OffsetFromUTC, -3 * 3600));
    ASSERT_TRUE(obter());
    TEmissorNFe &e = *TEmissorNFe::Instancia();
    fis::TNFe nota;
    ASSERT_FALSE(e.LerArquivoXML(notaEmArquivo(nota)).HasError);
    const QString chave = nota.infNFe.ID.mid(3);
    ASSERT_TRUE(e.GravarXML(QString()));
    const QString filed = home.file("Enviadas/11222333000181/NFCe/202404/") + chave + "-nfe.xml";
    EXPECT_EQ(e.ArquivoNota(), filed);
    EXPECT_TRUE(QFile::exists(filed));
    // Found again by its key, whose month is March.
    EXPECT_EQ(chave.mid(2, 4), "2403");
    // The search begins in 202403, finds nothing and goes on to 202404. This is what makes it
    // harmless to file a note by the day of writing.
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txNFe, chave, QString()).Value, filed);
    ASSERT_FALSE(e.CarregarPelaChave(TTipoXML::txNFe, chave, QString()).HasError);
    EXPECT_EQ(e.ArquivoNota(), filed);

    // Events follow the note's emission date.
    struct Caso {
        TfisTpEvento tipo;
        QString nome;
    };
    const QString marco = home.file("Enviadas/11222333000181/NFCe/202403/");
    // The cancellation and the correction letter have suffixes of their own. The recipient's
    // acknowledgement has none, so its file is named by the bare key, without an extension.
    for (const Caso &c : QList<Caso>{{teCancelamento, chave + "-eve-canc.xml"}, {teCCe, chave + "-eve-cce.xml"},
                                     {teManifDestCiencia, chave}}) {
        SCOPED_TRACE(c.nome.toStdString());
        // The list is emptied first, so the event written is the one added here and not that of
        // the previous round.
        e.GetFxNFe().EventoNFe().Evento.Clear();
        e.GetFxNFe().EventoNFe().Evento.New()->RetInfEvento.XML = "<procEventoNFe>" + c.nome + "</procEventoNFe>";
        // The text passed in must not appear in the path: the name comes from the event type and
        // the key.
        e.GravarEvento(c.tipo, QStringLiteral("ignorado"));
        EXPECT_EQ(e.ArquivoEvento(), marco + c.nome);
        // The XML stored in the event has no declaration; it is put in front when the file is
        // written.
        EXPECT_EQ(dfetest::lerArquivo(marco + c.nome), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe>" + c.nome.toUtf8() +
                                                            "</procEventoNFe>");
    }
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txCancelamento, chave, QString()).Value, marco + chave + "-eve-canc.xml");
}

// The period is taken by whole months, so 15 January to 3 March covers 202501 to 202503 and leaves
// out 202412 and 202504. Folders that do not exist are skipped. The result goes by month, and
// within January NFe comes before NFCe, although they were created the other way round.
TEST_F(EmissorNFeTest, MonthFoldersOfAPeriod)
{
    ASSERT_TRUE(obter());
    const QString base = home.file("Enviadas/11222333000181/");
    for (const char *p : {"NFe/202412", "NFCe/202501", "NFe/202501", "MDFe/202502", "NFCe/202503", "NFe/202504"})
        QDir().mkpath(base + p);
    const TReturnList<QString> r = TEmissorNFe::Instancia()->GetXMLsPeriodo(QDate(2025, 1, 15), QDate(2025, 3, 3));
    EXPECT_FALSE(r.HasError);
    EXPECT_EQ(*r.Value, (QList<QString>{base + "NFe/202501/", base + "NFCe/202501/", base + "MDFe/202502/", base + "NFCe/202503/"}));
    const TReturnList<QString> vazio = TEmissorNFe::Instancia()->GetXMLsPeriodo(QDate(2023, 1, 1), QDate(2023, 12, 31));
    EXPECT_TRUE(vazio.HasError);
    // Finding no folder counts as an error, but Value still points to an empty list, so it can be
    // read in either case.
    EXPECT_TRUE(vazio.Value->isEmpty());
}

// While a send waits, its event loop can run timers, and one of them may ask for an emitter of the
// other model. Configuring then would switch the shared component from 65 to 55 in the middle of
// the operation, so the request has to be refused.
TEST_F(EmissorNFeTest, ATimerDuringASendGetsNoEmitterAndTheModelStays)
{
    ASSERT_TRUE(obter(TTipoVendaXML::toNFCe));
    TEmissorTeste &e = TEmissorTeste::atual();
    bool disparou = false;
    // A marker that is neither null nor a real object and is never dereferenced. It tells a
    // callback that did not run apart from one that received null.
    TEmissorNFe *visto = reinterpret_cast<TEmissorNFe *>(1);
    QString recusa;
    // Runs inside Enviar(), while the emitter counts as busy. The zero timer does not fire until
    // processEvents() gives the loop a turn, as would happen in a real wait.
    e.durante = [&] {
        // The counter's service check, fired from the wait's event loop.
        QTimer::singleShot(0, [&] {
            disparou = true;
            TScriptedUser semCaixa;
            visto = obter(TTipoVendaXML::toNFe);
        });
        QCoreApplication::processEvents();
        // obter() turns the refusal into null without showing a box, so GetInstance() is called
        // directly to read the text of the exception.
        try {
            TEmissorTeste::GetInstance(TTipoVendaXML::toNFe, db.conexao(), EmissorNFe::TTipoOperacao::toEmissao);
        } catch (const EMavoError &erro) {
            recusa = erro.message();
        }
    };
    e.Enviar(1, false, true);
    EXPECT_TRUE(disparou);
    EXPECT_EQ(visto, nullptr);
    EXPECT_EQ(recusa, "O emissor de NF-e está ocupado com outra operação. Aguarde o seu término.");
    EXPECT_EQ(e.GetFxNFe().Configuracoes().Geral().ModeloDFCodigo(), 65);
    // The busy mark must be gone once Enviar() returns; if it stayed, the configuration for model
    // 55 below would be refused too.
    EXPECT_FALSE(TEmissorNFe::EmOperacao());
    ASSERT_TRUE(obter(TTipoVendaXML::toNFe));
    EXPECT_EQ(e.GetFxNFe().Configuracoes().Geral().ModeloDFCodigo(), 55);
}

} // namespace

// The emitter does not build sales notes itself but passes them to an assembly registered from
// outside. The missing registration is checked first, because registering is not undone here and
// the first message could not be obtained afterwards.
TEST_F(EmissorNFeTest, TheProgramHandsASalesNoteToTheDocumentAssembly)
{
    ASSERT_TRUE(obter(TTipoVendaXML::toNFCe));
    TEmissorNFe &e = *TEmissorNFe::Instancia();
    EXPECT_EQ(e.GerarXMLMovimentacao(1).Mensage, QStringLiteral("A montagem da NF-e não está disponível nesta instalação."));
    nfe::registrarEmissor();
    // No such movement: the assembly itself answers, with its own prefix.
    const TReturnString r = e.GerarXMLMovimentacao(987654);
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.startsWith(QStringLiteral("TRaizXML.Salvar"))) << r.Mensage.toStdString();
}
