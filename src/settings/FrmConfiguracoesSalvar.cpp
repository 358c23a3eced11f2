// Saving and closing the settings window.
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Conversion.h"
#include "core/DataModule.h"
#include "core/DbHelpers.h"
#include "core/DocumentChecks.h"
#include "core/EditQuery.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "core/UserInteraction.h"
#include "sat/ConfigSat.h"
#include "settings/FrmConfiguracoes.h"
#include "ui/ComboBoxEx2.h"
#include "ui/MDI.h"
#include "ui/RadioGroupEx.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <optional>

namespace {
const QString kCaption = QStringLiteral("Configurações");
// The values are the Win32 message box flags; 36 is the yes/no buttons (4) plus the question icon
// (32).
constexpr int MB_ICONERROR = 16, MB_YESNOQUESTION = 36, MB_ICONINFORMATION = 64;

// A whole number typed into a list box, or nothing.
std::optional<int> numero(const QString &t)
{
    // toInt gives 0 both for a typed "0" and for text it cannot read, so ok is what tells them
    // apart. " 9600 " gives 9600; an empty text, "96a" or a number too large for int gives
    // nothing. Zero and negative numbers pass.
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Only these four characters are removed and anything else typed stays: "(11) 5555-0000" becomes
// "1155550000". verificar tests this result and gravar stores it, so both must go on using the
// same function.
QString digitosWhatsApp(const QString &t)
{
    QString d = t;
    for (const QChar c : {QLatin1Char('('), QLatin1Char(')'), QLatin1Char('-'), QLatin1Char(' ')}) d.remove(c);
    return d;
}
}

// Returning true is the precondition of gravar: it means the three serial settings can be read as
// numbers and m_trocarCRT is up to date. A refusal shows its message, or leaves that to the helper
// called, and returns false, which makes BtnOkClick stop with the window still open.
bool TfrmConfiguracoes::verificar()
{
    // Every refusal comes before the first write, so a stopped save leaves every store as it was.
    gravarCaixasEmpresa();
    if (!CNPJValido(texto(QStringLiteral("cnpj")))) {
        mensagem(QStringLiteral("O CNPJ não foi validado."), MB_ICONERROR);
        w<QWidget>(QStringLiteral("dbEdtCNPJ"))->setFocus();
        return false;
    }
    const QString ie = texto(QStringLiteral("ie"));
    // The number is judged together with the state in "uf", so a change of either field can alter
    // the result. The literal "1234567890" skips IEValida whatever the state is.
    if (ie != QLatin1String("1234567890") && !IEValida(ie, texto(QStringLiteral("uf")))) {
        mensagem(QStringLiteral("IE Inválido."), MB_ICONERROR);
        m_paginas->setCurrentIndex(0);
        w<QWidget>(QStringLiteral("dbeIe"))->setFocus();
        return false;
    }
    w<QWidget>(QStringLiteral("BtnOk"))->setFocus();
    if (campo(QStringLiteral("codCidade")).isNull()) {
        mensagem(QStringLiteral("Selecione a cidade da empresa"), MB_ICONINFORMATION);
        m_paginas->setCurrentIndex(0);
        w<QWidget>(QStringLiteral("btnCidade"))->setFocus();
    }
    // Returns false every time, so a check can report and leave in one statement. The page
    // argument is a zero-based position in m_paginas: inserting or moving a tab means changing the
    // 6, 9 and 10 passed below.
    const auto problema = [this](const QString &t, int pagina, const char *controle) {
        mensagem(t, MB_ICONERROR);
        m_paginas->setCurrentIndex(pagina);
        w<QWidget>(QString::fromLatin1(controle))->setFocus();
        return false;
    };
    // This check and the two for the scale are what allow gravar to dereference numero without
    // testing it. They only ask for a whole number and do not compare it with the speeds or sizes
    // a device accepts.
    if (!numero(w<QComboBox>(QStringLiteral("cbBaudRate"))->currentText()))
        return problema(QStringLiteral("Informe a velocidade (baud rate) da mini-impressora."), 6, "cbBaudRate");
    if (!numero(w<QComboBox>(QStringLiteral("cmbBaudRate"))->currentText()))
        return problema(QStringLiteral("Informe a velocidade (baud rate) da balança."), 9, "cmbBaudRate");
    if (!numero(w<QComboBox>(QStringLiteral("cmbDataBits"))->currentText()))
        return problema(QStringLiteral("Informe os data bits da balança."), 9, "cmbDataBits");
    // The cleaned text is tested, so a field holding just "() -" is refused as empty.
    if (digitosWhatsApp(w<QLineEdit>(QStringLiteral("edtWhatsapp"))->text()).isEmpty())
        return problema(QStringLiteral("O número do WhatsApp não pode ser vazio."), 10, "edtWhatsapp");
    if (!CamposObrigatoriosPreenchidos(*m_mestre)) return false;

    // The codes are compared as text: a record with "1" and a chosen "3" sets the flag and asks,
    // while "1" and "1" goes on without a question. The flag is worked out again on each attempt,
    // so one left true by a "no" answer does not reach a later save.
    const QString crtEscolhido = ExtrairCodigo(w<TComboBoxEx2>(QStringLiteral("cbCRT"))->currentText());
    m_trocarCRT = texto(QStringLiteral("crt")) != crtEscolhido;
    if (m_trocarCRT &&
        MsgBox(QStringLiteral("Ao trocar o CRT da empresa, uma atualização nos impostos deverá ser feita.\rDeseja Continuar?"), kCaption,
               MB_YESNOQUESTION, true) != IUserInteraction::IdYes)
        return false;
    return true;
}

// Runs the whole save: verificar decides, gravar copies the controls into the record and the
// settings, and SalvarRegistro then saves the record. gravar has to come first because it still
// changes fields of that record. False means the save stopped and close was not called.
bool TfrmConfiguracoes::BtnOkClick()
{
    if (!m_mestre || !verificar()) return false;
    gravar();
    if (!SalvarRegistro(*m_mestre)) return false;
    // Only a company row that reached the database is shown to the rest of the program.
    atualizarDadosEmpresa();
    // Closing runs closeEvent, which commits m_con and hands this form to ApagaForm. Work that
    // needs the form or its record belongs above this line.
    close();
    return true;
}

// Sends the values to three places: setCampo for company fields, set for group and key settings
// written through m_con, and the TConfigIni objects for the server, printer, TEF and scale. It
// does not save the company record itself; BtnOkClick does that afterwards. Call it only after
// verificar has returned true.
void TfrmConfiguracoes::gravar()
{
    // These helpers find controls by name at run time. Renaming a control in the form means
    // changing its string here too, and the compiler will not point out a mismatch.
    const auto cb = [this](const char *nome) { return w<TComboBoxEx2>(QString::fromLatin1(nome)); };
    const auto ck = [this](const char *nome) { return w<QCheckBox>(QString::fromLatin1(nome))->isChecked(); };
    const auto sp = [this](const char *nome) { return w<QSpinBox>(QString::fromLatin1(nome))->value(); };
    const auto ed = [this](const char *nome) { return w<QLineEdit>(QString::fromLatin1(nome))->text(); };
    const auto rg = [this](const char *nome) { return w<TRadioGroupEx>(QString::fromLatin1(nome))->ItemIndex(); };
    const auto set = [this](const char *g, const char *k, const QVariant &v) {
        SetConfig(QString::fromLatin1(g), QString::fromLatin1(k), v, m_con, false);
    };
    const auto codigo = [&](const char *nome) { return ExtrairCodigo(cb(nome)->currentText()); };
    TConfigIni &ini = TConfigIni::GetInstance();

    // The result is text, and a null variant from CodeToVariant turns into an empty string.
    const auto codigoOuMenosUm = [&](const char *nome) {
        const QVariant c = CodeToVariant(cb(nome)->currentText());
        return c.toString();
    };
    setCampo(QStringLiteral("perfil"), codigoOuMenosUm("cbPerfil"));
    setCampo(QStringLiteral("tpAtividade"), codigoOuMenosUm("cbTpAtividade"));

    TConectorZeos &srv = ini.ConectorServidor();
    srv.SetDatabase(ed("edtLocalDataBase"));
    srv.SetHostName(ed("edtLocalHostName"));
    srv.SetPassword(ed("EdtLocalPassword"));
    // Text that is not a number gives port 0, and a fraction is rounded: "3306" stays 3306 and
    // "3306.6" becomes 3307.
    srv.SetPort(qRound(ed("edtLocalPort").trimmed().toDouble()));
    srv.SetUser(ed("edtLocalUser"));

    // The shared database's triggers skip these two rows while @exec_trigger is 0; it is put back
    // whatever happens, so no later statement of this session runs with the triggers off.
    ExecutarSQL(m_con, QStringLiteral("SET @exec_trigger = 0"), false);
    try {
        set("MYSQL", "QTDESERV", sp("seQtdeServidores"));
        set("MYSQL", "IDSERV", sp("seIdServidor"));
    } catch (...) {
        // An error while restoring the variable is swallowed so that the rethrow below still
        // carries the first error, the one that explains the failed save. On the normal path the
        // same statement stands outside the try, so its own failure is reported.
        try { ExecutarSQL(m_con, QStringLiteral("SET @exec_trigger = NULL"), false); } catch (...) {}
        throw;
    }
    ExecutarSQL(m_con, QStringLiteral("SET @exec_trigger = NULL"), false);

    set("NFe", "EmissorNFe", rg("rgEmissorNFe"));
    // "lucro" is written together with "crt", so both keep their stored values when the CRT has
    // not changed.
    if (m_trocarCRT) {
        const QString crt = codigo("cbCRT");
        // An empty code is stored as null, because toInt would turn it into 0 and make it look
        // like a real code. "ambiente" below follows the same rule.
        setCampo(QStringLiteral("crt"), crt.isEmpty() ? QVariant() : QVariant(crt.toInt()));
        setCampo(QStringLiteral("lucro"), codigo("cbLucro"));
        set("InfoGeral", "TrocadoCRT", true);
    }
    {
        const QString amb = codigo("cbAmbiente");
        setCampo(QStringLiteral("ambiente"), amb.isEmpty() ? QVariant() : QVariant(amb.toInt()));
    }
    // Control and key are listed in pairs because the key cannot be built from the control name:
    // the Pis, Cofins and Ipi keys lack the "Imp" prefix, and the Fcp keys differ in case.
    // Changing a key here makes the setting go under another name than before.
    const struct { const char *controle, *chave; } impostos[] = {
        {"cbImpSaidaIcms", "ImpSaidaIcms"}, {"cbImpSaidaICmsSt", "ImpSaidaICmsSt"}, {"cbImpSaidaPis", "SaidaPis"},
        {"cbImpSaidaCofins", "SaidaCofins"}, {"cbImpSaidaIpi", "SaidaIpi"},          {"cbImpSaidaFCPSt", "ImpSaidaFcpSt"},
        {"cbImpSaidaFCP", "ImpSaidaFcp"},   {"cbImpSaidaFCPStRet", "ImpSaidaFcpStRet"},
    };
    for (const auto &i : impostos) set("NFe", i.chave, ck(i.controle));
    set("InfoGeral", "PrasoCancelamento", sp("edtPrasoCancelamento"));
    set("InfoGeral", "FormatoSubPastas", ed("edtFormatoSubPastas"));
    set("NFCe", "ativado", ck("cbNFCe"));
    {
        // Position 0 and no selection (-1) both store 0; from position 1 on, the code taken from
        // the item's text is stored.
        TComboBoxEx2 *nat = cb("cbNatOp");
        set("NFCe", "natOp", nat->ItemIndex() <= 0 ? QVariant(0) : QVariant(ExtrairCodigo(nat->currentText())));
    }
    set("NFe", "AjustarAguardarEmissao", ck("cbAjustarAguardar"));
    set("NFe", "AguardarEmissao", sp("seAguardarConsulta"));
    set("NFe", "TentativaEmissao", sp("seTentativaEmissao"));
    set("NFe", "IntervaloEmissao", sp("seIntervaloEmissao"));
    set("NFe", "TimeOut", sp("seTimeOut"));
    set("NFe", "VersaoNFe", cb("cbVersaoNFe")->ItemIndex());
    set("NFe", "SSLType", cb("cbSSLType")->ItemIndex());

    gravarSat();
    set("SAT", "TransmitirVFPePosteriormente", ck("cbTransmitirVFPePosteriormente"));
    set("SAT", "DeliveryVFPe", ck("cbDeliveryVFPe"));

    // Here a missing code becomes 0, unlike "crt" and "ambiente", which become null.
    setCampo(QStringLiteral("tributacaoIss"), numero(codigo("cbTributacaoISS")).value_or(0));

    TMiniImpressora &mini = ini.MiniImpressora();
    mini.SetPorta(cb("cbPorta")->currentText());
    mini.SetFabricante(numero(codigo("cbFabricante")).value_or(3));
    mini.SetImpressora(cb("cbImpressora")->currentText());
    // verificar has already refused text that numero cannot read. Without that check this would
    // dereference an empty optional, which is undefined behaviour; the scale's baud rate and data
    // bits below rely on it too.
    mini.SetBaudRate(*numero(cb("cbBaudRate")->currentText()));
    mini.SetMensagem(ed("edtMensagem"));
    mini.SetKeyCode1(sp("seLogoKC1"));
    mini.SetKeyCode2(sp("seLogoKC2"));
    mini.SetLogoLateral(ck("cbLogoLateral"));
    mini.SetQRCodeLateral(ck("cbQRCodeLateral"));
    ini.SetBaixaAutomatica(ck("cbBaixaAutomatica"));
    ini.SetImpComprovante(ck("cbComprovante"));
    ini.SetPreVisualizarCFeNFCe(ck("cbPreVisualizarImpressao"));
    set("InfoGeral", "EmitirSomenteImprimirVenda", m_emitirSomenteImprimir);

    set("Regarga", "LoginLoja", ed("edtLoginLoja"));
    set("Regarga", "NomePrimario", ed("edtNomePrimario"));
    set("Regarga", "SenhaPrimaria", ed("edtSenhaPrimaria"));
    set("Regarga", "VersaoRecarga", ed("edtVersaoRecarga"));
    set("Regarga", "ContasCaixaRegarca", codigo("cbContasCaixaRegarca"));
    set("Regarga", "CaixaRecarga", codigo("cbCaixaRecarga"));

    TTEF &tef = ini.TEF();
    tef.SetAtivarTEF(ck("cbTef"));
    // The raw index is kept because no selection (-1) is stored as type 0 but must not count as
    // type 0 in the tests below.
    const int tipoTef = rg("rgTEF");
    tef.SetTipo(tipoTef < 0 ? 0 : tipoTef);
    tef.SetCaminhoCupom(ed("edtCaminhoComprovante"));
    tef.SetPDV(sp("seNumPDV"));
    tef.SetEnderecoIP(ed("edtEnderecoIP"));
    tef.SetNumeroTerminal(ed("edtNumeroTerminal"));
    tef.SetPortaPinPad(sp("sePortaPinpad"));
    // Two edit boxes share one key, and the chosen type decides which is stored. With any other
    // type, or none, "CodigoLoja" keeps its earlier value.
    if (tipoTef == 0) set("TEF", "CodigoLoja", ed("edtCodigoLojaDTEF"));
    else if (tipoTef == 1) set("TEF", "CodigoLoja", ed("edtCodigoLojaSITEF"));
    set("TEF", "IdMaquinetaTef", numero(codigo("cbMaquinetaTef")).value_or(-1));
    set("TEF", "ChaveRequisicao", ed("edtChaveRequisicaoTEF"));

    TBalanca &bal = ini.Balanca();
    // The list position is cast straight to the enum, so the items must stand in the order of the
    // enum's values. No selection (-1) is raised to 0. Parity, stop bits and handshake below work
    // the same way.
    bal.SetModelo(TFxBALModelo(qMax(0, cb("cmbBalanca")->ItemIndex())));
    bal.SetPorta(cb("cmbPortaSerial")->currentText());
    bal.SetBaud(*numero(cb("cmbBaudRate")->currentText()));
    bal.SetData(*numero(cb("cmbDataBits")->currentText()));
    bal.SetParity(TFxSerialParity(qMax(0, cb("cmbParity")->ItemIndex())));
    bal.SetStop(TFxSerialStop(qMax(0, cb("cmbStopBits")->ItemIndex())));
    bal.SetHandShake(TFxHandShake(qMax(0, cb("cmbHandShaking")->ItemIndex())));

    set("InfoGeral", "RecalcPrecoVenda", ck("cbRecalcPrecoVenda"));
    set("InfoGeral", "BloquearEstoqueNegativo", ck("cbBloquearEstoqueNegativo"));
    set("InfoGeral", "ObrigadoSPEDA", ck("cbObrigadoSPED"));
    set("Scanntech", "Ativado", ck("cbScanntech"));
    ini.SetBackupAutomatico(ck("cbBackup"));
    set("Estoque", "CALCULAR_PRODUCAO_PROPRIA", ck("cbEstoqueProducao") ? QStringLiteral("S") : QStringLiteral("N"));
    set("Estoque", "MODULO_PRODUCAO", ck("cbModuloProducao") ? QStringLiteral("S") : QStringLiteral("N"));

    // The cleaned text goes back into the record before SalvarRegistro runs, so the database and
    // atualizarDadosEmpresa get this form and not the one typed.
    setCampo(QStringLiteral("cnpj"), RemoverCaracteresEspeciais(texto(QStringLiteral("cnpj")), false));
    set("InfoGeral", "WhatsApp", digitosWhatsApp(ed("edtWhatsapp")));
}

// Copies the SAT controls into the settings object held by TConfigSATBlo. Most choices are skipped
// when nothing is selected (-1), which keeps the earlier value and avoids casting -1 to an enum.
// Text and spin boxes are written every time, so clearing a box clears its setting.
void TfrmConfiguracoes::gravarSat()
{
    TSatConfig &sat = TConfigSATBlo::GetInstance().Sat();
    // Here cb returns the selected position, whereas the helper of the same name in gravar returns
    // the combo box itself.
    const auto cb = [this](const char *nome) { return w<TComboBoxEx2>(QString::fromLatin1(nome))->ItemIndex(); };
    const auto sp = [this](const char *nome) { return w<QSpinBox>(QString::fromLatin1(nome))->value(); };
    const auto ed = [this](const char *nome) { return w<QLineEdit>(QString::fromLatin1(nome))->text(); };
    const auto rg = [this](const char *nome) { return w<TRadioGroupEx>(QString::fromLatin1(nome))->ItemIndex(); };
    // This goes by position in the list, not by the code in the item's text, so reordering cbCRT
    // changes the regime. Positions 0 and 1 give Simples Nacional, 2 gives normal, and anything
    // else leaves the regime as it was. It runs even when m_trocarCRT is false.
    const int crt = cb("cbCRT");
    if (crt == 0 || crt == 1) sat.SetRegTrib(TRegimeTributario::rtSimplesNacional);
    else if (crt == 2) sat.SetRegTrib(TRegimeTributario::rtNormal);
    if (cb("cbRegTribISSQN") >= 0) sat.SetRegTribIssqn(TRegimeTributarioISSQN(cb("cbRegTribISSQN")));
    // Only position 1 gives true; position 0 and no selection both give false.
    sat.SetIndRateioIssqn(cb("cbIndRatISSQN") == 1);

    if (rg("rgEquipamentoSAT") >= 0) sat.SetEquipamentoSAT(rg("rgEquipamentoSAT"));
    if (cb("cbModeloSat") >= 0) sat.SetModelo(TSatModelo(cb("cbModeloSat")));
    sat.SetDiretorioXML(ed("edtDiretorioXML"));
    sat.SetIntegradorInput(ed("edtIntegradorInput"));
    sat.SetIntegradorOutput(ed("edtIntegradorOutput"));
    sat.SetArqLog(ed("edtLog"));
    sat.SetNomeDLL(ed("edtNomeDLL"));
    sat.SetCodigoAtivacao(ed("edtCodigoAtivacao"));
    sat.SetNumeroCaixa(sp("seNumeroCaixa"));
    if (cb("cbAmbienteSAT") >= 0) sat.SetTpAmb(TTipoAmbiente(cb("cbAmbienteSAT")));
    sat.SetPaginaDeCodigo(sp("sePagCod"));
    sat.SetversaoDadosEnt(ed("edtVersaoEnt"));
    sat.SetAssinatura(ed("edtAssinatura"));
    sat.SetChaveAcessoValidador(ed("edtChaveAcessoValidador"));

    // The network values are stored whatever interface or LAN type is chosen, so switching type
    // does not discard the details of the other one.
    TRede &rede = sat.Rede();
    if (rg("rgRedeTipoInter") >= 0) rede.SettipoInter(TSatTipoInterface(rg("rgRedeTipoInter")));
    if (rg("rgRedeTipoLan") >= 0) rede.Lan().SetTipo(TSatTipoLan(rg("rgRedeTipoLan")));
    rede.SetSSID(ed("edtRedeSSID"));
    if (cb("cbRedeSeg") >= 0) rede.SetCriptografia(TCriptWiFi(cb("cbRedeSeg")));
    rede.Setcodigo(ed("edtRedeCodigo"));
    rede.Lan().SetIP(ed("edtRedeIP"));
    rede.Lan().SetMask(ed("edtRedeMask"));
    rede.Lan().SetGW(ed("edtRedeGW"));
    rede.Lan().SetDNS1(ed("edtRedeDNS1"));
    rede.Lan().SetDNS2(ed("edtRedeDNS2"));
    rede.Setusuario(ed("edtRedeUsuario"));
    rede.Setsenha(ed("edtRedeSenha"));
    // No selection becomes 0 here, while the other network choices keep their earlier value in
    // that case.
    rede.Proxy().SetProxy(qMax(0, cb("cbRedeProxy")));
    rede.Proxy().SetIp(ed("edtRedeProxyIP"));
    rede.Proxy().SetPorta(sp("seRedeProxyPorta"));
    rede.Proxy().SetUsuario(ed("edtRedeProxyUser"));
    rede.Proxy().SetSenha(ed("edtRedeProxySenha"));
    sat.Impressao().SetImprimeEmUmaLinha(w<QCheckBox>(QStringLiteral("cbImprimir1Linha"))->isChecked());
}

// PreencherDadosEmpresa receives a function that looks up a column's value and asks it for what it
// needs. The values come from the form's current record, so this has to run after SalvarRegistro
// has succeeded and before the form closes.
void TfrmConfiguracoes::atualizarDadosEmpresa()
{
    PreencherDadosEmpresa([this](const QString &coluna) { return campo(coluna); });
}

// Runs for a close after saving and for one without. A record still being edited or inserted is
// cancelled before the commit, so its unsaved fields are dropped, while other work already done on
// m_con is committed either way.
void TfrmConfiguracoes::closeEvent(QCloseEvent *e)
{
    ErrorReport::guard([this] {
        if (m_mestre && (m_mestre->State() == TDataSetState::dsEdit || m_mestre->State() == TDataSetState::dsInsert))
            m_mestre->Cancel();
        // Commit reports failure through its return value, so it is turned into an exception for
        // the guard around it to deal with.
        if (!m_con.Commit()) throw EMavoError(m_con.lastErrorText());
    });
    e->accept();
    TMDI::instance().ApagaForm(this);
}
