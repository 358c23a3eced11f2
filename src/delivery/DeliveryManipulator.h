#pragma once
#include "core/ReturnRecords.h"
#include "delivery/AlertaDelivery.h"
#include "delivery/DeliveryWeb.h"
#include "delivery/DtoCidades.h"
#include "delivery/DtoProdutos.h"
#include "delivery/DtoRotas.h"
#include "sale/StatusDelivery.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

class TConexao;
class TGravacaoMarcada;

namespace delivery {

// The one manager of the web delivery orders: one client per configured platform, a 30 s poll on
// the machine the settings name, every event recorded, each new order imported as a pending
// delivery sale with its customer and items, and the platform told of status changes. Settings
// are read once, at creation, but for the stock of the imported items, read at each order; the
// product list is read at the first import, so creating it costs nothing per product. Per
// platform, each event is handled under a savepoint and the platform's imports are committed
// before its events are acknowledged; an event whose handling failed is left for the next poll
// (an order already imported is never imported again, and an iFood order found imported is told
// integrated again). The poll works on a connection of its own, opened with the given one's
// parameters, so it never commits or rolls back what a window holds uncommitted on the counter's.
// The only signals are its pop-up alerts.
class TDeliveryManipulator : public IStatusDelivery {
public:
    // Always raises: the instance comes from GetInstance.
    TDeliveryManipulator();
    ~TDeliveryManipulator() override;
    TDeliveryManipulator(const TDeliveryManipulator &) = delete;
    TDeliveryManipulator &operator=(const TDeliveryManipulator &) = delete;

    // The instance, created on first use with Conector (a non-null one becomes the manager's
    // connection first). Creation errors raise "TDeliveryManipulator.GetInstance: " + the cause.
    static TDeliveryManipulator &GetInstance(TConexao *Conector = nullptr);
    static bool Existe();
    static void DeleteInstance();

    void Iniciar();
    void Parar();
    bool Iniciado() const { return bIniciar; }
    // One polling cycle now, unless one is running.
    void Refresh();
    // To the first client of that platform; "Objeto não encontrado." when there is none.
    TReturnBoolean SetStatusOrder(int Tipo, const QString &ID, TStatusOrder StatusOrder) override;

    const std::vector<std::unique_ptr<ADeliveryWeb>> &Clientes() const { return fLstDeliveryWeb; }
    TAlertasDelivery &Alertas() { return AlertWind; }
    const QTimer &Timer() const { return fTimerDelivery; }

private:
    struct TPrivado {};
    TDeliveryManipulator(TPrivado, TConexao *conector);

    void TimerDeliveryTimer();
    // One platform's events; false when its poll failed (the cycle ends).
    bool ProcessarPlataforma(ADeliveryWeb &cliente, int &novos);
    // Records the event and, for a new-order code, imports its order once. False with aErro.
    bool TratarEvento(ADeliveryWeb &cliente, const TEvents &evento, int &novos, QStringList &integrar, QString &aErro);
    // Imports one fetched order; false with aErro. Items without a product, and a total the
    // imported items do not reach, are noted in `obs` and in aErro.
    bool ImportarPedido(ADeliveryWeb &cliente, const TOrder &pedido, QString &aErro);
    bool JaImportado(const QString &correlationId, TTipoDeliveryWeb tipo, bool &aExiste, QString &aErro);
    // The poll's own connection, opened again when it was lost; null when the server cannot be reached.
    TConexao *ConexaoPoll();

    std::vector<std::unique_ptr<ADeliveryWeb>> fLstDeliveryWeb;
    TAlertasDelivery AlertWind;
    QTimer fTimerDelivery;
    std::shared_ptr<TObjLst<TCidadesDto>> lstCidades;
    std::shared_ptr<TObjLst<TRotasDto>> lstRotas;
    std::shared_ptr<TObjLst<TProdutosDto>> lstProdutos;   // read at the first import
    bool bExecutando = false;
    bool bIniciar = false;
    QString sSerialMaquina;
    QString sSerialDelivery;
    TConexao *fConexao;                 // the counter's: its parameters, and the reads at creation
    std::unique_ptr<TConexao> fPoll;    // the poll's own
    std::unique_ptr<TGravacaoMarcada> fGravacao;   // the cycle's commit, on fPoll
    TConexao *fBanco = nullptr;         // the poll's, during a cycle
};

// "Pagamento: …" lines of an order (joined by carriage returns) and its change sum.
QString TextoPagamento(const TOrder &pedido);
Currency SomaTroco(const TOrder &pedido);

}  // namespace delivery
