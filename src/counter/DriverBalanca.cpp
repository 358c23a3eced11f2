/*
 * Turns the bytes of a serial line into weight readings. The stored settings take effect at
 * ativar; solicitar then sends a request, and what comes back gathers in m_buffer until
 * lerDisponivel can cut a whole frame out of it and emit leitura. The port's signal and aguardar
 * both lead to lerDisponivel. m_pedido ties a frame to a request, and m_perdida makes a lost line
 * count as closed before the port itself is.
 */
#include "counter/DriverBalanca.h"

#include "core/ClassErrors.h"

#include <QFileInfo>

#include <unistd.h>

namespace {
constexpr char ENQ = 0x05, STX = 0x02, ETX = 0x03;
constexpr int kTamanhoQuadro = 7;   // STX, five characters, ETX

QSerialPort::DataBits dataBits(int n)
{
    switch (n) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

QSerialPort::Parity parity(TFxSerialParity p)
{
    switch (p) {
    case TFxSerialParity::pOdd: return QSerialPort::OddParity;
    case TFxSerialParity::pEven: return QSerialPort::EvenParity;
    case TFxSerialParity::pMark: return QSerialPort::MarkParity;
    case TFxSerialParity::pSpace: return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits stopBits(TFxSerialStop s)
{
    switch (s) {
    case TFxSerialStop::s1eMeio: return QSerialPort::OneAndHalfStop;
    case TFxSerialStop::s2: return QSerialPort::TwoStop;
    default: return QSerialPort::OneStop;
    }
}
}

TDriverBalanca::TDriverBalanca(QObject *parent) : QObject(parent)
{
    connect(&m_porta, &QSerialPort::readyRead, this, [this] { lerDisponivel(); });
    connect(&m_porta, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { erroPorta(e); });
}

TDriverBalanca::~TDriverBalanca() = default;

// Meant for the moment after a failed open, while the port still holds that error. The path is
// checked first, so a missing device gets its own reason whatever the port reported.
QString TDriverBalanca::motivoAbertura() const
{
    const QString caminho = m_config.porta;
    if (!QFileInfo::exists(caminho)) return QStringLiteral("porta não encontrada");
    switch (m_porta.error()) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("porta não encontrada");
    case QSerialPort::PermissionError:
        // The serial layer reports a refused lock, an exclusive line and missing rights alike.
        if (::access(QFile::encodeName(caminho).constData(), R_OK | W_OK) != 0) return QStringLiteral("permissão negada");
        return QStringLiteral("porta em uso por outro programa");
    case QSerialPort::OpenError: return QStringLiteral("porta já aberta");
    case QSerialPort::ResourceError: return QStringLiteral("dispositivo desconectado");
    default: return m_porta.errorString();
    }
}

void TDriverBalanca::ativar()
{
    // Both checks come before desativar, so a refused configuration leaves a line that is already
    // open as it was.
    if (m_config.modelo != TFxBALModelo::balENQ)
        throw EMavoError(QStringLiteral("Modelo de balança %1 não suportado.").arg(int(m_config.modelo)));
    if (m_config.porta.trimmed().isEmpty()) throw EMavoError(QStringLiteral("Porta da balança não informada."));
    // QSerialPort refuses to open twice, so the old line is closed first; this also lowers
    // m_perdida after a lost one.
    desativar();
    m_porta.setPortName(m_config.porta);
    if (!m_porta.open(QIODevice::ReadWrite))
        throw EMavoError(QStringLiteral("Não foi possível abrir a porta %1 da balança: %2.").arg(m_config.porta, motivoAbertura()));
    m_porta.setBaudRate(m_config.baud > 0 ? m_config.baud : 9600);
    m_porta.setDataBits(dataBits(m_config.data));
    m_porta.setParity(parity(m_config.parity));
    m_porta.setStopBits(stopBits(m_config.stop));
    switch (m_config.handShake) {
    case TFxHandShake::hsXON_XOFF: m_porta.setFlowControl(QSerialPort::SoftwareControl); break;
    case TFxHandShake::hsRTS_CTS: m_porta.setFlowControl(QSerialPort::HardwareControl); break;
    case TFxHandShake::hsDTR_DSR:
        m_porta.setFlowControl(QSerialPort::NoFlowControl);
        m_porta.setDataTerminalReady(true);
        break;
    default: m_porta.setFlowControl(QSerialPort::NoFlowControl); break;
    }
    // Bytes received before the settings were in place could pass for part of a frame.
    m_porta.clear(QSerialPort::AllDirections);
    m_buffer.clear();
    m_pedido = false;
}

void TDriverBalanca::desativar()
{
    if (m_porta.isOpen()) m_porta.close();
    // A close queued by erroPorta finds this flag down and does nothing, so it cannot shut a port
    // reopened in the meantime.
    m_perdida = false;
    m_buffer.clear();
    m_pedido = false;
}

bool TDriverBalanca::solicitar()
{
    if (!ativo()) return false;
    // A frame cut before a new request will not be completed by the answer.
    m_buffer.clear();
    m_pedido = true;
    if (m_porta.write(QByteArray(1, ENQ)) != 1) return false;
    m_porta.flush();
    // An error during write or flush can reach erroPorta, which marks the line lost, so the state
    // is asked again.
    return ativo();
}

void TDriverBalanca::aguardar(int ms)
{
    if (!ativo()) return;
    // waitForReadyRead waits for new bytes and would pass over those already received. When new
    // ones come it emits readyRead, which runs lerDisponivel.
    if (m_porta.bytesAvailable() > 0) lerDisponivel();
    else m_porta.waitForReadyRead(ms);
}

// "01234" gives 1234 grams, returned as 1.234. A space or a sign makes the frame unreadable, and
// "00000" gives 0, the same value as kSemProduto.
double TDriverBalanca::lerQuadro(const QByteArray &cinco)
{
    if (cinco.size() != 5) return kSemComunicacao;
    if (cinco == "IIIII") return kInstavel;
    if (cinco == "NNNNN") return kNegativo;
    if (cinco == "SSSSS") return kSobrepeso;
    int gramas = 0;
    for (char c : cinco) {
        if (c < '0' || c > '9') return kSemComunicacao;
        gramas = gramas * 10 + (c - '0');
    }
    return gramas / 1000.0;
}

void TDriverBalanca::lerDisponivel()
{
    m_buffer += m_porta.readAll();
    for (;;) {
        const qsizetype inicio = m_buffer.indexOf(STX);
        if (inicio < 0) {
            m_buffer.clear();   // bytes outside a frame are line noise
            return;
        }
        m_buffer.remove(0, inicio);
        // With STX and two digits received, three bytes stay in the buffer; the next four complete
        // the seven.
        if (m_buffer.size() < kTamanhoQuadro) return;   // the rest of the frame is still on its way
        double kg = kSemComunicacao;
        if (m_buffer.at(kTamanhoQuadro - 1) == ETX) {
            kg = lerQuadro(m_buffer.mid(1, 5));
            m_buffer.remove(0, kTamanhoQuadro);
        } else {
            // Only the STX goes, since a real frame may begin among the six bytes after it.
            m_buffer.remove(0, 1);   // a broken frame: look for the next STX
        }
        if (!m_pedido && !m_monitorar) continue;
        // Lowered before the signal, so a slot that calls solicitar from leitura keeps its new
        // request.
        m_pedido = false;
        emit leitura(kg);
    }
}

void TDriverBalanca::erroPorta(QSerialPort::SerialPortError e)
{
    // A line that went away (unplugged, hung up) counts as closed at once and is closed once the
    // serial layer has left its handler; readings then report no communication.
    if (e != QSerialPort::ResourceError || !m_porta.isOpen()) return;
    m_perdida = true;
    QMetaObject::invokeMethod(this, [this] { if (m_perdida) desativar(); }, Qt::QueuedConnection);
}
