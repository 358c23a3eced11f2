/*
 * Runs card, cheque and administrative operations through the SiTef library. An operation stores
 * any prepared answers, then executar starts the function and, while the status is 10000, loops
 * through the library's commands, turning each into a message, menu, field or stored response
 * value. A payment that ends with status 0 is copied to the component's pending list until CNF or
 * NCN finishes it, while the other operations print their receipt straight away. Inicializar must
 * succeed first, and the flags set during the dialogue decide how FinalizarTransacao later closes
 * the transaction.
 */
#include "tef/CliSiTef.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/Conversion.h"
#include "core/DeviceWait.h"
#include "core/Windows1252.h"
#include "tef/TEFComponente.h"
#include "tef/TEFErros.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace {
using Op = TFxTEFDOperacaoMensagem;
const QString kCRLF = QStringLiteral("\r\n");

// Index of the "name=value" line of `nome` (names compared without case), -1 when none.
int indiceDe(const QStringList &lista, const QString &nome)
{
    // The first match wins, and lines without "=" are skipped. Names are not trimmed, so a blank
    // before "=" counts as part of the name.
    for (int i = 0; i < lista.size(); ++i) {
        const QString &l = lista.at(i);
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq >= 0 && l.left(eq).compare(nome, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString valorDe(const QStringList &lista, const QString &nome)
{
    const int i = indiceDe(lista, nome);
    // Cuts at the first "=", so a value may itself contain "=": "A=b=c" gives "b=c". A missing
    // name and an empty value both come back empty.
    return i < 0 ? QString() : lista.at(i).mid(lista.at(i).indexOf(QLatin1Char('=')) + 1);
}

void definirValor(QStringList &lista, const QString &nome, const QString &valor)
{
    // Replacing the line in place keeps one entry per name, so setting an answer or parameter
    // again does not pile up duplicates.
    const int i = indiceDe(lista, nome);
    if (i < 0) lista << nome + QLatin1Char('=') + valor;
    else lista[i] = nome + QLatin1Char('=') + valor;
}

QString semBrancosFinais(QString s)
{
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

QString somenteDigitos(const QString &s)
{
    QString d;
    for (QChar c : s)
        if (c.isDigit()) d += c;
    return d;
}

// A cheque field: its digits zero-padded on the left to the width, or its first digits.
QString campoCheque(const QString &texto, int largura)
{
    // With width 4, "12-3" becomes "0123" and "123456" becomes "1234". An empty field becomes all
    // zeros, which keeps the joined cheque text at a fixed length.
    return somenteDigitos(texto.trimmed()).left(largura).rightJustified(largura, QLatin1Char('0'));
}

// Amount in cents, half away from zero.
qint64 centavos(Currency valor)
{
    // The raw value carries four decimals, so dividing by 100 leaves cents. 1.235 is raw 12350,
    // plus 50 is 12400, giving 124; -1.235 gives -124 because the 50 is subtracted for negatives.
    const qint64 r = valor.raw();
    return r >= 0 ? (r + 50) / 100 : (r - 50) / 100;
}
}

TFxTEFDCliSiTef::TFxTEFDCliSiTef(QObject *owner, const QString &nomeBiblioteca)
    : TFxTEFDClass(owner, TFxTEFDTipo::gpCliSiTef, QStringLiteral("CliSiTef")),
      fSiTefAPI(nomeBiblioteca.isEmpty() ? TConfigIni::GetInstance().TEF().BibliotecaSiTef() : nomeBiblioteca)
{
    // ContinuarFuncaoSiTef casts fpResp to this type without a check, so the response object must
    // stay a TFxTEFDRespCliSiTef.
    fpResp = std::make_unique<TFxTEFDRespCliSiTef>();
}

QString TFxTEFDCliSiTef::DocumentoFiscal() const
{
    // With no document set, each call reads the clock again and may give another number. Take the
    // value once and pass it along when several places must agree.
    return fDocumentoFiscal.isEmpty() ? Clock::now().toString(QStringLiteral("HHmmss")) : fDocumentoFiscal;
}

QDateTime TFxTEFDCliSiTef::DataHoraFiscal() const { return fDataHoraFiscal.isValid() ? fDataHoraFiscal : Clock::now(); }

QString TFxTEFDCliSiTef::FormatarMensagemSiTef(const QString &mensagem)
{
    // Works on a copy, so the library's text stays untouched: "A@B/nC" becomes three lines.
    return QString(mensagem).replace(QLatin1Char('@'), kCRLF).replace(QStringLiteral("/n"), kCRLF);
}

QString TFxTEFDCliSiTef::FormatarValor(Currency valor)
{
    // Rounds to whole cents before formatting, so the text agrees with the cents kept in the
    // response: 1234.567 becomes 123457 cents and then "1.234,57".
    return CurrencyToTextFmt(Currency::fromRaw(centavos(valor) * 100), TFloatFormat::ffNumber, 2);
}

bool TFxTEFDCliSiTef::AutomacaoTrataSubtotal() const
{
    // Inicializar and IniciarFuncaoSiTef both ask this, so the client parameter and the
    // restriction that announce subtotal handling follow the same rule.
    return !fpTEFD.Identificacao.SoftwareHouse().isEmpty() && bool(fpTEFD.OnComandaECFSubtotaliza) &&
           !fpTEFD.AutoEfetuarPagamento;
}

void TFxTEFDCliSiTef::Inicializar()
{
    // While the manager is initialised a further call does nothing, so changed addresses or
    // parameters take effect only after DesInicializar and a new call.
    if (Inicializado()) return;
    // The dialogue calls both handlers without testing them, so a missing one has to be refused
    // here, before any transaction can start.
    if (!OnExibeMenu) throw EFxTEFDErro(QStringLiteral("Evento \"OnExibeMenu\" não programado"));
    if (!OnObtemCampo) throw EFxTEFDErro(QStringLiteral("Evento \"OnObtemCampo\" não programado"));

    // Must come before the configuration call, which goes through this library object.
    // IniciarFuncaoSiTef also refuses to run without this state.
    fSiTefAPI.SetInicializada(true);

    // A port above 0 overrides a "PortaPinPad" line already in the list; at 0 or below such a line
    // stays as configured.
    if (PortaPinPad > 0) definirValor(ParametrosAdicionais, QStringLiteral("PortaPinPad"), QString::number(PortaPinPad));
    // A configured value is left alone. Otherwise the software house is padded or cut to exactly 8
    // characters before the "10": "ABC" gives "ABC", five blanks and "10". The line stays in the
    // list, so a later initialisation finds it and adds no second one.
    if (valorDe(ParametrosAdicionais, QStringLiteral("VersaoAutomacaoCielo")).isEmpty() && AutomacaoTrataSubtotal())
        ParametrosAdicionais << QStringLiteral("VersaoAutomacaoCielo=") +
                                    fpTEFD.Identificacao.SoftwareHouse().leftJustified(8, QLatin1Char(' '), true) +
                                    QStringLiteral("10");

    // The lines "A=1" and "B=2" become "[A=1;B=2]", and an empty list becomes "[]". Trimming
    // before the replacement keeps blank lines at either end from leaving stray semicolons.
    QString parametros = QLatin1Char('[') + ParametrosAdicionais.join(kCRLF).trimmed().replace(kCRLF, QStringLiteral(";")) +
                         QLatin1Char(']');
    // The two numbers travel as a pair in a second bracketed block; if either is blank the block
    // is left out.
    if (!CNPJEstabelecimento.trimmed().isEmpty() && !CNPJSoftwareHouse.trimmed().isEmpty())
        parametros += QStringLiteral("[ParmsClient=1=") + CNPJEstabelecimento + QStringLiteral(";2=") + CNPJSoftwareHouse +
                      QLatin1Char(']');

    GravaLog(QStringLiteral("*** ConfiguraIntSiTefInterativoEx. EnderecoIP: ") + EnderecoIP + QStringLiteral(" CodigoLoja: ") +
             CodigoLoja + QStringLiteral(" NumeroTerminal: ") + NumeroTerminal + QStringLiteral(" Resultado: 0") +
             QStringLiteral(" ParametrosAdicionais: ") + parametros);
    const int resultado = fSiTefAPI.ConfiguraIntSiTefInterativo(EnderecoIP, CodigoLoja, NumeroTerminal, 0, parametros);
    // An empty text means the configuration was accepted. Any other text is thrown, so the manager
    // is not marked as initialised.
    const QString erro = TFxTEFCliSiTefAPI::TextoResultadoConfiguracao(resultado);
    if (!erro.isEmpty()) throw EFxTEFDErro(erro);

    GravaLog(fNome + QStringLiteral(" Inicializado CliSiTEF"));
    // Pending transactions are dealt with before the manager counts as initialised; an exception
    // here leaves it unmarked.
    VerificarTransacoesPendentesClass(true);
    SetInicializado(true);
}

void TFxTEFDCliSiTef::DesInicializar()
{
    // The library's state is dropped first, so from here on IniciarFuncaoSiTef throws instead of
    // calling it.
    fSiTefAPI.SetInicializada(false);
    TFxTEFDClass::DesInicializar();
}

void TFxTEFDCliSiTef::VerificarRequisicaoIniciada()
{
    // The flag is set when a function starts and cleared by FinalizarTransacao, so it stays set
    // between an approved payment and its confirmation or undo.
    if (!fIniciouRequisicao) throw EFxTEFDErro(QStringLiteral("Nenhuma Requisição Iniciada"));
}

// The class talks to a library loaded in this process, so there is no separate manager program to
// start.
void TFxTEFDCliSiTef::AtivarGP() { throw EFxTEFDErro(QStringLiteral("CliSiTef não pode ser ativado localmente")); }

int TFxTEFDCliSiTef::IniciarFuncaoSiTef(int funcao, const QString &operacao, QString restricoes, QString documento,
                                        Currency valor)
{
    if (!fSiTefAPI.Inicializada()) throw EFxTEFDErro(QStringLiteral("CliSiTEF não inicializado"));
    // The fallback number is fixed once here, so the request, the library call and the response's
    // internal line all carry the same document.
    if (documento.isEmpty()) documento = DocumentoFiscal();
    fpReq->Header = operacao;
    fpReq->SetDocumentoVinculado(documento);
    fpReq->SetValorTotal(valor);
    // Blocks a nested start, for example from an event handler while ContinuarFuncaoSiTef is still
    // in its loop.
    if (fpAguardandoResposta) throw EFxTEFDErro(QStringLiteral("Requisição anterior não concluida"));

    // Added only for card and cheque payments whose subtotal the program handles, and not twice
    // when the caller's restrictions already hold it.
    const QString tratamento = QStringLiteral("{TipoTratamento=4}");
    if (!restricoes.contains(tratamento) && (operacao == QLatin1String("CRT") || operacao == QLatin1String("CHQ")) &&
        AutomacaoTrataSubtotal())
        restricoes += tratamento;
    fIniciouRequisicao = true;

    // Date and time texts come from one reading, so a call around midnight cannot pair one day's
    // date with another day's time.
    const QDateTime dataHora = DataHoraFiscal();
    const QString data = dataHora.toString(QStringLiteral("yyyyMMdd")), hora = dataHora.toString(QStringLiteral("HHmmss"));
    const QString valorTexto = FormatarValor(valor);
    // The record of finished documents covers one function only, so a document number used again
    // can be finished again.
    fDocumentosProcessados.clear();

    GravaLog(QStringLiteral("*** IniciaFuncaoSiTefInterativo. Modalidade: %1").arg(funcao) + QStringLiteral(" Valor: ") +
             valorTexto + QStringLiteral(" Documento: ") + documento + QStringLiteral(" Data: ") + data +
             QStringLiteral(" Hora: ") + hora + QStringLiteral(" Operador: ") + Operador + QStringLiteral(" Restricoes: ") +
             restricoes);
    const int sts = fSiTefAPI.IniciaFuncaoSiTefInterativo(funcao, valorTexto, documento, data, hora, Operador, restricoes);

    // Clearing waits until after the library call. The document is a copy owned by this method, so
    // it survives even when the caller passed a field of the old response.
    fpResp->Clear();
    ++fpIDSeq;
    fpResp->Conteudo.GravaInformacao(899, 100, operacao);
    fpResp->Conteudo.GravaInformacao(899, 101, QString::number(fpIDSeq));
    fpResp->Conteudo.GravaInformacao(899, 102, documento);
    fpResp->Conteudo.GravaInformacao(899, 103, QString::number(centavos(valor)));
    fpResp->TipoGP = TFxTEFDTipo::gpCliSiTef;
    return sts;
}

// Each pass hands the library the previous answer in the buffer and receives the next command in
// the same buffer. The pass carries the command out, works out the answer and the continue code,
// and repeats while the status is 10000.
int TFxTEFDCliSiTef::ContinuarFuncaoSiTef()
{
    auto &resp = static_cast<TFxTEFDRespCliSiTef &>(*fpResp);
    DeviceWait::TDeviceWaitGuard espera;   // timers on the shared connection skip meanwhile

    // Exactly the size the library is told (a QByteArray would add a zero byte after it).
    std::vector<char> buffer(size_t(TFxTEFCliSiTefAPI::BufferTamanho), '\0');
    // What the next call tells the library: 0 goes on, 1 returns to the previous menu and -1
    // stops.
    int continua = 0;
    QString resposta, mensagemOperador, mensagemCliente, tituloMenu;
    // A typed answer the response does not keep (a card number, its expiry or security code) is
    // logged only as its length.
    bool respostaSigilosa = false;
    fIniciouRequisicao = true;
    // Both flags belong to this dialogue but outlive it, because FinalizarTransacao reads them
    // later. Left over from an earlier function they would skip or wrongly confirm this one.
    fCancelamento = fReimpressao = false;
    bool interromper = false, pararNaoConfirmada = false;
    // Forgets the previous dialogue's file name, so the clean-up deletes only a backup made in
    // this run.
    fArqBackUp.clear();
    // From here until the clean-up ends, IniciarFuncaoSiTef refuses another function.
    fpAguardandoResposta = true;
    fpTEFD.BloquearMouseTeclado(true);

    // Shared by the normal and the failing exit, so input is released, the backup removed and the
    // waiting flag cleared on both.
    const auto terminar = [&] {
        if (!fArqBackUp.isEmpty() && QFile::exists(fArqBackUp)) TEFArquivos::Apagar(fArqBackUp);
        // The document stands in the internal line: the response's properties are read only below.
        if (pararNaoConfirmada) FinalizarTransacao(false, resp.LeInformacao(899, 102).AsString, {});
        fpTEFD.BloquearMouseTeclado(false);
        if (LogDebug)
            for (const QString &l : resp.Conteudo.Conteudo()) GravaLog(l, true);
        // Turns the collected lines into the response's properties; until this runs, code must
        // read values with LeInformacao.
        resp.ConteudoToProperty();
        fpAguardandoResposta = false;
    };

    int sts = 0;
    try {
        do {
            // Logs the answer chosen in the previous pass, which is the text now in the buffer.
            GravaLog(QStringLiteral("ContinuaFuncaoSiTefInterativo, Chamando: Continua = %1").arg(continua) +
                     QStringLiteral(" Buffer = ") +
                     (respostaSigilosa ? QStringLiteral("(%1 caracteres)").arg(resposta.size()) : resposta));
            respostaSigilosa = false;
            short proximoComando = 0, tamanhoMinimo = 0, tamanhoMaximo = 0;
            int tipoCampo = 0;
            // The buffer works both ways: it carries the last answer in and brings the library's
            // prompt, menu or value out.
            sts = fSiTefAPI.ContinuaFuncaoSiTefInterativo(proximoComando, tipoCampo, tamanhoMinimo, tamanhoMaximo,
                                                          buffer.data(), TFxTEFCliSiTefAPI::BufferTamanho, continua);
            continua = 0;
            const QString texto = semBrancosFinais(TFxTEFCliSiTefAPI::TextoDoBuffer(buffer.data(), int(buffer.size())));
            resposta.clear();
            bool voltarMenu = false, digitado = true;

            GravaLog(QStringLiteral("ContinuaFuncaoSiTefInterativo, Retornos: STS = %1 ProximoComando = %2 TipoCampo = %3")
                         .arg(sts)
                         .arg(proximoComando)
                         .arg(tipoCampo) +
                     QStringLiteral(" Buffer = ") + texto +
                     QStringLiteral(" Tam.Min = %1 Tam.Max = %2").arg(tamanhoMinimo).arg(tamanhoMaximo));

            if (sts == 10000) {
                // An answer prepared in Respostas, such as those from CHQ or CNC, becomes the
                // starting value. A field handler can keep or change it, and commands that ask for
                // nothing send it back as it is.
                if (tipoCampo > 0) resposta = this->resposta(tipoCampo);
                // Shared by the field commands. The handler runs with input released so the
                // operator can type, and it changes the answer, digitado and voltarMenu through
                // references.
                const auto campo = [&](TFxTEFDCliSiTefOperacaoCampo operacao) {
                    fpTEFD.BloquearMouseTeclado(false);
                    OnObtemCampo(texto, tamanhoMinimo, tamanhoMaximo, tipoCampo, operacao, resposta, digitado, voltarMenu);
                    // Only what the response reads back is kept in it and its backup file; a
                    // password (500) or a card typed by hand never is.
                    const bool lido = TFxTEFDRespCliSiTef::LeTipo(tipoCampo);
                    if (operacao == TFxTEFDCliSiTefOperacaoCampo::tcString && lido) resp.GravaInformacao(tipoCampo, resposta);
                    respostaSigilosa = !lido;
                    fpTEFD.BloquearMouseTeclado(true);
                };
                switch (proximoComando) {
                case 0:
                    // Command 0 asks the operator nothing; it delivers a value for the response.
                    resp.GravaInformacao(tipoCampo, texto);
                    // These types save what has been received so far. CopiarResposta deletes the
                    // dialogue's earlier backup first, so at most one exists, and the name is kept
                    // for the clean-up.
                    if (tipoCampo == 1 || tipoCampo == 133 || tipoCampo == 952) {
                        QString nome;
                        CopiarResposta(nome);
                        fArqBackUp = nome;
                    } else if (tipoCampo == 15 || tipoCampo == 25 || tipoCampo == 29) {
                        resp.GravaInformacao(tipoCampo, QStringLiteral("True"));
                    } else if (tipoCampo == 56 || tipoCampo == 57 || tipoCampo == 58) {
                        // Makes FinalizarTransacao return without calling the library.
                        fReimpressao = true;
                    } else if (tipoCampo == 110) {
                        // Makes FinalizarTransacao confirm even when it is asked to undo.
                        fCancelamento = true;
                    }
                    break;
                case 1:
                    mensagemOperador = FormatarMensagemSiTef(texto);
                    fpTEFD.DoExibeMsg(Op::opmExibirMsgOperador, mensagemOperador, tipoCampo == 5005);
                    break;
                case 2:
                    mensagemCliente = FormatarMensagemSiTef(texto);
                    fpTEFD.DoExibeMsg(Op::opmExibirMsgCliente, mensagemCliente, tipoCampo == 5005);
                    break;
                case 3:
                    mensagemOperador = mensagemCliente = FormatarMensagemSiTef(texto);
                    fpTEFD.DoExibeMsg(Op::opmExibirMsgOperador, mensagemOperador, tipoCampo == 5005);
                    fpTEFD.DoExibeMsg(Op::opmExibirMsgCliente, mensagemCliente, tipoCampo == 5005);
                    break;
                case 4: tituloMenu = texto; break;
                case 11:
                    mensagemOperador.clear();
                    fpTEFD.DoExibeMsg(Op::opmRemoverMsgOperador, {});
                    break;
                case 12:
                    mensagemCliente.clear();
                    fpTEFD.DoExibeMsg(Op::opmRemoverMsgCliente, {});
                    break;
                case 13:
                    fpTEFD.DoExibeMsg(Op::opmRemoverMsgOperador, {});
                    fpTEFD.DoExibeMsg(Op::opmRemoverMsgCliente, {});
                    break;
                case 14: tituloMenu.clear(); break;
                case 20: {
                    const int r = fpTEFD.DoExibeMsg(Op::opmYesNo, texto.isEmpty() ? QStringLiteral("CONFIRMA ?") : texto);
                    // Result 6 is the yes button and answers "0"; any other result answers "1".
                    resposta = r == 6 ? QStringLiteral("0") : QStringLiteral("1");
                    // A stop request outlives its pass and keeps sending -1 on later passes.
                    // Answering no to this question withdraws it, so the dialogue goes on.
                    if (tipoCampo == 5013 && resposta == QLatin1String("1")) interromper = false;
                    break;
                }
                case 21: {
                    // Options look like "1:Crédito;2:Débito;". The closing semicolon yields an
                    // empty third part, which is removed; picking index 1 then answers "2", the
                    // text before the colon.
                    QStringList opcoes = texto.split(QLatin1Char(';'));
                    if (opcoes.size() > 1 && opcoes.last().isEmpty()) opcoes.removeLast();   // the list's closing ";"
                    int item = -1;
                    fpTEFD.BloquearMouseTeclado(false);
                    OnExibeMenu(tituloMenu, opcoes, item, voltarMenu);
                    fpTEFD.BloquearMouseTeclado(true);
                    if (!voltarMenu) {
                        // An index outside the list, including the untouched -1, counts as giving
                        // up and stops the dialogue below.
                        if (item < 0 || item >= opcoes.size()) {
                            digitado = false;
                        } else {
                            const QString &opcao = opcoes.at(item);
                            const qsizetype dp = opcao.indexOf(QLatin1Char(':'));
                            // An option without a colon has no code to return, so the answer is
                            // empty.
                            resposta = dp < 0 ? QString() : opcao.left(dp);
                        }
                    }
                    break;
                }
                case 22:
                    fpTEFD.DoExibeMsg(Op::opmOK, texto.isEmpty() ? QStringLiteral("PRESSIONE <ENTER>") : texto);
                    break;
                case 23:
                    // Reset on each wait so that the handler decides afresh; without a handler the
                    // dialogue simply goes on waiting.
                    interromper = false;
                    if (fpTEFD.OnAguardaResp) fpTEFD.OnAguardaResp(QStringLiteral("23"), 0, interromper);
                    if (interromper) continua = -1;
                    break;
                case 30: campo(TFxTEFDCliSiTefOperacaoCampo::tcString); break;
                case 31: campo(TFxTEFDCliSiTefOperacaoCampo::tcCMC7); break;
                case 34: {
                    campo(TFxTEFDCliSiTefOperacaoCampo::tcDouble);
                    Currency v;
                    // Unreadable text counts as zero. The answer is then rewritten in the
                    // library's amount format, so it always leaves with two decimals.
                    if (!TryTextToCurrency(resposta.trimmed(), v)) v = Currency();
                    resposta = FormatarValor(v);
                    break;
                }
                case 35: campo(TFxTEFDCliSiTefOperacaoCampo::tcBarCode); break;
                case 41: campo(TFxTEFDCliSiTefOperacaoCampo::tcStringMask); break;
                case 50:
                    // The prefix lets the message handler tell a QR code's content from ordinary
                    // text for the operator.
                    mensagemOperador = QStringLiteral("QRCODE=") + FormatarMensagemSiTef(texto);
                    fpTEFD.DoExibeMsg(Op::opmExibirMsgOperador, mensagemOperador, tipoCampo == 584);
                    break;
                case 51: fpTEFD.DoExibeMsg(Op::opmRemoverMsgOperador, {}); break;
                case 52:
                    interromper = false;
                    if (fpTEFD.OnAguardaResp) fpTEFD.OnAguardaResp(QStringLiteral("52"), 0, interromper);
                    if (interromper) {
                        continua = -1;
                        // Stopping at this command also undoes the transaction: the clean-up calls
                        // FinalizarTransacao with false. A stop at command 23 only ends the
                        // dialogue.
                        pararNaoConfirmada = true;
                    }
                    break;
                default: break;
                }
            } else {
                GravaLog(QStringLiteral("*** ContinuaFuncaoSiTefInterativo, Finalizando: STS = %1").arg(sts));
            }

            // Going back wins over giving up: with voltarMenu set and digitado false the code is
            // 1, not -1.
            if (voltarMenu) continua = 1;
            else if (!digitado || interromper) continua = -1;
            // Leaving a prompt by going back or giving up would otherwise leave its messages on
            // both displays.
            if ((voltarMenu && sts == 10000) || !digitado) {
                fpTEFD.DoExibeMsg(Op::opmRemoverMsgOperador, {});
                fpTEFD.DoExibeMsg(Op::opmRemoverMsgCliente, {});
            }

            // Windows-1252 uses one byte per character, and the cut at one byte below the buffer
            // size leaves room for the closing zero. An empty answer writes only that zero, so the
            // library does not read its own prompt back as the answer.
            const QByteArray r = TextoParaCP1252(resposta).left(TFxTEFCliSiTefAPI::BufferTamanho - 1);
            std::memcpy(buffer.data(), r.constData(), size_t(r.size()));
            buffer[size_t(r.size())] = '\0';
        } while (sts == 10000);
    } catch (...) {
        // A second error during clean-up is swallowed so that the caller gets the one that broke
        // the dialogue.
        try {
            terminar();
        } catch (...) {
        }
        throw;
    }
    // On the normal exit an error in the clean-up does reach the caller.
    terminar();
    return sts;
}

QString TFxTEFDCliSiTef::resposta(int tipoCampo) const { return valorDe(Respostas, QString::number(tipoCampo)); }

void TFxTEFDCliSiTef::definirResposta(int tipoCampo, const QString &valor)
{
    definirValor(Respostas, QString::number(tipoCampo), valor);
}

void TFxTEFDCliSiTef::FinalizarTransacao(bool confirma, const QString &documentoVinculado, const QString &paramAdic)
{
    const QString documento = documentoVinculado, adicionais = paramAdic;   // the caller's may be the response's fields
    // Answers last until the transaction is finished, not until the next start, because CHQ and
    // CNC fill them before calling executar.
    Respostas.clear();
    fIniciouRequisicao = false;
    // A reprint has nothing to confirm or undo, and a document already recorded for this function
    // is not sent again. An empty document skips the second test.
    if (fReimpressao || (!documento.isEmpty() && fDocumentosProcessados.contains(documento))) return;
    // Recorded before the library call, so a repeated request is ignored even if that call throws.
    fDocumentosProcessados += documento + QLatin1Char('|');

    // The receipt's own time is used only if it is later than midnight three days ago: on the
    // 10th, anything after 00:00 on the 7th. An invalid or older time is replaced by the current
    // one.
    const QDateTime comprovante = fpResp->DataHoraTransacaoComprovante;
    const QDateTime dataHora = comprovante.isValid() && comprovante > Clock::today().addDays(-3).startOfDay()
                                   ? comprovante
                                   : Clock::now();
    const QString data = dataHora.toString(QStringLiteral("yyyyMMdd")), hora = dataHora.toString(QStringLiteral("HHmmss"));
    const bool confirmar = confirma || fCancelamento;   // a cancellation is always confirmed

    GravaLog(QStringLiteral("*** FinalizaTransacaoSiTefInterativo. Confirma: ") +
             (confirmar ? QStringLiteral("SIM") : QStringLiteral("NAO")) + QStringLiteral(" Documento: ") + documento +
             QStringLiteral(" Data: ") + data + QStringLiteral(" Hora: ") + hora);
    fSiTefAPI.FinalizaFuncaoSiTefInterativo(confirmar ? 1 : 0, documento, data, hora, adicionais);

    // Tests the caller's wish, not the value sent. A cancellation that the caller wanted undone
    // was confirmed all the same, so the operator still has to be told.
    if (confirma) return;
    // The message says the transaction took place and shows its NSU, which the operator needs to
    // reprint the receipt.
    if (fCancelamento) {
        fpTEFD.DoExibeMsg(Op::opmOK, QStringLiteral("Transação TEF efetuada.") + kCRLF +
                                         QStringLiteral("Favor reimprimir último Cupom.") + kCRLF + fpResp->NSU + kCRLF +
                                         QStringLiteral("(Para Cielo utilizar os 6 últimos dígitos.)"));
        return;
    }
    // If the printer's state cannot be read it counts as "O", and the message leaves out the
    // request to keep the coupon. The failed reading does not hide that the transaction was
    // undone.
    QChar estado = QLatin1Char('O');
    try {
        estado = fpTEFD.EstadoECF();
    } catch (...) {
    }
    fpTEFD.DoExibeMsg(Op::opmOK, estado == QLatin1Char('O')
                                     ? QStringLiteral("Transação não efetuada.")
                                     : QStringLiteral("Transação não efetuada.") + kCRLF + QStringLiteral("Favor reter o Cupom"));
}

void TFxTEFDCliSiTef::CopiarResposta(QString &nomeArquivo)
{
    // The old backup must be gone before a new one is written. If it still exists after the
    // deletion, the method throws and keeps the name, so the file is not lost track of.
    if (!fArqBackUp.trimmed().isEmpty()) {
        TEFArquivos::Apagar(fArqBackUp);
        if (QFile::exists(fArqBackUp))
            throw EFxTEFArquivo(QStringLiteral("Não foi possivel apagar o arquivo \"%1\" de backup!").arg(fArqBackUp));
        fArqBackUp.clear();
    }
    TFxTEFDClass::CopiarResposta(nomeArquivo);
}

void TFxTEFDCliSiTef::ProcessarResposta()
{
    GravaLog(fNome + QStringLiteral(" ProcessarResposta: ") + fpReq->Header);
    fpTEFD.SetEstadoResp(TFxTEFDRespEstado::respProcessando);
    // With no receipt lines there is nothing to print, so the pending list and its event are left
    // alone.
    if (fpResp->QtdLinhasComprovante <= 0) return;

    TFxTEFDRespostasPendentes &pendentes = fpTEFD.RespostasPendentes();
    // The list owns a copy, because fpResp is cleared and filled again by the next function.
    auto copia = CriarResposta(TFxTEFDTipo::gpCliSiTef);
    copia->Assign(*fpResp);
    pendentes.Add(std::move(copia));
    // Its destructor empties the pending list on leaving, even if printing or the event throws, so
    // an administrative function does not wait for a confirmation.
    struct Esvaziar {
        TFxTEFDRespostasPendentes &l;
        ~Esvaziar() { l.Clear(); }
    } esvaziar{pendentes};
    ImprimirRelatorio();
    // Runs while the list is still full, so the handler can read the response before it is
    // cleared.
    if (fpTEFD.OnDepoisConfirmarTransacoes) fpTEFD.OnDepoisConfirmarTransacoes(pendentes);
}

bool TFxTEFDCliSiTef::ProcessarRespostaPagamento(const QString &indiceFPG_ECF, Currency)
{
    // Set before the backup and the copy are made, so both come from a response that already has
    // its payment index.
    static_cast<TFxTEFDResp &>(*fpResp).SetIndiceFPG_ECF(indiceFPG_ECF);
    QString nome;
    CopiarResposta(nome);
    auto copia = CriarResposta(TFxTEFDTipo::gpCliSiTef);
    copia->Assign(fpTEFD.Resp());
    // Nothing is cleared here, unlike in ProcessarResposta: the payment stays pending until the
    // sale confirms or undoes it.
    fpTEFD.RespostasPendentes().Add(std::move(copia));
    return true;
}

void TFxTEFDCliSiTef::ExibirErroSiTef(int sts)
{
    // With ExibirErroRetorno off, its default, the status returned by executar is the only sign of
    // failure. Codes without a text also show nothing.
    if (!ExibirErroRetorno) return;
    const QString texto = TFxTEFCliSiTefAPI::TraduzirErro(sts);
    if (!texto.isEmpty()) fpTEFD.DoExibeMsg(Op::opmOK, texto);
}

int TFxTEFDCliSiTef::executar(int funcao, const QString &operacao, const QString &restricoes, const QString &documento,
                              Currency valor)
{
    // Status 10000 means that the library wants a dialogue. Any other start status is already
    // final, and 0 is the only success.
    int sts = IniciarFuncaoSiTef(funcao, operacao, restricoes, documento, valor);
    if (sts == 10000) sts = ContinuarFuncaoSiTef();
    if (sts != 0) ExibirErroSiTef(sts);
    return sts;
}

void TFxTEFDCliSiTef::ATV()
{
    // Sends no restrictions, and the caller gets no result; a failure shows only through
    // ExibirErroSiTef.
    if (executar(OperacaoATV, QStringLiteral("ATV"), {}, {}, Currency()) == 0) ProcessarResposta();
}

bool TFxTEFDCliSiTef::ADM()
{
    const bool ok = executar(OperacaoADM, QStringLiteral("ADM"), Restricoes, {}, Currency()) == 0;
    // The receipt is printed before returning, and the result tells only whether the function
    // ended with status 0.
    if (ok) ProcessarResposta();
    return ok;
}

bool TFxTEFDCliSiTef::CRT(Currency valor, const QString &indiceFPG_ECF, const QString &documentoVinculado, int)
{
    // A zero amount skips the payment check, so the function can start without a value.
    if (!valor.isZero()) VerificarValorPagamento(valor);
    // "[10]" is sent only when Restricoes is empty; a configured text replaces it entirely and is
    // not joined to it.
    const bool ok = executar(OperacaoCRT, QStringLiteral("CRT"), Restricoes.isEmpty() ? QStringLiteral("[10]") : Restricoes,
                             documentoVinculado.isEmpty() ? DocumentoFiscal() : documentoVinculado, valor) == 0;
    if (ok) ProcessarRespostaPagamento(indiceFPG_ECF, valor);
    return ok;
}

bool TFxTEFDCliSiTef::CHQ(Currency valor, const QString &indiceFPG_ECF, const QString &documentoVinculado,
                          const QString &cmc7, QChar tipoPessoa, const QString &documentoPessoa, const QDate &dataCheque,
                          const QString &banco, const QString &agencia, const QString &agenciaDC, const QString &conta,
                          const QString &contaDC, const QString &cheque, const QString &chequeDC,
                          const QString &compensacao)
{
    // The amount is checked only when the cheque belongs to a document and is not zero.
    if (!documentoVinculado.isEmpty() && !valor.isZero()) VerificarValorPagamento(valor);
    // All cheque answers must be stored before executar, since the library may ask for them as
    // soon as the dialogue begins.
    definirResposta(501, tipoPessoa == QLatin1Char('J') ? QStringLiteral("1") : QStringLiteral("0"));
    if (!documentoPessoa.isEmpty()) definirResposta(502, somenteDigitos(documentoPessoa.trimmed()));
    // 5 March 2024 is stored as "05032024"; an invalid date stores no answer, so this call
    // supplies none for that field.
    if (dataCheque.isValid()) definirResposta(506, dataCheque.toString(QStringLiteral("ddMMyyyy")));
    // A magnetic line goes whole after "1:". Without one, "0:" is followed by 29 digits from
    // widths 3, 3, 4, 1, 10, 1, 6 and 1, so bank "1" becomes "001". The fields have no separators,
    // so their order and widths must not change.
    definirResposta(517, !cmc7.isEmpty() ? QStringLiteral("1:") + cmc7
                                         : QStringLiteral("0:") + campoCheque(compensacao, 3) + campoCheque(banco, 3) +
                                               campoCheque(agencia, 4) + campoCheque(agenciaDC, 1) + campoCheque(conta, 10) +
                                               campoCheque(contaDC, 1) + campoCheque(cheque, 6) + campoCheque(chequeDC, 1));
    const bool ok = executar(OperacaoCHQ, QStringLiteral("CHQ"), Restricoes.isEmpty() ? QStringLiteral("[15;25]") : Restricoes,
                             documentoVinculado.isEmpty() ? DocumentoFiscal() : documentoVinculado, valor) == 0;
    if (ok) ProcessarRespostaPagamento(indiceFPG_ECF, valor);
    return ok;
}

bool TFxTEFDCliSiTef::CNC(const QString &, const QString &nsu, const QDateTime &dataHoraTransacao, Currency valor)
{
    // The arguments may be the response's own fields, which the start clears: answers first.
    const QString v = valor.roundedHalfEven(2).toString(2).replace(QLatin1Char('.'), QLatin1Char(','));
    // The same amount answers both value fields, with a decimal comma: 1234.5 becomes "1234,50".
    definirResposta(146, v);
    definirResposta(147, v);
    definirResposta(515, dataHoraTransacao.toString(QStringLiteral("ddMMyyyy")));
    definirResposta(516, nsu);
    const bool ok =
        executar(OperacaoCNC, QStringLiteral("CNC"), Restricoes.isEmpty() ? QStringLiteral("[10]") : Restricoes, {}, valor) == 0;
    // A finished cancellation prints its receipt and does not stay pending, so no later CNF is
    // expected.
    if (ok) ProcessarResposta();
    return ok;
}

bool TFxTEFDCliSiTef::PRE(Currency valor, const QString &, int)
{
    const bool ok = executar(OperacaoPRE, QStringLiteral("PRE"), Restricoes, {}, valor) == 0;
    // Handled like an administrative function: the receipt is printed and nothing is left pending.
    if (ok) ProcessarResposta();
    return ok;
}

void TFxTEFDCliSiTef::CNF(const QString &, const QString &, const QString &finalizacao, const QString &documentoVinculado)
{
    // The document alone identifies the transaction, so the network and NSU arguments are ignored.
    // The finalizacao text goes on as the additional parameters.
    FinalizarTransacao(true, documentoVinculado, finalizacao);
}

void TFxTEFDCliSiTef::NCN(const QString &, const QString &, const QString &finalizacao, Currency,
                          const QString &documentoVinculado)
{
    // Asks for an undo, but FinalizarTransacao still confirms if the dialogue was a cancellation
    // and does nothing for a reprint.
    FinalizarTransacao(false, documentoVinculado, finalizacao);
}

bool TFxTEFDCliSiTef::CDP(const QString &entidadeCliente, QString &resposta)
{
    if (PinPadChaveAcesso.isEmpty() || PinPadIdentificador.isEmpty())
        throw EFxTEFDErro(QStringLiteral("PinPadChaveAcesso e PinPadIdentificador devem ser informados"));
    // "F" gives 1, "J" gives 2 and anything else, an empty text included, gives 3.
    const int tipo = entidadeCliente == QLatin1String("F") ? 1 : entidadeCliente == QLatin1String("J") ? 2 : 3;
    resposta = fSiTefAPI.ObtemDadoPinPadDiretoEx(tipo, PinPadChaveAcesso, PinPadIdentificador);
    // An empty answer is reported as false, so the caller need not inspect the text.
    return !resposta.isEmpty();
}

int TFxTEFDCliSiTef::EnviaRecebeSiTefDireto(short redeDestino, short funcaoSiTef, short offsetCartao, const QString &dadosTx,
                                            QString &dadosRx, short &codigoResposta, short tempoEsperaRx,
                                            const QString &cupomFiscal, bool confirmar, const QString &operador)
{
    GravaLog(QStringLiteral("EnviaRecebeSiTefDireto -> Rede:%1, Funcao:%2, OffSetCartao:%3, DadosTX:")
                     .arg(redeDestino)
                     .arg(funcaoSiTef)
                     .arg(offsetCartao) +
                 dadosTx + QStringLiteral(", TimeOut%1").arg(tempoEsperaRx) + QStringLiteral(" Cupom:") + cupomFiscal +
                 QStringLiteral(", ") + (confirmar ? QStringLiteral("Confirmar") : QStringLiteral("NAO Confirmar")),
             true);
    // A direct exchange outside the dialogue: the current response and request flags stay as they
    // are, and the results come back through dadosRx, codigoResposta and the returned status.
    return fSiTefAPI.EnviaRecebeSiTefDireto(redeDestino, funcaoSiTef, offsetCartao, dadosTx, dadosRx, codigoResposta,
                                            tempoEsperaRx, cupomFiscal, confirmar, operador);
}

int TFxTEFDCliSiTef::ValidaCampoCodigoEmBarras(const QString &dados, short &tipo)
{
    GravaLog(QStringLiteral("ValidaCampoCodigoEmBarras -> Dados:") + dados, true);
    // The library decides whether the code is valid; its kind comes back in tipo and the verdict
    // in the returned status.
    return fSiTefAPI.ValidaCampoCodigoEmBarras(dados, tipo);
}

bool TFxTEFDCliSiTef::VerificaPresencaPinPad()
{
    GravaLog(QStringLiteral("VerificaPresencaPinpad"), true);
    // Asks the library directly, without starting a function, so nothing needs finishing
    // afterwards.
    return fSiTefAPI.VerificaPresencaPinPad();
}
