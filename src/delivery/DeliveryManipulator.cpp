/*
 * Polls the web delivery platforms on a timer and turns their new-order events into pending sales.
 * TimerDeliveryTimer runs a cycle, ProcessarPlataforma fetches and commits one platform's events,
 * TratarEvento records an event, and ImportarPedido writes the customer, the sale and its items.
 * These steps write through fBanco, which is set only while a cycle runs, so they must not be
 * called outside one. Per platform the order is fixed: a savepoint per event, the commit, the
 * integration status, then the acknowledgment. A stop before the acknowledgment makes the events
 * come again, and JaImportado then keeps a repeated order from becoming a second sale.
 */
#include "delivery/DeliveryManipulator.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/DeviceWait.h"
#include "core/ErroBanco.h"
#include "core/GravacaoMarcada.h"
#include "core/ErrorReport.h"
#include "core/MachineId.h"
#include "core/PontoSalvo.h"
#include "core/Query.h"
#include "core/SecretStore.h"
#include "core/StringUtils.h"
#include "delivery/BloItensVendas.h"
#include "delivery/BloPessoas.h"
#include "delivery/BloProdutos.h"
#include "delivery/BloSimples.h"
#include "delivery/BloVendas.h"
#include "sale/CalculoRateamento.h"

#include <QSqlQuery>

namespace delivery {

namespace {

// Created by GetInstance and freed by DeleteInstance; null means that there is no manager.
TDeliveryManipulator *g_instancia = nullptr;
// The last connection handed to GetInstance. It is kept outside the instance, so after
// DeleteInstance a call without an argument can still build a new manager on it.
TConexao *g_conexao = nullptr;

QString lerTexto(const TChaveConfig &chave, TConexao &c) { return chave.Ler(c).toString().trimmed(); }

// Unlike lerTexto, passes the stored text through AbrirSegredoConfig, with the Loja scope and the
// key's own name. The constructor takes an empty result as "not configured".
QString lerSegredo(const TChaveConfig &chave, TConexao &c)
{
    return AbrirSegredoConfig(chave.Ler(c).toString(), TEscopoSegredo::Loja, QString::fromLatin1(chave.chave)).trimmed();
}

// The event code that announces a new order on each platform. TratarEvento imports on this code
// alone; an event with another code is only recorded.
QString codigoNovoPedido(TTipoDeliveryWeb tipo)
{
    return tipo == TTipoDeliveryWeb::td2Me ? QStringLiteral("PENDING_APPROVAL") : QStringLiteral("PLACED");
}

QString maiusculo(const QString &t) { return t.toUpper().trimmed(); }

// The shown amount of a payment line: "R$ 1.234,56".
QString valor(Currency v) { return CurrencyToTextFmt(v, TFloatFormat::ffCurrency, 2); }

// A failed read gives an empty list, not null, so the loops over cities, routes and products need
// no null check and simply find no match.
template <class T>
std::shared_ptr<TObjLst<T>> carregar(TBLO<T> &&blo)
{
    const TReturnObjLst<T> r = blo.SelectAll();
    if (r.HasError || !r.Value) return std::make_shared<TObjLst<T>>();
    return r.Value;
}

}  // namespace

// Builds one line per payment, such as "Pagamento: Dinheiro Valor: R$ 45,00 Pago: Não Troco: R$
// 50,00". ImportarPedido starts the sale's notes with this text.
QString TextoPagamento(const TOrder &pedido)
{
    // Without a list of payments the single Payment's label is used; when that is null too, only
    // the prefix remains.
    if (pedido.Payments.empty()) return QStringLiteral("Pagamento: ") + (pedido.Payment ? pedido.Payment->Label : QString());
    QStringList linhas;
    for (const TPayment &p : pedido.Payments) {
        QString l = QStringLiteral("Pagamento: ") + p.Name + QStringLiteral(" Valor: ") + valor(p.Value) + QStringLiteral(" Pago: ")
                  + (p.Prepaid ? QStringLiteral("Sim") : QStringLiteral("Não"));
        // The amount shown is the note the customer will hand over, not the change due; SomaTroco
        // works out the latter.
        if (p.ChangeFor > Currency()) l += QStringLiteral(" Troco: ") + valor(p.ChangeFor);
        linhas << l;
    }
    return linhas.join(QLatin1Char('\r'));
}

// Adds up the change to take along: a payment of 45,00 with ChangeFor 50,00 adds 5,00. A payment
// with no ChangeFor adds nothing, so its value is not subtracted.
Currency SomaTroco(const TOrder &pedido)
{
    Currency troco;
    for (const TPayment &p : pedido.Payments)
        if (p.ChangeFor > Currency()) troco += p.ChangeFor - p.Value;
    return troco;
}

TDeliveryManipulator::TDeliveryManipulator() : fConexao(nullptr)
{
    throw EMavoError(QStringLiteral("Para obter um TDeliveryManipulator invoque o método GetIntance"));
}

// Builds the clients from the settings, then the timer, then the lookup lists. The timer already
// ticks from here on, but TimerDeliveryTimer returns at once until Iniciar sets bIniciar.
TDeliveryManipulator::TDeliveryManipulator(TPrivado, TConexao *conector) : fConexao(conector)
{
    if (!conector) throw EMavoError(QStringLiteral("Informe o conector para o TDeliveryManipulator"));
    TConexao &c = *conector;
    const QString chave2Me = lerSegredo(ChavesDelivery::Chave2Me, c);
    // A platform without its key gets no client, so it is neither polled nor reachable through
    // SetStatusOrder.
    if (!chave2Me.isEmpty()) {
        auto sm = std::make_unique<TDelivery2Me>(LerConexaoPlataforma(TTipoDeliveryWeb::td2Me, c));
        sm->SetAuthorization(chave2Me);
        fLstDeliveryWeb.push_back(std::move(sm));
    }
    const QString credencial = lerTexto(ChavesDelivery::CredencialIfood, c);
    const QString senhaSh = lerSegredo(ChavesDelivery::SenhaShIfood, c);
    const QString usuario = lerTexto(ChavesDelivery::UsuarioIfood, c);
    const QString senha = lerSegredo(ChavesDelivery::SenhaIfood, c);
    // All four values are needed for the password grant; with one of them empty no iFood client is
    // created.
    if (!credencial.isEmpty() && !senhaSh.isEmpty() && !usuario.isEmpty() && !senha.isEmpty()) {
        auto ifood = std::make_unique<TDeliveryIfood>(LerConexaoPlataforma(TTipoDeliveryWeb::tdIfood, c));
        // A refused grant is renewed at every cycle; the client stays.
        ifood->SetCredentials(credencial, senhaSh, usuario, senha);
        fLstDeliveryWeb.push_back(std::move(ifood));
    }
    // Both serials are read once and compared at each tick, so a new choice of polling machine
    // takes effect only when the manager is created again.
    sSerialDelivery = lerTexto(ChavesDelivery::MaquinaDeliveryWeb, c);
    sSerialMaquina = GetSerialMaquina();
    fTimerDelivery.setInterval(30000);
    // The guard wraps the tick because an exception must not escape from a slot into Qt's event
    // loop.
    QObject::connect(&fTimerDelivery, &QTimer::timeout, ErrorReport::guarded([this] { TimerDeliveryTimer(); }));
    fTimerDelivery.start();
    // Cities and routes are read through the counter's connection, since the poll's own is not
    // opened before the first cycle.
    lstCidades = carregar(TCidadesBlo(conector));
    lstRotas = carregar(TRotasBlo(conector));
}

// The timer stops before the members go, so no tick can start on a manager that is being
// destroyed.
TDeliveryManipulator::~TDeliveryManipulator()
{
    fTimerDelivery.stop();
    AlertWind.FecharTodos();
}

// A connection given while an instance exists is only remembered for the next creation; the
// running manager keeps the one it was built with.
TDeliveryManipulator &TDeliveryManipulator::GetInstance(TConexao *Conector)
{
    if (Conector) g_conexao = Conector;
    if (!g_instancia) {
        try {
            g_instancia = new TDeliveryManipulator(TPrivado{}, g_conexao);
        } catch (...) {
            // g_instancia is still null here, because the assignment happens only after the
            // constructor returns. The next call therefore attempts the creation again.
            throw EMavoError(QStringLiteral("TDeliveryManipulator.GetInstance: ") + ErrorReport::textOf(std::current_exception()));
        }
        // Registered only once construction has succeeded, so StatusDelivery is not given a
        // half-built manager.
        StatusDelivery::Registrar(g_instancia);
    }
    return *g_instancia;
}

bool TDeliveryManipulator::Existe() { return g_instancia != nullptr; }

// The global is cleared and the registration withdrawn before the delete, so code that runs during
// destruction finds no instance through Existe. Calling it without an instance is harmless, as
// deleting null does nothing.
void TDeliveryManipulator::DeleteInstance()
{
    TDeliveryManipulator *i = g_instancia;
    g_instancia = nullptr;
    if (StatusDelivery::Manipulador() == i) StatusDelivery::Registrar(nullptr);
    try {
        delete i;
    } catch (...) {
    }
}

// Starting the timer again restarts its interval, so the first automatic poll comes 30 s after
// this call; Refresh gives an earlier one. A second call returns early and does not push the next
// tick back.
void TDeliveryManipulator::Iniciar()
{
    if (bIniciar) return;
    fTimerDelivery.start();
    bIniciar = true;
}

// Does not interrupt a cycle already under way: bIniciar is tested only when a cycle begins.
void TDeliveryManipulator::Parar()
{
    fTimerDelivery.stop();
    bIniciar = false;
}

// Passes through the same conditions as a timer tick, so before Iniciar, or on a machine that is
// not the polling one, it does nothing.
void TDeliveryManipulator::Refresh()
{
    if (!bExecutando) TimerDeliveryTimer();
}

// Tipo is the integer value of TTipoDeliveryWeb, the same number that ImportarPedido stores in the
// sale's TpDeliveryWeb. ID goes to the platform's client unchanged.
TReturnBoolean TDeliveryManipulator::SetStatusOrder(int Tipo, const QString &ID, TStatusOrder StatusOrder)
{
    for (const auto &c : fLstDeliveryWeb)
        if (int(c->TipoDelivery()) == Tipo) return c->SetStatusOrder(ID, StatusOrder);
    TReturnBoolean r;
    r.Clear();
    r.Mensage = QStringLiteral("Objeto não encontrado.");
    return r;
}

void TDeliveryManipulator::TimerDeliveryTimer()
{
    // Only the machine whose serial equals the configured one polls, so that several counters do
    // not import the same orders. An empty setting means that no machine polls.
    if (!bIniciar || sSerialDelivery.isEmpty() || sSerialDelivery != sSerialMaquina) return;
    // A device wait holds the shared connection; an exchange of ours pumps events meanwhile.
    if (bExecutando || DeviceWait::active()) return;
    bExecutando = true;
    // Resets the running flag and fBanco on every way out of the cycle, exceptions included.
    // Without it one early return would leave bExecutando true and block all later polls.
    struct TFim {
        bool &b;
        TConexao *&banco;
        ~TFim()
        {
            b = false;
            banco = nullptr;
        }
    } fim{bExecutando, fBanco};
    fBanco = ConexaoPoll();
    if (!fBanco) return;   // the server is out of reach: the next poll tries again
    // A cycle whose commit went unanswered is settled first (its old session ended, so it cannot
    // land later); its orders are then found imported, or imported now, by the events sent again.
    if (fGravacao->Incerta() && fGravacao->Conferir() == TGravacaoMarcada::TDesfecho::Incerta) return;

    TReturnBoolean autorizacao;
    autorizacao.Clear();
    autorizacao.HasError = false;
    // Only iFood's grant is renewed here; Supermenu's fixed key needs no renewal.
    for (const auto &c : fLstDeliveryWeb)
        if (c->TipoDelivery() == TTipoDeliveryWeb::tdIfood) {
            const TReturnBoolean r = c->RefreshAuthorization();
            if (r.HasError) autorizacao = r;
        }
    // A failed renewal ends the cycle before any platform is polled, Supermenu included.
    if (autorizacao.HasError) {
        AlertWind.Mostrar(QStringLiteral("Erro Delivery"), QStringLiteral("Entrar em contato com Suporte."));
        return;
    }
    int novos = 0;
    for (const auto &c : fLstDeliveryWeb)
        if (!ProcessarPlataforma(*c, novos)) break;
    if (novos > 0) AlertWind.Mostrar(QStringLiteral("Delivery Web"), QStringLiteral("Novos pedidos em espera."));
}

// The connection and its commit object are made once and kept between cycles, because fGravacao
// must remember an uncertain commit until a later cycle settles it.
TConexao *TDeliveryManipulator::ConexaoPoll()
{
    if (!fPoll) {
        fPoll = std::make_unique<TConexao>();
        fGravacao = std::make_unique<TGravacaoMarcada>(*fPoll);
    }
    // The ping finds a connection that still looks open but whose server has gone. In that case it
    // is opened again with the parameters of the counter's connection.
    if (fPoll->isOpen() && fPoll->ping()) return fPoll.get();
    if (fPoll->open(fConexao->params())) return fPoll.get();
    ErroBanco::registrar(QStringLiteral("TDeliveryManipulator.ConexaoPoll"), fPoll->lastErrorText());
    return nullptr;
}

// Collects the results of one batch locally (tratados, integrar, novosAqui) and passes them on
// only after the commit, so neither the platform nor the alert hears of orders that were not
// written.
bool TDeliveryManipulator::ProcessarPlataforma(ADeliveryWeb &cliente, int &novos)
{
    const TReturnCustom<TListEvents> eventos = cliente.GetEvents();
    if (eventos.HasError) return false;
    // Nothing was written, so there is nothing to commit or acknowledge.
    if (eventos.Value->empty()) return true;

    TListEvents tratados;
    QStringList erros, integrar;
    int novosAqui = 0;
    for (const TEvents &e : *eventos.Value) {
        QString erro;
        bool ok = false;
        {
            // Undoes what one event wrote when its handling fails, keeping the platform's other events.
            TPontoSalvo ponto(*fBanco, QStringLiteral("evento_delivery"));
            // The savepoint closes at the end of this inner block, before the next event opens one
            // of the same name. A failure after the sale's insert thus also removes the sale, the
            // new customer and the event's record.
            ok = TratarEvento(cliente, e, novosAqui, integrar, erro);
            if (ok) ponto.liberar();
            else ponto.desfazer();
        }
        // Only handled events are acknowledged. An event can be handled and still carry a message,
        // for instance about an item left out, so the two tests are independent.
        if (ok) tratados.push_back(e);
        if (!erro.isEmpty()) erros << erro;
    }
    // What was imported is committed, with its mark, before the platform forgets it. A lost
    // answer is settled by the mark; one still unknown tells the platform nothing (the events
    // come again, and the next cycle settles it first).
    switch (fGravacao->Confirmar()) {
    case TGravacaoMarcada::TDesfecho::Gravada:
        break;
    case TGravacaoMarcada::TDesfecho::NaoGravada:
        // Nothing is acknowledged, so the events stay pending at the platform; true lets the other
        // platforms be polled.
        AlertWind.Mostrar(QStringLiteral("Erro Delivery"), GetNomeDeliveryWeb(int(cliente.TipoDelivery())) +
                                                               QStringLiteral(": pedidos não gravados. ") + fGravacao->Mensagem());
        return true;
    case TGravacaoMarcada::TDesfecho::Incerta:
        // Ends the whole cycle, since more work on this connection would mix with a commit whose
        // outcome is unknown.
        return false;
    }
    novos += novosAqui;
    for (const QString &ref : integrar) cliente.SetStatusOrder(ref, TStatusOrder::soIntegrated);
    if (!tratados.empty()) cliente.SetAcknowEvents(tratados.ToListId());
    if (!erros.isEmpty()) AlertWind.Mostrar(QStringLiteral("Erro Delivery"), erros.join(QLatin1Char('\n')));
    return true;
}

// Returns true when the event may be acknowledged, which includes events that need no import and
// orders imported earlier. On true, aErro may still hold a notice for the operator.
bool TDeliveryManipulator::TratarEvento(ADeliveryWeb &cliente, const TEvents &e, int &novos, QStringList &integrar,
                                        QString &aErro)
{
    const int tipo = int(cliente.TipoDelivery());
    // An event sent again after a lost acknowledgment is already recorded.
    TVendasEventosBlo eventos(fBanco);
    const TReturnObjLst<TVendasEventosDto> existe = eventos.SelectBy(QStringLiteral("id"), e.Id);
    if (existe.HasError) {
        aErro = QStringLiteral("Evento %1: %2").arg(e.Id, existe.Mensage);
        return false;
    }
    // An event already on record skips the insert but goes on to the order check, so the existing
    // record alone does not stop an import.
    if (existe.Value->IsEmpty()) {
        TVendasEventosDto registro;
        registro.Id.SetValue(e.Id);
        registro.Code.SetValue(e.Code);
        registro.CorrelationId.SetValue(e.CorrelationId);
        if (e.CreatedAt.isValid()) registro.CreatedAt.SetValue(e.CreatedAt);
        registro.Integrated.SetValue(e.Integrated ? 1 : 0);
        registro.TpDeliveryWeb.SetValue(tipo);
        eventos.SetDto(&registro);
        const TReturnBoolean r = eventos.Insert();
        if (r.HasError) {
            aErro = QStringLiteral("Evento %1: %2").arg(e.Id, r.Mensage);
            return false;
        }
    }
    if (e.Code != codigoNovoPedido(cliente.TipoDelivery())) return true;

    const TReturnCustom<TOrder> pedido = cliente.GetOrder(e.CorrelationId);
    if (pedido.HasError) {
        aErro = QStringLiteral("Pedido %1 não importado: %2").arg(e.CorrelationId, pedido.Mensage);
        return false;
    }
    // Must be the same value that ImportarPedido writes to CorrelationId: Id for Supermenu,
    // Reference for iFood. If the two differed, JaImportado would miss the earlier sale and the
    // order would be imported twice.
    const QString correlacao = cliente.TipoDelivery() == TTipoDeliveryWeb::td2Me ? pedido.Value->Id : pedido.Value->Reference;
    bool jaImportado = false;
    if (!JaImportado(correlacao, cliente.TipoDelivery(), jaImportado, aErro)) {
        aErro = QStringLiteral("Pedido %1 não importado: %2").arg(e.CorrelationId, aErro);
        return false;
    }
    if (jaImportado) {
        // Imported before, its integration perhaps never told (a lost reply, a stop): told again.
        if (cliente.TipoDelivery() == TTipoDeliveryWeb::tdIfood) integrar << pedido.Value->Reference;
        return true;
    }
    // Counted before the import and taken back on failure, so the net count holds only orders that
    // were imported.
    ++novos;
    QString erro;
    if (!ImportarPedido(cliente, *pedido.Value, erro)) {
        --novos;
        aErro = QStringLiteral("Pedido %1 não importado: %2").arg(e.CorrelationId, erro);
        return false;
    }
    aErro = erro;   // items left out, if any
    if (cliente.TipoDelivery() == TTipoDeliveryWeb::tdIfood) integrar << pedido.Value->Reference;
    return true;
}

// The search includes the platform, as ids from two platforms could coincide. It runs on the
// cycle's connection, so it also sees a sale inserted earlier in the same batch and not yet
// committed.
bool TDeliveryManipulator::JaImportado(const QString &correlationId, TTipoDeliveryWeb tipo, bool &aExiste, QString &aErro)
{
    QSqlQuery q(fBanco->database());
    q.prepare(QStringLiteral("SELECT 1 FROM vendas WHERE correlationId = ? AND tpDeliveryWeb = ? LIMIT 1"));
    q.addBindValue(correlationId);
    q.addBindValue(int(tipo));
    // A failed query is reported as an error, not as "not found", which would risk a second
    // import.
    if (!q.exec()) {
        aErro = TextoErroBanco(q);
        return false;
    }
    aExiste = q.next();
    return true;
}

// Works in the order that the keys require: the customer first, then the sale that refers to it,
// then the items that refer to the sale. It undoes nothing itself; on false the caller's savepoint
// removes what was written.
bool TDeliveryManipulator::ImportarPedido(ADeliveryWeb &cliente, const TOrder &pedido, QString &aErro)
{
    const bool supermenu = cliente.TipoDelivery() == TTipoDeliveryWeb::td2Me;
    // Empty objects for an order without customer or address, so the code below can read fields
    // without null checks. They are locals of this method because the references must stay valid
    // until its end.
    const TCustomer semCliente;
    const TAddress semEndereco;
    const TCustomer &cli = pedido.Customer ? *pedido.Customer : semCliente;
    const TAddress &end = pedido.DeliveryAddress ? *pedido.DeliveryAddress : semEndereco;
    // Keeps digits only, so "111.222.333-44" becomes "11122233344"; an empty result makes the
    // iFood search go by name.
    const QString cpfCnpj = SomenteNumeros(cli.TaxPayerIdentificationNumber.trimmed());

    // The route: by neighbourhood, else by the delivery fee.
    int idRota = 0;
    bool temRota = false;
    // The first route whose name equals the neighbourhood, ignoring case, wins; an empty
    // neighbourhood matches none.
    for (TRotasDto *r : *lstRotas)
        if (!end.Neighborhood.isEmpty() && r->Nome.Value().compare(end.Neighborhood, Qt::CaseInsensitive) == 0) {
            idRota = r->IdRota.Value();
            temRota = true;
            break;
        }
    // With a fee of 7,50 this takes the first route whose TaxaEntrega is 7,50. When several routes
    // share a fee, the order of the list decides.
    if (!temRota)
        for (TRotasDto *r : *lstRotas)
            if (r->TaxaEntrega.Value() == pedido.DeliveryFee.roundedHalfEven(2)) {
                idRota = r->IdRota.Value();
                temRota = true;
                break;
            }
    QString codCidade;
    for (TCidadesDto *c : *lstCidades)
        if (!end.City.isEmpty() && c->Cidade.Value().compare(end.City, Qt::CaseInsensitive) == 0) {
            codCidade = c->CodCidade.Value();
            break;
        }
    // The outer trim drops the separating blank when the reference or the complement is empty.
    const QString complemento = (maiusculo(end.Reference) + QLatin1Char(' ') + maiusculo(end.Complement)).trimmed();

    // The customer: found by phone (Supermenu), tax id or name (iFood), or a new person.
    int idCliente = 0;
    if (pedido.Customer) {
        TPessoasBlo pessoas(fBanco);
        const TReturnObjLst<TPessoasDto> achados = supermenu ? pessoas.SelectByCel(cli.Phone)
                                                 : cpfCnpj.isEmpty() ? pessoas.SelectByNome(cli.Name)
                                                                     : pessoas.SelectByCpfCnpj(cpfCnpj);
        if (achados.HasError) {
            aErro = achados.Mensage;
            return false;
        }
        // An existing person is used as it stands; a changed address goes into the sale but does
        // not update the record.
        if (TPessoasDto *p = achados.Value->First()) {
            idCliente = p->IdPessoa.Value();
        } else {
            TPessoasDto nova;
            nova.TpCliente.SetValue(QStringLiteral("S"));
            nova.Tipo.SetValue(QStringLiteral("F"));
            nova.RazaoSocial.SetValue(maiusculo(cli.Name));
            nova.CpfCnpj.SetValue(cpfCnpj);
            if (supermenu) nova.Cel.SetValue(SomenteNumeros(maiusculo(cli.Phone)));
            nova.Email.SetValue(cli.Email.trimmed());
            if (!codCidade.isEmpty()) nova.CodCidade.SetValue(codCidade);
            nova.Bairro.SetValue(maiusculo(end.Neighborhood));
            nova.Logradouro.SetValue(maiusculo(end.StreetName));
            nova.Numero.SetValue(maiusculo(end.StreetNumber));
            nova.Complemento.SetValue(complemento);
            nova.Cep.SetValue(end.PostalCode.trimmed());
            if (temRota) nova.IdRota.SetValue(idRota);
            pessoas.SetDto(&nova);
            const TReturnBoolean r = pessoas.Insert();
            if (r.HasError) {
                aErro = r.Mensage;
                return false;
            }
            // Insert is relied on to have put the new key into the DTO; the sale below needs it.
            idCliente = nova.IdPessoa.Value();
        }
    }

    TVendasDto venda;
    // Date and time can be taken unchecked, because GetOrder replaces a missing creation time with
    // the current one.
    venda.DtVenda.SetValue(pedido.CreatedAt.date());
    venda.HrVenda.SetValue(pedido.CreatedAt.time());
    venda.Status.SetValue(QStringLiteral("P"));
    venda.TpDelivery.SetValue(2);
    if (pedido.Customer) {
        venda.IdCliente.SetValue(idCliente);
        venda.RazaoSocial.SetValue(maiusculo(cli.Name));
        venda.CpfCnpj.SetValue(cpfCnpj);
        // Supermenu's phone is reduced to digits, as in the person's record; iFood's keeps its
        // punctuation and is stored only in the sale.
        venda.Cel.SetValue(supermenu ? SomenteNumeros(maiusculo(cli.Phone)) : maiusculo(cli.Phone));
    }
    venda.Subtotal.SetValue(pedido.SubTotal);
    venda.VTroco.SetValue(SomaTroco(pedido));
    if (!codCidade.isEmpty()) venda.CodCidade.SetValue(codCidade);
    venda.Bairro.SetValue(maiusculo(end.Neighborhood));
    venda.Logradouro.SetValue(maiusculo(end.StreetName));
    venda.Numero.SetValue(maiusculo(end.StreetNumber));
    venda.Complemento.SetValue(complemento);
    venda.Cep.SetValue(end.PostalCode.trimmed());
    if (end.Coordinates) {
        // Four decimals are kept: a latitude of -23.55052 is stored as -23.5505. Without
        // coordinates both fields stay unset.
        venda.Latitude.SetValue(Currency::fromDouble(end.Coordinates->Latitude).roundedHalfEven(4));
        venda.Longitude.SetValue(Currency::fromDouble(end.Coordinates->Longitude).roundedHalfEven(4));
    }
    if (temRota) venda.IdRota.SetValue(idRota);
    venda.CorrelationId.SetValue(supermenu ? pedido.Id : pedido.Reference);
    venda.TpDeliveryWeb.SetValue(int(cliente.TipoDelivery()));

    // One stock for all the order's items, read afresh for each order.
    int estoque = 0;
    try {
        bool ok = false;
        estoque = ChavesDelivery::IdEstoquePadraoVenda.Ler(*fBanco).toString().trimmed().toInt(&ok);
        // A setting that is empty or not a whole number gives stock 0, while a failed read rejects
        // the order.
        if (!ok) estoque = 0;
    } catch (const EMavoError &e) {
        aErro = e.message();
        return false;
    }

    // The catalogue is read at the first import, so that start-up does not wait on it.
    if (!lstProdutos) lstProdutos = carregar(TProdutosBlo(fBanco));

    // Items: numbered without gaps; one without a product is noted, never dropped silently. Each
    // carries what the customer paid for it: its sub-items and addition as its surcharge, its own
    // discount as its discount.
    QStringList faltantes;
    std::vector<std::unique_ptr<TItemVendaDto>> itens;
    Currency descontoItens;
    for (const TItem &i : pedido.Items) {
        // Added before the product search, so the discount of an item left out still counts as an
        // item's own and is not spread over the others.
        descontoItens += i.Discount;
        const QString codigo = i.ExternalCode.trimmed();
        TProdutosDto *produto = nullptr;
        for (TProdutosDto *p : *lstProdutos)
            if (!codigo.isEmpty() && QString::number(p->IdProduto.Value()).compare(codigo, Qt::CaseInsensitive) == 0) {
                produto = p;
                break;
            }
        if (!produto) {
            faltantes << QStringLiteral("Item não importado: %1 (código %2) qtd %3").arg(i.Name, i.ExternalCode).arg(i.Quantity);
            continue;
        }
        auto item = std::make_unique<TItemVendaDto>();
        // Taken from the items accepted so far: if the second of three items has no product, the
        // others get 1 and 2.
        item->IdItem.SetValue(int(itens.size()) + 1);
        item->IdEstoque.SetValue(estoque);
        item->DtInclusao.SetValue(Clock::today());
        item->IdProduto.SetValue(produto->IdProduto.Value());
        item->Nome.SetValue(produto->Nome.Value());
        item->CstICMS.SetValue(produto->CstICMS.Value());
        item->Tipo.SetValue(QStringLiteral("P"));
        item->Cancelado.SetValue(QStringLiteral("N"));   // the counter sells only the items marked active
        item->Qtde.SetValue(Currency(i.Quantity));
        item->ValUn.SetValue(i.Price);
        item->VSubTotal.SetValue(Currency(i.Quantity) * i.Price);
        item->VAcrescimo.SetValue(i.SubItemsPrice + i.Addition);
        item->VDesconto.SetValue(i.Discount);
        item->Obs.SetValue(i.Observations);
        itens.push_back(std::move(item));
    }
    // The order's discount beyond its items' own is spread over the items by their value, as the
    // counter spreads a sale's discount.
    const Currency descontoPedido = pedido.Discount - descontoItens;
    if (descontoPedido > Currency() && !itens.empty()) {
        std::vector<Currency> pesos, partes(itens.size());
        pesos.reserve(itens.size());
        for (const auto &item : itens) pesos.push_back(item->VSubTotal.Value());
        TRateamento rateio;
        // The addresses are taken only after both vectors have their final size, as a later growth
        // would move the elements and leave the pointers dangling.
        for (size_t k = 0; k < itens.size(); ++k) {
            rateio.AddValor(&pesos[k]);
            rateio.AddDescAcres(&partes[k]);
        }
        rateio.RatearDescAcres(descontoPedido);
        // The share is added to the item's own discount, so this must run before the totals are
        // worked out below.
        for (size_t k = 0; k < itens.size(); ++k) itens[k]->VDesconto.SetValue(itens[k]->VDesconto.Value() + partes[k]);
    }
    Currency importado;
    for (const auto &item : itens) {
        // For example, 2 x 10,00 with a surcharge of 3,00 and a discount of 2,00 gives 21,00.
        item->VTotal.SetValue(item->VSubTotal.Value() + item->VAcrescimo.Value() - item->VDesconto.Value());
        importado += item->VTotal.Value();
    }
    QString obs = TextoPagamento(pedido);
    for (const QString &f : faltantes) obs += QLatin1Char('\r') + f;
    // An order that gives its total is checked against what was imported; one that does not add
    // up is kept, and its difference told.
    const Currency esperado = pedido.TotalPrice - pedido.DeliveryFee;
    // With a total of 50,00 and a fee of 8,00, the items should reach 42,00; if they reach 30,00,
    // a difference of 12,00 is noted. A zero total counts as not given and skips the check.
    if (!pedido.TotalPrice.isZero() && importado != esperado) {
        const auto reais = [](Currency v) { return CurrencyToTextFmt(v, TFloatFormat::ffCurrency, 2); };
        const QString diferenca = QStringLiteral("Diferença de %1 entre o pedido sem a entrega (%2) e os itens importados (%3)")
                                      .arg(reais(esperado - importado), reais(esperado), reais(importado));
        faltantes << diferenca;
        obs += QLatin1Char('\r') + diferenca;
    }
    venda.Obs.SetValue(obs);

    TVendasBlo vendas(fBanco);
    vendas.SetDto(&venda);
    const TReturnBoolean r = vendas.Insert();
    if (r.HasError) {
        aErro = r.Mensage;
        return false;
    }
    // The sale's key exists only after its insert, so the items receive it here. The list holds
    // plain pointers; itens keeps ownership until the method returns.
    std::vector<TItemVendaDto *> registros;
    for (const auto &item : itens) {
        item->IdVenda.SetValue(venda.IdVenda.Value());
        registros.push_back(item.get());
    }
    const TReturnBoolean ri = TItensVendasBlo(fBanco).InsertAll(registros);
    if (ri.HasError) {
        aErro = ri.Mensage;
        return false;
    }
    // Reported although the import succeeded: the caller acknowledges the event and still shows
    // the operator what is missing or does not add up.
    if (!faltantes.isEmpty())
        aErro = QStringLiteral("Pedido %1: ").arg(venda.CorrelationId.Value()) + faltantes.join(QStringLiteral("; "));
    return true;
}

}  // namespace delivery
