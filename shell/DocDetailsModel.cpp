// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocDetailsModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include "PlainText.h"

QString ShownText(const std::string& strValue) {
    return parvane::ShownPlain(parvane::ShownValue(strValue));
}

// A negative size means unknown and gives an empty text, while 0 is a real size. Units step by
// 1024, so 1536 reads as 1.5 kB in an English locale.
QString ShownSize(std::int64_t iSize) {
    if (iSize < 0) return {};
    return QLocale().formattedDataSize(iSize, 1, QLocale::DataSizeTraditionalFormat);
}

// Takes seconds since 1970 in UTC and shows them in the user's time zone; a negative time is
// unknown.
QString ShownTime(std::int64_t iTime) {
    if (iTime < 0) return {};
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(iTime).toLocalTime(),
                              QLocale::ShortFormat);
}

QString DocToolTip(const QString& strName, const parvane::DocDetails* pDetails) {
    // Rich text (a tooltip is read as such when it looks like markup), every
    // value escaped: a description holding "<b>" shows those characters.
    QStringList lines;
    lines << QStringLiteral("<b>%1</b>").arg(ShownText(strName.toStdString()).toHtmlEscaped());
    if (pDetails) {
        auto add = [&](const QString& strLabel, const QString& strValue) {
            if (!strValue.isEmpty())
                lines << strLabel.toHtmlEscaped() + QStringLiteral(": ") + strValue.toHtmlEscaped();
        };
        add(QCoreApplication::translate("DocDetailsModel", "From"), ShownText(pDetails->strSender));
        add(QCoreApplication::translate("DocDetailsModel", "Description"),
            ShownText(pDetails->strDescription));
        add(QCoreApplication::translate("DocDetailsModel", "Size"), ShownSize(pDetails->iSize));
        add(QCoreApplication::translate("DocDetailsModel", "Received"),
            ShownTime(pDetails->iReceived));
    }
    return QStringLiteral("<qt>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

// Source and cache are kept by reference, so both must outlive this model.
DocDetailsModel::DocDetailsModel(KeyedListModel& source, const parvane::DocDetailsCache& cache,
                                 QObject* parent)
    : QAbstractTableModel(parent), m_source(source), m_cache(cache) {
    // The rows follow the source's rows one for one.
    connect(
        &source, &QAbstractItemModel::rowsAboutToBeInserted, this,
        [this](const QModelIndex&, int iFirst, int iLast) { beginInsertRows({}, iFirst, iLast); });
    // rowCount reads the source directly, so the begin call has to run before the source's rows
    // change and the end call after it. Dropping either half of a pair would leave attached views
    // with wrong row counts.
    connect(&source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(
        &source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex&, int iFirst, int iLast) { beginRemoveRows({}, iFirst, iLast); });
    connect(&source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // A refresh's rearrangement: laid out anew (the view keeps its
    // selection by key, not by row).
    connect(&source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { beginResetModel(); });
    connect(&source, &QAbstractItemModel::layoutChanged, this, [this] { endResetModel(); });
    connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // A source item is one cell there but a row of five here, so the range is widened to the last
    // column.
    connect(&source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                emit dataChanged(index(first.row(), 0), index(last.row(), ColumnCount - 1));
            });
}

// Cells have no children. Answering 0 for a valid parent keeps a tree view from finding the whole
// table again under each row.
int DocDetailsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_source.rowCount();
}

int DocDetailsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DocDetailsModel::data(const QModelIndex& index, int role) const {
    const parvane::ListItem* pItem = m_source.ItemAt(m_source.index(index.row()));
    if (!pItem || !index.isValid()) return {};
    const parvane::DocDetails* pDetails = m_cache.Find(pItem->Key);
    const parvane::DocDetails none;
    const parvane::DocDetails& doc = pDetails ? *pDetails : none;
    const int iColumn = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (iColumn) {
                case ColName:
                    return ShownText(pItem->Shown());
                case ColFrom:
                    return ShownText(doc.strSender);
                case ColDescription:
                    return ShownText(doc.strDescription);
                case ColSize:
                    return ShownSize(doc.iSize);
                case ColReceived:
                    return ShownTime(doc.iReceived);
                case ColState:
                    return DocStateText(*pItem);
                default:
                    return {};
            }
        case Qt::AccessibleDescriptionRole:
            return DocAccessibleDescription(*pItem, pDetails);
        case SortRole:
            switch (iColumn) {
                case ColSize:
                    return QVariant::fromValue<qlonglong>(doc.iSize);
                case ColReceived:
                    return QVariant::fromValue<qlonglong>(doc.iReceived);
                default:
                    return data(index, Qt::DisplayRole).toString().toLower();
            }
        case Qt::DecorationRole:
            return iColumn == ColName
                       ? m_source.data(m_source.index(index.row()), Qt::DecorationRole)
                       : QVariant();
        case Qt::ToolTipRole:
            return DocToolTip(QString::fromStdString(pItem->Shown()), pDetails);
        case Qt::TextAlignmentRole:
            return iColumn == ColSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        case KeyRole:
            return QString::fromStdString(pItem->Key);
        default:
            return {};
    }
}

QVariant DocDetailsModel::headerData(int iSection, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (iSection) {
        case ColName:
            return tr("Name");
        case ColFrom:
            return tr("From");
        case ColDescription:
            return tr("Description");
        case ColSize:
            return tr("Size");
        case ColReceived:
            return tr("Received");
        case ColState:
            return tr("State");
        default:
            return {};
    }
}

QString DocStateText(const parvane::ListItem& item) {
    return item.Icon == parvane::kIconNew ? QCoreApplication::translate("DocDetailsModel", "New")
                                          : QCoreApplication::translate("DocDetailsModel", "Read");
}

QString DocAccessibleDescription(const parvane::ListItem& item,
                                 const parvane::DocDetails* pDetails) {
    if (!pDetails || pDetails->strSender.empty()) return DocStateText(item);
    return QCoreApplication::translate("DocDetailsModel", "%1, from %2")
        .arg(DocStateText(item), ShownText(pDetails->strSender));
}

Qt::ItemFlags DocDetailsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Details may arrive for a document that has since left the list; then nothing is repainted.
// Positions in the list count from 1 and rows from 0, so position 3 is row 2.
void DocDetailsModel::DetailsChanged(const std::string& strName) {
    int iPos = 0;
    if (!m_source.List().Item(strName, &iPos) || iPos < 1) return;
    emit dataChanged(index(iPos - 1, 0), index(iPos - 1, ColumnCount - 1));
}
