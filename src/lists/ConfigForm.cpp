/*
 * Stores the column layout of a grid view per operator, window and view, and puts it back later.
 * Saving turns the header's state into JSON and posts it in a config_form row; loading finds the
 * row by the same keys and applies its text to the header. The view's objectName is one of those
 * keys, so it must stay the same between the two calls. Columns are matched by title, not by
 * index, so a model whose columns were reordered still gets its layout.
 */
#include "lists/ConfigForm.h"

#include "access/ControleAcesso.h"
#include "core/ClassErrors.h"
#include "core/SqlLiteral.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>

// The operator's name goes in as the second line, and its trailing comma needs another column
// after it. The join must come right after the FROM line because Select appends its WHERE at the
// end. A LEFT JOIN keeps a layout whose operator has no row in acesso_operadores.
QStringList TConfigFormBlo::GetDefaultSelect()
{
    QStringList lines = TBLO::GetDefaultSelect();
    lines.insert(1, QStringLiteral("  a.nomeExibicao AS operador,"));
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).startsWith(QLatin1String("FROM "))) {
            lines.insert(i + 1, QStringLiteral(" LEFT JOIN acesso_operadores AS a ON (a.idOperador = config_form.idOperador)"));
            break;
        }
    return lines;
}

TReturnObjLst<TConfigFormDto> TConfigFormBlo::Select(int aIdOperador, const QString &aForm, const QString &aObjeto)
{
    QStringList lines = GetDefaultSelect();
    lines << QStringLiteral("WHERE")
          << QStringLiteral("  config_form.modulo         = ") + SqlLiteral::quoted(QLatin1String(TControleAcesso::kModulo))
          << QStringLiteral("  AND config_form.idOperador = ") + QString::number(aIdOperador)
          << QStringLiteral("  AND config_form.form       = ") + SqlLiteral::quoted(aForm)
          << QStringLiteral("  AND config_form.objeto     = ") + SqlLiteral::quoted(aObjeto);
    return GetList(lines);
}

namespace GridLayout {

QString Salvar(const QTableView &view)
{
    const QAbstractItemModel *m = view.model();
    const QHeaderView *h = view.horizontalHeader();
    QJsonArray cols;
    for (int i = 0; m && i < m->columnCount(); ++i) {
        QJsonObject c;
        c[QStringLiteral("coluna")] = m->headerData(i, Qt::Horizontal).toString();
        c[QStringLiteral("posicao")] = h->visualIndex(i);
        // A hidden section reports size 0; the default width is stored instead, so that the column
        // has a usable width when shown again.
        c[QStringLiteral("largura")] = h->sectionSize(i) > 0 ? h->sectionSize(i) : h->defaultSectionSize();
        c[QStringLiteral("visivel")] = !h->isSectionHidden(i);
        cols.append(c);
    }
    QJsonObject root;
    root[QStringLiteral("colunas")] = cols;
    // Without a sort column in range both keys are left out, and Aplicar then leaves the sort
    // indicator as it is.
    if (h->isSortIndicatorShown() && m && h->sortIndicatorSection() >= 0 && h->sortIndicatorSection() < m->columnCount()) {
        root[QStringLiteral("ordem")] = m->headerData(h->sortIndicatorSection(), Qt::Horizontal).toString();
        root[QStringLiteral("crescente")] = h->sortIndicatorOrder() == Qt::AscendingOrder;
    }
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

void Aplicar(QTableView &view, const QString &layout)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(layout.toUtf8(), &err);
    // Everything that can be refused is checked here, before the header is touched.
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QStringLiteral("colunas")).isArray())
        throw EMavoError(QStringLiteral("Configuração da grade inválida: %1").arg(err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("sem colunas")));
    const QAbstractItemModel *m = view.model();
    if (!m) return;
    struct Col { int logical; int pos; int width; bool visible; };
    QList<Col> plan;
    // Saved columns whose title the model no longer has are dropped, and model columns absent from
    // the layout keep their width and visibility. With equal titles the first match is taken.
    for (const QJsonValue &v : doc.object().value(QStringLiteral("colunas")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString title = c.value(QStringLiteral("coluna")).toString();
        for (int i = 0; i < m->columnCount(); ++i)
            if (m->headerData(i, Qt::Horizontal).toString() == title) {
                plan << Col{i, c.value(QStringLiteral("posicao")).toInt(i), c.value(QStringLiteral("largura")).toInt(100),
                            c.value(QStringLiteral("visivel")).toBool(true)};
                break;
            }
    }
    QHeaderView *h = view.horizontalHeader();
    // Moves run from the lowest position up, so that a later move does not disturb a place already
    // filled. With A, B, C on screen and C=0, A=1, B=2 saved, C moves from 2 to 0, giving C, A, B,
    // and the other two are already in place.
    std::sort(plan.begin(), plan.end(), [](const Col &a, const Col &b) { return a.pos < b.pos; });
    for (const Col &c : plan) {
        // A position saved when the model had more columns is held to the last one: 7 with four
        // columns becomes 3.
        const int target = std::clamp(c.pos, 0, m->columnCount() - 1);
        h->moveSection(h->visualIndex(c.logical), target);
        h->resizeSection(c.logical, std::max(1, c.width));
        h->setSectionHidden(c.logical, !c.visible);
    }
    const QString ordem = doc.object().value(QStringLiteral("ordem")).toString();
    for (int i = 0; !ordem.isEmpty() && i < m->columnCount(); ++i)
        if (m->headerData(i, Qt::Horizontal).toString() == ordem) {
            h->setSortIndicatorShown(true);
            h->setSortIndicator(i, doc.object().value(QStringLiteral("crescente")).toBool(true) ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
}

}

namespace {
// Operator 0 passes; only negative ids are refused. The callers set just Mensage when they fail,
// so they count on Clear() leaving r as a failure.
bool checar(int aIdOperador, const QString &aForm, const QTableView *aView, TReturnBoolean &r)
{
    r.Clear();
    if (aIdOperador < 0) r.Mensage = QStringLiteral("Informe o operador do sistema");
    else if (aForm.trimmed().isEmpty()) r.Mensage = QStringLiteral("Informe o nome do Form");
    else if (!aView) r.Mensage = QStringLiteral("Informe a grid");
    else return true;
    return false;
}

QString textOf(const std::exception &e)
{
    if (auto *m = dynamic_cast<const EMavoError *>(&e)) return m->message();
    return QString::fromUtf8(e.what());
}
}

TReturnBoolean LoadConfigForm(int aIdOperador, const QString &aForm, QTableView *aView, TConexao &aConector)
{
    TReturnBoolean r;
    if (!checar(aIdOperador, aForm, aView, r)) return r;
    // Taken before anything can change, to put the view back if the stored layout fails half-way.
    const QString emVigor = GridLayout::Salvar(*aView);
    try {
        TConfigFormBlo blo(&aConector);
        const auto sel = blo.Select(aIdOperador, aForm, aView->objectName());
        if (sel.HasError) {
            r.Mensage = sel.Mensage;
            return r;
        }
        // Finding no stored row is a success too: the view keeps its present layout.
        if (sel.Value && sel.Value->Count() > 0) GridLayout::Aplicar(*aView, sel.Value->First()->Config.Value());
        r.HasError = false;
        r.Value = true;
        r.Mensage.clear();
    } catch (const std::exception &e) {
        r.Clear();
        r.Mensage = textOf(e);
        // A failure while restoring is swallowed so that the first error is the one reported.
        try {
            GridLayout::Aplicar(*aView, emVigor);
        } catch (...) {
        }
    }
    return r;
}

TReturnBoolean SaveConfigForm(int aIdOperador, const QString &aForm, QTableView *aView, TConexao &aConector)
{
    TReturnBoolean r;
    if (!checar(aIdOperador, aForm, aView, r)) return r;
    try {
        TConfigFormBlo blo(&aConector);
        const auto sel = blo.Select(aIdOperador, aForm, aView->objectName());
        if (sel.HasError) {
            r.Mensage = sel.Mensage;
            return r;
        }
        std::unique_ptr<TConfigFormDto> novo;
        TConfigFormDto *dto = sel.Value && sel.Value->Count() > 0 ? sel.Value->First() : nullptr;
        if (!dto) {
            novo = std::make_unique<TConfigFormDto>();
            dto = novo.get();
        }
        blo.SetDto(dto);
        dto->Modulo.SetValue(QString::fromLatin1(TControleAcesso::kModulo));
        dto->IdOperador.SetValue(aIdOperador);
        dto->Form.SetValue(aForm);
        dto->Objeto.SetValue(aView->objectName());
        dto->Config.SetValue(GridLayout::Salvar(*aView));
        const TReturnBoolean post = blo.Post();
        // blo was declared first and outlives both novo and sel, so it must let go of the record
        // before they are destroyed.
        blo.SetDto(nullptr);
        if (post.HasError) return post;
        r.HasError = false;
        r.Value = true;
        r.Mensage.clear();
    } catch (const std::exception &e) {
        r.Clear();
        r.Mensage = textOf(e);
    }
    return r;
}
