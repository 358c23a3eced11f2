// Saving, the matrix printers and closing of the general settings window.
#include "settings/FrmConfiguracoesLivres.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/SecretStore.h"
#include "core/SettingsCipher.h"
#include "settings/ImportacaoUniNfe.h"
#include "ui/ComboBoxEx2.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"
#include "ui/RadioGroupEx.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <optional>

namespace {
const QString kCaption = QStringLiteral("Configurações");
const QString kGrupoImpressoras = QStringLiteral("IMPRESSORAMATRICIAL");
// kInformacao and kPerguntaSimNao are passed to MsgBox as its style, and kSim is the answer that
// lets Esc close the window.
constexpr int kAlfabetoSenhas = 2, kInformacao = 64, kPerguntaSimNao = 36, kSim = 6;
constexpr int kNome = 0, kEndereco = 1;
// Set by conferirImpressora when it accepts a row. A name cell with no value under this role
// belongs to a row that was never accepted, and that decides whether a refused row is removed or
// restored.
constexpr int kAnterior = Qt::UserRole + 1;   // a grid cell's text as last posted

// A number typed in the operator's format; none for an empty or unreadable text.
std::optional<Currency> numero(const QString &t)
{
    // An empty result keeps "nothing readable" apart from a typed zero, so verificar can refuse
    // both while numeroTexto falls back to a default amount.
    Currency v;
    if (t.trimmed().isEmpty() || !TryTextToCurrency(t, v)) return std::nullopt;
    return v;
}
// toInt gives 0 for whatever it cannot read whole: " 15 " is stored as 15, but "", "12a" and
// "1.000" are all stored as 0 without a message.
int inteiro(const QString &t) { return t.trimmed().toInt(); }
// Empty or unreadable text becomes the default Currency, so the discount, fine and interest are
// written as a number's plain text and not as the operator typed them.
QString numeroTexto(const QString &t) { return numero(t).value_or(Currency()).toPlainString(); }
}

// Stops at the first rule that fails, so one message is shown per attempt. The three loyalty
// fields are checked only while the loyalty card is ticked, yet gravar stores their texts either
// way.
bool TfrmConfiguracoesLivres::verificar()
{
    // Every refusal comes before the first write, so a stopped save leaves the database as it was.
    const auto recusar = [this](const QString &texto, const char *foco) {
        MsgBox(texto, kCaption, kInformacao);
        m_paginas->setCurrentIndex(0);
        if (foco) w<QWidget>(foco)->setFocus();
        // The constant false lets each rule show its message and refuse the save in a single
        // return statement.
        return false;
    };
    // Both values are members carried through from loading, not controls on the window, so there
    // is no field to focus and nullptr is passed. With the calculation off the duration is not
    // looked at, and its initial 0 passes.
    if (m_giroAtivo && m_tempoEstoque <= 0) return recusar(QStringLiteral("O tempo de duração do estoque deve ser maior que zero."), nullptr);
    if (!w<QCheckBox>("cbAtivarCartaoFidelidade")->isChecked()) return true;
    const auto pago = numero(w<QLineEdit>("edtPontosPorValorPago")->text());
    // The test for a missing value must come first, because dereferencing an empty optional is
    // undefined. Zero is refused here, while an amount above zero but below 1 is accepted, unlike
    // in the two checks that follow.
    if (!pago || *pago <= Currency()) return recusar(QStringLiteral("O fator Pontos por valor pago deve ser maior que zero"), "edtPontosPorValorPago");
    const auto validade = numero(w<QLineEdit>("edtValidadePontos")->text());
    // Both limits are included: 1 and 9999 pass, 0 and 10000 are refused, and so is a fraction
    // such as 0.5, although it is above zero.
    if (!validade || *validade < Currency(1) || *validade > Currency(9999))
        return recusar(QStringLiteral("A validade dos pontos deve ser maior que zero e menor que ou igual a 9999"), "edtValidadePontos");
    const auto venda = numero(w<QLineEdit>("edtPontosPorValorDeVenda")->text());
    if (!venda || *venda < Currency(1))
        return recusar(QStringLiteral("O fator Pontos por valor de venda deve ser maior ou igual a 1"), "edtPontosPorValorDeVenda");
    return true;
}

// Writes every store but does not commit; that is left to BtnOkClick, so a new caller must commit
// or roll back itself. An exception from here abandons the remaining writes. Values are taken from
// the controls as they stand, so verificar has to run first.
void TfrmConfiguracoesLivres::gravar()
{
    TConexao &c = m_con;
    TConfigIni &ini = TConfigIni::GetInstance();
    const auto set = [&c](const char *grupo, const char *chave, const QVariant &v) {
        SetConfig(QString::fromLatin1(grupo), QString::fromLatin1(chave), v, c, false);
    };
    // w() returns null when no child carries the name, and the result is used at once here and in
    // the helpers below. A control renamed in its page must therefore be renamed here too, and in
    // verificar if it is checked there.
    const auto marcado = [this](const char *nome) { return w<QCheckBox>(nome)->isChecked(); };
    const auto texto = [this](const char *nome) { return w<QLineEdit>(nome)->text(); };
    const auto codigo = [this](const char *nome) { return w<TComboBoxEx2>(nome)->GetCode(); };
    // "0" for the first item ("- ...") or no choice, else the chosen code.
    const auto codigoOuZero = [this](const char *nome) -> QVariant {
        TComboBoxEx2 *cb = w<TComboBoxEx2>(nome);
        return cb->ItemIndex() <= 0 ? QVariant(QStringLiteral("0")) : cb->GetCode();
    };
    // Used for the certificate, mail and delivery secrets. The two release passwords do not go
    // through it: they are written with Criptografar and the key from ChaveConfig, so the two
    // forms must not be swapped.
    const auto segredo = [&](const char *nome) { return ProtegerSegredo(texto(nome), TEscopoSegredo::Loja); };

    // 1
    set("InfoGeral", "AlterarPrecoCompra", marcado("cbPrecoCompraAutomaticamente"));
    set("InfoGeral", "BloquearCpfCnpjRepetido", marcado("cbBloquearCpfCnpjRepetido"));
    set("InfoGeral", "NaoExigirCpfCnpj", marcado("cbNaoExigirCpfCnpj"));
    set("InfoGeral", "OtimizarListaProdutos", marcado("cbOtimizarListaProdutos"));
    set("InfoGeral", "ControleDoCaixa", marcado("cbControleDoCaixa"));
    set("InfoGeral", "BatimentoDoCaixa", marcado("cbBatimentoCaixa"));
    set("InfoGeral", "InformarMotivoDiferenca", marcado("cbInformarMotivoDiferenca"));
    set("InfoGeral", "PriorizarCredito", marcado("cbPriorizarCredito"));
    set("InfoGeral", "ExibirAniversariantes", marcado("cbExibirAniversariantes"));
    set("InfoGeral", "RatearDesconto", m_ratearDesconto);
    set("POSTO", "QtdeLoteABS", m_qtdeLoteABS);
    set("POSTO", "CalcPerda", m_calcPerda);
    // 2
    set("GiroEstoque", "AtivarCalculo", m_giroAtivo);
    set("GiroEstoque", "TempoEstoque", m_tempoEstoque);
    // 3
    const QString tpEmissao = codigo("cbTipoEmissao").toString();
    set("InfoGeral", "arqConfigUniNFe", texto("edtArqConfigUniNFe"));
    set("InfoGeral", "tpEmissao", tpEmissao);
    set("InfoGeral", "dhEntradaContingencia", Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    set("InfoGeral", "motivoContingencia", texto("edtMotivoContingencia"));
    // 4
    set("NFe", "pastaSchemas", texto("edtSchemas"));
    set("NFe", "TipoCertificado", w<QTabWidget>("pgCertificado")->currentIndex());
    set("NFe", "CaminhoCertificado", texto("edtCaminhoA1"));
    set("NFe", "SenhaCertificado", segredo("edtSenhaA1"));
    set("NFe", "numeroSerieCertificado", texto("edtNumeroSerieCertificado"));
    set("NFe", "ModuloPKCS11", texto("edtModuloPKCS11"));
    set("NFe", "ArquivoCAs", texto("edtArquivoCAs"));
    set("NFe", "httpIndy", marcado("cbHttpIndy"));
    // These two options go through TConfigIni and not through set, unlike the rest of this group.
    ini.NFE().SetUsarUniDANFE(marcado("cbUsarUniDanfe"));
    ini.NFE().SetCaminhoUniDANFE(texto("edtCaminhoUniDANFE"));
    // 5
    atualizarUniNFe(tpEmissao);
    // 7
    set("CartaoFidelidade", "Ativado", marcado("cbAtivarCartaoFidelidade"));
    set("CartaoFidelidade", "PontosPorValorPago", texto("edtPontosPorValorPago"));
    set("CartaoFidelidade", "ValidadePontos", texto("edtValidadePontos"));
    set("CartaoFidelidade", "PontosPorValorDeVenda", texto("edtPontosPorValorDeVenda"));
    set("CartaoFidelidade", "InfAdFiscoFidelidade", texto("edtInfAdFiscoFidelidade"));
    set("CartaoFidelidade", "natOp", codigo("cbNatOpFidelidade"));
    set("CartaoFidelidade", "cfop", codigo("cbCfopFidelidade"));
    // 8
    set("contas", "DiasAntecipado", inteiro(texto("edtDiasAntecipado")));
    set("contas", "desconto", numeroTexto(texto("edtDesconto")));
    set("contas", "NovaParcela", marcado("cbGerarNovaParcela"));
    set("contas", "DiasAddVencimento", inteiro(texto("edtDiasAddVencimento")));
    set("contas", "DiasAtrazo", inteiro(texto("edtDiasAtrazo")));
    set("contas", "multa", numeroTexto(texto("edtMulta")));
    set("contas", "juros", numeroTexto(texto("edtJuros")));
    set("contas", "MultaJurosRelatorios", marcado("cbMultaJurosRelatorios"));
    // 9: the release passwords in the cipher their reader opens.
    const int chave = ChaveConfig();
    set("InfoGeral", "SenhaDesconto", Criptografar(texto("edtSenhaDesconto"), chave, kAlfabetoSenhas));
    set("InfoGeral", "SenhaCliente", Criptografar(texto("edtSenhaCliente"), chave, kAlfabetoSenhas));
    // 10
    ini.SetTelaInicial(w<TRadioGroupEx>("rgTelaInicial")->ItemIndex());
    set("InfoGeral", "MostrarPrecoCusto", w<TRadioGroupEx>("rgMostrarPreco")->ItemIndex());
    set("InfoGeral", "TipoDesconto", w<TRadioGroupEx>("rgTipoDesconto")->ItemIndex());
    set("InfoGeral", "codContasCaixaVenda", codigo("cbContaCaixaPadrao"));
    set("InfoGeral", "codContaCaixaFrete", codigo("cbContaCaixaFrete"));
    set("InfoGeral", "codContaCaixaComissaoTerceiros", codigo("cbContaCaixaComissaoTerceiros"));
    TComboBoxEx2 *caixa = w<TComboBoxEx2>("cbCaixa");
    // Without a selection the configuration receives 0, but the running program's IdCaixaEstacao
    // keeps its value. Choosing the item with code 3 sets both to 3.
    const int idCaixa = caixa->ItemIndex() >= 0 ? caixa->GetCode().toInt() : 0;
    ini.SetIdCaixa(idCaixa);
    if (caixa->ItemIndex() >= 0) IdCaixaEstacao = idCaixa;
    // 11
    set("Vendas", "ObsAdicional", w<QPlainTextEdit>("memoObsVenda")->toPlainText().left(500));
    set("vendas", "HabilitarDadosVeiculo", marcado("cbHabilitarVeiculos"));
    set("vendas", "GerarCarnePromissoria", marcado("cbGerarCarnePromissoria"));
    ini.SetGerarEntrega(marcado("cbGerarEntrega"));
    ini.SetBloquearFinalizacao(marcado("cbBloquearFinalizacao"));
    set("InfoGeral", "codContasCaixaRT", codigo("cbContaCaixaRT"));
    set("InfoGeral", "codContaCaixaEstorno", codigo("cbContaCaixaEstorno"));
    set("InfoGeral", "ModoVenda", codigo("cbModoVenda"));
    set("vendas", "clienteVendaBalcaoPadrao", texto("edtCliente"));
    set("vendas", "metavisita", w<QSpinBox>("seMetaSemanal")->value());
    set("vendas", "limiteCredito", inteiro(texto("edtLimiteSangria")));
    set("InfoGeral", "codContasCaixaTaxaCartao", codigo("cbbContaCaixaTaxaCartao"));
    // The position in the list is stored, not a code, so inserting or reordering items changes
    // what an already saved value selects. The same holds for the radio groups and the certificate
    // tab saved above.
    ini.SetTipoBalanca(w<TComboBoxEx2>("cbTipoBalanca")->ItemIndex());
    set("InfoGeral", "idCaixaSuprimentoSangria", codigo("cbCaixaSuprimentoSangria"));
    set("InfoGeral", "codContasCaixaSuprimento", codigo("cbContaCaixaSuprimento"));
    set("InfoGeral", "codContasCaixaSangria", codigo("cbContaCaixaSangria"));
    set("InfoGeral", "codContasCaixaBatEntrada", codigo("cbContaCaixaBatEntrada"));
    set("InfoGeral", "codContasCaixaBatSaida", codigo("cbContaCaixaBatSaida"));
    set("InfoGeral", "TipoComissao", codigo("cbTipoComissao"));
    set("InfoGeral", "idEstoquePadraoVenda", codigo("cbEstoquePadraoVenda"));
    // 12
    set("NFE", "EstoquePadraoUSO", codigoOuZero("cbEstoquePadraoUSO"));
    set("NFE", "EstoquePadraoEnt", codigoOuZero("cbEstoquePadraoEnt"));
    set("NFE", "EstoquePadraoSaida", codigoOuZero("cbEstoquePadraoSaida"));
    set("InfoGeral", "NatOpEnt", codigo("cbNatOpEnt"));
    set("InfoGeral", "NatOpSai", codigo("cbNatOpSai"));
    set("InfoGeral", "especie", texto("edtEspecie"));
    set("InfoGeral", "marca", texto("edtMarca"));
    set("InfoGeral", "infCplNFe", w<QPlainTextEdit>("mmInfCpl")->toPlainText());
    set("InfoGeral", "idPrecoPadraoVenda", codigoOuZero("cbPrecoPadraoVenda"));
    // 13
    set("Email", "NomeRemetente", texto("edtNomeRemetente"));
    set("Email", "EmailRemetente", texto("edtEmailRemetente"));
    set("Email", "UsuarioEmail", texto("edtUsuario"));
    set("Email", "SenhaEmail", segredo("edtSenha"));
    set("Email", "ServidorSMTP", texto("edtServidorSmtp"));
    set("Email", "PortaEmail", inteiro(texto("edtPorta")));
    set("Email", "TimeOut", inteiro(texto("edtTimeOut")));
    set("Email", "tls", marcado("cbTls"));
    set("Email", "ssl", marcado("cbSsl"));
    set("Email", "UsarThread", marcado("cbUsarThread"));
    // 14
    set("DeliveryWeb", "AtivarDeliveryWeb", marcado("cbAtivaDeliveryWeb"));
    set("DeliveryWeb", "MaquinaDeliveryWeb", w<TComboBoxEx2>("cbMaquinaDelivery")->currentText());
    set("DeliveryWeb", "Chave2Me", segredo("edtChave2Me"));
    set("DeliveryWeb", "CredencialIfood", texto("edtCredencialIfood"));
    set("DeliveryWeb", "SenhaShIfood", segredo("edtSenhaShIfood"));
    set("DeliveryWeb", "UsuarioIfood", texto("edtUsuarioIfood"));
    set("DeliveryWeb", "SenhaIfood", segredo("edtSenhaIfood"));
    // Runs on the same connection as the settings above, so a failure here makes BtnOkClick roll
    // those back as well.
    gravarImpressoras();
}

// Receives the same emission type that gravar has just stored, so the emitter's file and the
// settings table are given one value. An error in the file is reported and swallowed here; letting
// it out would make BtnOkClick roll back the whole save.
void TfrmConfiguracoesLivres::atualizarUniNFe(const QString &tpEmis)
{
    const QString arquivo = w<QLineEdit>("edtArqConfigUniNFe")->text().trimmed();
    // An empty path, a missing file or a folder is skipped without a message, so a shop that has
    // no such file can still save.
    if (arquivo.isEmpty() || !QFileInfo(arquivo).isFile()) return;
    try {
        GravarTpEmisUniNfe(arquivo, tpEmis);
    } catch (...) {
        // The rest of the save goes on; the operator must know the emitter did not switch.
        MsgBox(QStringLiteral("Não foi possível atualizar o tipo de emissão no arquivo do UniNFe: ") +
                   ErrorReport::textOf(std::current_exception()),
               kCaption, 48);
    }
}

// A refusal returns false and an error is thrown again; in both cases fechar is not reached, so
// the window stays open with the typed values. True is returned only after the commit.
bool TfrmConfiguracoesLivres::BtnOkClick()
{
    if (!verificar()) return false;
    try {
        gravar();
        // Commit reports failure by its result, so it is turned into an exception to share the
        // rollback below. The error text is read while building that exception, before Rollback
        // runs on the same connection.
        if (!m_con.Commit()) throw EMavoError(m_con.lastErrorText());
    } catch (...) {
        m_con.Rollback();
        // Passed on after the rollback, so the caller has to handle and report the error.
        throw;
    }
    fechar();
    return true;
}

// Leaves without asking, whereas Esc asks for confirmation first.
void TfrmConfiguracoesLivres::BtnCancelClick() { fechar(); }

// close() delivers closeEvent, where the window is handed to TMDI. The callers here touch no
// member after this call, and that should stay so.
void TfrmConfiguracoesLivres::fechar() { close(); }

// ---- matrix printers ---------------------------------------------------------------------------

void TfrmConfiguracoesLivres::NovaImpressora(const QString &nome, const QString &endereco)
{
    {
        QSignalBlocker silencio(m_impressoras);
        // The items must follow the kNome and kEndereco column order, since the check and the save
        // read them by those indexes.
        m_impressoras->appendRow({new QStandardItem(nome), new QStandardItem(endereco)});
    }
    // The new cells have no kAnterior value yet, so a refused row is taken out again: a name with
    // a blank address leaves the grid with as many rows as before.
    conferirImpressora(m_impressoras->rowCount() - 1);
}

// Changes the grid only; the table follows when gravarImpressoras runs. A row outside the grid,
// such as -1, is ignored.
void TfrmConfiguracoesLivres::ExcluirImpressora(int linha)
{
    if (linha >= 0 && linha < m_impressoras->rowCount()) m_impressoras->removeRow(linha);
}

// Expects both cells of the row to hold an item, as neither pointer is tested. The name is checked
// first, so a row with both cells blank is reported for its name.
bool TfrmConfiguracoesLivres::conferirImpressora(int linha)
{
    QStandardItem *nome = m_impressoras->item(linha, kNome);
    QStandardItem *endereco = m_impressoras->item(linha, kEndereco);
    QString falta;
    if (nome->text().trimmed().isEmpty()) falta = QStringLiteral("Digite o nome da Impressora.");
    else if (endereco->text().trimmed().isEmpty()) falta = QStringLiteral("Digite o endereço da Impressora.");
    // setData and setText make the model emit itemChanged; blocking it keeps the changes below
    // from starting another check through that signal.
    QSignalBlocker silencio(m_impressoras);
    if (falta.isEmpty()) {
        // The remembered text is cut exactly like the visible one, so a later restore brings back
        // what was accepted. A 60-character name keeps its first 50. Spaces count as blank in the
        // test above, but accepted text is not trimmed.
        nome->setData(nome->text().left(50), kAnterior);
        endereco->setData(endereco->text().left(500), kAnterior);
        nome->setText(nome->text().left(50));
        endereco->setText(endereco->text().left(500));
        return true;
    }
    ShowMessage(falta);
    // The row's changes are dropped: a new row goes, an edited one gets its posted texts back.
    if (!nome->data(kAnterior).isValid()) {
        // Removing the row deletes its items, so nome and endereco must not be used after this.
        m_impressoras->removeRow(linha);
    } else {
        // Both cells go back together, even if only one was edited, so the row returns to its last
        // accepted pair.
        nome->setText(nome->data(kAnterior).toString());
        endereco->setText(endereco->data(kAnterior).toString());
    }
    return false;
}

// Deleting the group and inserting it anew means renamed and removed printers need no tracking.
// With an empty grid only the delete runs, and the group ends up empty.
void TfrmConfiguracoesLivres::gravarImpressoras()
{
    // The grid as it stands replaces the rows read at opening, in the save's transaction.
    QSqlQuery apagar(m_con.database());
    apagar.prepare(QStringLiteral("DELETE FROM configuracoes WHERE grupo = ?"));
    apagar.addBindValue(kGrupoImpressoras);
    if (!apagar.exec()) throw EMavoError(ErroBanco::wrap(QStringLiteral("Erro SetConfig."), TextoErroBanco(apagar)));
    for (int i = 0; i < m_impressoras->rowCount(); ++i) {
        QSqlQuery q(m_con.database());
        q.prepare(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES (?, ?, ?)"));
        q.addBindValue(kGrupoImpressoras);
        // The printer's name becomes the key and its address the value.
        q.addBindValue(m_impressoras->item(i, kNome)->text());
        q.addBindValue(m_impressoras->item(i, kEndereco)->text());
        // The exception reaches BtnOkClick, whose rollback also brings back the rows deleted
        // above.
        if (!q.exec()) throw EMavoError(ErroBanco::wrap(QStringLiteral("Erro SetConfig."), TextoErroBanco(q)));
    }
}

// ---- keys and closing --------------------------------------------------------------------------

bool TfrmConfiguracoesLivres::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Only a Delete sent to the grid itself counts. One typed in a cell's open editor arrives
        // with the editor as its object and keeps editing the text.
        if (o == m_grade && k->key() == Qt::Key_Delete) {
            if (m_impressoras->rowCount() > 0 && m_grade->currentIndex().isValid())
                ErrorReport::guard([&] { ExcluirImpressora(m_grade->currentIndex().row()); });
            // Consumed even when no row is current, so the grid does not handle the key itself.
            return true;
        }
        // Esc pressed in a watched control goes to the window's own handler and stops there, so
        // the control does not act on it as well.
        if (k->key() == Qt::Key_Escape) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TfrmConfiguracoesLivres::keyPressEvent(QKeyEvent *e)
{
    if (e->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(e);
        return;
    }
    ErrorReport::guard([this] {
        // Any answer other than kSim leaves the window open with its edits untouched.
        if (MsgBox(QStringLiteral("Deseja sair sem salvar as alterações?"), kCaption, kPerguntaSimNao) == kSim) fechar();
    });
}

// Salvar, Cancelar, a confirmed Esc and the window's own close button all end here, so removal
// from TMDI is done in this one place.
void TfrmConfiguracoesLivres::closeEvent(QCloseEvent *e)
{
    QWidget::closeEvent(e);
    TMDI::instance().ApagaForm(this);
}
