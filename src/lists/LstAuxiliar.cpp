/*
 * Runs a modal lookup list: the caller's SQL is filled with a search pattern, executed with bound
 * values, copied whole into a table model and shown in a grid from which one row is chosen. Typing
 * in the grid edits the search line and starts a pause timer; its tick, or Enter, runs the search
 * again. A preview search may run before any control exists, so text, sort order and rows live in
 * members and the controls are built from them on demand. The last text, order and row are kept in
 * an object on the owner window, and a configuration flag decides whether they are restored next
 * time. Closing is refused while the timer is pending.
 */
#include "lists/LstAuxiliar.h"

#include "access/ControleAcesso.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/DeviceWait.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/StringUtils.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/SimpleControls.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// When set, iniciarTimer only raises m_timerAtivo and the real timer is not started, so a tick
// happens just when Timer1Timer is called directly.
bool g_manualTimer = false;
// The group under which the "Armazenar Consulta" tick is both written and read back. The spelling
// is part of the stored key: changing it would leave the ticks already saved unfound.
const QString kGrupoConsultas = QStringLiteral("Concultas");

// Tied to the scope so that the cursor is restored also when Pesquisar leaves by an exception.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The search text as part of a LIKE pattern: a backslash is doubled so that it is searched for
// itself; "%" and "_" keep their LIKE meaning. The text never enters the SQL: it is bound.
QString escapeForPattern(QString t)
{
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return t;
}

// Every double-quoted literal that holds the placeholder "%%" (and a bare "%%") becomes a bound
// value with the placeholder replaced by the pattern; each "?" outside literals takes the caller's
// next value. The rest of the text is kept.
QString bindPlaceholders(const QString &sql, const QString &padrao, const QVariantList &parametros, QVariantList &binds)
{
    // The text is scanned once, character by character, and binds grows in the same left-to-right
    // order as the "?" written to out, which positional binding relies on. For example, with
    // padrao "%ANA%" and one parameter 5, nome LIKE "%%" AND loja = ? becomes nome LIKE ? AND loja
    // = ?, with the binds "%ANA%" and 5.
    int proximo = 0;
    QString out;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // raw keeps the literal exactly as written, quotes and escapes included, for copying
            // back; content holds its unescaped value, which is what must be bound, since a bound
            // value is not parsed as a literal again.
            QString raw(c), content;
            int j = i + 1;
            for (; j < n; ++j) {
                const QChar d = sql.at(j);
                // An escaped character cannot end the literal, so both characters are taken
                // together. Inside backticks a backslash is an ordinary character.
                if (d == QLatin1Char('\\') && c != QLatin1Char('`') && j + 1 < n) {
                    raw += d;
                    raw += sql.at(j + 1);
                    content += sql.at(++j);
                    continue;
                }
                raw += d;
                if (d == c) {
                    // A doubled quote stands for one quote inside the literal: "a""b" has the
                    // content a"b and does not end in the middle.
                    if (j + 1 < n && sql.at(j + 1) == c) { raw += c; content += c; ++j; continue; }
                    break;
                }
                content += d;
            }
            // Left on the closing quote, which the loop's own increment then passes. An
            // unterminated literal leaves j at n, so the scan ends and the text goes out as it
            // was.
            i = j;
            // Only double quotes mark a pattern: a single-quoted '%%' goes out unchanged. Text
            // around the placeholder stays in the value, so "A%%" with "%ANA%" binds "A%ANA%".
            if (c == QLatin1Char('"') && content.contains(QLatin1String("%%"))) {
                out += QLatin1Char('?');
                binds << QString(content).replace(QStringLiteral("%%"), padrao);
            } else {
                out += raw;
            }
        } else if (c == QLatin1Char('%') && i + 1 < n && sql.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('?');
            binds << padrao;
            // Skips the second "%" of the pair, which would otherwise be copied into the SQL after
            // the "?".
            ++i;
        } else if (c == QLatin1Char('?')) {
            if (proximo >= parametros.size())
                throw EMavoError(QStringLiteral("TlstAuxiliar: a consulta pede mais parâmetros do que os informados."));
            out += c;
            binds << parametros.at(proximo++);
        } else {
            out += c;
        }
    }
    // Leftover values mean the caller's list and its "?" are out of step, so the query is refused
    // before it reaches the server.
    if (proximo != parametros.size())
        throw EMavoError(QStringLiteral("TlstAuxiliar: a consulta pede menos parâmetros do que os informados."));
    return out;
}
}

// Replaces columns and rows together inside one reset, so a view never sees new columns over old
// rows. The reset also drops the view's current row, which callers must choose again.
void TAuxiliarModel::load(QStringList columns, QList<QVariantList> rows)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    endResetModel();
}

QVariant TAuxiliarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    // value() instead of at() makes a row shorter than the column list yield an invalid value.
    // EditRole and nulls leave here unformatted.
    const QVariant v = m_rows.at(index.row()).value(index.column());
    if (role != Qt::DisplayRole || v.isNull()) return v;
    // Numbers and dates are shown in pt-BR whatever the machine's language ("6,49", "17/12/2026").
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
        // Without the thousands separator 1234.5 is shown as "1234,5", not "1.234,5"; the shortest
        // form adds no padding zeros.
        ptBR.setNumberOptions(QLocale::OmitGroupSeparator);
        return ptBR.toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    default: return v;
    }
}

QVariant TAuxiliarModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole) return {};
    return o == Qt::Horizontal ? QVariant(m_columns.value(section)) : QVariant(section + 1);
}

// Sorts the stored rows themselves, on the typed values and not on the displayed text, so 9 comes
// before 10. Rows with equal values keep their previous relative order. A column outside the
// range, such as the -1 of columnOf, leaves everything as it is.
void TAuxiliarModel::sortBy(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size()) return;
    beginResetModel();
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const QVariantList &a, const QVariantList &b) {
        const QPartialOrdering c = QVariant::compare(a.value(column), b.value(column));
        return order == Qt::AscendingOrder ? c == QPartialOrdering::Less : c == QPartialOrdering::Greater;
    });
    endResetModel();
}

int TAuxiliarModel::columnOf(const QString &name) const
{
    // The exact match goes first so that two aliases differing only in case can still be told
    // apart.
    const int exact = int(m_columns.indexOf(name));
    if (exact >= 0) return exact;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TAuxiliarModel::value(int row, const QString &column) const
{
    const int c = columnOf(column);
    if (row < 0 || row >= m_rows.size() || c < 0) return {};
    return m_rows.at(row).value(c);
}

void TlstAuxiliar::setManualTimer(bool manual) { g_manualTimer = manual; }

// Only window properties and the timer are set here; the controls wait for montar. The timer is
// single shot, so each pause after typing gives at most one tick.
TlstAuxiliar::TlstAuxiliar(QWidget *owner, TConexao &conector, bool telaCheia) : QDialog(owner), m_owner(owner), m_con(conector)
{
    setObjectName(QStringLiteral("lstAuxiliar"));
    setWindowTitle(QStringLiteral("Lista Auxiliar"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    setFont(f);
    resize(698, 426);
    m_timer.setInterval(1500);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TlstAuxiliar::Timer1Timer);
    if (telaCheia) setWindowState(windowState() | Qt::WindowMaximized);
}

const TlstAuxiliar &TlstAuxiliar::montar() const
{
    // Builds the controls once; every later call returns here, which lets each accessor go through
    // montar. It is const because the accessors are, hence the cast on the object.
    if (m_grid) return *this;
    auto *self = const_cast<TlstAuxiliar *>(this);
    self->m_grid = new TDBGridEx;
    self->m_memo = new TDBMemoEx;
    self->m_edtConsulta = new TEditEx;
    self->m_cbConsulta = new TCheckBoxEx(QStringLiteral("Armazenar Consulta"));
    self->m_ok = new QPushButton(QStringLiteral("Ok e Sair"));
    self->m_cancel = new QPushButton(QStringLiteral("Cancelar"));
    m_grid->setModel(&self->m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keys typed in the grid pass through eventFilter first, which is how they reach the search
    // line although that control is disabled.
    m_grid->installEventFilter(self);
    m_memo->hide();
    m_edtConsulta->setEnabled(false);
    // Takes over the text given before the control existed; from here on textoConsulta reads the
    // control instead of m_textoConsulta.
    m_edtConsulta->setText(m_textoConsulta);
    m_ok->setToolTip(QStringLiteral("Ok e Sair"));
    m_cancel->setToolTip(QStringLiteral("Cancelar e Sair"));
    // Without this, QDialog could let Enter press a button by itself, bypassing the choice
    // keyPressEvent makes between searching and accepting.
    for (QPushButton *b : {m_ok, m_cancel}) b->setAutoDefault(false);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_cbConsulta);
    bar->addStretch();
    bar->addWidget(m_ok);
    bar->addWidget(m_cancel);
    auto *lay = new QVBoxLayout(self);
    lay->addWidget(m_grid, 1);
    lay->addWidget(m_memo);
    lay->addWidget(m_edtConsulta);
    lay->addLayout(bar);
    connect(m_ok, &QPushButton::clicked, self, [self] { self->done(QDialog::Accepted); });
    connect(m_cancel, &QPushButton::clicked, self, [self] { self->done(QDialog::Rejected); });
    connect(m_cbConsulta, &QCheckBox::clicked, self, ErrorReport::guarded([self] { self->armazenarClicado(); }));
    connect(m_grid, &QAbstractItemView::doubleClicked, self, ErrorReport::guarded([self] {
        try {
            self->m_ok->click();
        } catch (const EMavoError &e) {
            throw EMavoError(ErroBanco::wrap(QStringLiteral("TlstAuxiliar.DBGrid1DblClick"), e.message()));
        }
    }));
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, self, [self](int col) {
        if (self->m_grid->hasFocus()) ErrorReport::guard([&] { self->TitleClick(col); });
    });
    // A search that ran before the controls existed: its columns as it would have set them.
    if (m_model.columnCount() > 0) self->ajustarColunas();
    return *this;
}

// The controls must exist before the base class shows the window, because showEvent uses m_grid
// directly.
void TlstAuxiliar::setVisible(bool visible)
{
    if (visible) montar();
    QDialog::setVisible(visible);
}

QString TlstAuxiliar::textoConsulta() const { return m_edtConsulta ? m_edtConsulta->text() : m_textoConsulta; }

TlstAuxiliar::~TlstAuxiliar() = default;

QString TlstAuxiliar::Sentinela() { return QStringLiteral("~#SEM_REGISTROS#~"); }

// Blanks become "%", so words match in order with anything between them: "ANA LU" gives
// "%ANA%LU%". With emBranco a text of fewer than two characters is not searched: a full search for
// "A" uses the sentinel as its pattern, while a preview gives "%%", which matches any non-null
// text. Without emBranco an empty text also gives "%%".
QString TlstAuxiliar::Padrao(const QString &filtro, bool emBranco, bool preview)
{
    QString t;
    if ((emBranco && filtro.length() > 1) || (!emBranco && filtro.length() > 0)) {
        t = escapeForPattern(filtro);
        t.replace(QLatin1Char(' '), QLatin1Char('%'));
    } else if (emBranco && !preview) {
        t = Sentinela();
    }
    return QLatin1Char('%') + t + QLatin1Char('%');
}

// Serves both as the object name of the remembered search and as its configuration key. For an
// owner "frmVenda", operator 7 and caption "Lista Auxiliar" it is "frmVenda_7_Lista_Auxiliar"; a
// null owner leaves the first part empty.
QString NomeConsulta(const QObject *owner, const QString &caption)
{
    QString texto = RemoverAcentos(caption);
    texto.replace(QLatin1Char(' '), QLatin1Char('_'));
    return (owner ? owner->objectName() : QString()) + QLatin1Char('_') + Operador::IdOperador() + QLatin1Char('_') + texto;
}

QString TlstAuxiliar::NomeConsulta() const { return ::NomeConsulta(m_owner, windowTitle()); }

void TlstAuxiliar::aplicarOrdem()
{
    // The field is held in single quotes, so they are taken off before the column is looked up. A
    // field the current query lacks gives -1, which sortBy ignores.
    if (m_ordem < 0 || m_campoOrdem.isEmpty()) return;
    QString campo = m_campoOrdem;
    if (campo.startsWith(QLatin1Char('\'')) && campo.endsWith(QLatin1Char('\'')) && campo.size() >= 2)
        campo = campo.mid(1, campo.size() - 2);
    m_model.sortBy(m_model.columnOf(campo), Qt::SortOrder(m_ordem));
}

// The grid's columns for the rows the model holds: hidden ones, kept widths, the rest measured;
// the first row chosen.
void TlstAuxiliar::ajustarColunas()
{
    const int colunasModelo = m_model.columnCount();
    // Everything is shown first because hidden state belongs to the column position, and the new
    // query may have other columns there.
    for (int i = 0; i < colunasModelo; ++i) m_grid->setColumnHidden(i, false);
    for (const QString &h : m_ocultar) m_grid->setColumnHidden(m_model.columnOf(h), true);
    for (int i = 0; i < colunasModelo && i < m_tamanhoCampo.size(); ++i) {
        bool ok = false;
        const int w = m_tamanhoCampo.at(i).toInt(&ok);
        // A kept width that is not a number falls back to 10 pixels.
        m_grid->setColumnWidth(i, ok ? w : 10);
    }
    // A column with no kept width (the list opened before its first query) as wide as its header
    // and the rows it shows, never the grid's default that cuts names, barcodes and prices.
    bool medidas = false;
    for (int i = int(m_tamanhoCampo.size()); i < colunasModelo; ++i)
        if (!m_grid->isColumnHidden(i)) {
            m_grid->resizeColumnToContents(i);
            medidas = true;
        }
    // The window then as wide as those columns (within the screen), so the last, the price, is
    // in view without scrolling.
    if (medidas && isVisible()) {
        int colunas = m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0;
        for (int i = 0; i < colunasModelo; ++i)
            if (!m_grid->isColumnHidden(i)) colunas += m_grid->columnWidth(i);
        const int barra = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
        // Room for the vertical scroll bar is set aside even while it is hidden. With columns of
        // 900, a viewport of 680, a hidden bar of 17 and a window of 698, vista is 663 and the
        // window grows to 698 + 900 - 663 = 935, or to the screen's width if that is less.
        const int vista = m_grid->viewport()->width() + (m_grid->verticalScrollBar()->isVisible() ? 0 : -barra);
        if (colunas > vista) {
            int largura = width() + colunas - vista;
            if (QScreen *tela = screen()) largura = std::min(largura, tela->availableGeometry().width());
            if (largura > width()) {
                resize(largura, height());
                WindowPlacement::centreOnMainWindow(this);
            }
        }
    }
    if (m_model.rowCount() > 0) m_grid->selectRow(0);
}

// Runs one search from start to end: pattern, bound SQL, rows, order, column layout. An error in
// preparing or executing throws before load, so the grid keeps its former rows. A preview is cut
// to ten rows and does not change the remembered text.
void TlstAuxiliar::Pesquisar(bool preview)
{
    WaitCursor wait;
    m_sFiltro = textoConsulta().trimmed();
    const QString padrao = Padrao(m_sFiltro, m_emBranco, preview);
    QStringList sql = m_fSQL;
    // The word is looked for anywhere in the SQL, so a query that already contains it keeps its
    // own limit and gets no second clause.
    if (preview && !sql.join(QLatin1Char('\n')).toUpper().contains(QLatin1String("LIMIT"))) sql << QStringLiteral("LIMIT 10");
    QVariantList binds;
    m_sqlExecutado = bindPlaceholders(sql.join(QLatin1Char('\n')), padrao, m_parametros, binds);
    QSqlQuery q(m_con.database());
    q.setForwardOnly(true);
    if (!q.prepare(m_sqlExecutado)) throw EMavoError(TextoErroBanco(q));
    for (const QVariant &b : binds) q.addBindValue(b);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    QStringList cols;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) cols << rec.fieldName(i);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < rec.count(); ++i) r << q.value(i);
        rows << r;
    }
    m_model.load(cols, rows);
    aplicarOrdem();
    // Checked after every load, because a hidden field missing from the result would otherwise go
    // unnoticed; columnOf accepts a difference in case.
    for (const QString &h : m_ocultar)
        if (m_model.columnOf(h) < 0) throw EMavoError(QStringLiteral("%1: Campo '%2' não encontrado.").arg(objectName(), h));
    if (m_grid) ajustarColunas();
    if (!preview && m_consulta) m_consulta->Texto = m_sFiltro;
}

void TlstAuxiliar::restaurarConsulta(bool preview)
{
    // The SQL is copied at the first search only; lines added to SQL() afterwards do not change
    // this list's queries.
    if (m_fSQL.isEmpty()) m_fSQL = m_sqlQuery;
    if (!m_owner) {
        Pesquisar(preview);
        return;
    }
    const QString nome = NomeConsulta();
    // Direct children only, since the remembered search is created with the owner as its parent.
    // The state is restored only if the stored tick is on; if not, the object is reused and its
    // old contents are ignored.
    if (auto *found = m_owner->findChild<TConsulta *>(nome, Qt::FindDirectChildrenOnly)) {
        m_consulta = found;
        if (ConfigBool(GetConfig(kGrupoConsultas, nome, false, m_con), false)) {
            // setChecked does not emit clicked, so restoring the tick does not write the
            // configuration again. Text, field and order are set before Pesquisar because it reads
            // all three; the row comes after, as loading resets the selection.
            CbConsulta()->setChecked(true);
            EdtConsulta()->setText(found->Texto);
            m_campoOrdem = found->Campo;
            m_ordem = found->Ordem;
            Pesquisar(preview);
            if (found->Posicao >= 0 && found->Posicao < m_model.rowCount()) DBGrid1()->selectRow(found->Posicao);
        } else {
            Pesquisar(preview);
        }
        return;
    }
    auto *c = new TConsulta(m_owner);
    c->setObjectName(nome);
    m_consulta = c;
    Pesquisar(preview);
}

void TlstAuxiliar::armazenarClicado()
{
    if (!m_owner) return;
    SetConfig(kGrupoConsultas, NomeConsulta(), m_cbConsulta->isChecked(), m_con, true);
}

// Stores the text in upper case, as typing does, and runs a preview at once. With bloquear the
// user can no longer change the text. A remembered search whose tick is stored replaces this text
// with its own.
void TlstAuxiliar::SetFiltro(const QString &valor, bool bloquear)
{
    if (m_edtConsulta) m_edtConsulta->setText(valor.toUpper());
    else m_textoConsulta = valor.toUpper();
    m_fixo = bloquear;
    restaurarConsulta(true);
}

void TlstAuxiliar::Open()
{
    if (m_fSQL.isEmpty()) m_fSQL = m_sqlQuery;
    Pesquisar(true);
}

QVariant TlstAuxiliar::Valor(const QString &coluna) const
{
    // Without the controls, the row a search chooses: the first.
    const QModelIndex cur = m_grid ? m_grid->currentIndex() : QModelIndex();
    const int row = cur.isValid() ? cur.row() : (m_model.rowCount() > 0 ? 0 : -1);
    return m_model.value(row, coluna);
}

// m_timerAtivo, not the timer itself, tells the rest of the class that a search is pending.
void TlstAuxiliar::iniciarTimer()
{
    m_timerAtivo = true;
    if (!g_manualTimer) m_timer.start();
}

void TlstAuxiliar::pararTimer()
{
    m_timer.stop();
    m_timerAtivo = false;
}

void TlstAuxiliar::Timer1Timer()
{
    if (!m_timerAtivo) return;
    // A device wait pumps events and holds the shared connection: the search waits for its end.
    if (DeviceWait::active()) {
        // The pending flag stays up and the pause starts over; in manual mode the next call tries
        // again.
        if (!g_manualTimer) m_timer.start();
        return;
    }
    // Lowered before the search so that a failing query does not leave the flag up, which would
    // keep done from closing the window.
    pararTimer();
    ErrorReport::guard([this] { Pesquisar(false); });
}

void TlstAuxiliar::TitleClick(int column)
{
    try {
        const QString campo = QLatin1Char('\'') + m_model.columns().value(column) + QLatin1Char('\'');
        if (m_campoOrdem != campo) m_campoOrdem = campo;
        // The first click turns -1 into ascending, then the direction alternates, also when the
        // click is on another column.
        m_ordem = m_ordem == int(Qt::AscendingOrder) ? int(Qt::DescendingOrder) : int(Qt::AscendingOrder);
        aplicarOrdem();
        if (m_model.rowCount() > 0) DBGrid1()->selectRow(0);
        if (m_consulta) {
            m_consulta->Campo = m_campoOrdem;
            m_consulta->Ordem = m_ordem;
        }
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TlstAuxiliar.DBGrid1TitleClick"), e.message()));
    }
}

// Each key restarts the pause, so a quick run of keys leads to one search after the last of them.
// Backspace on an empty text changes nothing.
void TlstAuxiliar::digitar(QKeyEvent *e)
{
    if (m_fixo) return;
    pararTimer();
    QString t = m_edtConsulta->text();
    if (e->key() == Qt::Key_Backspace) t.chop(1);
    else t += e->text().toUpper();
    m_edtConsulta->setText(t);
    iniciarTimer();
}

bool TlstAuxiliar::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_grid && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            keyPressEvent(k);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            QScrollBar *bar = m_grid->horizontalScrollBar();
            // Left and Right scroll by a whole column instead of moving the current cell. The
            // column at the viewport's left edge is the starting point, and adding the bar's value
            // turns the target's viewport position into one measured from the start of the
            // columns.
            const int from = m_grid->columnAt(0);
            const int next = std::max(0, from + (k->key() == Qt::Key_Right ? 1 : -1));
            if (next < m_model.columnCount()) bar->setValue(m_grid->columnViewportPosition(next) + bar->value());
            return true;
        }
        default:
            break;
        }
        const QString text = k->text();
        // Backspace is named because its text is a control character and not printable. Arrows up
        // and down carry no text and go on to the grid.
        const bool typed = k->key() == Qt::Key_Backspace || (!text.isEmpty() && text.at(0).isPrint());
        if (typed) {
            digitar(k);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TlstAuxiliar::keyPressEvent(QKeyEvent *e)
{
    montar();
    if (QApplication::focusWidget() == m_memo) {
        QDialog::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter searches when the text differs from the last one searched or a search is pending;
        // a second Enter on unchanged text accepts the row.
        if (m_edtConsulta->text().trimmed() != m_sFiltro || m_timerAtivo) {
            pararTimer();
            Pesquisar(false);
        } else {
            m_ok->click();
        }
        return;
    case Qt::Key_Escape:
        m_cancel->click();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void TlstAuxiliar::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_mostrado) return;
    // The search and the widths belong to the first showing only. The widths are read before the
    // full search, so columns sized for the preview keep their size in later searches; with no
    // preview the list stays empty and ajustarColunas measures each time.
    m_mostrado = true;
    WindowPlacement::centreOnMainWindow(this);
    m_tamanhoCampo.clear();
    for (int i = 0; i < m_model.columnCount(); ++i) m_tamanhoCampo << QString::number(m_grid->columnWidth(i));
    ErrorReport::guard([this] { restaurarConsulta(false); });
    // The grid needs the focus for typed keys to pass through the filter.
    m_grid->setFocus();
}

void TlstAuxiliar::done(int r)
{
    // No closing while a search is pending, and "Ok e Sair" needs a row.
    if (m_timerAtivo) return;
    if (r != QDialog::Rejected && m_model.rowCount() == 0) return;
    // The dialog can be ended without having been shown, and the lines below read the grid and the
    // tick box.
    montar();
    if (m_consulta) {
        const QModelIndex cur = m_grid->currentIndex();
        m_consulta->Posicao = cur.isValid() ? cur.row() : -1;
        if (!m_cbConsulta->isChecked()) {
            // Deleting the object removes it from the owner, so the next list with the same name
            // starts afresh.
            delete m_consulta.data();
            m_consulta = nullptr;
        }
    }
    QDialog::done(r);
}
